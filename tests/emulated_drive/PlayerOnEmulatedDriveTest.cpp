// The real player on the emulated CD drive: under a private X server, with
// sound into a private PulseAudio null sink (see tests/sound), the binary
// is pointed at the emulated node and driven as a user would drive it. What
// it shows is checked against the pictures of the same disc played from
// its image; what it sounds is recorded and told apart by pitch; what it
// did to the drive is read from the drive's state file.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "Desktop.h"
#include "MainWindowPoints.h"
#include "SessionBus.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

class PlayerOnEmulatedDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* layout : {"audio", "mixed", "enhanced"}) {
      auto made = e2e::Run({MAKE_EMULATED_DISC, layout, desktop.Folder()});
      ASSERT_EQ(made.code, 0) << made.output;
    }
  }

  std::string Disc(const std::string& layout) const { return desktop.Folder() + "/" + layout + ".cue"; }
  std::string Node() const { return desktop.Folder() + "/cd0"; }
  std::string StateFolder() const { return desktop.Folder() + "/drive"; }
  std::string Trace() const { return desktop.Folder() + "/trace.log"; }

  Environment DriveEnvironment(const std::string& disc) const {
    return {{"LD_PRELOAD", EMULATED_DRIVE_LIBRARY},
            {"QUORVANE_EMULATED_NODE", Node()},
            {"QUORVANE_EMULATED_STATE", StateFolder()},
            {"QUORVANE_EMULATED_DISC", disc},
            {"QUORVANE_CDROM", Node()},
            {"QUORVANE_AUDIO", "pulse"}};
  }

  std::string Start(const std::string& disc) {
    desktop.StartPlayer(DriveEnvironment(disc));
    return desktop.WaitForWindow(kTitle);
  }

  void ClickClient(const std::string& id, int x, int y) { e2e::ClickClient(desktop, id, x, y); }
  // Power, and the first tick after the device opened: the window shows
  // the disc.
  void Power(const std::string& id) {
    const auto mark = desktop.TraceMark();
    ClickClient(id, kPowerX, kPowerY);
    const auto opened = desktop.WaitForTrace("open cdaudio = ", mark);
    if (opened) desktop.WaitForTick(*opened);
  }
  void Bar(const std::string& id, int button) { ClickClient(id, BarX(button), kBarY); }
  // Presses a button of the bar and waits until the device was told what
  // it is about (the first words of its trace lines, in order).
  void BarAndWait(const std::string& id, int button, std::initializer_list<const char*> commands) {
    auto mark = desktop.TraceMark();
    Bar(id, button);
    for (const char* command : commands) {
      const auto after = desktop.WaitForTrace(command, mark);
      if (!after) return;
      mark = *after;
    }
  }

  // Records the sink for a second and answers the loudest of the tone
  // disc's pitches, or "silence".
  std::string HeardTone() {
    const std::string wav = desktop.Folder() + "/heard.wav";
    auto result = e2e::Run({"bash", "-c", "source \"$0\"; record 1.2 \"$1\" >&2; loudest_tone \"$1\"", SOUND_LIB, wav},
                      {}, 20s);
    std::string output = result.output;
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output.substr(output.rfind('\n') == std::string::npos ? 0 : output.rfind('\n') + 1);
  }

  // The tone once the sound has started: each play opens a new stream, and
  // the null sink may take up to two seconds to take a new stream's first
  // sound, so a recording of silence is tried twice more.
  std::string ToneOnceSounding() {
    std::string tone;
    for (int attempt = 0; attempt < 3; ++attempt) {
      tone = HeardTone();
      if (tone != "silence") break;
    }
    return tone;
  }

  std::string DriveState(const std::string& key) const {
    std::ifstream in(StateFolder() + "/state");
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return "";
  }
  void Control(const std::string& line) const { std::ofstream(StateFolder() + "/control", std::ios::app) << line << "\n"; }

  // The last value the device gave for a status line of the trace.
  std::string LastStatus(const std::string& words) const {
    std::ifstream in(Trace());
    std::string found;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(words + " = ", 0) == 0) found = line.substr(words.size() + 3);
    }
    return found;
  }

  // The positions the window read in tracks, minutes, seconds, frames.
  std::vector<unsigned long> TrackPositions() const {
    std::ifstream in(Trace());
    bool tmsf = false;
    std::vector<unsigned long> found;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("set time format ", 0) == 0) tmsf = line == "set time format tmsf";
      if (tmsf && line.rfind("status position = ", 0) == 0)
        found.push_back(std::strtoul(line.c_str() + 18, nullptr, 16));
    }
    return found;
  }
  unsigned long LastTrackPosition() const {
    const auto positions = TrackPositions();
    return positions.empty() ? 0 : positions.back();
  }

  void ExpectDoorFree(const std::string& when) {
    // The drive's state is written by the last process that touched it,
    // which may still be on its way out.
    Eventually([&] { return DriveState("locked") == "no" && DriveState("openers") == "0"; });
    EXPECT_EQ(DriveState("locked"), "no") << when;
    EXPECT_EQ(DriveState("openers"), "0") << when;
  }

  Desktop desktop;
};

