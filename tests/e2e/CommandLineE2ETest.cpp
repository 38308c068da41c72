// The real binary's command line: help, version and bad options end it at
// once; a drive or disc image named on it is the drive of the run.

#include <gtest/gtest.h>

#include <thread>

#include "Desktop.h"
#include "MainWindowPoints.h"

namespace e2e {
namespace {

TEST(CommandLineE2E, HelpVersionAndBadOptionsEndAtOnceWithoutADisplay) {
  const Environment no_display{{"DISPLAY", ""}};
  const auto help = e2e::Run({QUORVANE_BINARY, "--help"}, no_display);
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.output.find("Usage: quorvane [DRIVE-OR-CUE-SHEET]"), std::string::npos) << help.output;
  const auto version = e2e::Run({QUORVANE_BINARY, "--version"}, no_display);
  EXPECT_EQ(version.code, 0);
  EXPECT_NE(version.output.find("CD Quorvane 1.0"), std::string::npos) << version.output;
  const auto bad = e2e::Run({QUORVANE_BINARY, "--shuffle"}, no_display);
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.output.find("unknown option '--shuffle'"), std::string::npos) << bad.output;
  EXPECT_NE(bad.output.find("Usage:"), std::string::npos) << bad.output;
}

TEST(CommandLineE2E, AMissingSheetIsReportedAndPowerThenFindsNoDisc) {
  Desktop desktop;
  const std::string typo = desktop.Folder() + "/disc/tnoes.cue";
  desktop.StartPlayer({}, {typo});
  const auto main = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(main.empty());
  EXPECT_NE(desktop.PlayerLog().find(typo + ": no such drive or disc image"), std::string::npos)
      << desktop.PlayerLog();
  PressPower(desktop, main);
  const auto box = desktop.WaitForWindow("ERROR");
  ASSERT_FALSE(box.empty());
  desktop.Keys(box, "Return");
  EXPECT_TRUE(desktop.WindowGone(box));
}

TEST(CommandLineE2E, TheArgumentWinsOverTheVariable) {
  Desktop desktop;
  desktop.StartPlayer({{"QUORVANE_CDROM", desktop.Folder() + "/missing.cue"}},
                      {desktop.DiscImage()});
  const auto main = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(main.empty());
  const auto mark = desktop.TraceMark();
  PressPower(desktop, main);
  // Power opens the device; the first tick after it fills the track panel.
  const auto opened = desktop.WaitForTrace("open cdaudio", mark);
  ASSERT_TRUE(opened);
  ASSERT_TRUE(desktop.WaitForTick(*opened));
  desktop.Screenshot(main, "main-disc-stopped-from-argument");
  EXPECT_LE(desktop.DifferingPixels(std::string(REFERENCE_DIR) + "/main-disc-stopped.png",
                                    std::string(ARTIFACT_DIR) + "/main-disc-stopped-from-argument.png"),
            40)
      << "Power did not find the disc named on the command line";
  EXPECT_EQ(desktop.PlayerLog().find("no such drive"), std::string::npos) << desktop.PlayerLog();
}

}  // namespace
}  // namespace e2e
