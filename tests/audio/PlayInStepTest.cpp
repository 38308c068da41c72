// The digital player, its reader and writer threads on the virtual clock:
// each advance of the clock returns once the threads have caught up with
// it, so every sample written to a WAV output is compared with what the
// scripted disc holds, and positions are exact at each time. The player
// reads ahead of what is heard: faults are placed on the disc's sectors,
// not in time.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "WavFile.h"
#include "audio/AudioOutput.h"
#include "ScriptedDrive.h"
#include "VirtualClock.h"
#include "WarningLog.h"
#include "events/EventLoop.h"
#include "playback/AudioTransport.h"
#include "playback/Reaper.h"

namespace {

using units::Sectors;
using namespace units::literals;

using namespace std::chrono_literals;
using audio_test::FirstDifference;
using audio_test::ScriptedSamples;
using test_support::DriveCommand;
using drives::DriveFault;

// What the output was told a play is called, and where in the sound it
// was told: after how many frames written.
struct Titled {
  std::string title;
  std::size_t at;
  bool operator==(const Titled&) const = default;
};

void PrintTo(const Titled& titled, std::ostream* out) {
  *out << '"' << titled.title << "\" after " << titled.at << " frames";
}

// A WAV output that also notes every title it is given.
class TitledWav final : public audio::AudioOutput {
 public:
  TitledWav(const std::string& path, std::vector<Titled>& titles)
      : wav_(audio::MakeWavOutput(path)), titles_(titles) {}
  void Begin(const std::string& title) override {
    Note(title);
    wav_->Begin(title);
  }
  void Retitle(const std::string& title) override {
    Note(title);
    wav_->Retitle(title);
  }
  void Write(const std::int16_t* samples, units::SampleFrames frames) override {
    wav_->Write(samples, frames);
    written_ += static_cast<std::size_t>(frames.value());
  }
  units::SampleFrames LatencyFrames() override { return wav_->LatencyFrames(); }
  void Drain() override { wav_->Drain(); }
  void End() override { wav_->End(); }
  void Abort() override { wav_->Abort(); }
  bool PacesItself() const override { return wav_->PacesItself(); }
  std::string Describe() const override { return wav_->Describe(); }

 private:
  // Only the play's writer calls; the test reads once the clock settled.
  void Note(const std::string& title) { titles_.push_back({title, written_}); }

  std::unique_ptr<audio::AudioOutput> wav_;
  std::vector<Titled>& titles_;
  std::size_t written_ = 0;
};

// A sound server's stand-in on the clock, as PulseAudio serves the
// player's streams: it starts playing at the first write, holds two seconds
// and asks for more only once 0.9 s of room has opened, so the writes come
// about a second apart. What it has not played yet is its latency.
class ServerOnTheClock final : public audio::AudioOutput {
 public:
  static constexpr units::SampleFrames kHolds{2 * audio::kSampleRate};
  static constexpr units::SampleFrames kRequest{audio::kSampleRate * 9 / 10};

  // The sound starts `starts_after` the first write (a server late to start
  // the stream on a busy machine).
  explicit ServerOnTheClock(events::Clock& clock, events::Micros starts_after = events::Micros{0})
      : clock_(clock), abort_(clock), starts_after_(starts_after) {}

  void Begin(const std::string&) override {
    std::lock_guard lock(mutex_);
    started_.reset();
    written_ = units::SampleFrames{0};
    aborted_ = false;
  }
  units::SampleFrames WriteFrom(const Fill& fill) override {
    units::SampleFrames wanted{0};
    {
      std::unique_lock lock(mutex_);
      if (!started_) started_ = clock_.Now() + starts_after_;
      wanted = written_ == units::SampleFrames{0} ? kHolds : kRequest;
      // The first request is taken at once; each later one once the sound
      // has made room for it.
      const events::Micros room = written_ == units::SampleFrames{0}
                                      ? clock_.Now()
                                      : *started_ + units::DurationOf(written_ + wanted - kHolds);
      if (abort_.WaitUntil(lock, room, [this] { return aborted_; })) return units::SampleFrames{0};
    }
    std::vector<std::int16_t> request(audio::SamplesIn(wanted));
    const units::SampleFrames n = fill(request.data(), wanted);
    std::lock_guard lock(mutex_);
    written_ += n;
    return n;
  }
  void Write(const std::int16_t*, units::SampleFrames) override { ADD_FAILURE() << "a server is written on request"; }
  units::SampleFrames LatencyFrames() override {
    std::lock_guard lock(mutex_);
    if (!started_) return units::SampleFrames{0};
    return written_ - std::clamp(units::FramesIn(clock_.Now() - *started_), units::SampleFrames{0}, written_);
  }
  void Retitle(const std::string&) override {}
  void Drain() override {}
  void End() override {}
  void Abort() override {
    std::lock_guard lock(mutex_);
    aborted_ = true;
    abort_.NotifyAll();
  }
  bool PacesItself() const override { return true; }
  std::string Describe() const override { return "server on the clock"; }

