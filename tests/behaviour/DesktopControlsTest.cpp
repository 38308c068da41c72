// What the desktop's media controls read of the media bar and what their
// buttons do to it, on the headless window system.

#include "PlayerFixture.h"
#include "mpris/BarState.h"

namespace {

using mpris::Press;

constexpr std::int64_t Micros(int frames) { return std::int64_t{frames} * 1'000'000 / 75; }
constexpr std::int64_t kFrame = Micros(1);

TEST_F(PlayerTest, BeforePowerTheControlsCanDoNothingAndDoNothing) {
  drive->Insert(test_support::AudioDisc({750, 1500}));
  StartProgram();
  TMediaPlayer& bar = *Form1->MediaPlayer1;
  EXPECT_EQ(mpris::ReadBar(bar), mpris::BarState{});
  ClearTraffic();
  for (Press press : {Press::Play, Press::PlayPause, Press::Next, Press::Stop})
    mpris::PressButton(bar, press);
  EXPECT_TRUE(Traffic().empty()) << Traffic().front();
  EXPECT_EQ(mpris::TrackPositionMicros(bar), 0);
}

TEST_F(PlayerTest, TheControlsFollowTheBarAndPressItsButtons) {
  drive->Insert(test_support::AudioDisc({750, 1500, 300}));
  StartProgram();
  PressPower();
  TMediaPlayer& bar = *Form1->MediaPlayer1;
  mpris::BarState state = mpris::ReadBar(bar);
  EXPECT_EQ(state.status, "Stopped");
  // Loaded and standing: it can be played and paused; Previous has no
  // track before the first to go to.
  EXPECT_TRUE(state.can_play && state.can_pause && state.can_go_next);
  EXPECT_FALSE(state.can_go_previous);
  EXPECT_EQ(state.track, 1);
  EXPECT_EQ(state.length_us, Micros(750));

  mpris::PressButton(bar, Press::PlayPause);
  EXPECT_EQ(LitButtons(), (std::vector<bool>{false, true, true, true, true, true}))
      << "the bar did not relight as after a click";
  Wait(2000);
  state = mpris::ReadBar(bar);
  EXPECT_EQ(state.status, "Playing");
  EXPECT_TRUE(state.can_play && state.can_pause) << "a playing disc can still be played and paused";
  EXPECT_NEAR(mpris::TrackPositionMicros(bar), 2'000'000, 2 * kFrame);
  mpris::PressButton(bar, Press::PlayPause);
  EXPECT_EQ(mpris::ReadBar(bar).status, "Paused");
  mpris::PressButton(bar, Press::PlayPause);
  EXPECT_EQ(mpris::ReadBar(bar).status, "Playing") << "PlayPause plays a paused disc";
  mpris::PressButton(bar, Press::Pause);
  mpris::PressButton(bar, Press::Next);
  state = mpris::ReadBar(bar);
  EXPECT_EQ(state.track, 2);
  EXPECT_EQ(state.length_us, Micros(1500));
  EXPECT_TRUE(state.can_go_next && state.can_go_previous);
  mpris::PressButton(bar, Press::Play);
  Wait(1000);
  mpris::PressButton(bar, Press::Stop);
  state = mpris::ReadBar(bar);
  EXPECT_EQ(state.status, "Stopped");
  EXPECT_TRUE(state.can_play && state.can_pause) << "a stopped disc can still be played";
  mpris::PressButton(bar, Press::Next);
  state = mpris::ReadBar(bar);
  EXPECT_EQ(state.track, 3);
  EXPECT_FALSE(state.can_go_next) << "Next on the last track stays on it";
  EXPECT_TRUE(state.can_go_previous);
}

TEST_F(PlayerTest, ThePositionInATrackIsTheSameInEveryTimeFormat) {
  drive->Insert(test_support::AudioDisc({750, 1500}));
  StartProgram();
  PressPower();
  TMediaPlayer& bar = *Form1->MediaPlayer1;
  ClickBar(btNext);
  ClickBar(btPlay);
  Wait(3000);
  ClickBar(btPause);
  const std::int64_t in_tmsf = mpris::TrackPositionMicros(bar);
  EXPECT_NEAR(in_tmsf, 3'000'000, 2 * kFrame);
  for (TMPTimeFormats format : {tfMSF, tfMilliseconds}) {
    bar.TimeFormat = format;
    EXPECT_NEAR(mpris::TrackPositionMicros(bar), in_tmsf, 1000) << format;
    EXPECT_EQ(mpris::ReadBar(bar).length_us / 1000, Micros(1500) / 1000) << format;
  }
}

// The current track's title; its performer, or the disc's when it has none;
// the disc's title as the album. Nothing where the disc says nothing.
TEST_F(PlayerTest, TheControlsShowTheTitlesAndPerformersTheDiscCarries) {
  drives::TableOfContents disc = test_support::AudioDisc({750, 750, 750});
  disc.text = {"The Album", "The Band"};
  disc.tracks[0].text = {"Opening", "A Guest"};
  disc.tracks[1].text = {"Second", ""};
  drive->Insert(disc);
  StartProgram();
  PressPower();
  TMediaPlayer& bar = *Form1->MediaPlayer1;
  struct Expected {
    int track;
    std::string title, artist;
  };
  for (const Expected& expected :
       {Expected{1, "Opening", "A Guest"}, Expected{2, "Second", "The Band"}, Expected{3, "", "The Band"}}) {
    const mpris::BarState state = mpris::ReadBar(bar);
    EXPECT_EQ(state.track, expected.track);
    EXPECT_EQ(state.title, expected.title) << "track " << expected.track;
    EXPECT_EQ(state.artist, expected.artist) << "track " << expected.track;
    EXPECT_EQ(state.album, "The Album");
    mpris::PressButton(bar, Press::Next);
  }

  // Another disc, with no text at all.
  ClickBar(btEject);
  drive->Insert(test_support::AudioDisc({750}));
  Form1->MediaPlayer1->Close();
  PressPower();
  const mpris::BarState plain = mpris::ReadBar(bar);
  EXPECT_EQ(plain.track, 1);
  EXPECT_EQ(plain.title + plain.artist + plain.album, "");
}

TEST_F(PlayerTest, WhileABoxIsUpTheControlsPressNothing) {
  drive->Insert(test_support::AudioDisc({750}));
  StartProgram();
  PressPower();
  ClearTraffic();
  ui.OnBox = [&](const HeadlessUi::Box&) { mpris::PressButton(*Form1->MediaPlayer1, Press::Play); };
  ui.ClickMenu(*Form1->Information1);
  ASSERT_EQ(ui.boxes.size(), 1u);
  for (const std::string& command : Traffic()) EXPECT_EQ(command.rfind("play", 0), std::string::npos);
  mpris::PressButton(*Form1->MediaPlayer1, Press::Play);
  EXPECT_EQ(mpris::ReadBar(*Form1->MediaPlayer1).status, "Playing");
}


// Records what the bar tells the watcher the setup names.
class RecordingWatcher : public TMediaPlayerWatcher {
 public:
  void BarChanged(TMediaPlayer& bar) override { seen.push_back({"changed", &bar}); }
  void BarGone(TMediaPlayer& bar) override { seen.push_back({"gone", &bar}); }
  std::vector<std::pair<std::string, TMediaPlayer*>> seen;
};

// The controls have no timer of their own: the bar tells its watcher of a
// new track when the window's tick finds the disc there, once, and stays
// quiet while the disc plays on in the same track.
TEST_F(PlayerTest, TheWatcherHearsOfTheNextTrackFromTheTickAndOfNothingElse) {
  drive->Insert(test_support::AudioDisc({750, 1500}));
  auto watcher = std::make_shared<RecordingWatcher>();
  platform::Setup with_watcher = platform::CurrentSetup();
  with_watcher.media_watcher = watcher;
  platform::SetupScope scope(with_watcher);
  StartProgram();
  PressPower();
  ClickBar(btPlay);
  Tick();
  watcher->seen.clear();
  Wait(8000);
  EXPECT_TRUE(watcher->seen.empty()) << "told " << watcher->seen.size() << " times within one track";
  Wait(3000);  // into track 2 at 10 s
  const auto told = std::make_pair(std::string("changed"), Form1->MediaPlayer1);
  EXPECT_EQ(watcher->seen, (std::vector<std::pair<std::string, TMediaPlayer*>>{told}));
  EXPECT_EQ(mpris::ReadBar(*Form1->MediaPlayer1).track, 2);
}

TEST_F(PlayerTest, TheWatcherTheSetupNamesFollowsTheBarUntilItGoes) {
  drive->Insert(test_support::AudioDisc({750, 1500}));
  auto watcher = std::make_shared<RecordingWatcher>();
  platform::Setup with_watcher = platform::CurrentSetup();
  with_watcher.media_watcher = watcher;
  {
    platform::SetupScope scope(with_watcher);
    StartProgram();
    TMediaPlayer* bar = Form1->MediaPlayer1;
    ASSERT_FALSE(watcher->seen.empty()) << "not told of the bar when it was built";
    EXPECT_EQ(watcher->seen.back(), std::make_pair(std::string("changed"), bar));
    watcher->seen.clear();
    PressPower();
    ClickBar(btPlay);
    ClickBar(btStop);
    EXPECT_GE(watcher->seen.size(), 3u) << "open, play and stop each change the bar";
    for (const auto& [what, about] : watcher->seen) EXPECT_EQ(about, bar) << what;
    watcher->seen.clear();
    Application->Reset();
    EXPECT_EQ(watcher->seen.back(), std::make_pair(std::string("gone"), bar));
  }
  // The setup without a watcher is back: bars no longer report to it.
  watcher->seen.clear();
  StartProgram();
  PressPower();
  EXPECT_TRUE(watcher->seen.empty());
}

}  // namespace
