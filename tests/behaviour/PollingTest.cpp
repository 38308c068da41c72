// The timer: the track panel and both elapsed times, and the disc leaving.

#include <algorithm>

#include "PlayerFixture.h"

namespace {
using Lines = std::vector<std::string>;
// The position is asked for twice, by track and then by disc address, and the format is put back
// to TMSF so that the next tick starts from it.
const Lines kTimes = {"set time format tmsf", "status position", "set time format msf",
                      "status position", "set time format tmsf"};

// Builds the device commands expected of one timer tick: three lines, the length query if there is
// one, and the five of kTimes, so eight or nine. Inside a test the plain name means the fixture's
// Tick, which moves the clock; this one needs the leading colons.
Lines Tick(const std::string& length_query) {
  Lines lines = {"status media present", "set time format tmsf", "status position"};
  if (!length_query.empty()) lines.push_back(length_query);
  lines.insert(lines.end(), kTimes.begin(), kTimes.end());
  return lines;
}
}  // namespace

// The first tick after Power sees a new current track and asks for its length; the second finds
// the same track and leaves that query out.
TEST_F(PlayerTest, OneTickAsksEightThingsOrNineWhenTheTrackChanged) {
  drive->Insert(TwelveTrackDisc());
  StartProgram();
  PressPower();
  ClearTraffic();
  PlayerTest::Tick();
  EXPECT_EQ(Traffic(), ::Tick("status length track 1"));
  ClearTraffic();
  PlayerTest::Tick();
  EXPECT_EQ(Traffic(), ::Tick(""));
}

TEST_F(PlayerTest, StoppedAtTheStartShowsTrackOneAndTheLeadIn) {
  // The first track is 18000 + 375 + 30 = 18405 sectors at 75 a second, or 4:05 and 30 frames, and
  // the frames are not shown. With the 10 seconds of the second track the total is 4:15.
  drive->Insert(test_support::AudioDisc({4 * 60 * 75 + 5 * 75 + 30, 750}));
  StartProgram();
  PressPower();
  Tick();
  EXPECT_EQ(Values(), (std::vector<String>{"1", "4:05", "0:00", "2", "4:15", "0:02"}));
}

TEST_F(PlayerTest, PlayingIntoTheNextTrackUpdatesItOnTheFirstTickAfter) {
  drive->Insert(test_support::AudioDisc({750, 1500, 750}));  // 10 s, 20 s, 10 s
  StartProgram();
  PressPower();
  Tick();
  ClickBar(btPlay);
  // At 9.5 seconds the track shows 0:09, and the disc time 0:11 because disc addresses begin after
  // a two-second lead-in.
  Wait(9500);
  EXPECT_EQ(Form1->TrackNumber->Caption(), "1");
  EXPECT_EQ(Form1->TrackTime->Caption(), "0:09");
  EXPECT_EQ(Form1->CDTime->Caption(), "0:11");
  ClearTraffic();
  // Three more ticks reach 10.25 seconds: 0.25 into track 2, shown as 0:00, and 12.25 on the disc,
  // shown as 0:12.
  Wait(750);  // crosses into track 2 at 10 s
  EXPECT_EQ(Form1->TrackNumber->Caption(), "2");
  EXPECT_EQ(Form1->TrackLength->Caption(), "0:20");
  EXPECT_EQ(Form1->TrackTime->Caption(), "0:00");
  EXPECT_EQ(Form1->CDTime->Caption(), "0:12");
  int length_queries = 0;
  // A match adds 1, anything else 0. Exactly one is expected although several ticks fall in this
  // span, since the length is asked only on a change of track.
  for (const std::string& line : Traffic()) length_queries += line == "status length track 2";
  EXPECT_EQ(length_queries, 1);
}

// The click opens the tray, and the next tick notices that the disc has left, clears the labels,
// stops the timer and closes the device.
TEST_F(PlayerTest, EjectFromTheBarResetsTheWindowWithinOneTick) {
  drive->Insert(TwelveTrackDisc());
  StartProgram();
  PressPower();
  ClickBar(btPlay);
  Tick(4);
  ClickBar(btEject);
  EXPECT_TRUE(drive->TrayOpen());
  Tick();
  EXPECT_EQ(Values(), (std::vector<String>{"0", "00:00", "00:00", "0", "00:00", "00:00"}));
  EXPECT_FALSE(Form1->Timer1->Enabled());
  EXPECT_EQ(LitButtons(), std::vector<bool>(6, false));
  EXPECT_EQ(Form1->MediaPlayer1->DeviceID(), 0);
  ClearTraffic();
  Tick(4);
  // With the timer stopped, four more periods of the clock must reach the device with nothing.
  EXPECT_TRUE(Traffic().empty());
}

TEST_F(PlayerTest, AnotherDiscAfterEjectFillsTheTrackPanelAgain) {
  drive->Insert(test_support::AudioDisc({750, 750}));
  StartProgram();
  PressPower();
  Tick();
  ClickBar(btEject);
  Tick();
  EXPECT_EQ(Form1->TrackNumber->Caption(), "0");
  drive->Insert(test_support::AudioDisc({1500}));  // its current track is track 1 again
  PressPower();
  ClearTraffic();
  Tick();
  // The new disc also stands at track 1, the same number as before the eject. The length is asked
  // for again only because the reset forgot the old track; otherwise the panel would miss the new
  // 0:20.
  EXPECT_EQ(Traffic(), ::Tick("status length track 1"));
  EXPECT_EQ(Values(), (std::vector<String>{"1", "0:20", "0:00", "1", "0:20", "0:02"}));
}

