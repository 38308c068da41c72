// The CD-audio device as the program and the media bar reach it.

#include <algorithm>
#include <stdexcept>

#include "PlayerFixture.h"
#include "audio/AudioOutput.h"
#include "events/EventLoop.h"
#include "mci/DeviceTable.h"
#include "playback/Transport.h"
#include "mmsystem/Mci.h"

// False covers three cases here: the device refuses the query, the drive fails to answer it, or no
// disc is in. The true answer in between shows that the later ones are not left over from the
// start.
TEST_F(PlayerTest, DiscPresentAsksTheOpenDevice) {
  StartProgram();
  EXPECT_FALSE(Form1->DiscPresent());  // no device open: the query is rejected
  EXPECT_EQ(RawTraffic().back(), "status media present: error 257 (The device is not open.)");

  drive->Insert(TwelveTrackDisc());
  Form1->MediaPlayer1->Open();
  EXPECT_TRUE(Form1->DiscPresent());
  drive->FailNext(test_support::DriveCommand::MediaPresent, drives::DriveFault::Hardware);
  EXPECT_FALSE(Form1->DiscPresent());
  drive->Remove();
  EXPECT_FALSE(Form1->DiscPresent());
}

// Without a device, Tracks, Length and TrackLength raise, while Position and TimeFormat still send
// their command and let the refusal pass: Position reads 0 and the assignment returns normally.
TEST_F(PlayerTest, QueriesWithoutADeviceRaiseOrPassAsTheControlSays) {
  StartProgram();
  TMediaPlayer& bar = *Form1->MediaPlayer1;
  // The unary plus turns each captureless lambda into a plain function pointer, giving the three
  // one type that the braced list can hold. The int casts force the property to be read.
  for (auto query : {+[](TMediaPlayer& b) { return int(b.Tracks); },
                     +[](TMediaPlayer& b) { return int(b.Length); },
                     +[](TMediaPlayer& b) { return int(b.TrackLength[1]); }}) {
    try {
      query(bar);
      ADD_FAILURE() << "no exception";
    } catch (const EMCIDeviceError& e) {
      EXPECT_EQ(e.Message(), "No MCI device open");
    }
  }
  ClearTraffic();
  EXPECT_EQ(int(bar.Position), 0);
  bar.TimeFormat = tfMSF;
  EXPECT_EQ(Traffic(), (std::vector<std::string>{"status position", "set time format msf"}));
}

TEST_F(PlayerTest, OpenFailuresRaiseTheDevicesText) {
  StartProgram();
  drive->FailNext(test_support::DriveCommand::Claim, drives::DriveFault::Busy);
  try {
    Form1->MediaPlayer1->Open();
    ADD_FAILURE() << "no exception";
  } catch (const EMCIDeviceError& e) {
    EXPECT_EQ(e.Message(), "The CD drive is in use by another program.");
  }
  EXPECT_EQ(Form1->MediaPlayer1->DeviceID(), 0);
}

TEST_F(PlayerTest, TheDriveCannotBeOpenedTwice) {
  drive->Insert(TwelveTrackDisc());
  MCI_OPEN_PARMSA first;
  first.lpstrDeviceType = "CDAudio";
  ASSERT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&first)), 0u);
  MCI_OPEN_PARMSA second;
  // The device type is matched without regard to case: were "cdaudio" taken for another device
  // than "CDAudio", this open would not be refused as a second one.
  second.lpstrDeviceType = "cdaudio";
  EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&second)),
            MCIERR_MUST_USE_SHAREABLE);
  EXPECT_EQ(mciSendCommandA(first.wDeviceID, MCI_CLOSE, MCI_WAIT, 0), 0u);
  EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&second)), 0u);
  EXPECT_EQ(mciSendCommandA(second.wDeviceID, MCI_CLOSE, MCI_WAIT, 0), 0u);
  EXPECT_FALSE(drive->Claimed());
}

TEST_F(PlayerTest, ADeviceThatCannotBeSetUpLeavesTheDriveFree) {
  drive->Insert(TwelveTrackDisc());
  // The factory receives the drive, so it fails at a point where the open has a drive to give
  // back. The exception does not cross mciSendCommandA: it becomes MCIERR_HARDWARE, and its text
  // goes into the warning.
  make_transport = [](std::shared_ptr<drives::Drive>,
                      std::unique_ptr<audio::AudioOutput>) -> std::unique_ptr<playback::Transport> {
    throw std::runtime_error("no sound output");
  };
  MCI_OPEN_PARMSA parms;
  parms.lpstrDeviceType = "cdaudio";
  EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&parms)),
            MCIERR_HARDWARE);
  EXPECT_FALSE(drive->Claimed());
  EXPECT_EQ(warnings, (std::vector<std::string>{"cannot open the CD drive: no sound output"}));
  // With the normal factory back, the same call on the same setup succeeds, which it could not if
  // the failed open still held the drive.
  make_transport = shipping_transport;
  EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&parms)), 0u);
  EXPECT_EQ(mciSendCommandA(parms.wDeviceID, MCI_CLOSE, MCI_WAIT, 0), 0u);
}

