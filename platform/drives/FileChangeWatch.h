#pragma once
// Tells whether a file may have changed since it was last asked, without
// looking at the file: inotify watches its folder (the file made, written,
// renamed over or removed) and the file itself (written through a link, or
// its last name gone). Asking costs one read that does not block, and no
// wake-up of its own: the watch is only read when asked. Where inotify
// cannot watch (no instance left, no folder), every answer is yes, so the
// caller looks for itself.

#include <string>

namespace drives {

class FileChangeWatch {
 public:
  explicit FileChangeWatch(std::string path);
  ~FileChangeWatch();
  FileChangeWatch(const FileChangeWatch&) = delete;
  FileChangeWatch& operator=(const FileChangeWatch&) = delete;

  // True when something happened to the file since the last call (the first
  // call: since the watch was made). Never blocks.
  bool Changed();

 private:
  void WatchFile();

  std::string path_;
  std::string name_;  // the file's name in its folder
  int fd_ = -1;       // the inotify instance; -1 when there is none
  int folder_ = -1;   // its watch of the folder
};

}  // namespace drives
