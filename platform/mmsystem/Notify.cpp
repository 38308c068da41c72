#include "mmsystem/Notify.h"

#include <map>
#include <mutex>

#include "events/EventLoop.h"

namespace {
std::mutex g_mutex;
std::map<HWND, NotifyReceiver> g_windows;
HWND g_next_window = 1;
}  // namespace

HWND RegisterNotifyWindow(NotifyReceiver receiver) {
  std::lock_guard lock(g_mutex);
  const HWND window = g_next_window++;
  g_windows[window] = std::move(receiver);
  return window;
}

void UnregisterNotifyWindow(HWND window) {
  std::lock_guard lock(g_mutex);
  g_windows.erase(window);
}

namespace mmsystem {

void PostNotify(HWND window, UINT code, MCIDEVICEID device) {
  events::EventLoop::Instance().Post([window, code, device] {
    NotifyReceiver receiver;
    {
      std::lock_guard lock(g_mutex);
      auto it = g_windows.find(window);
      if (it == g_windows.end()) return;
      receiver = it->second;
    }
    receiver(code, device);
  });
}

}  // namespace mmsystem