// Having no drive is told apart from failing to set one up: the code is MCIERR_CANNOT_LOAD_DRIVER
// here, but MCIERR_HARDWARE when the transport factory throws.
TEST_F(PlayerTest, ASetupWithNoDriveToGiveFailsTheOpenAndSaysWhy) {
  drive = nullptr;
  MCI_OPEN_PARMSA parms;
  parms.lpstrDeviceType = "cdaudio";
  EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&parms)),
            MCIERR_CANNOT_LOAD_DRIVER);
  EXPECT_EQ(warnings, (std::vector<std::string>{"cannot open the CD drive: no CD drive is available"}));
}

TEST_F(PlayerTest, APlayTheDiscStopsRelightsTheBar) {
  drive->Insert(TwelveTrackDisc());
  // At 75 sectors a second, the first wait ends at 1.9 s, near sector 142, with the bar still lit
  // for playing. The second ends at 2.15 s, near sector 161, after the read has failed; the
  // position then stands at the bad sector, 150 / 75 = 2 s into track 1.
  drive->FailSectors(150, 160, drives::DriveFault::Hardware);  // two seconds in
  StartProgram();
  Form1->MediaPlayer1->Open();
  ClickBar(btPlay);
  using B = std::vector<bool>;  // Play, Pause, Stop, Next, Prev, Eject
  EXPECT_EQ(LitButtons(), (B{false, true, true, true, true, true}));
  Wait(1900);
  EXPECT_EQ(LitButtons(), (B{false, true, true, true, true, true}));
  Wait(250);
  EXPECT_EQ(LitButtons(), (B{true, false, false, true, true, true}));
  EXPECT_EQ(Form1->MediaPlayer1->Mode(), mpStopped);
  EXPECT_EQ(int(Form1->MediaPlayer1->Position), MCI_MAKE_TMSF(1, 0, 2, 0));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("cannot read sector 150 of the disc in scripted drive", 0), 0u) << warnings[0];
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], (platform::Failure{platform::FailureCause::PlayStopped, warnings[0]}));
}

TEST_F(PlayerTest, PackedTimesFollowTheTimeFormat) {
  // Track 2 starts at 1:00.00 into the disc; stop 10 s 5 frames into it.
  drive->Insert(test_support::AudioDisc({4500, 9000}));
  StartProgram();
  TMediaPlayer& bar = *Form1->MediaPlayer1;
  bar.Open();
  MCI_SEEK_PARMS seek;
  seek.dwTo = MCI_MAKE_TMSF(2, 0, 10, 5);
  ASSERT_EQ(mciSendCommandA(bar.DeviceID, MCI_SEEK, MCI_WAIT | MCI_TO, reinterpret_cast<DWORD_PTR>(&seek)), 0u);
  EXPECT_EQ(DWORD(int(bar.Position)), MCI_MAKE_TMSF(2, 0, 10, 5));
  // Lengths carry no track number, so they are packed as minutes, seconds and frames even while
  // the format is TMSF: 4500 + 9000 = 13500 frames, or 180 s, for the disc and 9000 / 75 = 120 s
  // for track 2.
  EXPECT_EQ(DWORD(int(bar.Length)), MCI_MAKE_MSF(3, 0, 0));
  EXPECT_EQ(DWORD(int(bar.TrackLength[2])), MCI_MAKE_MSF(2, 0, 0));
  bar.TimeFormat = tfMSF;
  // 2 s of lead-in, 60 s of track 1 and 10 s 5 frames of track 2 make 72 s 5 frames, packed as
  // 1:12.05. Changing the format does not move the disc.
  EXPECT_EQ(DWORD(int(bar.Position)), MCI_MAKE_MSF(1, 12, 5));  // counted from 00:02:00
  EXPECT_EQ(DWORD(int(bar.Length)), MCI_MAKE_MSF(3, 0, 0));
}

