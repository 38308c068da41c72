// The desktop's media controls on the real binary: a private session bus,
// and playerctl and dbus-send where a desktop's panel or media keys would be.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "Desktop.h"
#include "MainWindowPoints.h"
#include "SessionBus.h"

namespace e2e {
namespace {

// The bus name the player owns. Its last part is what playerctl matches with --player=quorvane.
constexpr char kName[] = "org.mpris.MediaPlayer2.quorvane";

// Gives each test a session bus of its own and a player started on it. Commands go in through
// playerctl or dbus-send, and results are read back over the same bus, so a test sees what a
// desktop would see.
class MprisE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop.StartPlayer({{"DBUS_SESSION_BUS_ADDRESS", bus.Address()}});
    main = desktop.WaitForWindow(kTitle);
    ASSERT_FALSE(main.empty());
    // The window can be up before the player is on the bus, so the tests start only once playerctl
    // gets a status from it. That also fixes the state they start from: Stopped.
    ASSERT_TRUE(Eventually([&] { return Playerctl({"status"}) == "Stopped"; }))
        << "the player did not appear on the bus: " << Playerctl({"status"}) << "\n"
        << desktop.PlayerLog();
  }

  // The tools must be given the same address as the player, or they would look on another bus.
  Environment OnBus() const { return {{"DBUS_SESSION_BUS_ADDRESS", bus.Address()}}; }
  // Returns what playerctl printed without its trailing newlines, so that it can be compared
  // whole. The exit code is dropped: while the player is not ready, a poll simply sees some other
  // text.
  std::string Playerctl(std::vector<std::string> args) {
    args.insert(args.begin(), {"playerctl", "--player=quorvane"});
    std::string out = e2e::Run(args, OnBus()).output;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // A method called as a media key or a panel button calls it.
  void Call(const std::string& interface, const std::string& method) {
    // With --print-reply dbus-send waits for the answer and exits non-zero on an error reply, so
    // code 0 means that the player answered the call.
    const auto result = e2e::Run({"dbus-send", "--session", "--print-reply", std::string("--dest=") + kName,
                             "/org/mpris/MediaPlayer2", interface + "." + method},
                            OnBus());
    EXPECT_EQ(result.code, 0) << method << ": " << result.output;
  }
  void Player(const std::string& method) { Call("org.mpris.MediaPlayer2.Player", method); }
  // Returns the whole printed reply, in which the type stands beside the value. That is why the
  // tests search it for text such as `boolean true` rather than compare it.
  std::string Property(const std::string& interface, const std::string& name) {
    return e2e::Run({"dbus-send", "--session", "--print-reply", std::string("--dest=") + kName,
                "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get",
                "string:" + interface, "string:" + name},
               OnBus())
        .output;
  }
  std::string PlayerProperty(const std::string& name) {
    return Property("org.mpris.MediaPlayer2.Player", name);
  }
  // Polls every 100 ms for up to 5 seconds and checks once more at the end, so a condition that
  // comes true during the last sleep still counts. The condition runs at least once and often many
  // times, so it must be harmless to repeat.
  static bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
  }
  void PressPower() {
    // Whatever the frame has beyond the 311 pixels of client area is the menu bar. If the frame
    // were 331 high, the menu would be 20 and the click would land at x 8 + 37 = 45, y 20 + 8 + 12
    // = 40.
    const int menu_height = desktop.WindowGeometry(main).height - 311;
    desktop.Click(main, 8 + 75 / 2, menu_height + 8 + 25 / 2);
  }
  std::string TrackNumber() { return Playerctl({"metadata", "xesam:trackNumber"}); }

  // Declared before the desktop, so the bus is built first and destroyed last: the player never
  // outlives it.
  SessionBus bus;
  Desktop desktop;
  std::string main;
};

