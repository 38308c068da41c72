// Threads on the virtual clock: a Set returns only once every thread that
// runs on the clock has done what it would have done by the new time.

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "VirtualClock.h"
#include "events/Clock.h"

namespace {

using namespace std::chrono_literals;

// Each test's threads are joined before its clock goes.
struct Joined {
  std::vector<std::thread> threads;
  ~Joined() {
    for (std::thread& t : threads) t.join();
  }
};

TEST(VirtualClock, ASetReturnsOnceTheThreadsDueByThenHaveRun) {
  events::VirtualClock clock;
  std::mutex mutex;
  events::Condition never(clock);
  std::vector<events::Micros> woke_at;
  Joined joined;
  joined.threads.push_back(events::StartThread(clock, [&] {
    for (int step = 1; step <= 5; ++step) {
      std::unique_lock lock(mutex);
      never.WaitUntil(lock, events::Micros(step * 100000), [] { return false; });
      woke_at.push_back(clock.Now());
    }
  }));
  clock.Set(250ms);
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(woke_at, (std::vector<events::Micros>{250ms, 250ms}));
  }
  clock.Set(300ms);
  clock.Set(1s);
  std::lock_guard lock(mutex);
  EXPECT_EQ(woke_at, (std::vector<events::Micros>{250ms, 250ms, 300ms, 1s, 1s}));
}

// Waits on another thread count as waiting only once that thread waits too:
// a hand-off between two threads runs to its end within one Set.
TEST(VirtualClock, ThreadsThatWakeEachOtherSettleBeforeASetReturns) {
  events::VirtualClock clock;
  std::mutex mutex;
  events::Condition turn_changed(clock);
  int turn = 0;  // whose turn: 0 or 1
  int passes = 0;
  constexpr int kPasses = 2000;
  Joined joined;
  for (int me = 0; me < 2; ++me) {
    joined.threads.push_back(events::StartThread(clock, [&, me] {
      std::unique_lock lock(mutex);
      // Start only once time moves, so the hand-off happens inside a Set.
      turn_changed.WaitUntil(lock, events::Micros(1), [] { return false; });
      while (passes < kPasses) {
        turn_changed.Wait(lock, [&] { return turn == me || passes >= kPasses; });
        if (passes >= kPasses) break;
        ++passes;
        turn = 1 - me;
        turn_changed.NotifyAll();
      }
    }));
  }
  clock.Set(1ms);
  std::lock_guard lock(mutex);
  EXPECT_EQ(passes, kPasses);
}

// Work outside the clock's waits (a slow drive read) holds a Set until it
// is done.
TEST(VirtualClock, ASetWaitsForAThreadThatIsBusy) {
  events::VirtualClock clock;
  std::atomic<bool> done{false};
  Joined joined;
  joined.threads.push_back(events::StartThread(clock, [&] {
    std::this_thread::sleep_for(50ms);
    done = true;
  }));
  clock.Set(1ms);
  EXPECT_TRUE(done);
}

TEST(SteadyClock, AConditionWaitEndsAtItsDeadlineOrWhenReady) {
  events::SteadyClock clock;
  std::mutex mutex;
  events::Condition condition(clock);
  std::unique_lock lock(mutex);
  const events::Micros started = clock.Now();
  EXPECT_FALSE(condition.WaitUntil(lock, started + 20ms, [] { return false; }));
  EXPECT_GE(clock.Now() - started, 20ms);
  EXPECT_TRUE(condition.WaitUntil(lock, started + 10s, [] { return true; }));
}

}  // namespace
