// The main window of the real binary: where it opens, how it looks idle, and
// what Power and the first tick put on it.

#include <gtest/gtest.h>

#include "Desktop.h"
#include "MainWindowPoints.h"

namespace e2e {
namespace {

class MainWindowE2E : public ::testing::Test {
 protected:
  int MenuHeight(const std::string& id) { return e2e::MenuHeight(desktop, id); }
  void ClickClient(const std::string& id, int x, int y) { e2e::ClickClient(desktop, id, x, y); }
  // Starts the player and presses Power; the window's id, or "" when it did
  // not open.
  std::string PoweredWindow() {
    desktop.StartPlayer();
    const auto id = desktop.WaitForWindow(kTitle);
    if (id.empty()) return id;
    const auto mark = desktop.TraceMark();
    ClickClient(id, kPowerX, kPowerY);
    if (!desktop.WaitForTick(mark)) return "";
    return id;
  }

  Desktop desktop;
};

TEST_F(MainWindowE2E, OpensAtTheDesignedPlaceWithItsTitleAndSize) {
  desktop.StartPlayer();
  const auto id = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(id.empty());
  const Geometry frame = desktop.WindowGeometry(id);
  EXPECT_EQ(frame.x, 267);
  EXPECT_EQ(frame.y, 124);
  EXPECT_EQ(frame.width, 297);
  EXPECT_GT(frame.height, 311) << "the menu bar sits above the 311-pixel client area";
  EXPECT_LT(frame.height, 311 + 30);
}

TEST_F(MainWindowE2E, IdleWindowMatchesItsReference) {
  desktop.StartPlayer();
  const auto id = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(id.empty());
  desktop.Screenshot(id, "main-idle");
  EXPECT_EQ(desktop.CompareWithReference("main-idle"), "");
}

TEST_F(MainWindowE2E, PowerFillsTheDiscPanelAndTheFirstTickTheTrackPanel) {
  desktop.StartPlayer();
  const auto id = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(id.empty());
  const auto idle = desktop.Screenshot(id, "main-before-power");
  const auto mark = desktop.TraceMark();
  ClickClient(id, kPowerX, kPowerY);
  // Power opens the device and fills the disc panel; the first tick after
  // it fills the track panel.
  const auto opened = desktop.WaitForTrace("open cdaudio", mark);
  ASSERT_TRUE(opened);
  ASSERT_TRUE(desktop.WaitForTick(*opened));
  // The shot the comparison ends on is the one kept under this name.
  const auto stopped = desktop.Screenshot(id, "main-disc-stopped");
  EXPECT_EQ(desktop.CompareWithReference("main-disc-stopped"), "");
  EXPECT_GT(desktop.DifferingPixels(idle, stopped), 100) << "Power changed nothing on screen";
}

TEST_F(MainWindowE2E, PlayMovesTheTimesOnScreen) {
  const auto id = PoweredWindow();
  ASSERT_FALSE(id.empty());
  const auto stopped = desktop.Screenshot(id, "main-before-play");
  ClickClient(id, BarX(kPlay), kBarY);
  // The times show whole seconds: they move a second into the play.
  EXPECT_TRUE(Eventually([&] {
    const auto playing = desktop.Screenshot(id, "main-playing");
    return desktop.DifferingPixels(stopped, playing) > 20;
  })) << "the times did not move";
}

TEST_F(MainWindowE2E, PausedAtTheStartOfTheSecondTrackMatchesItsReference) {
  const auto id = PoweredWindow();
  ASSERT_FALSE(id.empty());
  const auto mark = desktop.TraceMark();
  ClickClient(id, BarX(kNext), kBarY);
  ClickClient(id, BarX(kPlay), kBarY);
  ClickClient(id, BarX(kPause), kBarY);
  const auto paused = desktop.WaitForTrace("pause", mark);
  ASSERT_TRUE(paused);
  ASSERT_TRUE(desktop.WaitForTick(*paused));
  desktop.Screenshot(id, "main-paused");
  EXPECT_EQ(desktop.CompareWithReference("main-paused"), "");
}

TEST_F(MainWindowE2E, ExitFromTheMenuEndsWithCodeZero) {
  desktop.StartPlayer();
  const auto id = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(id.empty());
  desktop.ChooseMenu(id, "alt+f", "x");
  const auto code = desktop.WaitForExit();
  ASSERT_TRUE(code.has_value()) << "still running after Exit";
  EXPECT_EQ(*code, 0) << desktop.PlayerLog();
}

}  // namespace
}  // namespace e2e
