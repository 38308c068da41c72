#pragma once
// A real CD drive. The device node is held open exclusively while claimed
// (see CdromDevice) and answers the cheap questions; libcdio reads the table
// of contents and the audio, through a read session opened for the disc in
// the drive and dropped whenever the disc may have changed. Ejecting needs
// the drive to be open only once, so the session is closed first.
//
// Threads: one lock covers the node and the read session; ReadAudio holds
// it for its whole read. MediaPresent and CanEject never wait for it: while
// a read is in flight, MediaPresent answers what the reader saw last (the
// kernel would queue a status request behind the read), and the
// capabilities behind CanEject are read once at Claim.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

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
  void ReadAudio(int first, int count, std::int16_t* out) override;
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

  std::string device_;
  mutable std::mutex mutex_;
  CdromDevice node_;
  std::unique_ptr<Session> session_;
  std::atomic<bool> can_eject_{true};
  std::atomic<bool> last_seen_present_{false};
};

}  // namespace drives
