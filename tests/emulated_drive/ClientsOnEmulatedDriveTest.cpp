// The emulated drive as programs we did not write see it: Debian's
// cdparanoia, icedax and cd-info, each with the library preloaded, read the
// tone disc in its three layouts as they would read a physical drive. What
// they list is checked against the cue sheet, read here on its own, and
// what cdparanoia rips against the sheet's binary file, byte for byte.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Process.h"
#include "TempFolder.h"

namespace {

using namespace std::chrono_literals;

constexpr long kSectorBytes = 2352;
constexpr long kSessionGap = 11400;  // lead-out, lead-in and pregap between two sessions

struct SheetTrack {
  int number = 0;
  bool audio = true;
  int session = 1;
  long file_start = 0;  // INDEX 01, in sectors into the binary file
  long length = 0;      // to the next track's INDEX 01 or the end of the file
  std::string title, performer;
  bool preemphasis = false;  // FLAGS PRE
  long DiscStart() const { return file_start + (session - 1) * kSessionGap; }
};

struct Sheet {
  std::string title, performer;
  std::vector<SheetTrack> tracks;
  std::string bin;
};

long Frames(const std::string& msf) {
  int m = 0, s = 0, f = 0;
  EXPECT_EQ(std::sscanf(msf.c_str(), "%d:%d:%d", &m, &s, &f), 3) << msf;
  return (m * 60L + s) * 75 + f;
}

std::string Quoted(const std::string& line) {
  auto open = line.find('"'), close = line.rfind('"');
  return open == std::string::npos || close == open ? "" : line.substr(open + 1, close - open - 1);
}

// The sheets make_emulated_disc writes: one FILE, TRACK, INDEX, TITLE,
// PERFORMER, FLAGS PRE and REM SESSION lines.
Sheet ReadSheet(const std::string& cue) {
  Sheet sheet;
  std::ifstream in(cue);
  int session = 1;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    if (keyword == "FILE") {
      sheet.bin = std::filesystem::path(cue).parent_path() / Quoted(line);
    } else if (keyword == "REM") {
      std::string what;
      if (words >> what >> session && what != "SESSION") session = 1;
    } else if (keyword == "TRACK") {
      SheetTrack track;
      std::string type;
      words >> track.number >> type;
      track.audio = type == "AUDIO";
      track.session = session;
      sheet.tracks.push_back(track);
    } else if (keyword == "INDEX") {
      std::string index, at;
      words >> index >> at;
      if (index == "01") sheet.tracks.back().file_start = Frames(at);
    } else if (keyword == "FLAGS") {
      sheet.tracks.back().preemphasis = line.find("PRE") != std::string::npos;
    } else if (keyword == "TITLE" || keyword == "PERFORMER") {
      std::string& title = sheet.tracks.empty() ? sheet.title : sheet.tracks.back().title;
      std::string& performer = sheet.tracks.empty() ? sheet.performer : sheet.tracks.back().performer;
      (keyword == "TITLE" ? title : performer) = Quoted(line);
    }
  }
  const long file_sectors = static_cast<long>(std::filesystem::file_size(sheet.bin)) / kSectorBytes;
  for (std::size_t t = 0; t < sheet.tracks.size(); ++t) {
    long end = t + 1 < sheet.tracks.size() ? sheet.tracks[t + 1].file_start : file_sectors;
    sheet.tracks[t].length = end - sheet.tracks[t].file_start;
  }
  return sheet;
}

// "1:02.33" as icedax and cdparanoia write a length: minutes, seconds and
// sectors.
std::string Length(long sectors) {
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld.%02ld", sectors / 75 / 60, sectors / 75 % 60, sectors % 75);
  return text;
}

std::string Msf(long lba) {
  char text[32];
  long a = lba + 150;
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", a / 75 / 60, a / 75 % 60, a % 75);
  return text;
}

struct Layout {
  const char* name;
  bool text;
};

std::string Name(const ::testing::TestParamInfo<Layout>& info) {
  return std::string(info.param.name) + (info.param.text ? "WithText" : "");
}
void PrintTo(const Layout& layout, std::ostream* out) {
  *out << layout.name << (layout.text ? " disc with CD-Text" : " disc");
}

