#include "audio/PulseLoop.h"

#include <algorithm>
#include <climits>

#include "audio/AudioOutput.h"

namespace audio {
namespace {

using Clock = std::chrono::steady_clock;

// Sending a write takes a turn or two; a server that takes no more than that
// leaves the rest for the next wait.
constexpr int kFlushTurns = 8;

// A poll timeout in microseconds, rounded up so that a wait never spins on a
// timeout of zero just before its deadline.
int TimeoutOf(Clock::duration left) {
  const auto usec = std::chrono::ceil<std::chrono::microseconds>(left).count();
  return static_cast<int>(std::clamp<long long>(usec, 0, INT_MAX));
}

}  // namespace

PulseLoop::PulseLoop() : loop_(pa_mainloop_new()) {
  if (loop_ == nullptr) throw AudioError("cannot start a sound loop");
}

PulseLoop::~PulseLoop() { pa_mainloop_free(loop_); }

pa_mainloop_api* PulseLoop::Api() const { return pa_mainloop_get_api(loop_); }

bool PulseLoop::RunUntil(const std::function<bool()>& done, std::chrono::microseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    if (done()) return true;
    const Clock::duration left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    if (pa_mainloop_prepare(loop_, TimeoutOf(left)) < 0) return done();
    // Preparing emptied the wake-up pipe. A condition set before that is
    // seen here; one set after it leaves its Interrupt in the pipe.
    if (done()) pa_mainloop_wakeup(loop_);
    if (pa_mainloop_poll(loop_) < 0) return done();
    if (pa_mainloop_dispatch(loop_) < 0) return done();
  }
}

void PulseLoop::Flush() {
  for (int turn = 0; turn < kFlushTurns; ++turn)
    if (pa_mainloop_iterate(loop_, 0, nullptr) <= 0) return;
}

void PulseLoop::Interrupt() { pa_mainloop_wakeup(loop_); }

}  // namespace audio
