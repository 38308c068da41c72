// The digital player on the steady clock, as it ships: short real-time runs
// (well under a second each) for what only real time shows: pacing, the
// end arriving on the UI thread, and stops that never wait for a slow
// drive. What a play writes and where it is heard, exactly, is in
// PlayInStepTest on the virtual clock.

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "WavFile.h"
#include "audio/AudioOutput.h"
#include "ScriptedDrive.h"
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

class ThreadedPlay : public ::testing::Test {
 protected:
  void Load(const drives::TableOfContents& toc) {
    disc = toc;
    drive = std::make_shared<test_support::ScriptedDrive>(toc);
    drive->Claim();
    player = playback::MakeAudioTransport(drive, audio::MakeWavOutput(wav), loop);
    player->SetEndHandler([this] {
      ++ends;
      end_thread = std::this_thread::get_id();
    });
  }

  // Runs the loop as the UI thread does for `duration`, or until the play ends.
  void RunLoop(std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    while (ends == 0 && std::chrono::steady_clock::now() < until) {
      loop.ProcessPending();
      std::this_thread::sleep_for(2ms);
    }
  }

  audio_test::TempFolder folder;
  const std::string wav = folder / "out.wav";
  events::SteadyClock clock;
  events::EventLoop loop{clock};  // the steady clock: the player runs on threads
  test_support::WarningLog warnings;
  drives::TableOfContents disc;
  std::shared_ptr<test_support::ScriptedDrive> drive;
  std::unique_ptr<playback::Transport> player;
  int ends = 0;
  std::thread::id end_thread;
};

TEST_F(ThreadedPlay, ThePositionAdvancesAndTheEndArrivesOnTheUiThread) {
  Load(test_support::AudioDisc({20, 25}));  // 0.6 s
  const auto started = std::chrono::steady_clock::now();
  player->Play(0_sectors, disc.leadout);
  RunLoop(300ms);
  const Sectors midway = player->Position();
  EXPECT_GT(midway, 5_sectors);
  EXPECT_LT(midway, disc.leadout);
  EXPECT_TRUE(player->Playing());
  RunLoop(2s);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(ends, 1);
  EXPECT_EQ(end_thread, std::this_thread::get_id());
  EXPECT_GE(took, 590ms);  // paced in real time, not written at once
  EXPECT_LT(took, 2000ms);  // and ends soon after the last frame
  EXPECT_FALSE(player->Playing());
  EXPECT_EQ(player->Position(), disc.leadout);
  player.reset();
  EXPECT_EQ(FirstDifference(audio_test::ReadWavSamples(wav), ScriptedSamples(0, disc.leadout.value())), "");
}

// Destroying a player while its threads run stops them at once.
TEST_F(ThreadedPlay, ClosingWhilePlayingStopsAtOnce) {
  Load(test_support::AudioDisc({750}));
  player->Play(0_sectors, disc.leadout);
  std::this_thread::sleep_for(50ms);
  const auto started = std::chrono::steady_clock::now();
  player.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);  // of a ten-second play
  loop.ProcessPending();
  EXPECT_EQ(ends, 0);
}

// A sound server's stand-in: it asks for a quarter second at a time, takes
// what it is given at once, and has played it all by then.
class RequestingOutput final : public audio::AudioOutput {
 public:
  static constexpr std::size_t kRequest = audio::kSampleRate / 4;
  struct Record {
    std::vector<std::size_t> offered;  // what each fill was asked for
    std::vector<std::int16_t> samples;
    int plain_writes = 0;
  };
  explicit RequestingOutput(std::shared_ptr<Record> record) : record_(std::move(record)) {}

  std::size_t WriteFrom(const Fill& fill) override {
    std::vector<std::int16_t> request(kRequest * audio::kChannels);
    record_->offered.push_back(kRequest);
    const std::size_t n = fill(request.data(), kRequest);
    record_->samples.insert(record_->samples.end(), request.begin(),
                            request.begin() + static_cast<std::ptrdiff_t>(n * audio::kChannels));
    return n;
  }
  void Write(const std::int16_t*, std::size_t) override { ++record_->plain_writes; }
  void Begin(const std::string&) override {}
  std::size_t LatencyFrames() override { return 0; }
  void Retitle(const std::string&) override {}
  void Drain() override {}
  void End() override {}
  void Abort() override {}
  bool PacesItself() const override { return true; }
  std::string Describe() const override { return "requesting"; }

