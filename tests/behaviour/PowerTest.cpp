// The Power button.

#include "PlayerFixture.h"

namespace {
// Compared whole with the box's text below, line break included.
const char* const kNoDiscText = "No disc inserted in CD-ROM drive.\nInsert disc and push Power again";
using Lines = std::vector<std::string>;
}  // namespace

TEST_F(PlayerTest, PowerWithADiscFillsTheDiscPanel) {
  drive->Insert(TwelveTrackDisc());
  StartProgram();
  PressPower();
  // The list must match exactly: one change to the hourglass, then one back to the arrow, with
  // nothing in between or after.
  EXPECT_EQ(ui.cursors, (std::vector<TCursor>{crHourGlass, crArrow}));
  EXPECT_EQ(Traffic(), (Lines{"open cdaudio", "status media present", "set time format tmsf",
                              "status number of tracks", "status length"}));
  EXPECT_EQ(Form1->TrackCount->Caption(), "12");
  EXPECT_EQ(Form1->TotalTime->Caption(), "47:09");
  // Power fills in only the disc's totals. The track's own labels wait for the timer, as the test
  // on the same disc shows: there the track number is read after a Tick.
  EXPECT_EQ(Form1->TrackNumber->Caption(), "");
  EXPECT_EQ(Form1->TrackLength->Caption(), "00:00");
  EXPECT_EQ(Form1->CDTime->Caption(), "00:00");
  EXPECT_TRUE(Form1->Timer1->Enabled());
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(PlayerTest, PowerWithNoDiscWarnsAndClosesTheDevice) {
  StartProgram();
  bool device_open_during_box = false;
  // Runs while the box is up. Once PressPower returns the device is closed again, so whether it
  // was still open behind the box can only be sampled here.
  ui.OnBox = [&](const HeadlessUi::Box&) { device_open_during_box = Form1->MediaPlayer1->DeviceID() != 0; };
  PressPower();
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, kNoDiscText);
  EXPECT_EQ(ui.boxes[0].caption, "ERROR");
  EXPECT_EQ(ui.boxes[0].flags, MB_ICONWARNING);
  EXPECT_TRUE(device_open_during_box);
  // The failed media check goes straight to the close: neither the time format nor the track count
  // is asked for.
  EXPECT_EQ(Traffic(), (Lines{"open cdaudio", "status media present", "close"}));
  EXPECT_EQ(LitButtons(), std::vector<bool>(6, false));
  EXPECT_FALSE(Form1->Timer1->Enabled());
  EXPECT_EQ(Form1->TrackCount->Caption(), "");
}

TEST_F(PlayerTest, FailedOpenWarnsTwiceAndLeavesTheTimerOff) {
  for (auto fault : {drives::DriveFault::NoDrive, drives::DriveFault::Busy, drives::DriveFault::BadImage}) {
    drive->Insert(TwelveTrackDisc());
    drive->FailNext(test_support::DriveCommand::Claim, fault);
    StartProgram();
    std::vector<TCursor> cursor_during_box;
    ui.OnBox = [&](const HeadlessUi::Box&) { cursor_during_box.push_back(Screen->Cursor); };
    // The list of boxes outlives Application->Reset, so without this the second round would count
    // four boxes instead of two.
    ui.boxes.clear();
    PressPower();
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[0].text, "Error opening your compact disc");
    EXPECT_EQ(ui.boxes[0].caption, "Disc");
    EXPECT_EQ(ui.boxes[0].flags, MB_ICONWARNING);
    EXPECT_EQ(ui.boxes[1].caption, "ERROR");
    // The cursor goes back to the arrow between the two boxes: the first is shown under the
    // hourglass, the second is not.
    EXPECT_EQ(cursor_during_box, (std::vector<TCursor>{crHourGlass, crArrow}));
    EXPECT_FALSE(Form1->Timer1->Enabled());
    Application->Reset();
  }
}

TEST_F(PlayerTest, PowerAgainOnTheSameDiscKeepsEverythingRunning) {
  drive->Insert(TwelveTrackDisc());
  StartProgram();
  PressPower();
  Tick();
  EXPECT_EQ(Form1->TrackNumber->Caption(), "1");
  // The waits of 100, 149 and 1 add up to 250 after the tick: silence up to 249, then traffic. A
  // timer restarted by the second press would still be silent at the end.
  Wait(100);
  ClearTraffic();
  PressPower();
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(Traffic(), (Lines{"close", "open cdaudio", "status media present", "set time format tmsf",
                              "status number of tracks", "status length"}));
  EXPECT_EQ(Form1->TrackCount->Caption(), "12");
  EXPECT_EQ(Form1->TrackNumber->Caption(), "1");
  ClearTraffic();
  Wait(149);
  EXPECT_TRUE(Traffic().empty()) << "the timer was restarted";
  Wait(1);
  ASSERT_FALSE(Traffic().empty());
  for (const std::string& line : Traffic()) EXPECT_NE(line, "status length track 1");
}

TEST_F(PlayerTest, ExceptionFromShowDiscInfoIsReportedWithTheArrowShowing) {
  drive->Insert(TwelveTrackDisc());
  StartProgram();
  on_trace = [](const std::string& line) {
    // A prefix test, because a traced line carries its answer after the command, as in "status
    // number of tracks = 2".
    if (line.rfind("status number of tracks", 0) == 0) throw Exception("Device vanished");
  };
  // Starts at a value other than the expected arrow, so the check passes only if the callback has
  // really seen the arrow.
  TCursor cursor_during_report = crDefault;
  ui.OnBox = [&](const HeadlessUi::Box&) { cursor_during_report = Screen->Cursor; };
  PressPower();
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "Device vanished.");
  EXPECT_EQ(ui.boxes[0].caption, "CD Quorvane 1.0");
  EXPECT_EQ(ui.boxes[0].flags, MB_ICONERROR);
  EXPECT_EQ(cursor_during_report, crArrow);
  EXPECT_FALSE(Form1->Timer1->Enabled());
  EXPECT_EQ(Form1->TrackCount->Caption(), "");
}

TEST_F(PlayerTest, PowerWhilePlayingLetsTheDiscPlayOn) {
  drive->Insert(test_support::AudioDisc({7500}));
  StartProgram();
  PressPower();
  ClickBar(btPlay);
  Wait(4000);
  PressPower();
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(LitButtons(), (std::vector<bool>{false, true, true, true, true, true}));
  Wait(2000);
  // 4000 ms before the press and 2000 ms after it make 6 s. Had the press begun the track again,
  // the label would show about 0:02.
  EXPECT_EQ(Form1->TrackTime->Caption(), "0:06");
}
