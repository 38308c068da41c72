#include "drives/DriveLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drives/Drive.h"

namespace drives {
namespace {

std::string LockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat info{};
  if (runtime != nullptr && *runtime == '/' && ::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) {
    return runtime;
  }
  return "/tmp";
}

// 64-bit FNV-1a: short, stable names for long paths.
std::uint64_t Hash(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

DriveLock::DriveLock(const std::string& key) {
  char name[64];
  std::snprintf(name, sizeof name, "quorvane-drive-%016llx.lock",
                static_cast<unsigned long long>(Hash(key)));
  path_ = LockFolder() + "/" + name;
}

DriveLock::~DriveLock() { Unlock(); }

bool DriveLock::TryAcquire() {
  if (fd_ >= 0) return true;
  // Read-only is enough for flock, and works on a lock file another user made.
  int fd = ::open(path_.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  // In /tmp the kernel may refuse O_CREAT on a lock file another user made.
  if (fd < 0 && errno == EACCES) fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    throw DriveError(DriveFault::Hardware,
                     "cannot make the drive lock " + path_ + ": " + std::strerror(errno));
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return false;
    throw DriveError(DriveFault::Hardware, "cannot lock " + path_ + ": " + std::strerror(error));
  }
  fd_ = fd;
  return true;
}

void DriveLock::Unlock() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace drives