TEST_F(PlayerTest, BarLightsFollowTheDevice) {
  drive->Insert(test_support::AudioDisc({750, 750}));
  StartProgram();
  TMediaPlayer& bar = *Form1->MediaPlayer1;
  bar.Open();
  using B = std::vector<bool>;  // Play, Pause, Stop, Next, Prev, Eject
  EXPECT_EQ(LitButtons(), (B{true, false, false, true, true, true}));
  ClickBar(btPause);  // grey: nothing happens
  EXPECT_EQ(LitButtons(), (B{true, false, false, true, true, true}));
  ClickBar(btPlay);
  EXPECT_EQ(LitButtons(), (B{false, true, true, true, true, true}));
  ClickBar(btPause);
  // A paused disc lights Play as well as Pause and Stop; a playing one has Play dark, and a
  // stopped one has Pause and Stop dark.
  EXPECT_EQ(LitButtons(), (B{true, true, true, true, true, true}));
  ClickBar(btStop);
  EXPECT_EQ(LitButtons(), (B{true, false, false, true, true, true}));
  ClickBar(btPlay);
  bar.Open();  // reopened while playing: the disc plays on
  EXPECT_EQ(LitButtons(), (B{false, true, true, true, true, true}));
  EXPECT_EQ(bar.Mode(), mpPlaying);
  bar.Close();
  EXPECT_EQ(LitButtons(), B(6, false));

  drive->SetCanEject(false);
  bar.Open();  // takes over the disc still playing, on a drive that cannot eject
  EXPECT_EQ(LitButtons(), (B{false, true, true, true, true, false}));
}

TEST_F(PlayerTest, NextAndPrevGoWhereTheBarDocumentsThem) {
  // Three tracks of ten seconds; in MSF the disc ends at 0:32 (two-second lead-in).
  struct Case {
    const char* name;
    DWORD from;  // TMSF
    TMPBtnType button;
    TMPTimeFormats format;
    DWORD to;  // in `format`
  };
  // Prev depends on how far into the track the disc stands. Below one second it goes to the track
  // before, so 74 frames into track 3 leads to track 2; from one second on it goes to the start of
  // the current track. The first track has none before it and goes to its own start, as Next does
  // on the last track.
  const Case cases[] = {
      {"next from the first track", MCI_MAKE_TMSF(1, 0, 4, 0), btNext, tfTMSF, MCI_MAKE_TMSF(2, 0, 0, 0)},
      {"next from inside a track", MCI_MAKE_TMSF(2, 0, 3, 0), btNext, tfTMSF, MCI_MAKE_TMSF(3, 0, 0, 0)},
      {"next on the last track", MCI_MAKE_TMSF(3, 0, 4, 0), btNext, tfTMSF, MCI_MAKE_TMSF(3, 0, 0, 0)},
      {"next at the last track's start", MCI_MAKE_TMSF(3, 0, 0, 0), btNext, tfTMSF, MCI_MAKE_TMSF(3, 0, 0, 0)},
      {"prev inside a track", MCI_MAKE_TMSF(2, 0, 3, 0), btPrev, tfTMSF, MCI_MAKE_TMSF(2, 0, 0, 0)},
      {"prev at a track's start", MCI_MAKE_TMSF(2, 0, 0, 0), btPrev, tfTMSF, MCI_MAKE_TMSF(1, 0, 0, 0)},
      {"prev within a second of it", MCI_MAKE_TMSF(3, 0, 0, 74), btPrev, tfTMSF, MCI_MAKE_TMSF(2, 0, 0, 0)},
      {"prev one second in", MCI_MAKE_TMSF(3, 0, 1, 0), btPrev, tfTMSF, MCI_MAKE_TMSF(3, 0, 0, 0)},
      {"prev at the first track's start", MCI_MAKE_TMSF(1, 0, 0, 0), btPrev, tfTMSF, MCI_MAKE_TMSF(1, 0, 0, 0)},
      {"prev inside the first track", MCI_MAKE_TMSF(1, 0, 5, 0), btPrev, tfTMSF, MCI_MAKE_TMSF(1, 0, 0, 0)},
      {"next in MSF: the end of the disc", MCI_MAKE_TMSF(1, 0, 4, 0), btNext, tfMSF, MCI_MAKE_MSF(0, 32, 0)},
      {"prev in MSF: the start of the disc", MCI_MAKE_TMSF(3, 0, 4, 0), btPrev, tfMSF, MCI_MAKE_MSF(0, 2, 0)},
  };
  StartProgram();
  TMediaPlayer& bar = *Form1->MediaPlayer1;
  // The same moves on a disc whose tracks are numbered from 4, as the
  // second disc of a set may be: track n of the cases is then n + 3.
  for (int first : {1, 4}) {
    drives::TableOfContents disc = test_support::AudioDisc({750, 750, 750});
    for (drives::Track& track : disc.tracks) track.number += first - 1;
    drive->Insert(disc);
    bar.Open();
    // MCI_MAKE_TMSF puts the track in the lowest byte, so adding to the packed value changes the
    // track and leaves the time alone: with first = 4, track 2 at 0:03.00 becomes track 5 at
    // 0:03.00. An MSF value has its minutes in that byte and must not go through here.
    const auto renumbered = [&](DWORD tmsf) { return tmsf + static_cast<DWORD>(first - 1); };
    for (const Case& c : cases) {
      for (bool playing : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (playing ? ", playing" : ", stopped") + ", first track " +
                     std::to_string(first));
        // The case before may have left the bar in MSF, where the device would read the track in
        // dwTo as minutes.
        bar.TimeFormat = tfTMSF;
        MCI_SEEK_PARMS seek;
        seek.dwTo = renumbered(c.from);
        ASSERT_EQ(mciSendCommandA(bar.DeviceID, MCI_SEEK, MCI_WAIT | MCI_TO,
                                  reinterpret_cast<DWORD_PTR>(&seek)), 0u);
        if (playing) ClickBar(btPlay);
        bar.TimeFormat = c.format;
        ClickBar(c.button);
        EXPECT_EQ(DWORD(int(bar.Position)), c.format == tfTMSF ? renumbered(c.to) : c.to);
        // Moving by track keeps a play going; a jump to either end of the disc stops it.
        const bool plays_on = playing && c.format == tfTMSF;
        EXPECT_EQ(bar.Mode(), plays_on ? mpPlaying : mpStopped);
        // Ends a play that went on, so the next case seeks from a stopped disc. If the disc has
        // stopped already, the button is grey and the click does nothing.
        ClickBar(btStop);
      }
    }
    bar.Close();
  }
}

