#pragma once
// How the player ends with the desktop session.
//
// At logout a desktop asks its programs to end with SIGTERM or SIGHUP. The
// main window then closes as its own close request would: its close handler
// runs (and stores what it stores), the loop ends and the process exits with
// code 0, also when the handler fails. The handler itself only writes a byte to a pipe; the UI loop reads
// it and does the work on the UI thread.
//
// A lost X connection ends the player at once: every device is closed (the
// drive released, its door unlocked), a line goes to standard error and the
// exit code is 1.

#include <csignal>

#include "forms/UiBackend.h"

namespace startup {

class SessionSignals {
 public:
  // Installs the handlers and has `ui` watch the pipe; one at a time.
  explicit SessionSignals(UiBackend& ui);
  // Puts the previous handlers back.
  ~SessionSignals();
  SessionSignals(const SessionSignals&) = delete;
  SessionSignals& operator=(const SessionSignals&) = delete;

 private:
  UiBackend& ui_;
  int read_fd_ = -1;
  int write_fd_ = -1;
  struct sigaction old_term_ {};
  struct sigaction old_hup_ {};
};

// Closes the main window as its title-bar button would, then asks the
// application to end even when the close failed. Boxes are not shown from
// then on: what they say (the position not stored) goes to the warning
// channel.
void CloseMainWindowForSessionEnd();

// What the window system's lost-connection handler does before the process
// ends: closes every device without touching any window.
void CloseDevicesForLostDisplay();

}  // namespace startup
