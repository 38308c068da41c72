// Why a failure happened reaches the user as a desktop notification, on the
// real binary: a private session bus with dunst as the notification server
// and dbus-monitor recording every Notify call. The window's boxes stay as
// they are; each cause is told once, however often Power is pressed.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "Desktop.h"
#include "MainWindowPoints.h"
#include "NoticeServer.h"
#include "SecondUser.h"
#include "SessionBus.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class NotificationsE2E : public ::testing::Test {
 protected:
  void SetUp() override { notices.emplace(bus.Address(), desktop.Display(), desktop.Folder()); }

  Environment OnBus(Environment extra = {}) const {
    extra["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    return extra;
  }
  // Power, then OK on each box that comes up, in order.
  void PowerThrough(const std::string& id, const std::vector<std::string>& boxes) {
    PressPower(desktop, id);
    for (const std::string& title : boxes) {
      const std::string box = desktop.WaitForWindow(title);
      ASSERT_FALSE(box.empty()) << title;
      desktop.Keys(box, "Return");
      ASSERT_TRUE(desktop.WindowGone(box)) << title;
    }
  }
  // Ends the player as a logout does; its notices are all out once it has
  // ended.
  void EndPlayer() {
    ASSERT_EQ(::kill(desktop.Player().Pid(), SIGTERM), 0);
    const auto code = desktop.WaitForExit();
    ASSERT_TRUE(code.has_value()) << desktop.PlayerLog();
    EXPECT_EQ(*code, 0) << desktop.PlayerLog();
  }
  std::vector<Notice> NoticesSince(std::size_t before) const {
    std::vector<Notice> all = notices->Notices();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end()};
  }

  SessionBus bus{true};
  Desktop desktop;
  std::optional<NoticeServer> notices;
};

TEST_F(NotificationsE2E, EachFailureOfPowerIsToldOnceWithItsReason) {
  const std::string folder = desktop.Folder();
  fs::create_directory(folder + "/a-folder");
  std::ofstream(folder + "/broken.cue") << "FILE \"missing.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  struct Case {
    std::string what;
    std::vector<std::string> args;
    Environment env;
    std::vector<std::string> boxes;  // the boxes each press shows, as always
    std::string summary;
    std::string in_body;
  };
  const std::vector<std::string> both{"Disc", "ERROR"};
  const std::vector<Case> cases{
      {"a folder as the drive", {folder + "/a-folder"}, {}, both, "Not a CD drive", folder + "/a-folder is not a CD drive"},
      {"/dev/null as the drive", {"/dev/null"}, {}, both, "Not a CD drive", "/dev/null is not a CD drive"},
      {"a missing image", {folder + "/gone.cue"}, {}, {"ERROR"}, "Disc image not found", folder + "/gone.cue"},
      {"an unreadable image", {folder + "/broken.cue"}, {}, both, "The disc image cannot be read", "missing.bin"},
      {"no sound server", {}, {{"QUORVANE_AUDIO", "pulse"}, {"PULSE_SERVER", "unix:" + folder + "/no-pulse"}}, {},
       "Playing in silence", "start PulseAudio or PipeWire"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = notices->Notices().size();
    desktop.StartPlayer(OnBus(c.env), c.args);
    const std::string id = desktop.WaitForWindow(kTitle);
    ASSERT_FALSE(id.empty());
    PowerThrough(id, c.boxes);
    ASSERT_TRUE(notices->WaitForNotices(before + 1)) << desktop.PlayerLog();
    PowerThrough(id, c.boxes);  // the same cause again
    EndPlayer();
    const std::vector<Notice> told = NoticesSince(before);
    ASSERT_EQ(told.size(), 1u) << desktop.PlayerLog();
    EXPECT_EQ(told[0].app_name, "CD Quorvane 1.0");
    EXPECT_EQ(told[0].icon, "quorvane");
    EXPECT_EQ(told[0].summary, c.summary);
    EXPECT_NE(told[0].body.find(c.in_body), std::string::npos) << told[0].body;
  }
}

TEST_F(NotificationsE2E, ADriveHeldByAnotherPlayerIsToldOnce) {
  // Another player holds the disc image as its drive.
  Process holder({"flock", desktop.DiscImage(), "sleep", "60"}, {});
  for (int tries = 0; tries < 100 && e2e::Run({"flock", "-n", desktop.DiscImage(), "true"}).code == 0; ++tries)
    std::this_thread::sleep_for(50ms);
  desktop.StartPlayer(OnBus());
  const std::string id = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(id.empty());
  PowerThrough(id, {"Disc", "ERROR"});
  PowerThrough(id, {"Disc", "ERROR"});
  EndPlayer();
  const std::vector<Notice> told = notices->Notices();
  ASSERT_EQ(told.size(), 1u) << desktop.PlayerLog();
  EXPECT_EQ(told[0].summary, "The CD drive is in use");
  EXPECT_NE(told[0].body.find("in use by another player"), std::string::npos) << told[0].body;
}

