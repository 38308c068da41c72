#pragma once
// A notification server on a test's private session bus: dunst, a real
// server from the distribution, shows the notices on the test's X server,
// and dbus-monitor records every Notify call made to it.

#include <memory>
#include <string>
#include <vector>

#include "Process.h"

namespace e2e {

struct Notice {
  std::string app_name, icon, summary, body;
};

class NoticeServer {
 public:
  // Starts both on the bus at `bus_address`, showing on `display`, with
  // their files in `folder`; returns once the server holds its name.
  NoticeServer(const std::string& bus_address, const std::string& display, const std::string& folder);

  // The Notify calls seen so far, in order.
  std::vector<Notice> Notices() const;
  // Waits (a few seconds at most) until at least `count` notices came.
  bool WaitForNotices(std::size_t count) const;

 private:
  std::string log_;
  std::unique_ptr<Process> monitor_;
  std::unique_ptr<Process> server_;
};

}  // namespace e2e