 private:
  events::Clock& clock_;
  std::mutex mutex_;
  events::Condition abort_;
  bool aborted_ = false;
  const events::Micros starts_after_;
  std::optional<events::Micros> started_;
  units::SampleFrames written_{0};
};

class PlayInStep : public ::testing::Test {
 protected:
  // A drive holding `toc`, claimed, and a player writing to out.wav (or to
  // `output`).
  void Load(const drives::TableOfContents& toc, std::unique_ptr<audio::AudioOutput> output = nullptr) {
    disc = toc;
    ends = 0;
    drive = std::make_shared<test_support::ScriptedDrive>(toc);
    drive->Claim();
    titles.clear();
    if (!output) output = std::make_unique<TitledWav>(wav, titles);
    player = playback::MakeAudioTransport(drive, std::move(output), loop, std::make_shared<playback::Reaper>());
    player->SetEndHandler([this] { ++ends; });
    failures.clear();
    player->SetFailureHandler([this](const std::string& why) { failures.push_back(why); });
  }

  // Moves the clock on, running each timer at its due time, as the UI
  // thread would.
  void Advance(std::chrono::microseconds duration) {
    const events::Micros target = clock.Now() + duration;
    loop.ProcessPending();
    for (auto next = loop.NextDue(); next && *next <= target; next = loop.NextDue()) {
      if (*next > clock.Now()) clock.Set(*next);
      loop.ProcessPending();
    }
    clock.Set(target);
    loop.ProcessPending();
  }

  // Ends the player (so the file is complete) and reads what it wrote.
  std::vector<std::int16_t> Written() {
    player.reset();
    return audio_test::ReadWavSamples(wav);
  }