TEST_F(PlayerOnEmulatedDrive, PowerShowsTheDiscAndTheBarPlaysEachTrack) {
  const auto id = Start(Disc("audio"));
  ASSERT_FALSE(id.empty());
  Power(id);
  // The same picture as the tone disc's image gives: four tracks, 0:13.
  desktop.Screenshot(id, "main-disc-stopped");
  EXPECT_EQ(desktop.CompareWithReference("main-disc-stopped"), "");

  // A recording may take longer than a three-second track on a busy
  // machine, so the steps that depend on where the play is come before the
  // recordings: Next at once, Prev once track 2 is a second in.
  BarAndWait(id, kPlay, {"play"});
  BarAndWait(id, kNext, {"seek", "play"});
  // Well into a track (past the second that counts as its start), Prev goes
  // back to its start.
  EXPECT_TRUE(Eventually([&] {
    const unsigned long into = LastTrackPosition();
    return (into & 0xff) == 2 && (into >> 8 & 0xff) * 60 + (into >> 16 & 0xff) >= 1;
  })) << "Next did not play track 2";
  BarAndWait(id, kPrev, {"seek", "play"});
  ASSERT_TRUE(desktop.WaitForTick(desktop.TraceMark()));
  const unsigned long tmsf = LastTrackPosition();
  EXPECT_EQ(tmsf & 0xff, 2u) << "Prev left track 2";
  EXPECT_LT((tmsf >> 8 & 0xff) * 60 + (tmsf >> 16 & 0xff), 2u) << "Prev did not go back to the track's start";
  EXPECT_EQ(ToneOnceSounding(), "660") << desktop.PlayerLog();
  // The sound stops with the command; a tick later the sink has played
  // out what it held.
  BarAndWait(id, kPause, {"pause", kTickLine});
  EXPECT_EQ(HeardTone(), "silence");
  BarAndWait(id, kPlay, {"play"});
  EXPECT_NE(ToneOnceSounding(), "silence");
  BarAndWait(id, kStop, {"stop", kTickLine});
  EXPECT_EQ(HeardTone(), "silence");
  // Stopped, Prev steps back a track at a time to the first, which plays.
  for (int step = 0; step < 4 && (LastTrackPosition() & 0xff) != 1; ++step)
    BarAndWait(id, kPrev, {"seek", kTickLine});
  ASSERT_EQ(LastTrackPosition() & 0xff, 1u) << "Prev did not reach track 1";
  BarAndWait(id, kPlay, {"play"});
  EXPECT_EQ(ToneOnceSounding(), "440");
  BarAndWait(id, kStop, {"stop"});

  BarAndWait(id, kEject, {"set door open"});
  EXPECT_TRUE(Eventually([&] { return DriveState("tray") == "open"; }));
  EXPECT_EQ(DriveState("tray"), "open");
  EXPECT_EQ(DriveState("ejects"), "1");
  EXPECT_EQ(DriveState("locked"), "no");

  desktop.ChooseMenu(id, "alt+f", "x");
  EXPECT_TRUE(desktop.WaitForExit(10s).has_value()) << "Exit did not end the player";
  ExpectDoorFree("after Exit");
}

