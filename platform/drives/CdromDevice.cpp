#include "drives/CdromDevice.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "drives/Drive.h"

namespace drives {

void CdromDevice::Open(const std::string& path) {
  Close();
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) throw DriveError(DriveFault::NoDrive, "there is no drive " + path);
    throw DriveError(DriveFault::NoDrive, "cannot use " + path + ": " + std::strerror(errno));
  }
  if (!S_ISBLK(info.st_mode)) throw DriveError(DriveFault::NoDrive, path + " is not a CD drive");
  // O_NONBLOCK: open even with no disc in, and without closing the tray.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_EXCL | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    if (error == EBUSY) throw DriveError(DriveFault::Busy, path + " is in use by another program");
    if (error == EACCES || error == EPERM) {
      throw DriveError(DriveFault::Hardware, "no permission to use " + path + ": " + std::strerror(error));
    }
    if (error == ENOENT || error == ENXIO || error == ENODEV) {
      throw DriveError(DriveFault::NoDrive, "there is no drive " + path);
    }
    throw DriveError(DriveFault::Hardware, "cannot open " + path + ": " + std::strerror(error));
  }
  int capabilities = ::ioctl(fd, CDROM_GET_CAPABILITY, 0);
  if (capabilities < 0) {
    ::close(fd);
    throw DriveError(DriveFault::NoDrive, path + " is not a CD drive");
  }
  path_ = path;
  fd_ = fd;
  capabilities_ = capabilities;
}

void CdromDevice::Close() {
  if (fd_ < 0) return;
  // Never leave the door locked behind us.
  if (capabilities_ & CDC_LOCK) ::ioctl(fd_, CDROM_LOCKDOOR, 0);
  ::close(fd_);
  fd_ = -1;
}

CdromDevice::Status CdromDevice::DriveStatus() const {
  if (fd_ < 0) return Status::Unknown;
  switch (::ioctl(fd_, CDROM_DRIVE_STATUS, CDSL_CURRENT)) {
    case CDS_NO_DISC: return Status::NoDisc;
    case CDS_TRAY_OPEN: return Status::TrayOpen;
    case CDS_DRIVE_NOT_READY: return Status::NotReady;
    case CDS_DISC_OK: return Status::DiscOk;
    default: return Status::Unknown;
  }
}

bool CdromDevice::MediaChanged() const {
  return fd_ >= 0 && ::ioctl(fd_, CDROM_MEDIA_CHANGED, CDSL_CURRENT) == 1;
}

bool CdromDevice::CanOpenTray() const { return fd_ < 0 || (capabilities_ & CDC_OPEN_TRAY) != 0; }

void CdromDevice::Eject() {
  if (fd_ < 0) throw DriveError(DriveFault::NotReady, "the drive is not open");
  if (capabilities_ & CDC_LOCK) ::ioctl(fd_, CDROM_LOCKDOOR, 0);
  // The kernel refuses (EBUSY) while anyone else has the drive open.
  if (::ioctl(fd_, CDROMEJECT, 0) != 0) {
    throw DriveError(DriveFault::Hardware, "cannot eject " + path_ + ": " + std::strerror(errno));
  }
}

void CdromDevice::CloseTray() {
  if (fd_ < 0) throw DriveError(DriveFault::NotReady, "the drive is not open");
  if (::ioctl(fd_, CDROMCLOSETRAY, 0) != 0) {
    throw DriveError(DriveFault::Hardware, "cannot close the tray of " + path_ + ": " + std::strerror(errno));
  }
}

}  // namespace drives
