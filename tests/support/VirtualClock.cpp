#include "VirtualClock.h"

#include <algorithm>
#include <stdexcept>

namespace events {

VirtualClock::~VirtualClock() {
  std::unique_lock lock(mutex_);
  AwaitThreadsEnd(changed_, lock, [this] { return threads_ == 0; });
}

void VirtualClock::Set(Micros now) {
  std::unique_lock lock(mutex_);
  AwaitSettled(lock);  // what was set going at the old time is done first
  now_.store(now.count());
  for (Sleeper* sleeper : sleepers_)
    if (sleeper->deadline <= now) WakeUp(*sleeper);
  AwaitSettled(lock);
}

void VirtualClock::AwaitSettled(std::unique_lock<std::mutex>& lock) {
  if (!changed_.wait_for(lock, kSettleLimit, [this] { return Settled(); }))
    throw std::runtime_error("the threads on the virtual clock did not settle");
}

bool VirtualClock::Settled() const {
  const auto waiting = std::count_if(sleepers_.begin(), sleepers_.end(),
                                     [](const Sleeper* s) { return s->counted && !s->woken; });
  return waiting == threads_;
}

void VirtualClock::WakeUp(Sleeper& sleeper) {
  if (sleeper.woken) return;
  sleeper.woken = true;
  sleeper.wake.notify_one();
}

void VirtualClock::Enlist() {
  std::lock_guard lock(mutex_);
  ++threads_;
}

void VirtualClock::Leave() {
  std::lock_guard lock(mutex_);
  --threads_;
  changed_.notify_all();  // under the lock: the clock may be gone once it is free
}

// The sleeper registers under the clock's mutex while it still holds the
// caller's: a change to what `ready` reads (made under the caller's mutex)
// then either came before `ready` was asked or finds the sleeper listed, and
// a Set either came before the deadline was compared or finds it listed.
// The sleeper waits under the clock's mutex on a variable of its own, which
// only its wake-up notifies, so neither a notify nor a Set is lost.
bool VirtualClock::Wait(Condition& condition, std::unique_lock<std::mutex>& lock, Micros deadline,
                        const Ready& ready) {
  Sleeper me{&condition, deadline, RunsOnCallingThread(), false, {}};
  for (;;) {
    if (ready()) return true;
    std::unique_lock clock_lock(mutex_);
    if (Now() >= deadline) return false;
    me.woken = false;
    sleepers_.push_back(&me);
    if (Settled()) changed_.notify_all();  // a Set may be waiting for the last thread to sleep
    lock.unlock();
    me.wake.wait(clock_lock, [&me] { return me.woken; });
    sleepers_.erase(std::find(sleepers_.begin(), sleepers_.end(), &me));
    clock_lock.unlock();
    lock.lock();
  }
}

void VirtualClock::Notify(Condition& condition) {
  std::lock_guard lock(mutex_);
  for (Sleeper* sleeper : sleepers_)
    if (sleeper->on == &condition) WakeUp(*sleeper);
}

}  // namespace events