class ClientsOnEmulatedDrive : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    // Its second tone track is pre-emphasised.
    std::vector<std::string> make{MAKE_EMULATED_DISC, GetParam().name, folder.Path(), "--repeat", "4", "--pre", "2"};
    if (GetParam().text) make.push_back("--text");
    auto made = e2e::Run(make);
    ASSERT_EQ(made.code, 0) << made.output;
    sheet = ReadSheet(folder / (std::string(GetParam().name) + ".cue"));
    ASSERT_FALSE(sheet.tracks.empty());
    ASSERT_EQ(std::count_if(sheet.tracks.begin(), sheet.tracks.end(), [](const SheetTrack& t) { return t.preemphasis; }),
              1);
    // The node is a placeholder file, so that a client's realpath finds it;
    // the library answers for it.
    std::ofstream(folder / "sr0").flush();
  }

  // Runs a client against the emulated drive, a fresh drive for each run.
  e2e::CommandResult Client(const std::vector<std::string>& argv) {
    const std::string state = folder / ("drive" + std::to_string(++runs));
    last_state = state;
    return e2e::Run(argv,
                    {{"LD_PRELOAD", EMULATED_DRIVE_LIBRARY},
                     {"QUORVANE_EMULATED_NODE", Node()},
                     {"QUORVANE_EMULATED_STATE", state},
                     {"QUORVANE_EMULATED_DISC", folder / (std::string(GetParam().name) + ".cue")}},
                    120s);
  }

  // What the drive was asked during the last run, for a failure's message.
  std::string Commands() const {
    std::ifstream in(last_state + "/commands");
    std::stringstream text;
    text << in.rdbuf();
    return "\ncommands the drive saw:\n" + text.str();
  }

  std::string Node() const { return folder / "sr0"; }
  std::vector<SheetTrack> AudioTracks() const {
    std::vector<SheetTrack> audio;
    for (const SheetTrack& t : sheet.tracks) {
      if (t.audio) audio.push_back(t);
    }
    return audio;
  }

  test_support::TempFolder folder{"quorvane-clients"};
  Sheet sheet;
  int runs = 0;
  std::string last_state;
};

TEST_P(ClientsOnEmulatedDrive, CdparanoiaListsTheSheetsAudioTracks) {
  auto result = Client({"cdparanoia", "-Q", "-d", Node()});
  ASSERT_EQ(result.code, 0) << result.output << Commands();
  // "  2.      975 [00:13.00]      300 [00:04.00]    no  yes  2": length,
  // start, copy permitted, pre-emphasis, channels.
  std::map<int, std::tuple<long, long, std::string>> listed;
  std::regex row(R"(^\s*(\d+)\.\s+(\d+) \[[^\]]*\]\s+(\d+) \[[^\]]*\]\s+\w+\s+(\w+))");
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, row)) listed[std::stoi(m[1])] = {std::stol(m[2]), std::stol(m[3]), m[4]};
  }
  std::map<int, std::tuple<long, long, std::string>> expected;
  for (const SheetTrack& t : AudioTracks()) expected[t.number] = {t.length, t.DiscStart(), t.preemphasis ? "yes" : "no"};
  EXPECT_EQ(listed, expected) << result.output << Commands();
}

TEST_P(ClientsOnEmulatedDrive, CdparanoiaRipsTenSecondsByteForByte) {
  const SheetTrack track = AudioTracks().front();
  ASSERT_GE(track.length, 12 * 75) << "the first tone is too short for the stretch";
  // From 0:01.00 to 0:10.74 of the track, both ends included: 750 sectors.
  const std::string span = std::to_string(track.number) + "[0:01.00]-" + std::to_string(track.number) + "[0:10.74]";
  const std::string ripped = folder / "rip.raw";
  auto result = Client({"cdparanoia", "-d", Node(), "-r", span, ripped});
  ASSERT_EQ(result.code, 0) << result.output << Commands();

  std::ifstream rip(ripped, std::ios::binary), bin(sheet.bin, std::ios::binary);
  std::vector<char> got((std::istreambuf_iterator<char>(rip)), std::istreambuf_iterator<char>());
  std::vector<char> image(750 * kSectorBytes);
  bin.seekg((track.file_start + 75) * kSectorBytes);
  ASSERT_TRUE(bin.read(image.data(), static_cast<std::streamsize>(image.size())));
  ASSERT_EQ(got.size(), image.size()) << result.output;
  EXPECT_TRUE(got == image) << "the rip differs from the image" << Commands();
}

