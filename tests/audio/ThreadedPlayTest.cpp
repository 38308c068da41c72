// The digital player on the steady clock, as it ships: short real-time runs
// for what only real threads show: pacing, the end arriving on the UI
// thread, and stops that never wait for a slow drive. No check here bounds
// how long something took from above (a loaded machine stretches every
// step): a stop that waited shows in what was read or written after it,
// and a drive read that never returns until the test lets it shows that a
// stop did not wait for it. What a play writes and where it is heard,
// exactly, and when it ends, is in PlayInStepTest on the virtual clock.

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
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
    player = playback::MakeAudioTransport(drive, audio::MakeWavOutput(wav), loop, reaper);
    player->SetEndHandler([this] {
      ++ends;
      end_thread = std::this_thread::get_id();
    });
  }

  // Runs the loop as the UI thread does until `done` holds or the play
  // ends, for ten seconds at most.
  void RunLoopUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (ends == 0 && !done() && std::chrono::steady_clock::now() < until) {
      loop.ProcessPending();
      std::this_thread::sleep_for(2ms);
    }
  }

  audio_test::TempFolder folder;
  const std::string wav = folder / "out.wav";
  events::SteadyClock clock;
  events::EventLoop loop{clock};  // the steady clock: the player runs on threads
  const std::shared_ptr<playback::Reaper> reaper = std::make_shared<playback::Reaper>();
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
  RunLoopUntil([&] { return player->Position() > 5_sectors; });
  EXPECT_GT(player->Position(), 5_sectors);
  RunLoopUntil([] { return false; });
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(ends, 1);
  EXPECT_EQ(end_thread, std::this_thread::get_id());
  EXPECT_GE(took, 590ms);  // paced in real time, not written at once
  EXPECT_FALSE(player->Playing());
  EXPECT_EQ(player->Position(), disc.leadout);
  player.reset();
  EXPECT_EQ(FirstDifference(audio_test::ReadWavSamples(wav), ScriptedSamples(0, disc.leadout.value())), "");
}

// Destroying a player while its threads run stops them at once: the file
// holds what was played until then, not the ten seconds the play would
// have written had the player waited for its end.
TEST_F(ThreadedPlay, ClosingWhilePlayingStopsAtOnce) {
  Load(test_support::AudioDisc({750}));
  player->Play(0_sectors, disc.leadout);
  RunLoopUntil([&] { return player->Position() > 0_sectors; });
  ASSERT_TRUE(player->Playing());
  player.reset();
  loop.ProcessPending();
  EXPECT_EQ(ends, 0);
  ASSERT_TRUE(reaper->WaitIdle(10s));
  const auto written = audio_test::ReadWavSamples(wav);
  auto start = ScriptedSamples(0, 375);  // the first five seconds
  EXPECT_LT(written.size(), start.size()) << "the player went on past its closing";
  start.resize(std::min(start.size(), written.size()));
  EXPECT_EQ(FirstDifference(written, start), "");
}

// A sound server's stand-in: it asks for a quarter second at a time, takes
// what it is given at once, and has played it all by then.
class RequestingOutput final : public audio::AudioOutput {
 public:
  static constexpr units::SampleFrames kRequest{audio::kSampleRate / 4};
  struct Record {
    std::vector<units::SampleFrames> offered;  // what each fill was asked for
    std::vector<std::int16_t> samples;
    int plain_writes = 0;
  };
  explicit RequestingOutput(std::shared_ptr<Record> record) : record_(std::move(record)) {}

  units::SampleFrames WriteFrom(const Fill& fill) override {
    std::vector<std::int16_t> request(audio::SamplesIn(kRequest));
    record_->offered.push_back(kRequest);
    const units::SampleFrames n = fill(request.data(), kRequest);
    record_->samples.insert(record_->samples.end(), request.begin(),
                            request.begin() + static_cast<std::ptrdiff_t>(audio::SamplesIn(n)));
    return n;
  }
  void Write(const std::int16_t*, units::SampleFrames) override { ++record_->plain_writes; }
  void Begin(const std::string&) override {}
  units::SampleFrames LatencyFrames() override { return units::SampleFrames{0}; }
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
  player = playback::MakeAudioTransport(drive, std::make_unique<RequestingOutput>(record), loop, reaper);
  player->SetEndHandler([this] { ++ends; });
  player->Play(0_sectors, toc.leadout);
  RunLoopUntil([] { return false; });
  ASSERT_EQ(ends, 1);
  player.reset();
  EXPECT_EQ(record->plain_writes, 0);
  for (units::SampleFrames offered : record->offered) EXPECT_EQ(offered, RequestingOutput::kRequest);
  EXPECT_EQ(FirstDifference(record->samples, ScriptedSamples(0, toc.leadout.value())), "");
}

