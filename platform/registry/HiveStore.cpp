#include "registry/HiveStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace registry {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { Close(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  bool Valid() const { return fd_ >= 0; }
  int Get() const { return fd_; }
  // Answers whether the close succeeded: a failing close can mean lost data.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

String Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Errors that say this user may not write there, as opposed to a disk or
// a file that fails.
UpdateResult Failure(int error) {
  const bool denied = error == EACCES || error == EPERM || error == EROFS || error == ENOTDIR;
  return denied ? UpdateResult::kDenied : UpdateResult::kFailed;
}

String FolderOf(const String& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == String::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates the folder and its missing parents; answers 0 or the error of
// the step that failed (ENOTDIR when a file stands where a folder should).
int MakeFolders(const String& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) == 0) return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
  if (errno != ENOENT) return errno;
  if (const int error = MakeFolders(FolderOf(folder))) return error;
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  return 0;
}

// The lock only needs to be opened: someone who may not create it may
// still take it when it exists.
int OpenLock(const String& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EACCES) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) errno = EACCES;
  }
  return fd;
}

bool WriteAll(int fd, const String& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Replaces the hive with `text`: a temporary file beside it is written,
// synced and renamed over it, so the hive is always either the old file or
// the new one. The temporary name is fixed; only the lock holder uses it,
// and one left by a writer that was killed is simply removed.
UpdateResult Replace(const String& path, const String& text, const struct stat* existing) {
  const String temp = path + ".tmp";
  ::unlink(temp.c_str());
  FileDescriptor out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!out.Valid()) return Failure(errno);
  bool written = WriteAll(out.Get(), text);
  if (written && existing) {
    written = ::fchmod(out.Get(), existing->st_mode & 07777) == 0;
    if (::fchown(out.Get(), existing->st_uid, existing->st_gid) != 0) {
      // Only the owner's own files or root may change hands; the mode is kept.
    }
  }
  written = written && ::fsync(out.Get()) == 0;
  written = out.Close() && written;
  if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return written ? Failure(error) : UpdateResult::kFailed;
  }
  // The rename itself has to reach the disk too.
  FileDescriptor folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.Valid()) ::fsync(folder.Get());
  return UpdateResult::kDone;
}

}  // namespace

HiveLocations HiveLocations::FromEnvironment() {
  HiveLocations locations;
  locations.machine = Environment("QUORVANE_MACHINE_HIVE");
  if (locations.machine.empty()) locations.machine = "/var/lib/quorvane/machine.reg";
  locations.user = Environment("QUORVANE_USER_HIVE");
  if (locations.user.empty()) {
    const String config = Environment("XDG_CONFIG_HOME");
    const String home = Environment("HOME");
    if (config.starts_with('/')) {
      locations.user = config + "/quorvane/user.reg";
    } else if (!home.empty()) {
      locations.user = home + "/.config/quorvane/user.reg";
    }
  }
  locations.virtual_store = Environment("QUORVANE_VIRTUAL_STORE") != "0";
  return locations;
}

bool MayWrite(const String& path) {
  if (path.empty()) return false;
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) return false;
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
  } else if (errno != ENOENT) {
    return false;
  }
  for (String folder = FolderOf(path);; folder = FolderOf(folder)) {
    if (::stat(folder.c_str(), &status) == 0) {
      return S_ISDIR(status.st_mode) && ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    }
    if (errno != ENOENT || FolderOf(folder) == folder) return false;
  }
}

Hive LoadHive(const String& path) {
  FileDescriptor in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.Valid()) {
    if (errno == ENOENT || errno == ENOTDIR) return Hive{};
    throw HiveError(path + ": " + std::strerror(errno));
  }
  String text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(in.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw HiveError(path + ": " + std::strerror(errno));
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  try {
    return ParseHive(text);
  } catch (const HiveError& error) {
    throw HiveError(path + ": " + error.what());
  }
}

UpdateResult UpdateHive(const String& path, const std::function<bool(Hive&)>& change) {
  if (path.empty()) return UpdateResult::kFailed;
  const String folder = FolderOf(path);
  if (const int error = MakeFolders(folder)) return Failure(error);
  FileDescriptor lock(OpenLock(path + ".lock"));
  if (!lock.Valid()) return Failure(errno);
  while (::flock(lock.Get(), LOCK_EX) != 0) {
    if (errno != EINTR) return UpdateResult::kFailed;
  }
  // Asked of the effective user, so root is never refused here; a read-only
  // file system still is.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return Failure(errno);
  struct stat existing {};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return Failure(errno);
  try {
    Hive hive = LoadHive(path);
    if (!change(hive)) return UpdateResult::kDone;
    return Replace(path, FormatHive(hive), exists ? &existing : nullptr);
  } catch (const std::exception&) {
    return UpdateResult::kFailed;
  }
}

}  // namespace registry