TEST_P(ClientsOnEmulatedDrive, IcedaxReadsTheTableOfContentsAndTheText) {
  auto result = Client({"icedax", "-D", Node(), "-J", "-g", "-N", "-v", "toc,titles"});
  ASSERT_EQ(result.code, 0) << result.output << Commands();
  const std::string& out = result.output;
  if (GetParam().text) {
    EXPECT_NE(out.find("CD-Text: detected"), std::string::npos) << out;
    EXPECT_NE(out.find("Album title: '" + sheet.title + "' from '" + sheet.performer + "'"), std::string::npos) << out;
  } else {
    EXPECT_NE(out.find("CD-Text: not detected"), std::string::npos) << out;
  }
  for (const SheetTrack& t : AudioTracks()) {
    char label[8];
    std::snprintf(label, sizeof label, "T%02d:", t.number);
    std::string line = std::string(label) + " " + (t.length < 600 * 75 ? " " : "") + Length(t.length);
    if (GetParam().text) line += " title '" + t.title + "' from '" + t.performer + "'";
    EXPECT_NE(out.find(line), std::string::npos) << "no line '" << line << "' in\n" << out << Commands();
  }
}

// "T02:     300  0:03.00 audio pre-emphasized copydenied stereo ...": the
// flag is the control bit the table of contents gives.
TEST_P(ClientsOnEmulatedDrive, IcedaxSeesWhichTracksArePreemphasised) {
  auto result = Client({"icedax", "-D", Node(), "-J", "-g", "-N", "-v", "toc"});
  ASSERT_EQ(result.code, 0) << result.output << Commands();
  std::map<int, std::string> listed;
  std::regex row(R"(^T(\d+):\s+\d+\s+[\d:.]+ audio (\S+) )");
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, row)) listed[std::stoi(m[1])] = m[2];
  }
  std::map<int, std::string> expected;
  for (const SheetTrack& t : AudioTracks()) expected[t.number] = t.preemphasis ? "pre-emphasized" : "linear";
  EXPECT_EQ(listed, expected) << result.output << Commands();
}

TEST_P(ClientsOnEmulatedDrive, CdInfoListsTracksSessionsAndText) {
  auto result = Client({"cd-info", "--no-header", "--no-device-info", Node()});
  ASSERT_EQ(result.code, 0) << result.output << Commands();
  const std::string& out = result.output;
  const auto& tracks = sheet.tracks;
  EXPECT_NE(out.find("CD-ROM Track List (" + std::to_string(tracks.front().number) + " - " +
                     std::to_string(tracks.back().number) + ")"),
            std::string::npos)
      << out;
  for (const SheetTrack& t : tracks) {
    char line[64];
    std::snprintf(line, sizeof line, "%3d: %s  %06ld %s", t.number, Msf(t.DiscStart()).c_str(), t.DiscStart(),
                  t.audio ? "audio" : "data ");
    EXPECT_NE(out.find(line), std::string::npos) << "no line '" << line << "' in\n" << out;
  }
  const SheetTrack& last = tracks.back();
  EXPECT_NE(out.find("170: " + Msf(last.DiscStart() + last.length)), std::string::npos) << out;
  // The last session starts with the first track of the highest session
  // number; a single-session disc reports 0.
  long last_session = 0;
  for (const SheetTrack& t : tracks) {
    if (t.session > 1 && last_session == 0) last_session = t.DiscStart();
  }
  EXPECT_NE(out.find("Last CD Session LSN: " + std::to_string(last_session) + "\n"), std::string::npos) << out;
  if (!GetParam().text) {
    EXPECT_NE(out.find("No CD-TEXT on Disc."), std::string::npos) << out;
    return;
  }
  EXPECT_NE(out.find("CD-TEXT for Disc:\n\tTITLE: " + sheet.title + "\n\tPERFORMER: " + sheet.performer),
            std::string::npos)
      << out;
  for (const SheetTrack& t : tracks) {
    char head[32];
    std::snprintf(head, sizeof head, "CD-TEXT for Track %2d:", t.number);
    EXPECT_NE(out.find(std::string(head) + "\n\tTITLE: " + t.title + "\n"), std::string::npos) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ClientsOnEmulatedDrive,
                         ::testing::Values(Layout{"audio", true}, Layout{"mixed", true}, Layout{"enhanced", true},
                                           Layout{"audio", false}),
                         Name);

}  // namespace