TEST_F(MprisE2E, TheDesktopsButtonsActAsTheBarsButtons) {
  // Before Power every button of the bar is grey: Play does nothing.
  EXPECT_NE(PlayerProperty("CanPlay").find("boolean false"), std::string::npos);
  EXPECT_NE(PlayerProperty("CanControl").find("boolean true"), std::string::npos);
  Player("Play");
  // That nothing happens cannot be polled for, so this waits a fixed time in which a wrongly
  // started play would show.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(Playerctl({"status"}), "Stopped");

  PressPower();
  // A track number of 1 shows that the disc has been read and its metadata published; the checks
  // below depend on that.
  ASSERT_TRUE(Eventually([&] { return TrackNumber() == "1"; })) << Playerctl({"metadata"});
  EXPECT_NE(PlayerProperty("CanPlay").find("boolean true"), std::string::npos);
  EXPECT_NE(PlayerProperty("CanPause").find("boolean true"), std::string::npos);
  // MPRIS gives the length in microseconds, so the track must be longer than one second.
  EXPECT_GT(std::stoll(Playerctl({"metadata", "mpris:length"})), 1'000'000);
  EXPECT_NE(Playerctl({"metadata", "mpris:trackid"}).find("/org/quorvane/disc/track1"), std::string::npos);

  Player("Play");
  EXPECT_TRUE(Eventually([&] { return Playerctl({"status"}) == "Playing"; }));
  // playerctl prints the position in seconds; anything past 0.3 shows that it moves during play.
  EXPECT_TRUE(Eventually([&] { return std::stod(Playerctl({"position"})) > 0.3; }))
      << "the position did not follow the device";
  Player("Pause");
  EXPECT_TRUE(Eventually([&] { return Playerctl({"status"}) == "Paused"; }));
  Player("PlayPause");
  EXPECT_TRUE(Eventually([&] { return Playerctl({"status"}) == "Playing"; }));
  Player("Stop");
  EXPECT_TRUE(Eventually([&] { return Playerctl({"status"}) == "Stopped"; }));
  // Stopped, Next and Previous move by a track, each to the track's start.
  const int track = std::stoi(TrackNumber());
  // The steps are relative to the track read after Stop, so they hold wherever the play ended:
  // from track 1 they go to 2 and back to 1.
  Player("Next");
  EXPECT_TRUE(Eventually([&] { return TrackNumber() == std::to_string(track + 1); }));
  Player("Previous");
  EXPECT_TRUE(Eventually([&] { return TrackNumber() == std::to_string(track); }));
}

TEST_F(MprisE2E, PlayerctlControlsAPlayingDiscAndCanPlayStaysTrue) {
  PressPower();
  ASSERT_TRUE(Eventually([&] { return TrackNumber() == "1"; })) << Playerctl({"metadata"});
  auto can_play = [&] { return PlayerProperty("CanPlay").find("boolean true") != std::string::npos; };
  // Unlike Playerctl(), this looks at the exit code, so a command that playerctl refuses or cannot
  // deliver fails the test with its output.
  auto run = [&](const std::string& command) {
    const auto result = e2e::Run({"playerctl", "--player=quorvane", command}, OnBus());
    EXPECT_EQ(result.code, 0) << command << ": " << result.output;
  };
  EXPECT_TRUE(can_play()) << "standing";
  run("play-pause");
  // play-pause is a toggle: each step waits for the new status, or the next toggle could act on
  // the old one and turn the sequence round.
  ASSERT_TRUE(Eventually([&] { return Playerctl({"status"}) == "Playing"; }));
  EXPECT_TRUE(can_play()) << "playing";
  // While it plays, playerctl's own checks let every command through.
  const auto metadata = e2e::Run({"playerctl", "--player=quorvane", "metadata"}, OnBus());
  EXPECT_EQ(metadata.code, 0) << metadata.output;
  EXPECT_NE(metadata.output.find("/org/quorvane/disc/track1"), std::string::npos) << metadata.output;
  run("play-pause");
  ASSERT_TRUE(Eventually([&] { return Playerctl({"status"}) == "Paused"; }));
  EXPECT_TRUE(can_play()) << "paused";
  run("play-pause");
  ASSERT_TRUE(Eventually([&] { return Playerctl({"status"}) == "Playing"; }));
  run("stop");
  ASSERT_TRUE(Eventually([&] { return Playerctl({"status"}) == "Stopped"; }));
  EXPECT_TRUE(can_play()) << "stopped";
}

