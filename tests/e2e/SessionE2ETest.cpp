// How the real binary ends with the desktop session: a lost X connection,
// SIGTERM and SIGHUP at logout, and windows destroyed by another client.

#include <gtest/gtest.h>
#include <signal.h>

#include "Desktop.h"
#include "MainWindowPoints.h"
#include "ReadFile.h"

namespace e2e {
namespace {

// Generous bounds: these tests also run the sanitizer build, which starts
// and ends several times slower. A player that hangs still fails them.
constexpr auto kStartUp = std::chrono::seconds(30);
constexpr auto kEnding = std::chrono::seconds(20);

using test_support::ReadFile;

class SessionE2E : public ::testing::Test {
 protected:
  // Client-area points below the menu bar.
  void ClickClient(const std::string& id, int x, int y) {
    desktop.Click(id, x, y + desktop.WindowGeometry(id).height - 311);
  }
  // Power, then Play: the device is open and the disc playing.
  void StartPlaying(const std::string& id) {
    const auto before_power = desktop.TraceMark();
    ClickClient(id, 8 + 75 / 2, 8 + 25 / 2);
    const auto opened = desktop.WaitForTrace("open cdaudio", before_power, kStartUp);
    ASSERT_TRUE(opened);
    ClickClient(id, 69 + 14, 273 + 15);
    ASSERT_TRUE(desktop.WaitForTrace("play", *opened, kStartUp));
  }

  Desktop desktop;
};

TEST_F(SessionE2E, ALostDisplayEndsThePlayerWithAClearLineAndCodeOne) {
  desktop.StartPlayer();
  const auto id = desktop.WaitForWindow(kTitle, kStartUp);
  ASSERT_FALSE(id.empty());
  StartPlaying(id);
  const auto killed = desktop.RunOnDisplay({"xkill", "-id", id});
  ASSERT_EQ(killed.code, 0) << killed.output;
  const auto code = desktop.WaitForExit(kEnding);
  ASSERT_TRUE(code.has_value()) << "the player hung after losing its display";
  EXPECT_EQ(*code, 1) << desktop.PlayerLog();
  EXPECT_NE(desktop.PlayerLog().find("connection to the X display was lost"), std::string::npos)
      << desktop.PlayerLog();
  EXPECT_EQ(desktop.PlayerLog().find("AddressSanitizer"), std::string::npos) << desktop.PlayerLog();
}

TEST_F(SessionE2E, LogoutSignalsCloseTheWindowStoreItsPlaceAndEndWithZero) {
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    desktop.StartPlayer();
    const auto id = desktop.WaitForWindow(kTitle, kStartUp);
    ASSERT_FALSE(id.empty());
    StartPlaying(id);
    desktop.MoveWindow(id, 300, 200);
    // The move is an X event the player takes between two turns of its
    // loop; two ticks after the move, it has taken it.
    const auto moved = desktop.WaitForTrace(kTickLine, desktop.TraceMark(), kStartUp);
    ASSERT_TRUE(moved);
    ASSERT_TRUE(desktop.WaitForTick(*moved, kStartUp));
    ASSERT_EQ(::kill(desktop.Player().Pid(), signal), 0);
    const auto code = desktop.WaitForExit(kEnding);
    ASSERT_TRUE(code.has_value()) << "the player did not end";
    EXPECT_EQ(*code, 0) << desktop.PlayerLog();
    const std::string hive = ReadFile(desktop.MachineHive());
    EXPECT_NE(hive.find("\"Left\"=dword:0000012c"), std::string::npos) << hive;
    EXPECT_NE(hive.find("\"Top\"=dword:000000c8"), std::string::npos) << hive;
    std::remove(desktop.MachineHive().c_str());
  }
}

TEST_F(SessionE2E, ALogoutSignalAlsoEndsAnOpenBoxOrMenu) {
  // The author notice, and the File menu dropped down.
  for (bool menu : {false, true}) {
    SCOPED_TRACE(menu ? "menu" : "box");
    desktop.StartPlayer();
    const auto id = desktop.WaitForWindow(kTitle, kStartUp);
    ASSERT_FALSE(id.empty());
    if (menu) {
      ASSERT_TRUE(desktop.ChangesScreen([&] { desktop.Keys(id, "alt+f"); }, kStartUp)) << "no menu dropped down";
    } else {
      desktop.ChooseMenu(id, "alt+f", "i");
      ASSERT_FALSE(desktop.WaitForWindow("Author", kStartUp).empty());
    }
    ASSERT_EQ(::kill(desktop.Player().Pid(), SIGTERM), 0);
    const auto code = desktop.WaitForExit(kEnding);
    ASSERT_TRUE(code.has_value()) << "the player was kept alive";
    EXPECT_EQ(*code, 0) << desktop.PlayerLog();
    EXPECT_NE(ReadFile(desktop.MachineHive()).find("\"Left\"=dword:0000010b"), std::string::npos);
    std::remove(desktop.MachineHive().c_str());
  }
}

TEST_F(SessionE2E, BoxesDestroyedFromOutsideAreDismissed) {
  desktop.StartPlayer();
  const auto id = desktop.WaitForWindow(kTitle, kStartUp);
  ASSERT_FALSE(id.empty());
  struct Box {
    const char* menu;
    const char* item;
    const char* title;
  };
  for (const Box& box : {Box{"alt+f", "i", "Author"}, Box{"alt+h", "a", "About"}}) {
    SCOPED_TRACE(box.title);
    desktop.ChooseMenu(id, box.menu, box.item);
    const auto window = desktop.WaitForWindow(box.title, kStartUp);
    ASSERT_FALSE(window.empty());
    desktop.DestroyWindow(window);
    // The box is gone for good and the main window takes input again.
    std::string found;
    EXPECT_TRUE(Eventually(
        [&] {
          found = desktop.Xdotool({"search", "--onlyvisible", "--name", std::string("^") + box.title + "$"});
          return found.empty();
        },
        kEnding))
        << found;
    ASSERT_TRUE(desktop.Player().Running()) << desktop.PlayerLog();
  }
  desktop.ChooseMenu(id, "alt+f", "x");
  const auto code = desktop.WaitForExit(kEnding);
  ASSERT_TRUE(code.has_value()) << "the main window no longer takes input";
  EXPECT_EQ(*code, 0) << desktop.PlayerLog();
  EXPECT_EQ(desktop.PlayerLog().find("double free"), std::string::npos) << desktop.PlayerLog();
}

TEST_F(SessionE2E, AMainWindowDestroyedFromOutsideClosesAsItsCloseButtonWould) {
  desktop.StartPlayer();
  const auto id = desktop.WaitForWindow(kTitle, kStartUp);
  ASSERT_FALSE(id.empty());
  StartPlaying(id);
  desktop.DestroyWindow(id);
  const auto code = desktop.WaitForExit(kEnding);
  ASSERT_TRUE(code.has_value()) << "the player did not end";
  EXPECT_EQ(*code, 0) << desktop.PlayerLog();
  EXPECT_NE(ReadFile(desktop.MachineHive()).find("\"Left\"=dword:0000010b"), std::string::npos);
}

}  // namespace
}  // namespace e2e
