// The real binary on a 192 pixels-per-inch desktop (Xft.dpi, as desktops set
// it for 200 % scaling): twice the size, pictures and all, and every control
// hit where it is drawn.

#include <gtest/gtest.h>

#include <thread>

#include "Desktop.h"
#include "ReadFile.h"

namespace e2e {
namespace {

constexpr char kTitle[] = "CD Quorvane 1.0";

using test_support::ReadFile;

// Takes the idle main window's picture on a desktop of this resolution.
std::string IdleScreenshot(Desktop& desktop, const std::string& name) {
  desktop.StartPlayer();
  const auto id = desktop.WaitForWindow(kTitle);
  if (id.empty()) return "";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return desktop.Screenshot(id, name);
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
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string at192 = desktop.Screenshot(id, "main-idle-192dpi");
  EXPECT_EQ(desktop.CompareWithReference("main-idle-192dpi"), "");

  // Both side by side, for a person to look at.
  const std::string pair = std::string(ARTIFACT_DIR) + "/main-idle-96-and-192dpi.png";
  const auto joined = e2e::Run(
      {"convert", at96, at192, "-background", "#808080", "-gravity", "north", "+append", pair});
  EXPECT_EQ(joined.code, 0) << joined.output;

  // Power, then Play at their doubled places.
  const int menu = frame.height - 622;
  desktop.Click(id, 16 + 150 / 2, menu + 16 + 50 / 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  desktop.Click(id, 138 + 56 / 2, menu + 546 + 60 / 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const std::string trace = ReadFile(desktop.Folder() + "/trace.log");
  EXPECT_NE(trace.find("open cdaudio = device"), std::string::npos) << trace;
  EXPECT_NE(trace.find("\nplay"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("\nplay: error"), std::string::npos) << trace;
}

}  // namespace
}  // namespace e2e