  audio_test::TempFolder folder;
  const std::string wav = folder / "out.wav";
  events::VirtualClock clock;
  events::EventLoop loop{clock};
  test_support::WarningLog warnings;
  drives::TableOfContents disc;
  std::shared_ptr<test_support::ScriptedDrive> drive;
  std::vector<Titled> titles;
  std::unique_ptr<playback::Transport> player;
  int ends = 0;
  std::vector<std::string> failures;
};

// The stream is called after the track being heard, from the moment the
// track's first sample is due; a data track in between is passed over.
TEST_F(PlayInStep, TheTitleFollowsTheTrackBeingHeard) {
  Load(test_support::WithDataTrack(test_support::AudioDisc({75, 40, 30, 38}), 3));
  player->Play(40_sectors, disc.leadout);  // from within track 1: 35 + 40 + 38 sectors
  Advance(466ms);
  EXPECT_EQ(titles, (std::vector<Titled>{{"Track 1", 0}}));
  Advance(1ms);  // 35 sectors: 466.67 ms
  EXPECT_EQ(player->Position(), 75_sectors);
  EXPECT_EQ(titles.back(), (Titled{"Track 2", 35 * 588}));
  Advance(2s);
  EXPECT_EQ(ends, 1);
  const std::vector<Titled> want = {{"Track 1", 0}, {"Track 2", 35 * 588}, {"Track 4", 75 * 588}};
  EXPECT_EQ(titles, want);
  // A play from a track's first sector, and one from its middle, are
  // called after it.
  for (int from : {75, 100}) {
    titles.clear();
    player->Play(Sectors{from}, 115_sectors);
    Advance(1s);
    ASSERT_EQ(titles.size(), 1u) << from;
    EXPECT_EQ(titles[0].title, "Track 2") << from;
  }
}

TEST_F(PlayInStep, AWholeDiscPlaysToItsEndAndNotifiesOnce) {
  Load(test_support::AudioDisc({75, 40, 38}));  // 153 sectors: 2.04 s
  player->Play(0_sectors, disc.leadout);
  Advance(1s);
  EXPECT_TRUE(player->Playing());
  EXPECT_EQ(player->Position(), 75_sectors);
  EXPECT_EQ(ends, 0);
  Advance(1040ms);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(player->Playing());
  EXPECT_EQ(player->Position(), disc.leadout);
  Advance(5s);
  EXPECT_EQ(ends, 1);
  const auto written = Written();
  EXPECT_EQ(FirstDifference(written, ScriptedSamples(0, disc.leadout.value())), "");
}

// However the pauses fall, the played sound is the disc, every sample once.
TEST_F(PlayInStep, PauseAndResumeLoseAndRepeatNoSample) {
  Load(test_support::AudioDisc({100, 50}));
  const std::vector<std::chrono::microseconds> pauses_after = {13ms, 333ms, 1000ms, 7us, 250ms};
  player->Play(0_sectors, disc.leadout);
  for (auto played : pauses_after) {
    Advance(played);
    player->Halt();
    const Sectors held = player->Position();
    Advance(700ms);
    EXPECT_FALSE(player->Playing());
    EXPECT_EQ(player->Position(), held);
    player->Play(player->Position(), disc.leadout);
  }
  Advance(3s);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(FirstDifference(Written(), ScriptedSamples(0, disc.leadout.value())), "");
}

TEST_F(PlayInStep, SeekingToATrackPlaysFromItsFirstSample) {
  Load(test_support::AudioDisc({100, 60, 40}));
  Advance(2s);
  player->Play(0_sectors, disc.leadout);
  Advance(500ms);
  player->Halt();
  const Sectors track3 = disc.tracks[2].start;
  player->Seek(track3);
  EXPECT_EQ(player->Position(), track3);
  player->Play(track3, disc.leadout);
  Advance(100ms);
  EXPECT_EQ(player->Position(), track3 + 7_sectors);
  Advance(1s);
  EXPECT_EQ(ends, 1);
  std::vector<std::int16_t> want = ScriptedSamples(0, 38);
  want.resize(22050 * 2);  // half a second: 37.5 sectors
  const std::vector<std::int16_t> track = ScriptedSamples(track3.value(), disc.leadout.value());
  want.insert(want.end(), track.begin(), track.end());
  EXPECT_EQ(FirstDifference(Written(), want), "");
}

// A server is written a second apart; in between, the position moves on
// with the sound, and a pause holds the frame heard at that moment.
TEST_F(PlayInStep, BetweenAServersRequestsThePositionMovesWithTheSound) {
  Load(test_support::AudioDisc({450}), std::make_unique<ServerOnTheClock>(clock));
  player->Play(0_sectors, disc.leadout);
  Advance(1500ms);  // written: two seconds at once, 0.9 s more at 0.9 s
  EXPECT_EQ(player->Position(), 112_sectors);  // 1.5 s: 112.5 sectors
  Advance(200ms);
  EXPECT_EQ(player->Position(), 127_sectors);
  player->Halt();
  Advance(1s);
  EXPECT_FALSE(player->Playing());
  EXPECT_EQ(player->Position(), 127_sectors);
}

// The position moved on with the clock between requests, so a server's
// answer may say less has sounded than was shown: the position waits for the
// sound to catch up rather than go back.
TEST_F(PlayInStep, APositionShownIsNeverTakenBack) {
  Load(test_support::AudioDisc({450}), std::make_unique<ServerOnTheClock>(clock, 300ms));
  player->Play(0_sectors, disc.leadout);
  units::Sectors shown{0};
  for (int step = 0; step < 60; ++step) {
    Advance(50ms);
    const units::Sectors now = player->Position();
    EXPECT_GE(now, shown) << "at " << (step + 1) * 50 << " ms";
    shown = std::max(shown, now);
  }
  EXPECT_GT(shown, 150_sectors) << "the position did not move on";
}

TEST_F(PlayInStep, ADataTrackIsSkipped) {
  Load(test_support::WithDataTrack(test_support::AudioDisc({75, 150, 75}), 2));
  player->Play(0_sectors, disc.leadout);
  Advance(999ms);
  EXPECT_EQ(player->Position(), 74_sectors);
  Advance(2ms);
  EXPECT_EQ(player->Position(), 225_sectors);  // over the data track at once
  Advance(1s);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(player->Position(), disc.leadout);
  std::vector<std::int16_t> want = ScriptedSamples(0, 75);
  const auto third = ScriptedSamples(225, 300);
  want.insert(want.end(), third.begin(), third.end());
  EXPECT_EQ(FirstDifference(Written(), want), "");
  for (const std::string& call : drive->Calls()) {
    EXPECT_EQ(call.find("read 75+"), std::string::npos) << call;
  }
}

TEST_F(PlayInStep, APlayOnlyOfDataEndsAtOnce) {
  Load(test_support::WithDataTrack(test_support::AudioDisc({75, 150}), 1));
  player->Play(0_sectors, 75_sectors);
  Advance(1ms);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(player->Position(), 75_sectors);
  EXPECT_TRUE(Written().empty());
}

TEST_F(PlayInStep, HaltedReplacedOrSoughtPlaysNeverReportAnEnd) {
  Load(test_support::AudioDisc({75, 75}));
  player->Play(0_sectors, 75_sectors);
  Advance(500ms);
  player->Halt();
  Advance(2s);
  EXPECT_EQ(ends, 0);
  player->Play(0_sectors, 75_sectors);
  Advance(500ms);
  player->Seek(10_sectors);
  Advance(2s);
  EXPECT_EQ(ends, 0);
  player->Play(0_sectors, 75_sectors);
  Advance(500ms);
  player->Play(75_sectors, 150_sectors);  // replaces the first play
  Advance(999ms);
  EXPECT_EQ(ends, 0);
  Advance(2ms);
  EXPECT_EQ(ends, 1);
  // Halted after its threads finished and told the loop, before the loop
  // ran: still no end.
  player->Play(0_sectors, 75_sectors);
  clock.Set(clock.Now() + 2s);
  ASSERT_TRUE(loop.HasPosted());
  player->Halt();
  Advance(1s);
  EXPECT_EQ(ends, 1);
}

TEST_F(PlayInStep, AReadErrorMidTrackIsRecoveredWithoutLoss) {
  Load(test_support::AudioDisc({150}));
  drive->FailNextReadOf(52, 53, DriveFault::ReadError);  // 0.7 s in
  player->Play(0_sectors, disc.leadout);
  Advance(700ms);
  Advance(2s);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(FirstDifference(Written(), ScriptedSamples(0, disc.leadout.value())), "");
  const auto calls = drive->Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "read 52+1"), calls.end());  // read again on its own
}

