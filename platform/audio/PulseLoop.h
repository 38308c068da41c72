#pragma once
// libpulse's threaded main loop with the one thing it lacks: waits that end
// at a deadline. Every libpulse call is made with the loop locked; callbacks
// run on the loop's thread and Signal() the waiters.

#include <pulse/thread-mainloop.h>

#include <chrono>
#include <functional>

namespace audio {

class PulseLoop {
 public:
  PulseLoop();   // starts the loop's thread; throws AudioError
  ~PulseLoop();  // stops and joins it (the thread never waits on the server)
  PulseLoop(const PulseLoop&) = delete;
  PulseLoop& operator=(const PulseLoop&) = delete;

  pa_mainloop_api* Api() const;

  // Holds the loop's lock for a scope. The lock is only ever held for a
  // handful of non-blocking libpulse calls, so taking it is quick.
  class Locked {
   public:
    explicit Locked(PulseLoop& loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_.loop_); }
    ~Locked() { pa_threaded_mainloop_unlock(loop_.loop_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

   private:
    PulseLoop& loop_;
  };

  // With the lock held: waits until `done` holds or `limit` passes; true if
  // it holds. Callbacks and Signal() make it look again.
  bool WaitFor(const std::function<bool()>& done, std::chrono::microseconds limit);
  // Wakes every waiter (from a callback, or with the lock held).
  void Signal();

 private:
  pa_threaded_mainloop* loop_;
};

}  // namespace audio
