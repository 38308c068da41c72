#pragma once
// The UI thread's message queue: posted messages (from any thread) and
// timers on the platform clock. A UI backend supplies the waiting for
// outside events (window system input); the loop itself is the same for
// every backend, so ticks behave alike in tests and in the real program.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "events/Clock.h"

namespace events {

// Whatever delivers outside events to the loop: the window system in the real
// program, the test script in the headless backend.
class EventSource {
 public:
  virtual ~EventSource() = default;
  // Blocks until an outside event arrived and was handled, until `deadline`
  // on the loop's clock (if any), or until Wake() is called.
  virtual void WaitForEvents(std::optional<Micros> deadline) = 0;
  // Thread-safe: makes a pending WaitForEvents return soon.
  virtual void Wake() = 0;
};

class EventLoop {
 public:
  using TimerId = std::uint64_t;
  using Task = std::function<void()>;
  using ExceptionHandler = std::function<void(std::exception_ptr)>;

  // A loop on `clock` that waits on `source` for outside events (with none,
  // Step waits for nothing) and hands every exception that escapes a timer
  // or a posted message to `on_exception` (with none, it leaves
  // ProcessPending). The program's UI loop is its setup's (Setup::loop);
  // a test of one service builds a loop of its own. The clock and the
  // source outlive the loop.
  explicit EventLoop(Clock& clock, EventSource* source = nullptr, ExceptionHandler on_exception = nullptr)
      : clock_(clock), source_(source), on_exception_(std::move(on_exception)) {}
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  Clock& GetClock() const { return clock_; }
  Micros Now() const { return clock_.Now(); }

  // Periodic timer: first due one interval from now, then one interval after
  // each dispatch (a late timer fires once, not once per missed interval).
  TimerId AddTimer(Micros interval, Task tick);
  // Fires once at `due` on the loop clock.
  TimerId AddOneShot(Micros due, Task task);
  void RemoveTimer(TimerId id);  // unknown ids are ignored

  // Thread-safe: queues a task for the UI thread.
  void Post(Task task);

  // Runs every posted task and every due timer once. Re-entrant: a task may
  // run a nested loop (a modal box) that calls this again.
  void ProcessPending();
  // One step of a message loop: process, wait for the next event or timer,
  // process again.
  void Step();
  std::optional<Micros> NextDue() const;
  bool HasPosted() const;

 private:
  struct Timer {
    Micros interval{0};  // zero: one-shot
    Micros due{0};
    Task task;
  };
  void RunGuarded(const Task& task);

  Clock& clock_;
  EventSource* const source_;
  const ExceptionHandler on_exception_;
  std::map<TimerId, Timer> timers_;
  TimerId next_id_ = 1;
  mutable std::mutex posted_mutex_;
  std::vector<Task> posted_;
};

}  // namespace events
