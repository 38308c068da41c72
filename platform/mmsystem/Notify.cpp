/*
 * Keeps receivers by window number under a mutex; a notification looks its receiver up only when
 * the loop runs the posted task.
 */
#include "mmsystem/Notify.h"

#include "events/EventLoop.h"

namespace mmsystem {

HWND NotifyWindows::Register(NotifyReceiver receiver) {
  std::lock_guard lock(mutex_);
  const HWND window = next_window_++;
  windows_[window] = std::move(receiver);
  return window;
}

void NotifyWindows::Unregister(HWND window) {
  std::lock_guard lock(mutex_);
  windows_.erase(window);
}

void NotifyWindows::Post(HWND window, UINT code, MCIDEVICEID device) {
  loop_.Post([windows = weak_from_this(), window, code, device] {
    const auto self = windows.lock();
    if (!self) return;
    NotifyReceiver receiver;
    {
      std::lock_guard lock(self->mutex_);
      auto it = self->windows_.find(window);
      if (it == self->windows_.end()) return;
      // Copied so that the call below runs without the lock: a receiver may then call Register or
      // Unregister itself without deadlock.
      receiver = it->second;
    }
    receiver(code, device);
  });
}

}  // namespace mmsystem