 private:
  std::shared_ptr<Record> record_;  // the writer's while it plays
};

// An output that paces itself is given what it asks for, from the queue in
// one fill per request, across the tracks, and never 50 ms blocks.
TEST_F(ThreadedPlay, AnOutputThatPacesItselfIsFilledAsItAsks) {
  const drives::TableOfContents toc = test_support::AudioDisc({20, 25});
  drive = std::make_shared<test_support::ScriptedDrive>(toc);
  drive->Claim();
  auto record = std::make_shared<RequestingOutput::Record>();
  player = playback::MakeAudioTransport(drive, std::make_unique<RequestingOutput>(record), loop);
  player->SetEndHandler([this] { ++ends; });
  player->Play(0_sectors, toc.leadout);
  RunLoop(5s);
  ASSERT_EQ(ends, 1);
  player.reset();
  EXPECT_EQ(record->plain_writes, 0);
  for (std::size_t offered : record->offered) EXPECT_EQ(offered, RequestingOutput::kRequest);
  EXPECT_EQ(FirstDifference(record->samples, ScriptedSamples(0, toc.leadout.value())), "");
}

// A drive whose every sector takes `per_sector` to read, as a scratched
// disc in a drive that retries does; it counts the reads begun.
class SlowDrive final : public drives::Drive {
 public:
  SlowDrive(std::shared_ptr<drives::Drive> inner, std::chrono::milliseconds per_sector)
      : inner_(std::move(inner)), per_sector_(per_sector) {}
  void Claim() override { inner_->Claim(); }
  void Release() override { inner_->Release(); }
  bool MediaPresent() override { return inner_->MediaPresent(); }
  drives::TableOfContents ReadToc() override { return inner_->ReadToc(); }
  void ReadAudio(units::Sectors first, units::Sectors count, std::int16_t* out) override {
    ++reads;
    std::this_thread::sleep_for(per_sector_ * count.value());
    inner_->ReadAudio(first, count, out);
  }
  bool CanEject() const override { return inner_->CanEject(); }
  void Eject() override { inner_->Eject(); }
  void CloseTray() override { inner_->CloseTray(); }
  std::string Describe() const override { return inner_->Describe(); }
  std::atomic<int> reads{0};

 private:
  std::shared_ptr<drives::Drive> inner_;
  std::chrono::milliseconds per_sector_;
};

// Halting never waits for a drive read: the play finishes on the reaper's
// thread, and a drive slower than the disc plays is read a sector at a
// time, so the stop is seen between sectors.
TEST(SlowDrive, HaltReturnsAtOnceAndTheReaderStopsBetweenSectors) {
  events::SteadyClock clock;
  events::EventLoop loop{clock};  // the steady clock: the player runs on threads
  test_support::WarningLog warnings;
  auto scripted = std::make_shared<test_support::ScriptedDrive>(test_support::AudioDisc({300}));
  scripted->Claim();
  auto drive = std::make_shared<SlowDrive>(scripted, 40ms);  // a 15-sector chunk: 600 ms
  auto player = playback::MakeAudioTransport(drive, audio::MakeNullOutput(), loop);

  // Halted inside the first (slow) chunk read.
  player->Play(0_sectors, 300_sectors);
  std::this_thread::sleep_for(150ms);
  auto started = std::chrono::steady_clock::now();
  player->Halt();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 150ms);
  EXPECT_FALSE(player->Playing());
  ASSERT_TRUE(playback::Reaper::Instance().WaitIdle(5s));
  EXPECT_EQ(drive->reads.load(), 1);  // nothing read after the stop

  // Halted once the reader found the drive slow and reads single sectors:
  // the reader ends within about one sector of the stop.
  drive->reads = 0;
  player->Play(0_sectors, 300_sectors);
  std::this_thread::sleep_for(900ms);
  ASSERT_GT(drive->reads.load(), 1);
  started = std::chrono::steady_clock::now();
  player->Halt();
  ASSERT_TRUE(playback::Reaper::Instance().WaitIdle(5s));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 300ms);
  player.reset();
  loop.ProcessPending();
}

}  // namespace
