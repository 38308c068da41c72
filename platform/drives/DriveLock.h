#pragma once
// An exclusive hold on a drive that other processes, and other handles in
// this one, can see: an flock on a lock file named after the drive. flock
// locks belong to an open file, so two handles in one process exclude each
// other as two processes do; the lock goes away with the process.

#include <string>

namespace drives {

class DriveLock {
 public:
  // The lock for the drive known by `key` (an absolute path): a file
  // quorvane-drive-<hash>.lock in $XDG_RUNTIME_DIR, or /tmp.
  explicit DriveLock(const std::string& key);
  ~DriveLock();
  DriveLock(const DriveLock&) = delete;
  DriveLock& operator=(const DriveLock&) = delete;

  // False when someone else holds it. Throws DriveError Hardware when the
  // lock file cannot be made.
  bool TryAcquire();
  void Unlock();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace drives