// CD-Text read from the drive reaches the desktop's media controls: the
// sheet's TITLE and PERFORMER lines are the disc's CD-Text on this drive.
TEST_F(PlayerOnEmulatedDrive, TheDesktopControlsShowTheDiscsCdText) {
  std::string cue;
  {
    std::ifstream in(Disc("audio"));
    std::stringstream text;
    text << in.rdbuf();
    cue = "TITLE \"Tone Test Disc\"\nPERFORMER \"Quorvane\"\n" + text.str();
  }
  for (const auto& [track, lines] :
       {std::pair{"  TRACK 01 AUDIO\n", "    TITLE \"Premi\xC3\xA8re\"\n    PERFORMER \"Soloist\"\n"},
        std::pair{"  TRACK 02 AUDIO\n", "    TITLE \"Second\"\n"}}) {
    const std::size_t at = cue.find(track);
    ASSERT_NE(at, std::string::npos) << cue;
    cue.insert(at + std::string(track).size(), lines);
  }
  std::ofstream(desktop.Folder() + "/text.cue") << cue;

  SessionBus bus;
  Environment environment = DriveEnvironment(desktop.Folder() + "/text.cue");
  environment["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
  environment["QUORVANE_AUDIO"] = "null";
  desktop.StartPlayer(environment);
  const auto id = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(id.empty());
  const auto metadata = [&](const std::string& field) {
    std::string out = e2e::Run({"playerctl", "--player=quorvane", "metadata", field},
                               {{"DBUS_SESSION_BUS_ADDRESS", bus.Address()}})
                          .output;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  };
  Power(id);
  ASSERT_TRUE(Eventually([&] { return metadata("xesam:title") == "Premi\xC3\xA8re"; }))
      << metadata("xesam:title") << "\n" << desktop.PlayerLog();
  EXPECT_EQ(metadata("xesam:artist"), "Soloist");
  EXPECT_EQ(metadata("xesam:album"), "Tone Test Disc");
  Bar(id, kNext);
  EXPECT_TRUE(Eventually([&] { return metadata("xesam:title") == "Second"; })) << metadata("xesam:title");
  EXPECT_EQ(metadata("xesam:artist"), "Quorvane");
}

TEST_F(PlayerOnEmulatedDrive, ADiscPulledOutEmptiesThePanelsAndAnotherShowsAfterPower) {
  const auto id = Start(Disc("audio"));
  ASSERT_FALSE(id.empty());
  const auto idle = desktop.Screenshot(id, "emulated-idle");
  Power(id);
  const auto powered = desktop.Screenshot(id, "emulated-powered");
  BarAndWait(id, kPlay, {"play"});
  std::string playing;
  EXPECT_TRUE(Eventually([&] {
    playing = desktop.Screenshot(id, "emulated-playing");
    return desktop.DifferingPixels(powered, playing) > 20;
  })) << "the times did not move";
  // The next tick finds the disc gone and closes the device.
  const auto mark = desktop.TraceMark();
  Control("remove");
  ASSERT_TRUE(desktop.WaitForTrace("close", mark));
  // Emptied: the idle window with zeros where the counts were blank.
  std::string emptied;
  EXPECT_TRUE(Eventually([&] {
    emptied = desktop.Screenshot(id, "emulated-disc-pulled");
    return desktop.DifferingPixels(idle, emptied) < 60;
  })) << "the panels still show the disc";
  EXPECT_GT(desktop.DifferingPixels(playing, emptied), 100);

  // The next process to touch the drive (Power's open) takes the disc in.
  Control("insert " + Disc("audio"));
  Power(id);
  desktop.Screenshot(id, "main-disc-stopped");
  EXPECT_EQ(desktop.CompareWithReference("main-disc-stopped"), "");
}

TEST_F(PlayerOnEmulatedDrive, ASecondCopyIsToldTheDriveIsBusy) {
  const auto first = Start(Disc("audio"));
  ASSERT_FALSE(first.empty());
  Power(first);
  Environment env = DriveEnvironment(Disc("audio"));
  env["DISPLAY"] = desktop.Display();
  env["QUORVANE_MACHINE_HIVE"] = desktop.Folder() + "/machine2.reg";
  env["QUORVANE_USER_HIVE"] = desktop.Folder() + "/user2.reg";
  env["QUORVANE_MCI_TRACE"] = desktop.Folder() + "/trace2.log";
  Process second({QUORVANE_BINARY}, env, desktop.Folder() + "/second.log");
  // Both windows have the one title: the second is the newest listed.
  std::string second_id;
  ASSERT_TRUE(Eventually([&] {
    second_id = desktop.Xdotool({"search", "--onlyvisible", "--name", std::string("^") + kTitle + "$"});
    return second_id.find('\n') != std::string::npos;
  })) << "no second window";
  second_id = second_id.substr(second_id.rfind('\n') + 1);
  ASSERT_NE(second_id, first);
  ClickClient(second_id, kPowerX, kPowerY);
  EXPECT_FALSE(desktop.WaitForWindow("Disc").empty()) << "no box told the second copy";
  std::ifstream trace(desktop.Folder() + "/trace2.log");
  std::stringstream said;
  said << trace.rdbuf();
  EXPECT_NE(said.str().find("in use"), std::string::npos) << said.str();
  second.Kill();
  EXPECT_EQ(DriveState("openers"), "2") << "the first copy lost the drive";  // its node and its reader
}

TEST_F(PlayerOnEmulatedDrive, DataTracksNeverSoundAndTheLastAudioTrackEndsAtItsSession) {
  {
    const auto id = Start(Disc("mixed"));
    ASSERT_FALSE(id.empty());
    Power(id);
    BarAndWait(id, kPlay, {"play"});
    EXPECT_EQ(ToneOnceSounding(), "440") << "the first audio track, track 2, should sound";
    EXPECT_EQ(LastStatus("status number of tracks"), "5");
    desktop.ChooseMenu(id, "alt+f", "x");
    ASSERT_TRUE(desktop.WaitForExit(10s).has_value());
  }
  std::filesystem::remove_all(StateFolder());
  const auto id = Start(Disc("enhanced"));
  ASSERT_FALSE(id.empty());
  Power(id);
  EXPECT_EQ(LastStatus("status number of tracks"), "5");
  for (int next = 0; next < 3; ++next) BarAndWait(id, kNext, {"seek"});
  BarAndWait(id, kPlay, {"play"});
  EXPECT_EQ(ToneOnceSounding(), "1100");
  // Track 4 is 180 sectors: 2 seconds 30 frames, packed as frames, seconds,
  // minutes.
  EXPECT_EQ(LastStatus("status length track 4"), "0x001e0200");
  // The play ends with track 4, where the data track follows: two ticks
  // (each reads the position twice) find the same place, and nothing
  // sounds.
  EXPECT_TRUE(Eventually(
      [&] {
        const auto positions = TrackPositions();
        const std::size_t n = positions.size();
        return n >= 4 && positions[n - 1] == positions[n - 3] && (positions[n - 1] & 0xff) >= 4;
      },
      20s))
      << "the play never ended";
  EXPECT_EQ(HeardTone(), "silence");
}

TEST_F(PlayerOnEmulatedDrive, TheDoorIsFreeAfterTermAndAfterAFailedStart) {
  const auto id = Start(Disc("audio"));
  ASSERT_FALSE(id.empty());
  Power(id);
  BarAndWait(id, kPlay, {"play"});
  ::kill(desktop.Player().Pid(), SIGTERM);
  EXPECT_TRUE(desktop.WaitForExit(10s).has_value());
  ExpectDoorFree("after SIGTERM");

  // A player whose sound output cannot be made fails its device open.
  Environment env = DriveEnvironment(Disc("audio"));
  env["QUORVANE_AUDIO"] = "wav:" + desktop.Folder() + "/no/such/folder/out.wav";
  desktop.StartPlayer(env);
  const auto failed = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(failed.empty());
  const auto mark = desktop.TraceMark();
  ClickClient(failed, kPowerX, kPowerY);
  EXPECT_TRUE(desktop.WaitForTrace("open cdaudio: error", mark));
  desktop.Player().Stop(3s);
  ExpectDoorFree("after an open that failed");

  // A player that cannot start at all (no X display).
  env["QUORVANE_AUDIO"] = "pulse";
  env["DISPLAY"] = ":9999";
  desktop.StartPlayer(env);
  EXPECT_TRUE(desktop.WaitForExit(10s).has_value());
  ExpectDoorFree("after a start-up that failed");
}

}  // namespace
}  // namespace e2e
