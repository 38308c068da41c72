/*
 * Counts the threads started on a clock, so that its destructor can wait for them, and runs timed
 * waits on condition variables. StartThread enlists a thread, marks it with its clock and has it
 * leave when its body returns. The steady clock's destructor blocks until the count is zero, or
 * until AwaitThreadsEnd gives up and aborts.
 */
#include "events/Clock.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace events {
namespace {

// The clock the calling thread runs on, if it was started by StartThread.
thread_local const Clock* running_on = nullptr;

}  // namespace

bool Clock::RunsOnCallingThread() const { return running_on == this; }

void Clock::AwaitThreadsEnd(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                            const std::function<bool()>& done) {
  if (changed.wait_for(lock, kThreadsEndLimit, done)) return;
  std::fprintf(stderr, "quorvane: a clock was destroyed while threads still ran on it\n");
  std::abort();
}

std::condition_variable& Clock::VariableOf(Condition& condition) { return condition.variable_; }

// Enlists before the thread exists: if the new thread did it, the clock could be destroyed before
// counting it. When the thread cannot be started, the count is taken back here.
std::thread StartThread(Clock& clock, std::function<void()> body) {
  clock.Enlist();
  try {
    return std::thread([&clock, body = std::move(body)] {
      running_on = &clock;
      struct LeaveAtEnd {
        Clock& clock;
        ~LeaveAtEnd() { clock.Leave(); }
      } leave{clock};
      body();
    });
  } catch (...) {
    clock.Leave();
    throw;
  }
}

// --- the steady clock ---

SteadyClock::~SteadyClock() {
  std::unique_lock lock(mutex_);
  AwaitThreadsEnd(left_, lock, [this] { return threads_ == 0; });
}

Micros SteadyClock::Now() const {
  return std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now().time_since_epoch());
}

void SteadyClock::Enlist() {
  std::lock_guard lock(mutex_);
  ++threads_;
}

void SteadyClock::Leave() {
  std::lock_guard lock(mutex_);
  --threads_;
  left_.notify_all();  // under the lock: the clock may be gone once it is free
}

// `deadline` is on the same scale as Now(). The caller holds `lock`, and `ready` is tested under
// it; false means the deadline passed with `ready` still untrue.
bool SteadyClock::Wait(Condition& condition, std::unique_lock<std::mutex>& lock, Micros deadline,
                       const Ready& ready) {
  std::condition_variable& variable = VariableOf(condition);
  if (deadline == kNever) {
    variable.wait(lock, ready);
    return true;
  }
  return variable.wait_until(lock, std::chrono::steady_clock::time_point(deadline), ready);
}

void SteadyClock::Notify(Condition& condition) { VariableOf(condition).notify_all(); }

}  // namespace events
