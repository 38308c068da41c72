#pragma once
// What every audio output must do, as one typed suite. A test binary
// instantiates it for the outputs it can make:
//
//   struct MyMaker {
//     static std::unique_ptr<audio::AudioOutput> Make(const audio_test::TempFolder&);
//     // Optional, for an output that keeps what it is given (a file): the
//     // frames it holds so far.
//     static std::size_t Kept(const audio_test::TempFolder&);
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(Mine, OutputConformance, ::testing::Types<MyMaker>);
//
// Times are wall-clock bounds with room for a loaded machine; a real-time
// output (a sound server's null sink) may take a second to start.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "WavFile.h"
#include "audio/AudioOutput.h"

namespace audio_test {

template <typename Maker>
class OutputConformance : public ::testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;
  void SetUp() override { made = Maker::Make(folder); }

  // Writes `seconds` of a quiet tone in 50 ms pieces.
  void WriteSeconds(double seconds) {
    const units::SampleFrames piece{audio::kSampleRate / 20};
    std::vector<std::int16_t> samples(audio::SamplesIn(piece));
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>((i % 100) * 20);
    for (int n = static_cast<int>(seconds * 20); n > 0; --n) {
      made->Write(samples.data(), piece);
      ++pieces_written;
    }
  }
  std::atomic<int> pieces_written{0};

  // The frames the output keeps so far, for an output that keeps them.
  std::optional<std::size_t> Kept() {
    if constexpr (requires { Maker::Kept(folder); }) {
      return Maker::Kept(folder);
    } else {
      return std::nullopt;
    }
  }
  static std::size_t FramesIn(double seconds) { return static_cast<std::size_t>(seconds * 20) * (audio::kSampleRate / 20); }

  TempFolder folder{"quorvane-output"};
  std::unique_ptr<audio::AudioOutput> made;
};

TYPED_TEST_SUITE_P(OutputConformance);

// A real-time output takes a second of sound in about a second; the others
// take it at once.
TYPED_TEST_P(OutputConformance, PlaysASecondInItsOwnTime) {
  auto& output = *this->made;
  EXPECT_FALSE(output.Describe().empty());
  const auto started = std::chrono::steady_clock::now();
  output.Begin("Track 1");
  this->WriteSeconds(1.0);
  output.Drain();
  output.End();
  const auto took = std::chrono::steady_clock::now() - started;
  if (output.PacesItself()) {
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::milliseconds(1000) + 2 * audio::kStallLimit);
  } else {
    EXPECT_LT(took, std::chrono::milliseconds(500));
  }
}

// What an output holds unheard is never more than what it was given, and
// is all heard once it drained.
TYPED_TEST_P(OutputConformance, LatencyStaysWithinWhatWasWritten) {
  auto& output = *this->made;
  output.Begin("Track 1");
  // A server adds its sink's own delay to what it queued (PulseAudio's
  // sink gets a quarter second of the latency the output asks for).
  const units::SampleFrames sink_delay{audio::kSampleRate * 3 / 10};
  units::SampleFrames written{0};
  for (int i = 0; i < 10; ++i) {
    this->WriteSeconds(0.05);
    written += units::SampleFrames{audio::kSampleRate / 20};
    EXPECT_LE(output.LatencyFrames(), written + sink_delay) << "after write " << i;
  }
  output.Drain();
  EXPECT_LE(output.LatencyFrames(), sink_delay);
  output.End();
}

// Abort, from another thread, ends a write that waits; the next Begin
// clears it and the output plays again.
TYPED_TEST_P(OutputConformance, AbortEndsAWaitingWriteAndBeginClearsIt) {
  auto& output = *this->made;
  output.Begin("Track 1");
  std::chrono::steady_clock::time_point returned;
  std::thread writer([&] {
    this->WriteSeconds(5.0);
    returned = std::chrono::steady_clock::now();
  });
  // Once a piece went out, the writer is inside the play. An output that
  // paces itself then fills its buffer and keeps the writer waiting for its
  // sound to be heard, which takes its own time.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (this->pieces_written == 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GT(this->pieces_written, 0) << "the first write never returned";
  if (output.PacesItself()) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto aborted = std::chrono::steady_clock::now();
  output.Abort();
  writer.join();
  if (output.PacesItself()) {
    EXPECT_LT(returned - aborted, std::chrono::milliseconds(300));
  }
  output.End();
  const std::optional<std::size_t> before = this->Kept();
  output.Begin("Track 2");
  const auto started = std::chrono::steady_clock::now();
  this->WriteSeconds(0.6);
  output.Drain();
  if (output.PacesItself()) {
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
  }
  if (const auto after = this->Kept()) {
    EXPECT_EQ(*after - *before, this->FramesIn(0.6)) << "the play after the abort was not kept whole";
  }
  output.End();
}

// Plays follow one another on one output, retitled on the way, and End may
// come at any point, twice, or before anything was written: a play after
// all that is played (or kept) whole.
TYPED_TEST_P(OutputConformance, PlaysFollowOneAnother) {
  auto& output = *this->made;
  output.End();
  for (int play = 1; play <= 3; ++play) {
    output.Begin("Track " + std::to_string(play));
    this->WriteSeconds(0.1);
    output.Retitle("Track " + std::to_string(play + 1));
    this->WriteSeconds(0.1);
    if (play == 2) output.Drain();
    output.End();
  }
  output.End();
  output.Abort();  // between plays: harmless
  if (const auto kept = this->Kept()) {
    EXPECT_EQ(*kept, 3 * this->FramesIn(0.2));
  }
  output.Begin("Track 4");
  const auto started = std::chrono::steady_clock::now();
  this->WriteSeconds(0.6);
  output.Drain();
  if (output.PacesItself()) {
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500))
        << "the last play was not heard";
  }
  if (const auto kept = this->Kept()) {
    EXPECT_EQ(*kept, 3 * this->FramesIn(0.2) + this->FramesIn(0.6));
  }
  output.End();
}

REGISTER_TYPED_TEST_SUITE_P(OutputConformance, PlaysASecondInItsOwnTime, LatencyStaysWithinWhatWasWritten,
                            AbortEndsAWaitingWriteAndBeginClearsIt, PlaysFollowOneAnother);

}  // namespace audio_test
