#include "registry/HiveStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace registry {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { Close(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}

  bool Valid() const { return fd_ >= 0; }
  int Get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Answers whether the close succeeded: a failing close can mean lost data.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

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

// A folder made inside the user's home (~/.config, the player's own) is
// the user's alone, as the base-directory convention asks; one made
// elsewhere (the machine hive's) follows the umask, for every user to read.
mode_t FolderMode(const String& folder, const String& home) {
  if (home.empty()) return 0777;
  String inside = home;
  if (inside.back() != '/') inside += '/';
  return folder.compare(0, inside.size(), inside) == 0 ? 0700 : 0777;
}

// Creates the folder and its missing parents; answers 0 or the error of
// the step that failed (ENOTDIR when a file stands where a folder should).
int MakeFolders(const String& folder, const String& home) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) == 0) return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
  if (errno != ENOENT) return errno;
  if (const int error = MakeFolders(FolderOf(folder), home)) return error;
  if (::mkdir(folder.c_str(), FolderMode(folder, home)) != 0 && errno != EEXIST) return errno;
  return 0;
}

// The lock file's mode: the owner's alone, plus write access for those the
// hive lets write, who need the same lock.
mode_t LockMode(const struct stat* hive) {
  mode_t mode = S_IRUSR | S_IWUSR;
  if (hive && (hive->st_mode & S_IWGRP)) mode |= S_IRGRP | S_IWGRP;
  if (hive && (hive->st_mode & S_IWOTH)) mode |= S_IROTH | S_IWOTH;
  return mode;
}

// Opens the lock for writing: only those who may write it can hold it. A
// link, a FIFO or any other file that is not plain refuses, without ever
// blocking. Answers -1 with errno set on failure.
int OpenLock(const String& path, mode_t mode) {
  FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
  if (!fd.Valid()) return -1;
  struct stat status {};
  if (::fstat(fd.Get(), &status) != 0) return -1;
  if (!S_ISREG(status.st_mode)) {
    errno = EINVAL;
    return -1;
  }
  // The umask may have narrowed a new lock, and an older one may be wider.
  if (status.st_uid == ::geteuid() && (status.st_mode & 0777) != mode && ::fchmod(fd.Get(), mode) != 0) return -1;
  return fd.Release();
}

