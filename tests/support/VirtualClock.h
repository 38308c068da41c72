#pragma once
// The clock of the tests: it moves only when the test sets it, and waits for
// the threads that run on it to settle before and after (see events/Clock.h
// for how threads run on a clock), so timer ticks, play positions and
// end-of-play are exact and instant.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "events/Clock.h"

namespace events {

class VirtualClock final : public Clock {
 public:
  VirtualClock() = default;
  ~VirtualClock() override;
  Micros Now() const override { return Micros(now_.load()); }
  // Moves the time to `now` (see events/Clock.h: waits for the clock's
  // threads before and after). Throws std::runtime_error when they do not settle. Never
  // call it from a thread that runs on this clock.
  void Set(Micros now);

 private:
  // A thread inside Wait, from when it finds it must wait until it runs
  // again. Each sleeper has a variable of its own, so waking one (its deadline came,
  // or its condition was notified) leaves the others asleep: on the virtual
  // clock a needless wake-up costs two thread switches and buys nothing.
  struct Sleeper {
    const Condition* on;
    Micros deadline;
    bool counted;  // a thread that runs on this clock
    bool woken = false;
    std::condition_variable wake;
  };

  void Enlist() override;
  void Leave() override;
  bool Wait(Condition& condition, std::unique_lock<std::mutex>& lock, Micros deadline,
            const Ready& ready) override;
  void Notify(Condition& condition) override;
  // Under mutex_: every thread of the clock waits, and none is due to wake.
  bool Settled() const;
  void AwaitSettled(std::unique_lock<std::mutex>& lock);
  // Under mutex_.
  static void WakeUp(Sleeper& sleeper);

  std::atomic<Micros::rep> now_{0};  // written under mutex_
  mutable std::mutex mutex_;
  std::condition_variable changed_;  // settled, or a thread came or went: for Set and the end
  std::vector<Sleeper*> sleepers_;
  int threads_ = 0;
};

}  // namespace events
