// The PulseAudio output and the threaded player against a real server (a
// private null sink, see with_sound_server.sh): the server paces the
// writes, and the player counts as heard only what left the server's queue.

#include <gtest/gtest.h>

#include <thread>

#include "../audio/OutputConformance.h"
#include "audio/AudioOutput.h"
#include "ScriptedDrive.h"
#include "events/EventLoop.h"
#include "playback/AudioTransport.h"
#include "playback/Reaper.h"

namespace {

using units::Sectors;
using namespace units::literals;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A null sink can take a second or more to start taking sound from a new
// stream, so the times below allow for a slow start.
TEST(PulseOutput, TheServerPacesTheWrites) {
  auto output = audio::MakePulseOutput();
  EXPECT_EQ(output->Describe(), "pulse");
  EXPECT_TRUE(output->PacesItself());
  std::vector<std::int16_t> silence(audio::kSampleRate / 10 * audio::kChannels);
  const auto started = Clock::now();
  for (int i = 0; i < 40; ++i) output->Write(silence.data(), units::SampleFrames{audio::kSampleRate / 10});  // 4 s
  // What the server queues (about two seconds) returns at once; the rest
  // as the queue makes room, in real time.
  EXPECT_GT(Clock::now() - started, 1500ms);
  const units::SampleFrames queued = output->LatencyFrames();
  EXPECT_GT(queued, units::SampleFrames{0});
  EXPECT_LT(queued, units::SampleFrames{3 * audio::kSampleRate});
  output->Drain();
  EXPECT_GT(Clock::now() - started, 3500ms);
}

class PulsePlay : public ::testing::Test {
 protected:
  void SetUp() override {
    drive->Claim();
    player = playback::MakeAudioTransport(drive, audio::MakePulseOutput(), loop, std::make_shared<playback::Reaper>());
    player->SetEndHandler([this] { ended = Clock::now(); });
  }

  void RunLoop(std::chrono::milliseconds duration) {
    const auto until = Clock::now() + duration;
    while (!ended && Clock::now() < until) {
      loop.ProcessPending();
      std::this_thread::sleep_for(2ms);
    }
  }

  events::SteadyClock clock;
  events::EventLoop loop{clock};  // the steady clock: the player runs on threads
  std::shared_ptr<test_support::ScriptedDrive> drive =
      std::make_shared<test_support::ScriptedDrive>(test_support::AudioDisc({45, 30}));  // one second
  std::unique_ptr<playback::Transport> player;
  std::optional<Clock::time_point> ended;
};

// The end comes when the last frame has been heard, not when it was written,
// and the position on the way is never ahead of the clock.
TEST_F(PulsePlay, TheEndArrivesWhenTheLastFrameIsHeard) {
  const auto started = Clock::now();
  player->Play(0_sectors, 75_sectors);
  for (int i = 0; i < 8; ++i) {
    RunLoop(100ms);
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    EXPECT_LE(player->Position(), Sectors{static_cast<int>(elapsed * 75) + 1}) << "at " << elapsed << " s";
  }
  RunLoop(5s);
  ASSERT_TRUE(ended);
  EXPECT_GE(*ended - started, 950ms);
  EXPECT_FALSE(player->Playing());
  EXPECT_EQ(player->Position(), 75_sectors);
}

TEST_F(PulsePlay, PauseHoldsThePositionAndResumeCarriesOn) {
  player->Play(0_sectors, 75_sectors);
  const auto until = Clock::now() + 4s;
  while (player->Position() < 15_sectors && Clock::now() < until) RunLoop(10ms);
  player->Halt();
  const Sectors held = player->Position();
  ASSERT_GE(held, 15_sectors) << "nothing was heard within four seconds";
  EXPECT_LT(held, 60_sectors);
  RunLoop(300ms);
  EXPECT_EQ(player->Position(), held);
  EXPECT_FALSE(ended);
  const auto resumed = Clock::now();
  player->Play(held, 75_sectors);
  RunLoop(5s);
  ASSERT_TRUE(ended);
  // At least what was left to hear.
  const double left = std::chrono::duration<double>(units::DurationOf(75_sectors - held)).count();
  EXPECT_GE(std::chrono::duration<double>(*ended - resumed).count(), left - 0.05);
}

}  // namespace

// The PulseAudio output passes every output's suite.
namespace {
struct PulseMaker {
  static std::unique_ptr<audio::AudioOutput> Make(const audio_test::TempFolder&) { return audio::MakePulseOutput(); }
};
}  // namespace
namespace audio_test {
INSTANTIATE_TYPED_TEST_SUITE_P(Pulse, OutputConformance, ::testing::Types<PulseMaker>);
}  // namespace audio_test