// Takes the lock, waiting at most kLockWait for whoever holds it. The wait
// blocks in the kernel, which wakes a waiter the moment the lock is let go:
// polling instead starves behind a writer that retakes the lock at once.
// flock has no timeout, so a helper thread does the blocking wait; when the
// bound passes first, the helper is left to let go of the lock whenever the
// kernel hands it over.
bool TakeLock(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno != EWOULDBLOCK && errno != EINTR) return false;
  // A copy of the descriptor shares the open file, and so the lock.
  const int waiting_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (waiting_fd < 0) return false;
  struct Wait {
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done = false;
    bool taken = false;
    bool abandoned = false;
  };
  const auto wait = std::make_shared<Wait>();
  try {
    std::thread([wait, waiting_fd] {
      int result;
      do result = ::flock(waiting_fd, LOCK_EX);
      while (result != 0 && errno == EINTR);
      const std::lock_guard hold(wait->mutex);
      if (result == 0 && wait->abandoned) ::flock(waiting_fd, LOCK_UN);
      ::close(waiting_fd);
      wait->done = true;
      wait->taken = result == 0;
      wait->done_changed.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    ::close(waiting_fd);
    return false;
  }
  std::unique_lock hold(wait->mutex);
  if (wait->done_changed.wait_for(hold, kLockWait, [&] { return wait->done; })) return wait->taken;
  wait->abandoned = true;
  return false;
}

// The file a chain of symlinks ends at (the path itself when it is no link),
// so a hive kept behind a link is changed where it lives.
std::optional<String> FollowLinks(String path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    String target(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(length));
    path = target.front() == '/' ? target : FolderOf(path) + '/' + target;
  }
  return std::nullopt;
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Writes a hive's pieces to a file: small ones gathered into a buffer,
// large ones (the text of untouched sections) straight from where they lie.
class BufferedWriter {
 public:
  explicit BufferedWriter(int fd) : fd_(fd) { buffer_.reserve(kSize); }

  void Put(std::string_view piece) {
    if (!ok_) return;
    if (buffer_.size() + piece.size() > kSize && !Flush()) return;
    if (piece.size() >= kSize) {
      ok_ = WriteAll(fd_, piece);
    } else {
      buffer_.append(piece);
    }
  }
  // Answers whether everything put was written.
  bool Flush() {
    ok_ = ok_ && WriteAll(fd_, buffer_);
    buffer_.clear();
    return ok_;
  }

 private:
  static constexpr std::size_t kSize = 64 << 10;
  int fd_;
  String buffer_;
  bool ok_ = true;
};

// Replaces the hive with the text of `hive`: a temporary file beside it is written,
// synced and renamed over it, so the hive is always either the old file or
// the new one. The temporary is the owner's alone until, just before the
// rename, it takes the hive's owner and mode (or, for a new hive, the mode
// the umask gives). Its name is fixed; only the lock holder uses it, and one
// left by a writer that was killed is removed.
UpdateResult Replace(const String& path, const Hive& hive, const struct stat* existing) {
  const String temp = path + ".tmp";
  ::unlink(temp.c_str());
  FileDescriptor out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
  if (!out.Valid()) return Failure(errno);
  BufferedWriter writer(out.Get());
  try {
    WriteHive(hive, [&writer](std::string_view piece) { writer.Put(piece); });
  } catch (const std::exception&) {
    ::unlink(temp.c_str());
    return UpdateResult::kFailed;
  }
  bool written = writer.Flush() && ::fsync(out.Get()) == 0;
  if (written && existing && ::fchown(out.Get(), existing->st_uid, existing->st_gid) != 0) {
    // Only root may hand a file to someone else; the mode is kept all the same.
  }
  const mode_t mode = existing ? existing->st_mode & 07777 : 0666 & ~CurrentUmask();
  written = written && ::fchmod(out.Get(), mode) == 0;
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

// The text of a regular file of at most kMaxHiveBytes, read from `in`:
// in one read when the file is as large as it said.
HiveBytes ReadHiveText(const String& path, int in, const struct stat& status) {
  if (!S_ISREG(status.st_mode)) throw HiveError(path + ": is not a regular file");
  const auto too_large = [&] {
    return HiveError(path + ": is too large to be a hive (the limit is " + std::to_string(kMaxHiveBytes >> 20) +
                     " MiB); it is left as it is");
  };
  if (static_cast<std::uint64_t>(status.st_size) > kMaxHiveBytes) throw too_large();
  // One byte more than the file, to notice a file that grew meanwhile.
  HiveBytes text(static_cast<std::size_t>(status.st_size) + 1, '\0');
  std::size_t done = 0;
  for (;;) {
    if (done == text.size()) text.resize(std::min(kMaxHiveBytes + 1, text.size() + 65536));
    const ssize_t n = ::read(in, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw HiveError(path + ": " + std::strerror(errno));
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
    if (done > kMaxHiveBytes) throw too_large();
  }
  text.resize(done);
  return text;
}

}  // namespace

// A hive parsed lately, with its file held open so that an inode number
// seen again is the same file.
struct HiveStore::Parsed {
  String path;
  dev_t device;
  ino_t inode;
  off_t size;
  timespec modified;
  timespec changed;
  bool trusted;  // modified long enough before the parse to rule out a write in the same tick
  std::shared_ptr<FileDescriptor> file;
  std::shared_ptr<const Hive> hive;
};

namespace {

constexpr std::size_t kParsedHivesKept = 4;
// Far beyond the kernel's timestamp granularity (one clock tick).
constexpr std::chrono::milliseconds kSameTickMargin{100};

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }


std::chrono::system_clock::time_point TimeOf(const timespec& time) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(time.tv_sec) +
                                                                      std::chrono::nanoseconds(time.tv_nsec)));
}

}  // namespace

