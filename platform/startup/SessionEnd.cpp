#include "startup/SessionEnd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "forms/Forms.h"
#include "mci/DeviceTable.h"
#include "setup/Setup.h"

namespace startup {
namespace {
// The pipe's write end, for the handler; -1 while no SessionSignals exists.
volatile std::sig_atomic_t g_wake_fd = -1;

void OnSessionSignal(int) {
  // Only async-signal-safe work here: one byte into the pipe.
  const int saved = errno;
  const int fd = g_wake_fd;
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = saved;
}

void Drain(int fd) {
  char bytes[64];
  while (::read(fd, bytes, sizeof bytes) > 0) {
  }
}
}  // namespace

SessionSignals::SessionSignals(UiBackend& ui) : ui_(ui) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot make the session signal pipe");
  read_fd_ = fds[0];
  write_fd_ = fds[1];
  g_wake_fd = write_fd_;
  ui_.Watch(read_fd_, false, [fd = read_fd_] {
    Drain(fd);
    CloseMainWindowForSessionEnd();
  });
  struct sigaction action {};
  action.sa_handler = OnSessionSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, &old_term_);
  ::sigaction(SIGHUP, &action, &old_hup_);
}

SessionSignals::~SessionSignals() {
  ::sigaction(SIGTERM, &old_term_, nullptr);
  ::sigaction(SIGHUP, &old_hup_, nullptr);
  g_wake_fd = -1;
  ui_.Unwatch(read_fd_);
  ::close(read_fd_);
  ::close(write_fd_);
}

void CloseMainWindowForSessionEnd() {
  // The session is ending: nobody is there to answer a box, and the desktop
  // waits for the player. A report the close makes (the position cannot be
  // stored) goes to the warning channel; the player ends all the same.
  Application->EndingSession();
  if (TForm* main = Application->MainForm()) {
    try {
      main->Close();
    } catch (const std::exception& error) {
      platform::Warn(std::string(error.what()) + "; ending with the session");
    } catch (...) {
      platform::Warn("the window did not close cleanly; ending with the session");
    }
  }
  Application->Terminate();
}

void CloseDevicesForLostDisplay() { mci::CloseAllDevices(); }

}  // namespace startup
