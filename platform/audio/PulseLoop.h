#pragma once
// libpulse's plain main loop, run by the thread that uses the output while it
// waits on the server, with waits that end at a deadline.
//
// Why not libpulse's threaded loop: there a thread of libpulse's reads the
// server's answers and then wakes the waiting thread, and every write handed
// to it wakes it again to send; each wake-up of a thread costs more CPU than
// the sound it moves. Here the waiting thread polls the server's socket
// itself, so one wake-up reads a request and the write that answers it goes
// out in the same turn. Deadlines are poll timeouts, not timers.
//
// Threads: every call but Interrupt comes from one thread at a time (the
// output's user); callbacks run inside RunUntil and Flush on that thread.
// Interrupt may come from any thread at any moment and never blocks.

#include <pulse/mainloop.h>

#include <chrono>
#include <functional>

namespace audio {

class PulseLoop {
 public:
  PulseLoop();  // throws AudioError
  ~PulseLoop();
  PulseLoop(const PulseLoop&) = delete;
  PulseLoop& operator=(const PulseLoop&) = delete;

  pa_mainloop_api* Api() const;

  // Dispatches the server's answers until `done` holds or `limit` passes;
  // true if it holds. `done` is asked before every wait, so a condition set
  // by another thread before it calls Interrupt is never missed.
  bool RunUntil(const std::function<bool()>& done, std::chrono::microseconds limit);
  // Sends what is queued for the server and dispatches what has arrived,
  // without waiting.
  void Flush();
  // Any thread: makes a RunUntil in progress, or the next, ask `done` again.
  void Interrupt();

 private:
  pa_mainloop* loop_;
};

}  // namespace audio
