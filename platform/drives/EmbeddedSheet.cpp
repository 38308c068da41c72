#include "drives/EmbeddedSheet.h"

#include "drives/ApeTag.h"
#include "drives/Drive.h"
#include "drives/FlacMetadata.h"
#include "drives/ImageFile.h"
#include "drives/TagReader.h"

namespace drives {
namespace {

// An MPEG audio frame header of layer II or III. Layer I is left out: its
// first bytes can be FF FE, the byte order mark of a UTF-16 sheet.
bool IsMpegFrame(const std::string& bytes) {
  if (bytes.size() < 2) return false;
  const auto first = static_cast<unsigned char>(bytes[0]);
  const auto second = static_cast<unsigned char>(bytes[1]);
  const int layer = second >> 1 & 3;
  return first == 0xFF && (second & 0xE0) == 0xE0 && (layer == 1 || layer == 2);
}

// The sheet text's own parse, its one FILE taken to mean this file.
cue::CueSheet ParseEmbedded(const std::string& text, const std::string& path, const std::string& where) {
  cue::CueSheet sheet = cue::ParseCueSheet(text, "'" + path + "' (its " + where + ")");
  if (sheet.files.size() != 1) {
    BadImage(path, "carries a cue sheet naming " + std::to_string(sheet.files.size()) +
                       " files; one inside a sound file can only name that file");
  }
  sheet.files.front() = {path, cue::FileType::Sound};
  return sheet;
}

}  // namespace

bool IsSoundFile(const std::string& path) {
  std::string head;
  try {
    TagReader file(path);
    head = file.ReadUpTo(0, 12);
  } catch (const DriveError&) {
    return false;
  }
  using namespace std::string_view_literals;
  for (std::string_view magic : {"fLaC"sv, "ID3"sv, "RIFF"sv, "RF64"sv, "riff"sv, "FORM"sv, "OggS"sv, "wvpk"sv,
                                 "MAC "sv, "TTA1"sv, "caff"sv,
                                 "\x30\x26\xB2\x75\x8E\x66\xCF\x11"sv,  // ASF (WMA)
                                 "\x1A\x45\xDF\xA3"sv}) {                   // Matroska
    if (head.starts_with(magic)) return true;
  }
  return head.substr(std::min<std::size_t>(4, head.size())).starts_with("ftyp") || IsMpegFrame(head);
}

std::optional<cue::CueSheet> ReadEmbeddedSheet(const std::string& path) {
  TagReader file(path);
  if (std::optional<flac::FlacSheets> flac = flac::ReadFlacSheets(file)) {
    // The comment is a whole sheet, titles and all: it wins when it parses.
    if (flac->comment) {
      try {
        return ParseEmbedded(*flac->comment, path, "CUESHEET comment");
      } catch (const DriveError&) {
        if (!flac->block) throw;
      }
    }
    if (flac->block) return flac::SheetFromCuesheetBlock(*flac->block, flac->rate, file);
  }
  if (std::optional<std::string> item = ape::ReadCuesheetItem(file)) {
    return ParseEmbedded(*item, path, "APEv2 Cuesheet item");
  }
  return std::nullopt;
}

cue::CueSheet SoundFileSheet(const std::string& path) {
  if (std::optional<cue::CueSheet> sheet = ReadEmbeddedSheet(path)) return *std::move(sheet);
  cue::CueSheet whole;
  whole.files.push_back({path, cue::FileType::Sound});
  cue::Track track;
  track.number = 1;
  track.indexes.push_back({1, 0, 0});
  whole.tracks.push_back(std::move(track));
  return whole;
}

}  // namespace drives