// Titles and performers as the device hands them out, and its refusals.
TEST_F(PlayerTest, InfoGivesTheDiscsTextAndRefusesWhatItCannotAnswer) {
  drives::TableOfContents disc = test_support::AudioDisc({750, 750});
  disc.text = {"Album", "Band"};
  disc.tracks[1].text = {"Second Song", ""};
  drive->Insert(disc);
  StartProgram();
  Form1->MediaPlayer1->Open();
  const MCIDEVICEID id = Form1->MediaPlayer1->DeviceID();
  struct Case {
    DWORD flags;
    DWORD track;
    DWORD size;
    MCIERROR error;
    std::string answer;
  };
  // Text the disc lacks is an empty answer, not an error, and the disc's performer is not put in
  // its place: track 2 gives "", not "Band". That fallback belongs to mpris::ReadBar. The size
  // counts the terminating NUL, so "Album" needs 6 bytes.
  const Case cases[] = {
      {MCI_INFO_NAME, 0, 64, 0, "Album"},
      {MCI_INFO_PERFORMER, 0, 64, 0, "Band"},
      {MCI_INFO_NAME | MCI_TRACK, 2, 64, 0, "Second Song"},
      {MCI_INFO_NAME | MCI_TRACK, 1, 64, 0, ""},
      {MCI_INFO_PERFORMER | MCI_TRACK, 2, 64, 0, ""},
      {MCI_INFO_NAME | MCI_TRACK, 3, 64, MCIERR_OUTOFRANGE, ""},
      {MCI_INFO_NAME | MCI_TRACK, 0, 64, MCIERR_OUTOFRANGE, ""},
      {MCI_INFO_NAME, 0, 5, MCIERR_PARAM_OVERFLOW, ""},  // no room for the NUL
      {MCI_INFO_NAME, 0, 0, MCIERR_PARAM_OVERFLOW, ""},
      {0, 0, 64, MCIERR_MISSING_PARAMETER, ""},
      {MCI_INFO_NAME | MCI_INFO_PERFORMER, 0, 64, MCIERR_FLAGS_NOT_COMPATIBLE, ""},
  };
  for (const Case& c : cases) {
    char text[64] = "";
    MCI_INFO_PARMSA parms;
    parms.lpstrReturn = text;
    parms.dwRetSize = c.size;
    parms.dwTrack = c.track;
    EXPECT_EQ(mciSendCommandA(id, MCI_INFO, c.flags, reinterpret_cast<DWORD_PTR>(&parms)), c.error)
        << "flags " << c.flags << " track " << c.track;
    if (!c.error) {
      EXPECT_EQ(std::string(text), c.answer) << "flags " << c.flags << " track " << c.track;
    }
  }
  EXPECT_EQ(mciSendCommandA(id, MCI_INFO, MCI_INFO_NAME, 0), MCIERR_NULL_PARAMETER_BLOCK);
  const auto traffic = RawTraffic();
  EXPECT_NE(std::find(traffic.begin(), traffic.end(), "info name track 2 = \"Second Song\""), traffic.end());

  // Once the device has seen the disc go, there is nothing to tell.
  drive->Remove();
  // This query makes the device look at the drive, so the info request after it is refused instead
  // of answered with the old title.
  EXPECT_FALSE(Form1->DiscPresent());
  char text[64] = "";
  MCI_INFO_PARMSA parms;
  parms.lpstrReturn = text;
  parms.dwRetSize = sizeof text;
  EXPECT_EQ(mciSendCommandA(id, MCI_INFO, MCI_INFO_NAME, reinterpret_cast<DWORD_PTR>(&parms)),
            MCIERR_DEVICE_NOT_READY);
}

