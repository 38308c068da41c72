#include "drives/DriveLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "drives/Drive.h"

namespace drives {

DriveLock::DriveLock(std::string path) : path_(std::move(path)) {}

DriveLock::~DriveLock() { Unlock(); }

bool DriveLock::TryAcquire() {
  struct stat now{};
  const bool present = ::stat(path_.c_str(), &now) == 0 && S_ISREG(now.st_mode);
  if (fd_ >= 0 && present && now.st_dev == device_ && now.st_ino == inode_) return true;
  Unlock();
  if (!present) return true;
  // The path's links are resolved already, so a link appearing here is a
  // swap made behind our back: refuse it. O_NONBLOCK keeps a FIFO that
  // replaced the sheet since the stat from blocking the open.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return true;  // the loader reports why it cannot be read
  struct stat opened{};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    return true;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return false;
    throw DriveError(DriveFault::Hardware, "cannot lock " + path_ + ": " + std::strerror(error));
  }
  fd_ = fd;
  device_ = opened.st_dev;
  inode_ = opened.st_ino;
  return true;
}

void DriveLock::Unlock() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the last descriptor of the open file drops its flock
  fd_ = -1;
}

}  // namespace drives
