#include "drives/FileChangeWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

namespace drives {
namespace {

constexpr std::uint32_t kFolderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF |
    IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t kFileEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

FileChangeWatch::FileChangeWatch(std::string path) : path_(std::move(path)) {
  const std::filesystem::path file(path_);
  name_ = file.filename().string();
  const std::string folder = file.has_parent_path() ? file.parent_path().string() : ".";
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return;
  folder_ = ::inotify_add_watch(fd_, folder.c_str(), kFolderEvents);
  if (folder_ < 0 || name_.empty()) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  WatchFile();
}

FileChangeWatch::~FileChangeWatch() {
  if (fd_ >= 0) ::close(fd_);
}

// The file at the path now (another one after a replace); none is fine:
// the folder's watch sees one made.
void FileChangeWatch::WatchFile() { ::inotify_add_watch(fd_, path_.c_str(), kFileEvents); }

bool FileChangeWatch::Changed() {
  if (fd_ < 0) return true;
  bool changed = false;
  bool lost = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      break;  // EAGAIN: nothing more has happened
    }
    for (ssize_t at = 0; at < got;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof event;
      at += static_cast<ssize_t>(sizeof event + event.len);
      // The folder's events are about the file only when they name it; its
      // own (moved, removed) and a lost queue may be about anything.
      if (event.wd == folder_ && event.len > 0 && name_ != name) continue;
      // The folder itself moved or removed: a file made at the path later
      // would go unseen, so stop watching and say yes from now on.
      if (event.wd == folder_ && (event.mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED))) lost = true;
      if (event.mask & IN_IGNORED) continue;  // a watch ended, after the event that ended it
      changed = true;
    }
  }
  if (lost) {
    ::close(fd_);
    fd_ = -1;
    return true;
  }
  if (changed) WatchFile();
  return changed;
}

}  // namespace drives
