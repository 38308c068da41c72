#pragma once
// Posts failures as desktop notifications (org.freedesktop.Notifications on
// the session bus). A cause is posted once until it changes, so that a
// failure met again (Power pressed again) does not pile up notices.
//
// The bus is talked to on a thread of the notifier's own, with its own
// connection, so the UI thread never waits for a bus or a notification
// server; with no session bus or no server, notices are dropped without a
// word (the warning line has already gone to standard error).

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "notifications/NoticeText.h"
#include "setup/Setup.h"

namespace notifications {

class DesktopNotifier {
 public:
  DesktopNotifier();
  // Gives the notices still queued a moment to go out, then lets go of the
  // thread without waiting for a bus that does not answer.
  ~DesktopNotifier();
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  // Thread-safe; never waits for the bus.
  void Post(const platform::Failure& failure);

  // The sink for platform::Setup::failures.
  static platform::FailureSink SinkFor(std::shared_ptr<DesktopNotifier> notifier);

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<NoticeText> queue;
    bool sending = false;
    bool stopping = false;
  };
  static void Run(std::shared_ptr<Shared> shared);

  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::optional<platform::Failure> last_;  // under shared_->mutex
  std::thread thread_;
};

}  // namespace notifications
