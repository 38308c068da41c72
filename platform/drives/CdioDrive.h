#pragma once
// A real CD drive. The device node is held open exclusively while claimed
// (see CdromDevice) and answers the cheap questions; libcdio reads the table
// of contents and the audio, through a read session opened for the disc in
// the drive and dropped whenever the disc may have changed. Ejecting needs
// the drive to be open only once, so the session is closed first.
//
// Threads: one lock covers the node and the read session; ReadAudio holds
// it for its whole read. The UI thread's calls never wait for it: while a
// read is in flight, MediaPresent answers what the reader saw last (the
// kernel would queue a status request behind the read), ReadToc answers
// the table read last for the disc, the capabilities behind CanEject are
// read once at Claim, and Eject, CloseTray and Release are handed to the
// drive's own thread, which runs them in order as soon as the read ends
// (the kernel would queue them behind it anyway). Their effect shows at
// once: the disc counts as gone from the moment Eject returns. A handed-over
// command that then fails says so on standard error.

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "drives/CdromDevice.h"
#include "drives/Drive.h"

namespace drives {

class CdioDrive : public Drive {
 public:
  explicit CdioDrive(std::string device);
  ~CdioDrive() override;

  void Claim() override;
  void Release() override;
  bool MediaPresent() override;
  TableOfContents ReadToc() override;
  // Reads the run in one command and, when that fails, sector by sector
  // with a few attempts each: a bad sector costs a bounded number of
  // commands and throws ReadError. Data-track sectors throw ReadError; a
  // disc gone during the read throws NotReady.
  void ReadAudio(units::Sectors first, units::Sectors count, std::int16_t* out) override;
  bool CanEject() const override;
  void Eject() override;
  void CloseTray() override;
  std::string Describe() const override { return device_; }

 private:
  struct Session;
  void RequireDisc(const char* command);
  Session& OpenSession();
  // The disc's table of contents, read once per session.
  const TableOfContents& SessionToc();
  void CloseSession();
  // Runs `command` under the lock: now when the lock is free, else on the
  // drive's own thread once the read in flight ends.
  void WhenIdle(const char* what, std::function<void()> command);
  void RunDeferred();
  void ForgetToc();


  std::string device_;
  mutable std::mutex mutex_;
  CdromDevice node_;
  std::unique_ptr<Session> session_;
  std::atomic<bool> can_eject_{true};
  std::atomic<bool> last_seen_present_{false};

  // The table last read for the disc in the drive; its own lock, so that
  // ReadToc can answer while a read holds the drive's.
  std::mutex toc_mutex_;
  std::optional<TableOfContents> known_toc_;

  // Commands waiting for the read in flight, and the thread that runs them.
  std::mutex deferred_mutex_;
  std::deque<std::pair<const char*, std::function<void()>>> deferred_;
  bool deferring_ = false;
  std::thread deferred_thread_;
};

}  // namespace drives