HiveStore::HiveStore(HiveLocations locations) : locations_(std::move(locations)) {}

HiveStore::~HiveStore() = default;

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

std::shared_ptr<const Hive> HiveStore::Load(const String& path) {
  FileDescriptor in(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!in.Valid()) {
    if (errno == ENOENT || errno == ENOTDIR) return std::make_shared<const Hive>();
    throw HiveError(path + ": " + std::strerror(errno));
  }
  struct stat status {};
  if (::fstat(in.Get(), &status) != 0) throw HiveError(path + ": " + std::strerror(errno));
  std::lock_guard guard(mutex_);
  const auto unchanged = [&](const Parsed& parsed) {
    return parsed.trusted && parsed.path == path && parsed.device == status.st_dev && parsed.inode == status.st_ino &&
           parsed.size == status.st_size && SameTime(parsed.modified, status.st_mtim) &&
           SameTime(parsed.changed, status.st_ctim);
  };
  for (const Parsed& parsed : parsed_) {
    if (unchanged(parsed)) return parsed.hive;
  }
  const auto began = std::chrono::system_clock::now();
  std::shared_ptr<const Hive> hive;
  try {
    hive = std::make_shared<const Hive>(ParseHiveText(ReadHiveText(path, in.Get(), status)));
  } catch (const HiveError& error) {
    const String message = error.what();
    throw HiveError(message.starts_with(path + ": ") ? message : path + ": " + message);
  }
  std::erase_if(parsed_, [&](const Parsed& parsed) { return parsed.path == path; });
  if (parsed_.size() >= kParsedHivesKept) parsed_.erase(parsed_.begin());
  const bool trusted = TimeOf(status.st_mtim) + kSameTickMargin < began;
  parsed_.push_back(Parsed{path, status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim,
                                    trusted, std::make_shared<FileDescriptor>(std::move(in)), hive});
  return hive;
}

UpdateResult HiveStore::ProbeLock(const String& link) {
  const std::optional<String> followed = link.empty() ? std::nullopt : FollowLinks(link);
  if (!followed) return UpdateResult::kFailed;
  struct stat existing {};
  if (::stat(FolderOf(*followed).c_str(), &existing) != 0) return UpdateResult::kDone;
  const bool exists = ::stat(followed->c_str(), &existing) == 0;
  FileDescriptor lock(OpenLock(*followed + ".lock", LockMode(exists ? &existing : nullptr)));
  if (!lock.Valid()) return Failure(errno);
  return TakeLock(lock.Get()) ? UpdateResult::kDone : UpdateResult::kFailed;
}

UpdateResult HiveStore::Update(const String& link, const std::function<bool(Hive&)>& change) {
  if (link.empty()) return UpdateResult::kFailed;
  const std::optional<String> followed = FollowLinks(link);
  if (!followed) return UpdateResult::kFailed;
  const String& path = *followed;
  const String folder = FolderOf(path);
  if (const int error = MakeFolders(folder, locations_.home)) return Failure(error);
  struct stat existing {};
  bool exists = ::stat(path.c_str(), &existing) == 0;
  FileDescriptor lock(OpenLock(path + ".lock", LockMode(exists ? &existing : nullptr)));
  if (!lock.Valid()) return Failure(errno);
  if (!TakeLock(lock.Get())) return UpdateResult::kFailed;
  // Asked of the effective user, so root is never refused here; a read-only
  // file system still is.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return Failure(errno);
  exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return Failure(errno);
  try {
    Hive hive = *Load(path);
    if (!change(hive)) return UpdateResult::kDone;
    return Replace(path, hive, exists ? &existing : nullptr);
  } catch (const std::exception&) {
    return UpdateResult::kFailed;
  }
}

}  // namespace registry