// Sectors that will not read sound as silence, and the play goes on after
// them.
TEST_F(PlayInStep, AnUnreadableStretchSoundsAsSilence) {
  Load(test_support::AudioDisc({150}));
  drive->FailSectors(30, 45, DriveFault::ReadError);
  player->Play(0_sectors, disc.leadout);
  Advance(400ms);
  Advance(100ms);
  Advance(2s);
  EXPECT_EQ(ends, 1);
  std::vector<std::int16_t> want = ScriptedSamples(0, 30);
  want.resize(want.size() + 15 * drives::kSamplesPerSector, 0);
  const auto rest = ScriptedSamples(45, disc.leadout.value());
  want.insert(want.end(), rest.begin(), rest.end());
  EXPECT_EQ(FirstDifference(Written(), want), "");
}

TEST_F(PlayInStep, ADiscThatWillNotReadStopsThePlayAndSaysWhy) {
  struct Case {
    const char* name;
    std::function<void(test_support::ScriptedDrive&)> spoil;
    int stops_before;  // sectors: where the play is heard to stop, at most
    std::string reason;
  };
  constexpr int kSpoiled = 45;  // the first sector that will not read: 0.6 s in
  const std::vector<Case> cases = {
      {"unreadable from here on",
       [](test_support::ScriptedDrive& d) { d.FailSectors(kSpoiled, 400, DriveFault::ReadError); },
       // a second of silence after the last good sector at most
       kSpoiled + 75, "cannot read sector"},
      {"disc taken out", [](test_support::ScriptedDrive& d) { d.RemoveAtSector(kSpoiled); }, kSpoiled,
       "no disc in the scripted drive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(test_support::AudioDisc({400}));
    c.spoil(*drive);
    const std::size_t warned_before = warnings.Lines().size();
    player->Play(0_sectors, disc.leadout);
    Advance(400ms);  // what was read before the spoiled sectors still sounds
    EXPECT_TRUE(player->Playing());
    EXPECT_EQ(player->Position(), 30_sectors);
    Advance(6s);
    const std::vector<std::string> warned = warnings.Lines();
    ASSERT_EQ(warned.size(), warned_before + 1);
    const std::string& said = warned.back();
    EXPECT_FALSE(player->Playing());
    EXPECT_EQ(ends, 0);
    EXPECT_GE(player->Position(), Sectors{kSpoiled});
    EXPECT_LE(player->Position(), Sectors{c.stops_before});
    EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    EXPECT_NE(said.find("playing stopped"), std::string::npos) << said;
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find(c.reason), std::string::npos) << failures[0];
    ASSERT_FALSE(warnings.Failures().empty());
    EXPECT_EQ(warnings.Failures().back().cause, platform::FailureCause::PlayStopped);
    auto written = Written();
    ASSERT_GE(written.size(), std::size_t{kSpoiled} * drives::kSamplesPerSector);
    written.resize(std::size_t{kSpoiled} * drives::kSamplesPerSector);
    EXPECT_EQ(FirstDifference(written, ScriptedSamples(0, kSpoiled)), "");
  }
}

TEST_F(PlayInStep, APlayThatCannotStartSaysWhy) {
  Load(test_support::AudioDisc({400}));
  player->Seek(20_sectors);
  drive->Remove();
  player->Play(20_sectors, disc.leadout);
  const std::string said = warnings.Text();
  EXPECT_FALSE(player->Playing());
  EXPECT_EQ(player->Position(), 20_sectors);
  EXPECT_NE(said.find("no disc in the scripted drive"), std::string::npos) << said;
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("no disc in the scripted drive"), std::string::npos) << failures[0];
  Advance(2s);
  EXPECT_EQ(ends, 0);
}

}  // namespace
