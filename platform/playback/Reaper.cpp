/*
 * Destroys handed-over objects one at a time on a worker thread started by the first Adopt. Queue
 * and flags share one mutex and one condition, which wakes both the worker and WaitIdle. The
 * destructor waits briefly, then joins or detaches.
 */
#include "playback/Reaper.h"

namespace playback {

void Reaper::Adopt(std::shared_ptr<void> finish) {
  std::lock_guard lock(state_->mutex);
  state_->pending.push_back(std::move(finish));
  if (!thread_.joinable()) thread_ = std::thread([state = state_] { Run(state); });
  state_->changed.notify_all();
}

bool Reaper::WaitIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [this] { return state_->pending.empty() && !state_->busy; });
}

void Reaper::Run(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    state->changed.wait(lock, [&] { return state->closing || !state->pending.empty(); });
    if (state->pending.empty()) return;  // closing with nothing left
    std::shared_ptr<void> next = std::move(state->pending.front());
    state->pending.pop_front();
    // `pending` no longer shows this object; without the flag WaitIdle would report done too
    // early.
    state->busy = true;
    // Adopt takes this mutex and must not block while a destruction does.
    lock.unlock();
    next.reset();  // joins the play's reader
    lock.lock();
    state->busy = false;
    state->changed.notify_all();
  }
}

Reaper::~Reaper() {
  const bool idle = WaitIdle(kReaperExitLimit);
  std::unique_lock lock(state_->mutex);
  state_->closing = true;
  state_->changed.notify_all();
  if (!thread_.joinable()) return;
  if (idle) {
    // Run needs the mutex to return, so joining while holding it would deadlock.
    lock.unlock();
    thread_.join();
  } else {
    thread_.detach();  // stuck in a drive, with what it still holds: the process ends around it
  }
}

}  // namespace playback
