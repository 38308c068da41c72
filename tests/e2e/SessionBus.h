#pragma once
// A private D-Bus session bus for one test: its own dbus-daemon with a
// minimal configuration in a temporary folder, stopped with the test.

#include <string>

#include "TempFolder.h"

namespace e2e {

class SessionBus {
 public:
  // With `every_user`, other local users may connect too (a player run as
  // a second user).
  explicit SessionBus(bool every_user = false);
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  // The value for DBUS_SESSION_BUS_ADDRESS.
  const std::string& Address() const { return address_; }

 private:
  test_support::TempFolder folder_{"quorvane-bus"};
  std::string address_;
  int pid_ = -1;
};

}  // namespace e2e
