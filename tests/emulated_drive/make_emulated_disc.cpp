// make_emulated_disc LAYOUT OUTDIR
//   writes OUTDIR/LAYOUT.cue and OUTDIR/LAYOUT.bin: the tone disc's four
//   tracks (440, 660, 880 and 1100 Hz) in one BINARY file, laid out as
//   audio   the tone disc alone;
//   mixed   a data track first (track 1), the tones as tracks 2 to 5;
//   enhanced  the tones, then a data track in a second session (track 5).
// Data sectors hold a mode 1 header and noise: played as sound they would
// be heard as a hiss in every band.
// Options after OUTDIR:
//   --text      the sheet names the disc and its tone tracks (TITLE and
//               PERFORMER), which the drive reads out as CD-Text;
//   --repeat N  each tone lasts N times as long (its pregap stays as it is);
//   --pre N     the Nth tone track is recorded with pre-emphasis (FLAGS PRE).

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Tones.h"

namespace {

constexpr int kSectorBytes = 2352;
constexpr int kDataSectors = 300;

std::string CueTime(long sectors) {
  char text[64];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", sectors / 75 / 60, sectors / 75 % 60, sectors % 75);
  return text;
}

void AppendData(std::vector<char>& bin, long first_lba) {
  std::mt19937 noise(7);
  for (int s = 0; s < kDataSectors; ++s) {
    std::vector<char> sector(kSectorBytes, 0);
    for (int i = 1; i <= 10; ++i) sector[static_cast<std::size_t>(i)] = static_cast<char>(0xff);
    long a = first_lba + s + 150;
    sector[12] = static_cast<char>(a / 4500);
    sector[13] = static_cast<char>(a / 75 % 60);
    sector[14] = static_cast<char>(a % 75);
    sector[15] = 1;
    for (int i = 16; i < 16 + 2048; ++i) sector[static_cast<std::size_t>(i)] = static_cast<char>(noise());
    bin.insert(bin.end(), sector.begin(), sector.end());
  }
}

std::string Track(int number, const char* type, long at, long pregap_at = -1) {
  char line[48];
  std::snprintf(line, sizeof line, "  TRACK %02d %s\n", number, type);
  std::string text = line;
  if (pregap_at >= 0) text += "    INDEX 00 " + CueTime(pregap_at) + "\n";
  return text + "    INDEX 01 " + CueTime(at) + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "usage: make_emulated_disc audio|mixed|enhanced OUTDIR [--text] [--repeat N] [--pre N]\n";
  if (argc < 3) {
    std::fprintf(stderr, "%s", usage);
    return 2;
  }
  const std::string layout = argv[1], folder = argv[2];
  bool text = false;
  int repeat = 1;
  int pre = 0;  // the tone track flagged pre-emphasised, counted from 1; none when 0
  for (int i = 3; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--text") {
      text = true;
    } else if (option == "--repeat" && i + 1 < argc && std::atoi(argv[i + 1]) >= 1 && std::atoi(argv[i + 1]) <= 20) {
      repeat = std::atoi(argv[++i]);
    } else if (option == "--pre" && i + 1 < argc && std::atoi(argv[i + 1]) >= 1) {
      pre = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "%s", usage);
      return 2;
    }
  }
  if (layout != "audio" && layout != "mixed" && layout != "enhanced") {
    std::fprintf(stderr, "make_emulated_disc: unknown layout %s\n", layout.c_str());
    return 2;
  }
  std::vector<char> bin;
  std::string cue = text ? "TITLE \"Emulated Tones\"\nPERFORMER \"Quorvane Test Ensemble\"\n" : "";
  cue += "FILE \"" + layout + ".bin\" BINARY\n";
  int number = 1;
  if (layout == "mixed") {
    AppendData(bin, 0);
    cue += Track(number++, "MODE1/2352", 0);
    if (text) cue += "    TITLE \"Data\"\n";
  }
  auto tracks = demo_disc::ToneTracks();
  for (const auto& track : tracks) {
    long at = static_cast<long>(bin.size() / kSectorBytes);
    std::size_t start = bin.size();
    auto put = [&](std::int16_t sample) {
      auto value = static_cast<std::uint16_t>(sample);
      bin.push_back(static_cast<char>(value & 0xff));
      bin.push_back(static_cast<char>(value >> 8));
    };
    std::size_t pregap = std::min(track.samples.size(), static_cast<std::size_t>(track.pregap_sectors) * 588 * 2);
    for (std::size_t i = 0; i < pregap; ++i) put(track.samples[i]);
    for (int r = 0; r < repeat; ++r) {
      for (std::size_t i = pregap; i < track.samples.size(); ++i) put(track.samples[i]);
    }
    bin.resize(start + (bin.size() - start + kSectorBytes - 1) / kSectorBytes * kSectorBytes, 0);
    cue += track.pregap_sectors > 0 ? Track(number++, "AUDIO", at + track.pregap_sectors, at)
                                    : Track(number++, "AUDIO", at);
    if (text) cue += "    TITLE \"" + track.title + "\"\n    PERFORMER \"Quorvane Test Ensemble\"\n";
    if (&track - tracks.data() + 1 == pre) cue += "    FLAGS PRE\n";
  }
  if (layout == "enhanced") {
    long at = static_cast<long>(bin.size() / kSectorBytes);
    AppendData(bin, at + 11400);
    cue += "REM SESSION 02\n" + Track(number, "MODE1/2352", at);
    if (text) cue += "    TITLE \"Data\"\n";
  }
  std::ofstream out(folder + "/" + layout + ".bin", std::ios::binary | std::ios::trunc);
  out.write(bin.data(), static_cast<std::streamsize>(bin.size()));
  std::ofstream sheet(folder + "/" + layout + ".cue", std::ios::trunc);
  sheet << cue;
  if (!out || !sheet) {
    std::fprintf(stderr, "make_emulated_disc: cannot write into %s\n", folder.c_str());
    return 1;
  }
  std::printf("wrote %s/%s.cue\n", folder.c_str(), layout.c_str());
  return 0;
}
