#pragma once
// A real CD drive. The device node is held open exclusively while claimed
// (see CdromDevice) and answers the cheap questions; libcdio reads the table
// of contents and libcdio-paranoia the audio, through a read session opened
// for the disc in the drive and dropped whenever the disc may have changed.
// Ejecting needs the drive to be open only once, so the session is closed
// first. Safe to use from several threads.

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
  // Reads through paranoia with a bounded number of retries; throws
  // ReadError rather than waiting on a disc that cannot be read. Data-track
  // sectors throw ReadError.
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
};

}  // namespace drives
