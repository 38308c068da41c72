// Cue sheets with real files behind them, their bytes in any code page
// (decoded first, as the image drive does): whatever loads has a table of
// contents inside the disc, every sector of it reads, and reads off the
// disc are refused rather than served from outside it. The target reads and
// writes nothing outside its own folder: a sheet naming a file by an
// absolute path or through ".." is passed over (a FILE line may name any
// file the user can read; what the fuzzer makes up must not).

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "drives/CueImageDrive.h"
#include "drives/CueSheet.h"
#include "drives/SheetText.h"

namespace {

using namespace units::literals;

constexpr int kSectorSamples = 1176;

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string LittleEndian(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
  return out;
}

// A folder the sheets are written to, beside the data files they may name:
// disc.bin (40 sectors), short.bin (a sector and a half) and tone.wav
// (30 sectors of 44.1 kHz 16-bit stereo).
const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/quorvane-fuzz-cue-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    const std::string path = pattern;
    std::string bin;
    for (int i = 0; i < 40 * 2352; ++i) bin += static_cast<char>(i * 7);
    WriteFile(path + "/disc.bin", bin);
    WriteFile(path + "/short.bin", bin.substr(0, 3528));
    const std::uint32_t data_bytes = 30 * 2352;
    WriteFile(path + "/tone.wav", "RIFF" + LittleEndian(36 + data_bytes, 4) + "WAVEfmt " + LittleEndian(16, 4) +
                                      LittleEndian(1, 2) + LittleEndian(2, 2) + LittleEndian(44100, 4) +
                                      LittleEndian(44100 * 4, 4) + LittleEndian(4, 2) + LittleEndian(16, 2) + "data" +
                                      LittleEndian(data_bytes, 4) + bin.substr(0, data_bytes));
    return path;
  }();
  return folder;
}

// Whether a FILE name could lead out of the folder of its sheet. Names
// with a drive letter are looked for beside the sheet only.
bool LeadsOut(const std::string& name) {
  if (!name.empty() && (name.front() == '/' || name.front() == '\\')) return true;
  std::string part;
  for (char c : name + "/") {
    if (c != '/' && c != '\\') {
      part += c;
      continue;
    }
    if (part == "..") return true;
    part.clear();
  }
  return false;
}

// A FILE name is looked for decoded and, for a sheet in a code page, as
// its bytes were written: neither may lead out.
bool StaysInItsFolder(const std::string& bytes) {
  try {
    const drives::SheetText text = drives::DecodeSheetText(bytes, {}, "sheet.cue");
    const drives::cue::CueSheet cue = drives::cue::ParseCueSheet(text.utf8, "sheet.cue");
    return std::none_of(cue.files.begin(), cue.files.end(), [&](const drives::cue::File& file) {
      return LeadsOut(file.name) || LeadsOut(drives::NameInCodePage(file.name, text.code_page));
    });
  } catch (const drives::DriveError&) {
    return true;  // refused before any file is looked for
  }
}

// Whatever the code page the settings name or the locale falls back to, the
// bytes come out as UTF-8 or are refused as a bad image.
void DecodesToUtf8OrRefuses(const std::string& bytes) {
  const drives::ImageOptions options[] = {{}, {"", "CP932"}, {"", "CP1251"}, {"GBK"}, {"SHIFT_JIS"}};
  for (const drives::ImageOptions& option : options) {
    try {
      const drives::SheetText text = drives::DecodeSheetText(bytes, option, "sheet.cue");
      FUZZ_CHECK(drives::IsUtf8(text.utf8), "the sheet decoded from " << text.code_page << " is not UTF-8");
    } catch (const drives::DriveError& error) {
      FUZZ_CHECK(error.Fault() == drives::DriveFault::BadImage, "decoding failed with " << error.what());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string sheet_text(reinterpret_cast<const char*>(data), size);
  DecodesToUtf8OrRefuses(sheet_text);
  if (!StaysInItsFolder(sheet_text)) return 0;
  const std::string sheet = Folder() + "/sheet.cue";
  WriteFile(sheet, sheet_text);
  drives::CueImageDrive drive(sheet);
  drives::TableOfContents toc;
  try {
    drive.Claim();
    if (!drive.MediaPresent()) return 0;
    toc = drive.ReadToc();
  } catch (const drives::DriveError&) {
    return 0;
  }
  FUZZ_CHECK(!toc.tracks.empty(), "a disc without tracks loaded");
  units::Sectors previous = -1_sectors;
  for (const drives::Track& track : toc.tracks) {
    FUZZ_CHECK(track.start > previous && track.start < toc.leadout,
               "track start " << track.start << " is out of order or off the disc (lead-out " << toc.leadout << ")");
    previous = track.start;
  }
  // Titles and performers reach the desktop's bus, which takes only UTF-8.
  const auto clean = [](const std::string& text) {
    return drives::IsUtf8(text) && text.size() <= drives::kMaxDiscTextBytes;
  };
  FUZZ_CHECK(clean(toc.text.title) && clean(toc.text.performer), "the disc's text is not clean: " << toc.text.title);
  for (const drives::Track& track : toc.tracks) {
    FUZZ_CHECK(clean(track.text.title) && clean(track.text.performer),
               "track " << track.number << "'s text is not clean: " << track.text.title);
  }
  std::vector<std::int16_t> sector(kSectorSamples);
  // Sectors all over the disc read; a failed read is a DriveError, never a
  // crash or a read outside the files.
  const units::Sectors step = std::max(1_sectors, toc.leadout / 64);
  for (units::Sectors at = 0_sectors; at < toc.leadout; at += step) {
    try {
      drive.ReadAudio(at, 1_sectors, sector.data());
    } catch (const drives::DriveError&) {
    }
  }
  for (const units::Sectors off : {-1_sectors, toc.leadout, toc.leadout + 1_sectors}) {
    bool refused = false;
    try {
      drive.ReadAudio(off, 1_sectors, sector.data());
    } catch (const drives::DriveError&) {
      refused = true;
    }
    FUZZ_CHECK(refused, "sector " << off << " off a disc of " << toc.leadout << " sectors was read");
  }
  drive.Release();
  return 0;
}
