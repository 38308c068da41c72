// The boxes of the real binary: the About box, the author notice, and the
// report of a start-up that fails.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Desktop.h"
#include "MainWindowPoints.h"

namespace e2e {
namespace {

// The box titled `title` comes up looking as its reference picture does, and
// `key` closes it while the player runs on.
void ExpectBoxLooksRightAndCloses(Desktop& desktop, const std::string& title, const std::string& reference,
                                  const std::string& key) {
  // An empty id is how WaitForWindow tells that no such window came up; the assertion then leaves
  // this helper only, not the test that called it.
  const auto box = desktop.WaitForWindow(title);
  ASSERT_FALSE(box.empty()) << "no box titled " << title;
  desktop.Screenshot(box, reference);
  // The comparison returns an empty string for a match and a text otherwise, so a failure prints
  // what differed.
  EXPECT_EQ(desktop.CompareWithReference(reference), "");
  desktop.Keys(box, key);
  EXPECT_TRUE(desktop.WindowGone(box));
  // A box also vanishes when its process dies, so its closing counts only with the player still
  // alive.
  EXPECT_TRUE(desktop.Player().Running());
}

TEST(DialogsE2E, AboutOpensCentredOnTheScreenAndEnterClosesIt) {
  Desktop desktop;
  desktop.StartPlayer();
  const auto main = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(main.empty());
  // The box is opened twice because a position that is right the first time could still drift on
  // the next opening.
  for (int time = 0; time < 2; ++time) {  // centred each time it opens
    desktop.ChooseMenu(main, "alt+h", "a");
    const auto about = desktop.WaitForWindow("About");
    ASSERT_FALSE(about.empty());
    const Geometry box = desktop.WindowGeometry(about);
    // The screen is taken to be 1280 by 1024. With a width of 276 the half is 138, so x should be
    // 502, and 501 to 503 pass.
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
  ExpectBoxLooksRightAndCloses(desktop, "Author", "notice-box", "space");
}

TEST(DialogsE2E, PowerWithNoDiscShowsTheErrorBox) {
  Desktop desktop;
  // Nothing creates this file, so the player is pointed at a disc image that does not exist.
  desktop.StartPlayer({{"QUORVANE_CDROM", desktop.Folder() + "/no-such-disc.cue"}});
  const auto main = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(main.empty());
  PressPower(desktop, main);
  ExpectBoxLooksRightAndCloses(desktop, "ERROR", "no-disc-box", "Return");
}

TEST(DialogsE2E, PowerOnABrokenDiscImageWarnsThenShowsTheErrorBox) {
  Desktop desktop;
  const std::string broken = desktop.Folder() + "/broken.cue";
  // The sheet itself is well formed, but the missing.bin it names is never written. The temporary
  // stream closes at the end of the statement, so the sheet is complete on disk before the player
  // starts.
  std::ofstream(broken) << "FILE \"missing.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  desktop.StartPlayer({{"QUORVANE_CDROM", broken}});
  const auto main = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(main.empty());
  PressPower(desktop, main);
  const auto warning = desktop.WaitForWindow("Disc");
  ASSERT_FALSE(warning.empty());
  desktop.Screenshot(warning, "open-error-box");
  EXPECT_EQ(desktop.CompareWithReference("open-error-box"), "");
  // The warning has to be answered before the wait for the ERROR box, which is the second of the
  // two.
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
  // An ofstream creates no folders: without this the layout would silently not be written.
  std::filesystem::create_directories(resources);
  std::ofstream(resources + "/Unit1.layout") << "object Form1: TForm1\n  Left = \n";
  desktop.StartPlayer({{"QUORVANE_RESOURCES", resources}});
  const auto report = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(report.empty());
  const Geometry box = desktop.WindowGeometry(report);
  // The report carries the same title as the main window, so the title alone cannot tell them
  // apart; the main window's width of 297 does.
  EXPECT_NE(box.width, 297) << "the main window opened instead of the report";
  desktop.Screenshot(report, "startup-error-box");
  EXPECT_EQ(desktop.CompareWithReference("startup-error-box"), "");
  desktop.Keys(report, "Return");
  const auto code = desktop.WaitForExit();
  // No exit code means the player was still running when the wait ended, and reading the empty
  // optional would be undefined.
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
}

}  // namespace
}  // namespace e2e