// Power on an empty drive shows a box, and a tick arrives while it is still open. That tick resets
// the window and closes the device before Power gets to its own close.
TEST_F(PlayerTest, ATickDuringTheErrorBoxResetsAndTheCloseAfterDoesNothing) {
  drive->Insert(TwelveTrackDisc());
  StartProgram();
  PressPower();
  Tick();
  drive->Remove();
  ui.OnBox = [&](const HeadlessUi::Box& box) {
    // Ticks only in the box with this caption, so any other box passes without moving the clock.
    if (box.caption == "ERROR") Tick();
  };
  ClearTraffic();
  PressPower();
  // The first close ends the earlier session. The two media queries are Power's and the tick's,
  // and the single close after them shows that the second attempt sent no command.
  EXPECT_EQ(Traffic(), (Lines{"close", "open cdaudio", "status media present", "status media present",
                              "close"}));
  EXPECT_EQ(Values(), (std::vector<String>{"0", "00:00", "00:00", "0", "00:00", "00:00"}));
  EXPECT_FALSE(Form1->Timer1->Enabled());
}

TEST_F(PlayerTest, PlayingAShortDiscToItsEndRelightsPlay) {
  // 150 + 75 sectors are 225, or 3 seconds. The checks at 2.9 and 3.1 seconds lie on either side
  // of the end.
  drive->Insert(test_support::AudioDisc({150, 75}));  // 3 s
  StartProgram();
  PressPower();
  ClickBar(btPlay);
  EXPECT_EQ(LitButtons(), (std::vector<bool>{false, true, true, true, true, true}));
  Wait(2900);
  EXPECT_EQ(LitButtons()[0], false);
  Wait(200);
  // At the end Play comes back, and Pause and Stop go dark.
  EXPECT_EQ(LitButtons(), (std::vector<bool>{true, false, false, true, true, true}));
  EXPECT_EQ(Form1->CDTime->Caption(), "0:05");  // 00:02 lead-in + 3 s
  // With automatic rewind, Play at the end starts again from the top.
  ClickBar(btPlay);
  Tick();
  EXPECT_EQ(Form1->TrackNumber->Caption(), "1");
  EXPECT_EQ(Form1->CDTime->Caption(), "0:02");
}

TEST_F(PlayerTest, TheWholeDiscPlaysToItsLastSectorAndRelightsPlay) {
  drive->Insert(TwelveTrackDisc());  // 47:09.40
  StartProgram();
  PressPower();
  ClickBar(btPlay);
  // Stops at a whole second, 40 sectors (about 0.53 seconds) short of the end, so the disc is
  // still playing. The 750 milliseconds below carry it past the end.
  Wait((47 * 60 + 9) * 1000);
  EXPECT_EQ(Form1->TrackNumber->Caption(), "12");
  EXPECT_EQ(Form1->CDTime->Caption(), "47:11");  // 00:02 lead-in + 47:09
  EXPECT_EQ(LitButtons()[0], false);
  Wait(750);
  EXPECT_EQ(LitButtons(), (std::vector<bool>{true, false, false, true, true, true}));
  EXPECT_EQ(Form1->CDTime->Caption(), "47:11");
  EXPECT_TRUE(warnings.empty());
  const auto calls = drive->Calls();  // the disc was read to its last sector
  // A read is noted as start and count: 212205 + 10 = 212215, the disc's full length, so no tail
  // was left unread.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "read 212205+10"), calls.end());
}

TEST_F(PlayerTest, PauseHoldsThePositionAndPlayResumes) {
  drive->Insert(test_support::AudioDisc({3000}));
  StartProgram();
  PressPower();
  ClickBar(btPlay);
  Wait(5000);
  ClickBar(btPause);
  // Five seconds of clock time pass while paused and must not count: 5 seconds before and 3 after
  // give 0:08.
  Wait(5000);
  EXPECT_EQ(Form1->TrackTime->Caption(), "0:05");
  ClickBar(btPlay);
  Wait(3000);
  EXPECT_EQ(Form1->TrackTime->Caption(), "0:08");
}

TEST_F(PlayerTest, NextAndPrevMoveByTrack) {
  drive->Insert(test_support::AudioDisc({750, 750, 750}));
  StartProgram();
  PressPower();
  // Next works on a stopped disc too and moves the position without Play having been pressed.
  ClickBar(btNext);
  Tick();
  EXPECT_EQ(Form1->TrackNumber->Caption(), "2");
  ClickBar(btPlay);
  Wait(3000);
  ClickBar(btPrev);  // three seconds in: back to the start of track 2
  Tick();
  EXPECT_EQ(Form1->TrackNumber->Caption(), "2");
  EXPECT_EQ(Form1->TrackTime->Caption(), "0:00");
  ClickBar(btStop);
  ClickBar(btPrev);  // at the start: to track 1
  Tick();
  EXPECT_EQ(Form1->TrackNumber->Caption(), "1");
  // In MSF, Next goes to the end of the disc.
  Form1->MediaPlayer1->TimeFormat = tfMSF;
  ClickBar(btNext);
  Form1->MediaPlayer1->TimeFormat = tfMSF;
  // Three tracks of 750 sectors last 30 seconds; with the two-second lead-in the end is at 0:32.
  // The position is read in the format set at that moment, hence MSF is set again just before.
  EXPECT_EQ(DWORD(int(Form1->MediaPlayer1->Position)), MCI_MAKE_MSF(0, 32, 0));
}