// Each thing a device is made of, left out, is named when the table is built.
TEST(DeviceTable, RefusesWhatADeviceIsMadeOfLeftOut) {
  events::VirtualClock clock;
  const auto loop = std::make_shared<events::EventLoop>(clock);
  // The drive function is present although it returns no drive; what the table refuses is a
  // missing function. The last member may stay null: the next test builds a working table that
  // way.
  const mci::DeviceBackends whole{[] { return std::shared_ptr<drives::Drive>(); }, audio::MakeNullOutput,
                                  playback::AudioTransports(loop), nullptr};
  struct Case {
    void (*leave_out)(mci::DeviceBackends&);
    std::string message;
  };
  const Case cases[] = {
      {[](mci::DeviceBackends& b) { b.drive = nullptr; }, "the device table names no drive"},
      {[](mci::DeviceBackends& b) { b.audio = nullptr; }, "the device table names no audio output"},
      {[](mci::DeviceBackends& b) { b.transport = nullptr; }, "the device table names no transport"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so exactly one part is missing when the table is built.
    mci::DeviceBackends backends = whole;
    c.leave_out(backends);
    try {
      mci::DeviceTable table(std::move(backends), *loop);
      ADD_FAILURE() << "built without what " << c.message << " says";
    } catch (const std::logic_error& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

// A device left open, and one closed while its disc plays on, belong to the
// setup: when it goes, they stop and the drive is free, with no one closing
// them by hand.
TEST(DeviceTable, DevicesLeftOpenCloseWithTheirSetup) {
  for (const bool close_while_playing : {false, true}) {
    // The interface and the drive live outside the inner block: the setup holds a bare pointer to
    // the first, and the second must still be there to be asked once the setup has gone.
    HeadlessUi ui;
    auto drive = std::make_shared<test_support::ScriptedDrive>();
    drive->Insert(TwelveTrackDisc());
    {
      platform::Setup setup;
      setup.ui = &ui;
      setup.loop = MakeUiLoop(ui.Clock(), &ui);
      setup.trace = [](const std::string&) {};
      setup.warn = [](const std::string& line) { ADD_FAILURE() << line; };
      mci::DeviceBackends backends{[drive] { return drive; }, audio::MakeNullOutput,
                                   playback::AudioTransports(setup.loop), nullptr};
      setup.devices = std::make_shared<mci::DeviceTable>(std::move(backends), *setup.loop);
      // Installs the setup until the end of the block, where its going has to stop the disc and
      // free the drive.
      const platform::SetupScope installed(std::move(setup));
      MCI_OPEN_PARMSA open;
      open.lpstrDeviceType = "cdaudio";
      ASSERT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_WAIT, reinterpret_cast<DWORD_PTR>(&open)), 0u);
      if (close_while_playing) {
        MCI_PLAY_PARMS play;
        // Without MCI_WAIT the call returns while the disc plays on. MCI_CLOSE then closes the
        // device but does not free the drive, which is still claimed half a second later.
        ASSERT_EQ(mciSendCommandA(open.wDeviceID, MCI_PLAY, 0, reinterpret_cast<DWORD_PTR>(&play)), 0u);
        ASSERT_EQ(mciSendCommandA(open.wDeviceID, MCI_CLOSE, MCI_WAIT, 0), 0u);
        ui.Advance(std::chrono::milliseconds(500));
      }
      EXPECT_TRUE(drive->Claimed()) << "closed while playing: " << close_while_playing;
    }
    EXPECT_FALSE(drive->Claimed()) << "closed while playing: " << close_while_playing;
  }
}
