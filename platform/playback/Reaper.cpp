#include "playback/Reaper.h"

namespace playback {

Reaper& Reaper::Instance() {
  static Reaper reaper;
  return reaper;
}

void Reaper::Adopt(std::shared_ptr<void> finish) {
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(finish));
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  changed_.notify_all();
}

bool Reaper::WaitIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return pending_.empty() && !busy_; });
}

void Reaper::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return closing_ || !pending_.empty(); });
    if (pending_.empty()) return;  // closing with nothing left
    std::shared_ptr<void> next = std::move(pending_.front());
    pending_.pop_front();
    busy_ = true;
    lock.unlock();
    next.reset();  // joins the play's reader
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

Reaper::~Reaper() {
  const bool idle = WaitIdle(kReaperExitLimit);
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  if (!thread_.joinable()) return;
  if (idle) {
    thread_.join();
  } else {
    thread_.detach();  // stuck in a drive: the process ends around it
  }
}

}  // namespace playback