TEST_F(MprisE2E, ChangesAreSignalledAsTheyHappen) {
  // playerctl --follow prints what the PropertiesChanged signals carry.
  Process follower({"playerctl", "--player=quorvane", "--follow", "status"}, OnBus(),
                   desktop.Folder() + "/follow.log");
  // Reads the whole log afresh on each call, since the follower is still writing to it.
  auto followed = [&] {
    std::ifstream in(desktop.Folder() + "/follow.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  // It follows once it has printed the status it found.
  ASSERT_TRUE(Eventually([&] { return followed().find("Stopped\n") != std::string::npos; })) << followed();
  // Taken before the click, so the search for the device's opening cannot miss a line written
  // right after it.
  const auto mark = desktop.TraceMark();
  PressPower();
  const auto opened = desktop.WaitForTrace("open cdaudio", mark);
  ASSERT_TRUE(opened);
  ASSERT_TRUE(desktop.WaitForTick(*opened));
  // The bar's own Play button, clicked with the mouse.
  const int menu_height = desktop.WindowGeometry(main).height - 311;
  desktop.Click(main, 69 + 14, menu_height + 273 + 15);
  // Pause is sent only after the play command is in the trace; sent earlier, it could find nothing
  // playing.
  ASSERT_TRUE(desktop.WaitForTrace("play", *opened));
  Player("Pause");
  // The three lines must stand next to each other, so a missing, repeated or extra status between
  // them fails the test.
  EXPECT_TRUE(Eventually([&] { return followed().find("Stopped\nPlaying\nPaused") != std::string::npos; }))
      << followed();
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Changes the first occurrence only. If the text is not there, the assertion records a failure and
// returns from here with the text unchanged, while the calling test runs on.
void Replace(std::string& text, const std::string& what, const std::string& with) {
  const std::size_t at = text.find(what);
  ASSERT_NE(at, std::string::npos) << what;
  text.replace(at, what.size(), with);
}

TEST_F(MprisE2E, MetadataShowsTheSheetsTitlesAndPerformersAndFollowsNext) {
  // The tone disc's sheet, given a performer of its own for track 1, one
  // for the disc, and text beyond ASCII; read at Power.
  std::string cue = ReadText(desktop.DiscImage());
  Replace(cue, "PERFORMER \"Quorvane\"", "PERFORMER \"Tone Ensemble\"");
  // The added PERFORMER line falls under track 1's title and so belongs to that track alone.
  // \xC3\xA8 is the UTF-8 form of one accented letter; the `r` after it is no hex digit, so the
  // escape ends there.
  Replace(cue, "TITLE \"440 Hz\"", "TITLE \"Premi\xC3\xA8re (440 Hz)\"\n    PERFORMER \"Soloist\"");
  std::ofstream(desktop.DiscImage()) << cue;
  Process follower({"playerctl", "--player=quorvane", "--follow", "metadata", "--format", "{{xesam:title}}"}, OnBus(),
                   desktop.Folder() + "/titles.log");

  PressPower();
  const std::string first = "Premi\xC3\xA8re (440 Hz)";
  ASSERT_TRUE(Eventually([&] { return Playerctl({"metadata", "xesam:title"}) == first; })) << Playerctl({"metadata"});
  // The follower has the first title, told or found when it began.
  ASSERT_TRUE(Eventually([&] { return ReadText(desktop.Folder() + "/titles.log").find(first + "\n") != std::string::npos; }))
      << ReadText(desktop.Folder() + "/titles.log");
  EXPECT_EQ(Playerctl({"metadata", "xesam:artist"}), "Soloist");
  EXPECT_EQ(Playerctl({"metadata", "xesam:album"}), "Tone Test Disc");
  // The bus carries the artist as a list of strings: here, just one.
  std::string metadata = PlayerProperty("Metadata");
  // dbus-send spreads the array over indented lines; without white space it can be matched as one
  // string. The parameter is unsigned char because isspace is undefined for negative values, which
  // the UTF-8 bytes of the title could give.
  std::erase_if(metadata, [](unsigned char c) { return std::isspace(c); });
  // The bracket straight after "Soloist" proves that the list has no second entry.
  EXPECT_NE(metadata.find("string\"xesam:artist\"variantarray[string\"Soloist\"]"), std::string::npos)
      << PlayerProperty("Metadata");

  Player("Next");
  ASSERT_TRUE(Eventually([&] { return Playerctl({"metadata", "xesam:title"}) == "660 Hz"; }))
      << Playerctl({"metadata"});
  EXPECT_EQ(Playerctl({"metadata", "xesam:artist"}), "Tone Ensemble") << "the disc's performer stands in";
  EXPECT_EQ(TrackNumber(), "2");
  EXPECT_TRUE(Eventually([&] {
    return ReadText(desktop.Folder() + "/titles.log").find(first + "\n660 Hz\n") != std::string::npos;
  })) << "the change was not signalled: " << ReadText(desktop.Folder() + "/titles.log");
}

TEST_F(MprisE2E, TheRootInterfaceNamesThePlayerAndQuitEndsIt) {
  const std::string root = "org.mpris.MediaPlayer2";
  EXPECT_NE(Property(root, "Identity").find("\"CD Quorvane 1.0\""), std::string::npos);
  EXPECT_NE(Property(root, "DesktopEntry").find("\"quorvane\""), std::string::npos);
  EXPECT_NE(Property(root, "CanQuit").find("boolean true"), std::string::npos);
  EXPECT_NE(Property(root, "HasTrackList").find("boolean false"), std::string::npos);
  // Call() expects a proper reply, so the player has to answer Quit before it ends.
  Call(root, "Quit");
  const auto code = desktop.WaitForExit();
  ASSERT_TRUE(code.has_value()) << "Quit did not end the player";
  EXPECT_EQ(*code, 0);
  // The hive file is taken as the sign that the window's normal close ran; an exit code of 0 alone
  // would not show it.
  EXPECT_TRUE(std::filesystem::exists(desktop.MachineHive())) << "Quit skipped the window's close";
}

// Stands outside the fixture, whose SetUp needs a working bus. The address names a socket that
// nobody creates, so connecting fails.
TEST(MprisWithoutBusE2E, ThePlayerRunsWithoutASessionBus) {
  Desktop desktop;
  desktop.StartPlayer({{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + desktop.Folder() + "/no-bus"}});
  ASSERT_FALSE(desktop.WaitForWindow(kTitle).empty());
  EXPECT_NE(desktop.PlayerLog().find("desktop media controls are off"), std::string::npos)
      << desktop.PlayerLog();
  EXPECT_TRUE(desktop.Player().Running());
}

}  // namespace
}  // namespace e2e
