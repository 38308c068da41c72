#include "drives/CdromDevice.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <scsi/sg.h>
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
  if (!S_ISBLK(info.st_mode)) throw DriveError(DriveFault::NotADrive, path + " is not a CD drive");
  // O_NONBLOCK: open even with no disc in, and without closing the tray.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_EXCL | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    if (error == EBUSY) throw DriveError(DriveFault::Busy, path + " is in use by another program");
    if (error == EACCES || error == EPERM) {
      throw DriveError(DriveFault::NoPermission, "no permission to use " + path + ": " + std::strerror(error));
    }
    if (error == ENOENT || error == ENXIO || error == ENODEV) {
      throw DriveError(DriveFault::NoDrive, "there is no drive " + path);
    }
    throw DriveError(DriveFault::Hardware, "cannot open " + path + ": " + std::strerror(error));
  }
  int capabilities = ::ioctl(fd, CDROM_GET_CAPABILITY, 0);
  if (capabilities < 0) {
    ::close(fd);
    throw DriveError(DriveFault::NotADrive, path + " is not a CD drive");
  }
  path_ = path;
  fd_ = fd;
  capabilities_ = capabilities;
}

void CdromDevice::Close() {
  if (fd_ < 0) return;
  // Never leave the door locked behind us, whoever else has the node open.
  AllowRemoval();
  ::close(fd_);
  fd_ = -1;
}

bool CdromDevice::SendCommand(const unsigned char (&cdb)[6]) const {
  unsigned char command[6];
  std::memcpy(command, cdb, sizeof command);
  unsigned char sense[32] = {};
  sg_io_hdr_t io{};
  io.interface_id = 'S';
  io.dxfer_direction = SG_DXFER_NONE;
  io.cmd_len = sizeof command;
  io.cmdp = command;
  io.mx_sb_len = sizeof sense;
  io.sbp = sense;
  io.timeout = 10000;
  return ::ioctl(fd_, SG_IO, &io) == 0 && io.status == 0 && io.host_status == 0 &&
         (io.driver_status & 0x0f) == 0;
}

void CdromDevice::AllowRemoval() const {
  if (!(capabilities_ & CDC_LOCK)) return;
  // The ioctl is refused (EBUSY) while others hold the node; the drive
  // itself still takes PREVENT ALLOW MEDIUM REMOVAL with "allow".
  if (::ioctl(fd_, CDROM_LOCKDOOR, 0) != 0) SendCommand({0x1e, 0, 0, 0, 0, 0});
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
  AllowRemoval();
  if (::ioctl(fd_, CDROMEJECT, 0) == 0) return;
  int error = errno;
  // The kernel refuses (EBUSY) while anyone else has the drive open: ask the
  // drive directly, START STOP UNIT with LoEj set and Start clear.
  if (error == EBUSY && SendCommand({0x1b, 0, 0, 0, 0x02, 0})) return;
  throw DriveError(DriveFault::Hardware, "cannot eject " + path_ + ": " + std::strerror(error));
}

void CdromDevice::CloseTray() {
  if (fd_ < 0) throw DriveError(DriveFault::NotReady, "the drive is not open");
  if (::ioctl(fd_, CDROMCLOSETRAY, 0) != 0) {
    throw DriveError(DriveFault::Hardware, "cannot close the tray of " + path_ + ": " + std::strerror(errno));
  }
}

}  // namespace drives
