// The queue between the disc reader and the output writer: frames come out
// once each and in order, and a reader that found the queue full is let in
// again only at the refill mark, so it wakes once per refill.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "events/Clock.h"
#include "playback/PcmQueue.h"
#include "units/Units.h"

namespace {

using namespace std::chrono_literals;
using namespace units::literals;
using playback::PcmQueue;
using units::SampleFrames;

// The queue's waits are on the steady clock, as in the real program.
events::Clock& Steady() {
  static events::SteadyClock clock;
  return clock;
}

// Frames numbered from `first`: left = the number, right = its negative.
std::vector<std::int16_t> Frames(int first, int count) {
  std::vector<std::int16_t> samples;
  for (int i = first; i < first + count; ++i) {
    samples.push_back(static_cast<std::int16_t>(i));
    samples.push_back(static_cast<std::int16_t>(-i));
  }
  return samples;
}

std::vector<std::int16_t> PopUpTo(PcmQueue& queue, int frames) {
  std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2);
  out.resize(static_cast<std::size_t>(queue.Pop(out.data(), SampleFrames(frames)).value()) * 2);
  return out;
}

TEST(PcmQueue, AFullQueueTakesFramesAgainOnlyOnceDrainedToTheRefillMark) {
  PcmQueue queue(10_frames, 4_frames, Steady());
  const auto frames = Frames(0, 15);
  // Ten fit; the reader then waits with five in hand.
  auto pushed = std::async(std::launch::async, [&] { return queue.Push(frames.data(), 15_frames); });

  EXPECT_EQ(PopUpTo(queue, 3), Frames(0, 3));
  // Seven left, above the mark: the reader still sleeps, nothing came in.
  EXPECT_EQ(pushed.wait_for(50ms), std::future_status::timeout);
  EXPECT_EQ(PopUpTo(queue, 100), Frames(3, 7));
  // Empty, below the mark: the reader tops up.
  ASSERT_EQ(pushed.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(pushed.get());
  EXPECT_EQ(PopUpTo(queue, 100), Frames(10, 5));
}

TEST(PcmQueue, EveryFrameComesOutOnceAndInOrderAcrossTheRingsEnd) {
  for (SampleFrames refill_at : {0_frames, 3_frames, 6_frames}) {
    PcmQueue queue(7_frames, refill_at, Steady());
    const auto all = Frames(0, 1000);
    std::thread reader([&] {
      for (int at = 0; at < 1000; at += 13) {
        const int n = std::min(13, 1000 - at);
        queue.Push(all.data() + at * 2, SampleFrames(n));
      }
      queue.Finish();
    });
    std::vector<std::int16_t> got;
    for (int size = 1;; size = size % 5 + 1) {
      const auto part = PopUpTo(queue, size);
      if (part.empty()) break;
      got.insert(got.end(), part.begin(), part.end());
    }
    reader.join();
    EXPECT_EQ(got, all) << "refill at " << refill_at;
  }
}

TEST(PcmQueue, CancelFreesAReaderWaitingForTheRefillMark) {
  PcmQueue queue(4_frames, 1_frames, Steady());
  const auto frames = Frames(0, 8);
  ASSERT_TRUE(queue.Push(frames.data(), 4_frames));
  auto pushed = std::async(std::launch::async, [&] { return queue.Push(frames.data() + 8, 4_frames); });
  EXPECT_EQ(pushed.wait_for(20ms), std::future_status::timeout);
  queue.Cancel();
  ASSERT_EQ(pushed.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(pushed.get());
  EXPECT_EQ(PopUpTo(queue, 4).size(), 0u);
}

TEST(PcmQueue, ARefillMarkAtOrAboveTheCapacityIsRefused) {
  EXPECT_THROW(PcmQueue(4_frames, 4_frames, Steady()), std::invalid_argument);
  EXPECT_THROW(PcmQueue(0_frames, Steady()), std::invalid_argument);
  EXPECT_THROW(PcmQueue(4_frames, -1_frames, Steady()), std::invalid_argument);
}

}  // namespace
