#pragma once
// A CD drive's device node, opened for this player alone (O_EXCL: a second
// player, or anything mounting the disc, gets EBUSY). It answers the cheap
// questions and moves the tray through Linux cdrom ioctls; reading the disc
// is libcdio's job (see CdioDrive). The drive's capabilities are asked once,
// at Open. Not thread-safe: CdioDrive decides who calls what.

#include <string>

namespace drives {

class CdromDevice {
 public:
  enum class Status { NoDisc, TrayOpen, NotReady, DiscOk, Unknown };

  CdromDevice() = default;
  ~CdromDevice() { Close(); }
  CdromDevice(const CdromDevice&) = delete;
  CdromDevice& operator=(const CdromDevice&) = delete;

  // Opens `path`. Throws DriveError: NoDrive when there is no such node or it
  // is not a CD drive, Busy when another program holds it, Hardware when it
  // may not be opened.
  void Open(const std::string& path);
  // Unlocks the door and closes the node; safe when not open.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Asks the drive without spinning the disc up.
  Status DriveStatus() const;
  // Whether the disc changed since the last time this was asked.
  bool MediaChanged() const;
  bool CanOpenTray() const;
  // Both throw DriveError Hardware with the drive's reason. The kernel
  // refuses to eject while anyone else has the node open (a desktop's disk
  // monitor often does); the drive itself is then told to unlock and open
  // its tray, as command-line ejectors do.
  void Eject();
  void CloseTray();

 private:
  // Sends a six-byte packet command without data; true when the drive
  // answered GOOD.
  bool SendCommand(const unsigned char (&cdb)[6]) const;
  void AllowRemoval() const;

  std::string path_;
  int fd_ = -1;
  int capabilities_ = 0;
};

}  // namespace drives
