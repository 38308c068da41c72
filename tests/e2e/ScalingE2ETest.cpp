// The real binary on a 192 pixels-per-inch desktop (Xft.dpi, as desktops set
// it for 200 % scaling): twice the size, pictures and all, and every control
// hit where it is drawn.

#include <gtest/gtest.h>

#include <thread>

#include "Desktop.h"
#include "MainWindowPoints.h"
#include "ReadFile.h"

namespace e2e {
namespace {

using test_support::ReadFile;

// Takes the idle main window's picture at 96 dots per inch, once it has
// painted as its reference shows it.
std::string IdleScreenshot(Desktop& desktop, const std::string& name) {
  desktop.StartPlayer();
  const auto id = desktop.WaitForWindow(kTitle);
  if (id.empty()) return "";
  std::string shot;
  const bool painted = Eventually([&] {
    shot = desktop.Screenshot(id, name);
    return desktop.DifferingPixels(std::string(REFERENCE_DIR) + "/main-idle.png", shot) <= 40;
  });
  EXPECT_TRUE(painted) << "the idle window at 96 dpi never looked as its reference";
  return shot;
}

TEST(ScalingE2E, At192DpiTheWindowIsTwiceTheSizeAndHitWhereItIsDrawn) {
  Desktop desktop;
  const std::string at96 = IdleScreenshot(desktop, "main-idle-96dpi");
  ASSERT_FALSE(at96.empty());
  desktop.Player().Stop(std::chrono::seconds(5));

  desktop.SetResources("Xft.dpi: 192");
  desktop.StartPlayer();
  const auto id = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(id.empty());
  const Geometry frame = desktop.WindowGeometry(id);
  EXPECT_EQ(frame.x, 267) << "the place on the screen is not scaled";
  EXPECT_EQ(frame.y, 124);
  EXPECT_EQ(frame.width, 594);
  EXPECT_EQ(frame.height, 622 + 2 * 19) << "client area and menu bar, both doubled";
  // Shot again by the comparison until it has painted.
  const std::string at192 = desktop.Screenshot(id, "main-idle-192dpi");
  EXPECT_EQ(desktop.CompareWithReference("main-idle-192dpi"), "");

  // Both side by side, for a person to look at.
  const std::string pair = std::string(ARTIFACT_DIR) + "/main-idle-96-and-192dpi.png";
  const auto joined = e2e::Run(
      {"convert", at96, at192, "-background", "#808080", "-gravity", "north", "+append", pair});
  EXPECT_EQ(joined.code, 0) << joined.output;

  // Power, then Play at their doubled places.
  const int menu = frame.height - 622;
  const auto mark = desktop.TraceMark();
  desktop.Click(id, 16 + 150 / 2, menu + 16 + 50 / 2);
  const auto opened = desktop.WaitForTrace("open cdaudio", mark);
  ASSERT_TRUE(opened) << "Power was not hit where it is drawn";
  desktop.Click(id, 138 + 56 / 2, menu + 546 + 60 / 2);
  EXPECT_TRUE(desktop.WaitForTrace("play", *opened)) << "Play was not hit where it is drawn";
  const std::string trace = ReadFile(desktop.Folder() + "/trace.log");
  EXPECT_NE(trace.find("open cdaudio = device"), std::string::npos) << trace;
  EXPECT_NE(trace.find("\nplay"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("\nplay: error"), std::string::npos) << trace;
}

}  // namespace
}  // namespace e2e
