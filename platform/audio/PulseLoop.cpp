#include "audio/PulseLoop.h"

#include <pulse/timeval.h>

#include "audio/AudioOutput.h"

namespace audio {
namespace {

struct Alarm {
  pa_threaded_mainloop* loop;
  bool rung = false;
};

void Ring(pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
  auto* alarm = static_cast<Alarm*>(userdata);
  alarm->rung = true;
  pa_threaded_mainloop_signal(alarm->loop, 0);
}

}  // namespace

PulseLoop::PulseLoop() : loop_(pa_threaded_mainloop_new()) {
  if (loop_ == nullptr) throw AudioError("cannot start a sound thread");
  if (pa_threaded_mainloop_start(loop_) < 0) {
    pa_threaded_mainloop_free(loop_);
    throw AudioError("cannot start a sound thread");
  }
}

PulseLoop::~PulseLoop() {
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
}

pa_mainloop_api* PulseLoop::Api() const { return pa_threaded_mainloop_get_api(loop_); }

bool PulseLoop::WaitFor(const std::function<bool()>& done, std::chrono::microseconds limit) {
  if (done()) return true;
  Alarm alarm{loop_};
  timeval when{};
  pa_gettimeofday(&when);
  pa_timeval_add(&when, static_cast<pa_usec_t>(limit.count()));
  pa_mainloop_api* api = Api();
  pa_time_event* timer = api->time_new(api, &when, Ring, &alarm);
  bool held = false;
  while (!(held = done()) && !alarm.rung) pa_threaded_mainloop_wait(loop_);
  api->time_free(timer);
  return held;
}

void PulseLoop::Signal() { pa_threaded_mainloop_signal(loop_, 0); }

}  // namespace audio