TEST_F(NotificationsE2E, AnImageCutShortStopsThePlayAndTellsWhy) {
  desktop.StartPlayer(OnBus());
  const std::string id = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(id.empty());
  const std::size_t mark = desktop.TraceMark();
  PressPower(desktop, id);
  // The image loses all but its first second after Power has read it: the
  // device is open and the window's timer has read it once.
  const auto opened = desktop.WaitForTrace("open cdaudio", mark);
  ASSERT_TRUE(opened) << desktop.PlayerLog();
  ASSERT_TRUE(desktop.WaitForTick(*opened)) << desktop.PlayerLog();
  fs::resize_file(fs::path(desktop.DiscImage()).replace_filename("tones.bin"), 176400);
  ClickClient(desktop, id, BarX(kPlay), kBarY);
  ASSERT_TRUE(notices->WaitForNotices(1)) << desktop.PlayerLog();
  const Notice told = notices->Notices()[0];
  EXPECT_EQ(told.summary, "Playing stopped");
  EXPECT_NE(told.body.find("tones.bin"), std::string::npos) << told.body;
  EXPECT_NE(told.body.find("playing stopped"), std::string::npos) << told.body;
}

// A CD drive's node that only root may open (the kernel's sr0 numbers; the
// kernel checks the node's mode before it looks for the device).
std::optional<std::string> RootOnlyDriveNode(const std::string& folder) {
  const std::string node = folder + "/sr0";
  if (::mknod(node.c_str(), S_IFBLK | 0660, ::makedev(11, 0)) != 0) return std::nullopt;
  return node;
}

TEST_F(NotificationsE2E, AUserWithoutAccessToTheDriveIsToldToJoinTheCdromGroup) {
  test_support::SecondUser user;
  if (!user.Available()) GTEST_SKIP() << test_support::SecondUser::WhyNot();
  const auto node = RootOnlyDriveNode(desktop.Folder());
  if (!node) GTEST_SKIP() << "cannot make a device node here";
  // The user's own home, where its settings go.
  const std::string home = desktop.Folder() + "/home";
  fs::create_directory(home);
  ASSERT_EQ(::chown(home.c_str(), user.Uid(), static_cast<gid_t>(-1)), 0);
  desktop.StartPlayerAs(user.Name(), home,
                        OnBus({{"QUORVANE_CDROM", *node},
                               {"QUORVANE_MACHINE_HIVE", home + "/machine.reg"},
                               {"QUORVANE_USER_HIVE", home + "/user.reg"}}));
  const std::string id = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(id.empty()) << desktop.PlayerLog();
  PowerThrough(id, {"Disc", "ERROR"});
  PowerThrough(id, {"Disc", "ERROR"});
  EndPlayer();
  const std::vector<Notice> told = notices->Notices();
  ASSERT_EQ(told.size(), 1u) << desktop.PlayerLog();
  EXPECT_EQ(told[0].summary, "No permission to use the CD drive");
  EXPECT_NE(told[0].body.find("no permission to use " + *node), std::string::npos) << told[0].body;
  EXPECT_NE(told[0].body.find("Join the cdrom group and log in again."), std::string::npos) << told[0].body;
}

TEST_F(NotificationsE2E, ALogoutWithAReadOnlyHomeEndsAtOnceWithoutABoxAndTellsWhy) {
  test_support::SecondUser user;
  if (!user.Available()) GTEST_SKIP() << test_support::SecondUser::WhyNot();
  // A home the user owns but may not write; the machine-wide settings file
  // is in the test's folder, which the user may not write either.
  const std::string home = desktop.Folder() + "/home";
  fs::create_directory(home);
  ASSERT_EQ(::chown(home.c_str(), user.Uid(), static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(::chmod(home.c_str(), 0555), 0);
  desktop.StartPlayerAs(user.Name(), home, OnBus({{"QUORVANE_USER_HIVE", home + "/.config/quorvane/user.reg"}}));
  const std::string id = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(id.empty()) << desktop.PlayerLog();
  const auto signalled = std::chrono::steady_clock::now();
  ASSERT_EQ(::kill(desktop.Player().Pid(), SIGTERM), 0);
  const auto code = desktop.WaitForExit(5s);
  ASSERT_TRUE(code.has_value()) << "the player waited: " << desktop.PlayerLog();
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, 1s);
  EXPECT_EQ(*code, 0) << desktop.PlayerLog();
  EXPECT_NE(desktop.PlayerLog().find("Failed to set data for 'Left'"), std::string::npos) << desktop.PlayerLog();
  const std::vector<Notice> told = notices->Notices();
  ASSERT_EQ(told.size(), 1u) << desktop.PlayerLog();
  EXPECT_EQ(told[0].summary, "The window's position was not stored");
  EXPECT_NE(told[0].body.find(desktop.MachineHive()), std::string::npos) << told[0].body;
}

TEST(NotificationsWithoutServerE2E, WithoutANotificationServerThePlayerSaysItOnStandardErrorOnly) {
  SessionBus bus;
  Desktop desktop;
  desktop.StartPlayer({{"DBUS_SESSION_BUS_ADDRESS", bus.Address()}}, {"/dev/null"});
  const std::string id = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(id.empty());
  PressPower(desktop, id);
  for (const char* title : {"Disc", "ERROR"}) {
    const std::string box = desktop.WaitForWindow(title);
    ASSERT_FALSE(box.empty()) << title;
    desktop.Keys(box, "Return");
    ASSERT_TRUE(desktop.WindowGone(box));
  }
  ASSERT_EQ(::kill(desktop.Player().Pid(), SIGTERM), 0);
  const auto code = desktop.WaitForExit();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_NE(desktop.PlayerLog().find("quorvane: cannot open the CD drive: /dev/null is not a CD drive"),
            std::string::npos)
      << desktop.PlayerLog();
}

}  // namespace
}  // namespace e2e
