#pragma once
// The one clock the platform runs on. The real program uses the steady
// clock; tests use a virtual clock (tests/support) that only moves when told
// to, so timer ticks, play positions and end-of-play are exact and instant.
//
// Threads and the clock. A thread that runs on the clock's time (a play's
// reader and writer) is started with StartThread and waits only through a
// Condition made on the same clock: for a deadline, for another thread, or
// for either. Anything else it does (a drive read, a file write) counts as
// running.
//   - On the steady clock that is a plain thread and condition variable.
//   - The virtual clock counts its threads. Set moves the time only once
//     every one of them waits, and returns only once every one of them
//     waits again with nothing left to wake it at the new time: a test that
//     moves the clock reads the threads' work exactly as it stands then.
//     So Set lasts as long as the threads run; a thread on the virtual clock
//     must never wait for the thread that sets it (the UI thread), and Set
//     gives up with an error when they do not settle within kSettleLimit.
//   - A clock outlives the threads that run on it: its destructor waits for
//     them (bounded, see kThreadsEndLimit). The real program's clock lives
//     as long as the process.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "units/Units.h"

namespace events {

using units::Micros;
constexpr Micros kNever = Micros::max();  // a wait with no deadline

// How long a Set of the virtual clock waits for its threads to settle, and
// how long a clock's destruction waits for its threads to end.
constexpr std::chrono::seconds kSettleLimit{30};
constexpr std::chrono::seconds kThreadsEndLimit{10};

class Condition;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Micros Now() const = 0;

 protected:
  using Ready = std::function<bool()>;
  static std::condition_variable& VariableOf(Condition& condition);
  // Whether the calling thread was started on this clock by StartThread.
  bool RunsOnCallingThread() const;
  // For a clock's destructor, with `lock` held: waits until `done()`, which
  // says its threads have ended. A clock destroyed under its own threads
  // would be used after its end: that is a fault in the caller, and the
  // process stops there, saying so, after kThreadsEndLimit.
  static void AwaitThreadsEnd(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                              const std::function<bool()>& done);

 private:
  friend class Condition;
  friend std::thread StartThread(Clock& clock, std::function<void()> body);

  // A thread begins running on the clock (called on the thread that starts
  // it, so the clock counts it before it runs) and ends.
  virtual void Enlist() = 0;
  virtual void Leave() = 0;
  // With `lock` held: waits on `condition` until `ready()` or the clock
  // reaches `deadline`; answers ready().
  virtual bool Wait(Condition& condition, std::unique_lock<std::mutex>& lock, Micros deadline,
                    const Ready& ready) = 0;
  virtual void Notify(Condition& condition) = 0;
};

// A condition variable whose deadlines are on a clock. Waits and notifies
// follow std::condition_variable's rules: the state that `ready` reads is
// changed under the mutex of `lock`, and NotifyAll comes after the change.
class Condition {
 public:
  explicit Condition(Clock& clock) : clock_(clock) {}
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;

  // Waits until ready() holds or the clock reaches `deadline`; answers
  // ready().
  template <typename ReadyFn>
  bool WaitUntil(std::unique_lock<std::mutex>& lock, Micros deadline, ReadyFn ready) {
    return clock_.Wait(*this, lock, deadline, Clock::Ready(std::move(ready)));
  }
  template <typename ReadyFn>
  void Wait(std::unique_lock<std::mutex>& lock, ReadyFn ready) {
    WaitUntil(lock, kNever, std::move(ready));
  }
  void NotifyAll() { clock_.Notify(*this); }

  Clock& GetClock() const { return clock_; }

 private:
  friend class Clock;
  Clock& clock_;
  std::condition_variable variable_;  // what the steady clock waits on
};

// Starts `body` on a thread of its own that runs on `clock`.
std::thread StartThread(Clock& clock, std::function<void()> body);

class SteadyClock final : public Clock {
 public:
  SteadyClock() = default;
  ~SteadyClock() override;
  Micros Now() const override;

 private:
  void Enlist() override;
  void Leave() override;
  bool Wait(Condition& condition, std::unique_lock<std::mutex>& lock, Micros deadline,
            const Ready& ready) override;
  void Notify(Condition& condition) override;

  std::mutex mutex_;
  std::condition_variable left_;
  int threads_ = 0;
};

}  // namespace events
