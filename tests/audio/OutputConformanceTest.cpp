// Every output that needs no sound server passes the outputs' suite (the
// PulseAudio output passes it in the sound tests); then what a play does
// when its output breaks half way.

#include <gtest/gtest.h>

#include <thread>

#include "FailingOutput.h"
#include "OutputConformance.h"
#include "ScriptedDrive.h"
#include "WarningLog.h"
#include "events/Clock.h"
#include "events/EventLoop.h"
#include "playback/AudioTransport.h"
#include "playback/Reaper.h"

namespace {

using units::Sectors;
using namespace units::literals;

using namespace std::chrono_literals;
using audio_test::FailingOutput;

struct NullMaker {
  static std::unique_ptr<audio::AudioOutput> Make(const audio_test::TempFolder&) { return audio::MakeNullOutput(); }
};
struct WavMaker {
  static std::unique_ptr<audio::AudioOutput> Make(const audio_test::TempFolder& folder) {
    return audio::MakeWavOutput(folder / "out.wav");
  }
  // The header is brought up to date at each End and Drain.
  static std::size_t Kept(const audio_test::TempFolder& folder) {
    return audio_test::ReadWavSamples(folder / "out.wav").size() / audio::kChannels;
  }
};
struct FailingMaker {
  static std::unique_ptr<audio::AudioOutput> Make(const audio_test::TempFolder&) {
    return std::make_unique<FailingOutput>();
  }
};

}  // namespace

namespace audio_test {
using OfflineOutputs = ::testing::Types<NullMaker, WavMaker, FailingMaker>;
INSTANTIATE_TYPED_TEST_SUITE_P(Offline, OutputConformance, OfflineOutputs);
}  // namespace audio_test

namespace {

// A play through an output that breaks stops where it is heard, says why,
// and reports no end.
TEST(OutputThatBreaks, StopsThePlayAndSaysWhy) {
  struct Case {
    FailingOutput::Breaks breaks;
    std::string reason;
  };
  for (const Case& c : {Case{FailingOutput::Breaks::Write, "the test output broke on write 6"},
                        Case{FailingOutput::Breaks::Latency, "the test output lost track of time"}}) {
    SCOPED_TRACE(c.reason);
    events::SteadyClock clock;
    events::EventLoop loop{clock};  // the steady clock: the player runs on threads
    test_support::WarningLog warnings;
    auto drive = std::make_shared<test_support::ScriptedDrive>(test_support::AudioDisc({150}));  // two seconds
    drive->Claim();
    auto owned = std::make_unique<FailingOutput>(c.breaks, 6);
    FailingOutput& output = *owned;
    auto player = playback::MakeAudioTransport(drive, std::move(owned), loop, std::make_shared<playback::Reaper>());
    int ends = 0;
    std::vector<std::string> failures;
    player->SetEndHandler([&] { ++ends; });
    player->SetFailureHandler([&](const std::string& why) { failures.push_back(why); });
    player->Play(0_sectors, 150_sectors);
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (failures.empty() && ends == 0 && std::chrono::steady_clock::now() < until) {
      loop.ProcessPending();
      std::this_thread::sleep_for(5ms);
    }
    const std::string said = warnings.Text();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], c.reason);
    EXPECT_NE(said.find(c.reason + "; playing stopped"), std::string::npos) << said;
    // Told apart from a disc that cannot be read: the sound went.
    ASSERT_EQ(warnings.Failures().size(), 1u);
    EXPECT_EQ(warnings.Failures()[0].cause, platform::FailureCause::SoundServerLost);
    EXPECT_EQ(ends, 0);
    EXPECT_FALSE(player->Playing());
    // Six writes of 50 ms at most went out, a quarter second of them unheard.
    EXPECT_LE(player->Position(), 6 * 4_sectors);
    EXPECT_EQ(output.Title(), "Track 1");
  }
}

}  // namespace
