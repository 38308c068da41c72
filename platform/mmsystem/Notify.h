#pragma once
// The windows that receive MM_MCINOTIFY, and the delivery of a notification
// to one on the UI thread.

#include <map>
#include <memory>
#include <mutex>

#include "mmsystem/Mci.h"

namespace events { class EventLoop; }

namespace mmsystem {

class NotifyWindows : public std::enable_shared_from_this<NotifyWindows> {
 public:
  // Delivers on `loop`, which outlives the windows.
  explicit NotifyWindows(events::EventLoop& loop) : loop_(loop) {}
  NotifyWindows(const NotifyWindows&) = delete;
  NotifyWindows& operator=(const NotifyWindows&) = delete;

  HWND Register(NotifyReceiver receiver);
  void Unregister(HWND window);
  // Thread-safe: posts the notification to the loop; a window that is gone
  // by then, or windows that are gone altogether, receive nothing.
  void Post(HWND window, UINT code, MCIDEVICEID device);

 private:
  events::EventLoop& loop_;
  std::mutex mutex_;
  std::map<HWND, NotifyReceiver> windows_;
  HWND next_window_ = 1;
};

}  // namespace mmsystem
