// The boxes of the real binary: the About box, the author notice, and the
// report of a start-up that fails.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Desktop.h"
#include "MainWindowPoints.h"

namespace e2e {
namespace {

TEST(DialogsE2E, AboutOpensCentredOnTheScreenAndEnterClosesIt) {
  Desktop desktop;
  desktop.StartPlayer();
  const auto main = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(main.empty());
  for (int time = 0; time < 2; ++time) {  // centred each time it opens
    desktop.ChooseMenu(main, "alt+h", "a");
    const auto about = desktop.WaitForWindow("About");
    ASSERT_FALSE(about.empty());
    const Geometry box = desktop.WindowGeometry(about);
    EXPECT_NEAR(box.x + box.width / 2, 1280 / 2, 1);
    EXPECT_NEAR(box.y + box.height / 2, 1024 / 2, 1);
    EXPECT_EQ(box.width, 276);
    if (time == 0) {
      desktop.Screenshot(about, "about-box");
      EXPECT_EQ(desktop.CompareWithReference("about-box"), "");
    }
    desktop.Keys(about, "Return");
    EXPECT_TRUE(desktop.WindowGone(about)) << "Enter did not close the About box";
  }
  EXPECT_TRUE(desktop.Player().Running());
}

TEST(DialogsE2E, InformationShowsTheAuthorNotice) {
  Desktop desktop;
  desktop.StartPlayer();
  const auto main = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(main.empty());
  desktop.ChooseMenu(main, "alt+f", "i");
  const auto notice = desktop.WaitForWindow("Author");
  ASSERT_FALSE(notice.empty());
  desktop.Screenshot(notice, "notice-box");
  EXPECT_EQ(desktop.CompareWithReference("notice-box"), "");
  desktop.Keys(notice, "space");
  EXPECT_TRUE(desktop.WindowGone(notice));
  EXPECT_TRUE(desktop.Player().Running());
}

TEST(DialogsE2E, PowerWithNoDiscShowsTheErrorBox) {
  Desktop desktop;
  desktop.StartPlayer({{"QUORVANE_CDROM", desktop.Folder() + "/no-such-disc.cue"}});
  const auto main = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(main.empty());
  PressPower(desktop, main);
  const auto box = desktop.WaitForWindow("ERROR");
  ASSERT_FALSE(box.empty());
  desktop.Screenshot(box, "no-disc-box");
  EXPECT_EQ(desktop.CompareWithReference("no-disc-box"), "");
  desktop.Keys(box, "Return");
  EXPECT_TRUE(desktop.WindowGone(box));
  EXPECT_TRUE(desktop.Player().Running());
}

TEST(DialogsE2E, PowerOnABrokenDiscImageWarnsThenShowsTheErrorBox) {
  Desktop desktop;
  const std::string broken = desktop.Folder() + "/broken.cue";
  std::ofstream(broken) << "FILE \"missing.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  desktop.StartPlayer({{"QUORVANE_CDROM", broken}});
  const auto main = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(main.empty());
  PressPower(desktop, main);
  const auto warning = desktop.WaitForWindow("Disc");
  ASSERT_FALSE(warning.empty());
  desktop.Screenshot(warning, "open-error-box");
  EXPECT_EQ(desktop.CompareWithReference("open-error-box"), "");
  desktop.Keys(warning, "Return");
  const auto box = desktop.WaitForWindow("ERROR");
  ASSERT_FALSE(box.empty());
  desktop.Keys(box, "Return");
  EXPECT_TRUE(desktop.WindowGone(box));
  EXPECT_TRUE(desktop.Player().Running());
}

TEST(DialogsE2E, AFailedStartUpIsReportedAndEndsWithCodeZero) {
  Desktop desktop;
  // A main window layout that cannot be read.
  const std::string resources = desktop.Folder() + "/resources";
  std::filesystem::create_directories(resources);
  std::ofstream(resources + "/Unit1.layout") << "object Form1: TForm1\n  Left = \n";
  desktop.StartPlayer({{"QUORVANE_RESOURCES", resources}});
  const auto report = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(report.empty());
  const Geometry box = desktop.WindowGeometry(report);
  EXPECT_NE(box.width, 297) << "the main window opened instead of the report";
  desktop.Screenshot(report, "startup-error-box");
  EXPECT_EQ(desktop.CompareWithReference("startup-error-box"), "");
  desktop.Keys(report, "Return");
  const auto code = desktop.WaitForExit();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
}

}  // namespace
}  // namespace e2e