// A drive whose audio reads each wait until the test lets them through, as
// a scratched disc in a drive that retries holds a read; it records how
// many sectors each read asked for.
class GatedDrive final : public drives::Drive {
 public:
  explicit GatedDrive(std::shared_ptr<drives::Drive> inner) : inner_(std::move(inner)) {}
  ~GatedDrive() override { Open(); }
  void Claim() override { inner_->Claim(); }
  void Release() override { inner_->Release(); }
  bool MediaPresent() override { return inner_->MediaPresent(); }
  drives::TableOfContents ReadToc() override { return inner_->ReadToc(); }
  void ReadAudio(units::Sectors first, units::Sectors count, std::int16_t* out) override {
    {
      std::unique_lock lock(mutex_);
      reads_.push_back(count.value());
      const std::size_t mine = reads_.size();
      changed_.notify_all();
      changed_.wait(lock, [&] { return allowed_ >= mine; });
    }
    inner_->ReadAudio(first, count, out);
  }
  bool CanEject() const override { return inner_->CanEject(); }
  void Eject() override { inner_->Eject(); }
  void CloseTray() override { inner_->CloseTray(); }
  std::string Describe() const override { return inner_->Describe(); }

  // Lets the reads up to the `count`th (from the first ever) return.
  void Allow(std::size_t count) {
    std::lock_guard lock(mutex_);
    allowed_ = std::max(allowed_, count);
    changed_.notify_all();
  }
  void Open() { Allow(static_cast<std::size_t>(-1)); }
  // Waits until `count` reads have begun; false after ten seconds.
  bool WaitBegun(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return reads_.size() >= count; });
  }
  std::vector<int> Reads() {
    std::lock_guard lock(mutex_);
    return reads_;
  }

 private:
  std::shared_ptr<drives::Drive> inner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> reads_;  // sectors asked for, read by read
  std::size_t allowed_ = 0;
};

// Halting never waits for a drive read: the play finishes on the reaper's
// thread, and a drive slower than the disc plays is read a sector at a
// time, so the stop is seen between sectors.
TEST(SlowDrive, HaltReturnsAtOnceAndTheReaderStopsBetweenSectors) {
  events::SteadyClock clock;
  events::EventLoop loop{clock};  // the steady clock: the player runs on threads
  const auto reaper = std::make_shared<playback::Reaper>();
  test_support::WarningLog warnings;
  auto scripted = std::make_shared<test_support::ScriptedDrive>(test_support::AudioDisc({300}));
  scripted->Claim();
  auto drive = std::make_shared<GatedDrive>(scripted);
  auto player = playback::MakeAudioTransport(drive, audio::MakeNullOutput(), loop, reaper);
  // Halt on another thread, so that a halt that waits for the held read
  // fails the test instead of hanging it.
  const auto halts = [&] {
    auto halted = std::async(std::launch::async, [&] { player->Halt(); });
    const bool returned = halted.wait_for(10s) == std::future_status::ready;
    drive->Open();  // in any case: the read returns, and so would the halt
    halted.get();
    return returned;
  };

  // Halted inside the first chunk read, which never returns until let.
  player->Play(0_sectors, 300_sectors);
  ASSERT_TRUE(drive->WaitBegun(1));
  EXPECT_TRUE(halts()) << "Halt waited for the drive";
  EXPECT_FALSE(player->Playing());
  ASSERT_TRUE(reaper->WaitIdle(10s));
  EXPECT_EQ(drive->Reads().size(), 1u) << "read after the stop";
  drive = std::make_shared<GatedDrive>(scripted);
  player = playback::MakeAudioTransport(drive, audio::MakeNullOutput(), loop, reaper);

  // A chunk read that took longer than the chunk plays makes the reader go
  // sector by sector; halted inside one of those, it reads nothing more.
  player->Play(0_sectors, 300_sectors);
  ASSERT_TRUE(drive->WaitBegun(1));
  std::this_thread::sleep_for(units::DurationOf(units::Sectors{drive->Reads()[0]}) + 50ms);  // the slow read
  drive->Allow(1);
  ASSERT_TRUE(drive->WaitBegun(2));
  drive->Allow(2);
  ASSERT_TRUE(drive->WaitBegun(3));  // the third read is held
  const auto reads = drive->Reads();
  EXPECT_GT(reads[0], 1);
  EXPECT_EQ(std::vector<int>(reads.begin() + 1, reads.end()), std::vector<int>(reads.size() - 1, 1));
  EXPECT_TRUE(halts()) << "Halt waited for the drive";
  ASSERT_TRUE(reaper->WaitIdle(10s));
  EXPECT_EQ(drive->Reads().size(), reads.size()) << "read after the stop";
  player.reset();
  loop.ProcessPending();
}

}  // namespace
