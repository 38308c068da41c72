/*
 * Runs posted tasks and due timers on the thread that calls ProcessPending or Step. Posted tasks
 * are guarded by posted_mutex_; the timer map has no lock, so timers must be added and removed on
 * the loop's own thread. Step drains both, sleeps in the event source until the earliest due time
 * or a Wake, then drains again.
 */
#include "events/EventLoop.h"

#include <algorithm>

namespace events {

EventLoop::TimerId EventLoop::AddTimer(Micros interval, Task tick) {
  const TimerId id = next_id_++;
  timers_[id] = Timer{interval, Now() + interval, std::move(tick)};
  if (source_) source_->Wake();
  return id;
}

EventLoop::TimerId EventLoop::AddOneShot(Micros due, Task task) {
  const TimerId id = next_id_++;
  timers_[id] = Timer{Micros(0), due, std::move(task)};
  if (source_) source_->Wake();
  return id;
}

void EventLoop::RemoveTimer(TimerId id) { timers_.erase(id); }

void EventLoop::Post(Task task) {
  {
    std::lock_guard lock(posted_mutex_);
    posted_.push_back(std::move(task));
  }
  if (source_) source_->Wake();
}

bool EventLoop::HasPosted() const {
  std::lock_guard lock(posted_mutex_);
  return !posted_.empty();
}

void EventLoop::RunGuarded(const Task& task) {
  try {
    task();
  } catch (...) {
    if (!on_exception_) throw;
    on_exception_(std::current_exception());
  }
}

void EventLoop::ProcessPending() {
  std::vector<Task> posted;
  {
    std::lock_guard lock(posted_mutex_);
    // Emptying the queue by swap lets tasks run without the lock, so a task may call Post; what it
    // posts waits for the next pass.
    posted.swap(posted_);
  }
  for (const Task& task : posted) RunGuarded(task);

  // Collect what is due first: a timer task may add or remove timers, or run
  // a nested loop that dispatches timers again.
  const Micros now = Now();
  std::vector<std::pair<Micros, TimerId>> due;
  for (const auto& [id, timer] : timers_)
    if (timer.due <= now) due.emplace_back(timer.due, id);
  std::sort(due.begin(), due.end());
  for (const auto& entry : due) {
    auto it = timers_.find(entry.second);
    // An earlier task may have removed this timer, or a nested loop may have run it and moved its
    // due time on.
    if (it == timers_.end() || it->second.due > Now()) continue;
    Task task = it->second.task;  // the timer may be removed while it runs
    // Rescheduled before the call, so a nested loop does not repeat it at once: interval 50, due
    // 100, dispatched at 130 gives 180.
    if (it->second.interval.count() == 0)
      timers_.erase(it);
    else
      it->second.due = Now() + it->second.interval;
    RunGuarded(task);
  }
}

std::optional<Micros> EventLoop::NextDue() const {
  std::optional<Micros> next;
  for (const auto& [id, timer] : timers_)
    if (!next || timer.due < *next) next = timer.due;
  return next;
}

void EventLoop::Step() {
  ProcessPending();
  if (HasPosted()) return;
  if (source_) source_->WaitForEvents(NextDue());
  ProcessPending();
}

}  // namespace events
