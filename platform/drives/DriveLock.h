#pragma once
// An exclusive hold on a disc image that other processes, and other handles
// in this one, can see: an flock on the cue sheet itself, opened read-only.
// Only someone who may read the sheet, and so could play it, can hold it;
// no file is made anywhere, and the lock goes away with the process. flock
// locks belong to an open file, so two handles in one process exclude each
// other as two processes do.
//
// Taking it never blocks: the sheet is opened non-blocking (a FIFO in its
// place cannot stall the caller) and the lock is tried, not waited for.

#include <sys/types.h>

#include <string>

namespace drives {

class DriveLock {
 public:
  // The lock of the sheet at `path` (an absolute path, its links resolved).
  explicit DriveLock(std::string path);
  ~DriveLock();
  DriveLock(const DriveLock&) = delete;
  DriveLock& operator=(const DriveLock&) = delete;

  // False when someone else holds the sheet. True when this handle holds the
  // file now at the path, after taking it afresh if the sheet was replaced;
  // also true when there is no plain file there to hold (no disc, or one
  // the image loader will refuse with its own reason).
  bool TryAcquire();
  void Unlock();

 private:
  std::string path_;
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace drives
