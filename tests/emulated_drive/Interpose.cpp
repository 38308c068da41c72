// The library's face: the C library's open, close, stat, realpath and ioctl
// calls, replaced for one path (the emulated node) and passed through for
// every other. Each open of the node is backed by a real descriptor on /dev/null,
// so descriptor numbers stay unique and close() of it is an ordinary close.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <map>
#include <mutex>

#include "Ioctls.h"
#include "Mmc.h"
#include "SharedState.h"

namespace emulated {
namespace {

template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// An entry point the C library keeps only for binaries linked against an
// older version of it: called by that version, as those binaries bind it.
template <typename... Arguments>
int CallCompat(const char* name, Arguments... arguments) {
  void* found = ::dlvsym(RTLD_NEXT, name, "GLIBC_2.2.5");
  if (found == nullptr) found = ::dlsym(RTLD_NEXT, name);
  if (found == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return reinterpret_cast<int (*)(Arguments...)>(found)(arguments...);
}

std::mutex& TableMutex() {
  static std::mutex mutex;
  return mutex;
}
// Never destroyed: a client may close the node from its own exit handler,
// after this library's statics would be gone.
std::map<int, OpenNode>& Table() {
  static auto* table = new std::map<int, OpenNode>;
  return *table;
}
// The drive does one command at a time: an ioctl waits for the one before,
// as the kernel queues them behind a read in flight.
std::mutex& CommandMutex() {
  static std::mutex mutex;
  return mutex;
}
std::atomic<long> next_open_id{1};

bool IsNode(const char* path) {
  if (path == nullptr) return false;
  return Config::FromEnvironment().node == path;
}

bool IsNodeAt(int dirfd, const char* path) { return (dirfd == AT_FDCWD || (path && path[0] == '/')) && IsNode(path); }

void FillStat(struct stat* info) {
  std::memset(info, 0, sizeof *info);
  info->st_dev = makedev(0, 5);
  info->st_ino = 0x5143;
  info->st_mode = S_IFBLK | 0660;
  info->st_nlink = 1;
  info->st_uid = ::getuid();
  info->st_gid = ::getgid();
  info->st_rdev = makedev(11, 0);
  info->st_blksize = 2048;
}

int OpenNodeFile(int flags) {
  Config config = Config::FromEnvironment();
  bool exclusive = (flags & O_EXCL) != 0;
  bool for_data = (flags & O_NONBLOCK) == 0;
  long id = next_open_id++;
  int refused = 0;
  try {
    WithState(config, [&](DriveState& s) {
      for (const Opener& o : s.openers) {
        if (exclusive && o.exclusive) refused = EBUSY;
      }
      if (refused != 0) return;
      if (for_data) {
        // Opening for data closes the tray, needs a disc and locks the door
        // until the last close.
        s.CloseTray();
        if (s.disc.empty()) {
          refused = ENOMEDIUM;
          return;
        }
        s.locked = true;
      }
      s.openers.push_back(Opener{::getpid(), id, exclusive});
    });
  } catch (const std::exception&) {
    refused = EIO;
  }
  if (refused != 0) {
    errno = refused;
    return -1;
  }
  NoteCommand(config, exclusive ? "open O_EXCL" : for_data ? "open" : "open O_NONBLOCK");
  static auto real_open = Real<int (*)(const char*, int, ...)>("open");
  int fd = real_open("/dev/null", O_RDONLY | (flags & O_CLOEXEC));
  if (fd < 0) return -1;
  long generation = 0;
  try {
    WithState(config, [&](DriveState& s) { generation = s.generation; });
  } catch (const std::exception&) {
  }
  std::lock_guard guard(TableMutex());
  Table()[fd] = OpenNode{id, generation};
  return fd;
}

// A descriptor duplicated from one of the node's shares its open, as dup
// shares an open file description: the open ends with the last of them.
void Duplicated(int from, int to) {
  if (to < 0) return;
  std::lock_guard guard(TableMutex());
  auto found = Table().find(from);
  if (found != Table().end()) Table()[to] = found->second;
}

void Forget(int fd) {
  long id = 0;
  {
    std::lock_guard guard(TableMutex());
    auto found = Table().find(fd);
    if (found == Table().end()) return;
    id = found->second.id;
    Table().erase(found);
    for (const auto& [other, node] : Table()) {
      if (node.id == id) return;
    }
  }
  try {
    WithState(Config::FromEnvironment(), [&](DriveState& s) {
      std::erase_if(s.openers, [&](const Opener& o) { return o.pid == ::getpid() && o.id == id; });
      if (s.openers.empty() && !s.keep_locked) s.locked = false;
    });
  } catch (const std::exception&) {
  }
}

bool IsNodeFd(int fd) {
  std::lock_guard guard(TableMutex());
  return Table().count(fd) != 0;
}

bool NamesNodeAt(int dirfd, const char* path, int flags) {
  if (IsNodeAt(dirfd, path)) return true;
  return path != nullptr && *path == '\0' && (flags & AT_EMPTY_PATH) && IsNodeFd(dirfd);
}

int ModeArgument(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, int) : 0;
}

}  // namespace
}  // namespace emulated

using namespace emulated;

extern "C" {

// Lets a test tell that the library is in the process.
__attribute__((visibility("default"))) int quorvane_emulated_drive_loaded() { return 1; }

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int mode = ModeArgument(flags, args);
  va_end(args);
  if (IsNode(path)) return OpenNodeFile(flags);
  static auto real = Real<int (*)(const char*, int, ...)>("open");
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int mode = ModeArgument(flags, args);
  va_end(args);
  if (IsNode(path)) return OpenNodeFile(flags);
  static auto real = Real<int (*)(const char*, int, ...)>("open64");
  return real(path, flags, mode);
}

int __open_2(const char* path, int flags) {
  if (IsNode(path)) return OpenNodeFile(flags);
  static auto real = Real<int (*)(const char*, int)>("__open_2");
  return real(path, flags);
}

int __open64_2(const char* path, int flags) {
  if (IsNode(path)) return OpenNodeFile(flags);
  static auto real = Real<int (*)(const char*, int)>("__open64_2");
  return real(path, flags);
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int mode = ModeArgument(flags, args);
  va_end(args);
  if (IsNodeAt(dirfd, path)) return OpenNodeFile(flags);
  static auto real = Real<int (*)(int, const char*, int, ...)>("openat");
  return real(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  int mode = ModeArgument(flags, args);
  va_end(args);
  if (IsNodeAt(dirfd, path)) return OpenNodeFile(flags);
  static auto real = Real<int (*)(int, const char*, int, ...)>("openat64");
  return real(dirfd, path, flags, mode);
}

int close(int fd) {
  Forget(fd);
  static auto real = Real<int (*)(int)>("close");
  return real(fd);
}

int dup(int fd) {
  static auto real = Real<int (*)(int)>("dup");
  int copy = real(fd);
  Duplicated(fd, copy);
  return copy;
}

int dup2(int fd, int to) {
  static auto real = Real<int (*)(int, int)>("dup2");
  if (fd != to) Forget(to);
  int copy = real(fd, to);
  if (fd != to) Duplicated(fd, copy);
  return copy;
}

int dup3(int fd, int to, int flags) {
  static auto real = Real<int (*)(int, int, int)>("dup3");
  if (fd != to) Forget(to);
  int copy = real(fd, to, flags);
  Duplicated(fd, copy);
  return copy;
}

int fcntl(int fd, int command, ...) {
  va_list args;
  va_start(args, command);
  void* argument = va_arg(args, void*);
  va_end(args);
  static auto real = Real<int (*)(int, int, ...)>("fcntl");
  int result = real(fd, command, argument);
  if (command == F_DUPFD || command == F_DUPFD_CLOEXEC) Duplicated(fd, result);
  return result;
}

int fcntl64(int fd, int command, ...) {
  va_list args;
  va_start(args, command);
  void* argument = va_arg(args, void*);
  va_end(args);
  static auto real = Real<int (*)(int, int, ...)>("fcntl64");
  int result = real(fd, command, argument);
  if (command == F_DUPFD || command == F_DUPFD_CLOEXEC) Duplicated(fd, result);
  return result;
}

int stat(const char* path, struct stat* info) {
  if (IsNode(path)) {
    FillStat(info);
    return 0;
  }
  static auto real = Real<int (*)(const char*, struct stat*)>("stat");
  return real(path, info);
}

int stat64(const char* path, struct stat64* info) {
  if (IsNode(path)) {
    FillStat(reinterpret_cast<struct stat*>(info));
    return 0;
  }
  static auto real = Real<int (*)(const char*, struct stat64*)>("stat64");
  return real(path, info);
}

int lstat(const char* path, struct stat* info) {
  if (IsNode(path)) {
    FillStat(info);
    return 0;
  }
  static auto real = Real<int (*)(const char*, struct stat*)>("lstat");
  return real(path, info);
}

int lstat64(const char* path, struct stat64* info) {
  if (IsNode(path)) {
    FillStat(reinterpret_cast<struct stat*>(info));
    return 0;
  }
  static auto real = Real<int (*)(const char*, struct stat64*)>("lstat64");
  return real(path, info);
}

int fstat(int fd, struct stat* info) {
  if (IsNodeFd(fd)) {
    FillStat(info);
    return 0;
  }
  static auto real = Real<int (*)(int, struct stat*)>("fstat");
  return real(fd, info);
}

int fstat64(int fd, struct stat64* info) {
  if (IsNodeFd(fd)) {
    FillStat(reinterpret_cast<struct stat*>(info));
    return 0;
  }
  static auto real = Real<int (*)(int, struct stat64*)>("fstat64");
  return real(fd, info);
}

int fstatat(int dirfd, const char* path, struct stat* info, int flags) {
  if (NamesNodeAt(dirfd, path, flags)) {
    FillStat(info);
    return 0;
  }
  static auto real = Real<int (*)(int, const char*, struct stat*, int)>("fstatat");
  return real(dirfd, path, info, flags);
}

int fstatat64(int dirfd, const char* path, struct stat64* info, int flags) {
  if (NamesNodeAt(dirfd, path, flags)) {
    FillStat(reinterpret_cast<struct stat*>(info));
    return 0;
  }
  static auto real = Real<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
  return real(dirfd, path, info, flags);
}

int statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* info) {
  if (NamesNodeAt(dirfd, path, flags)) {
    struct stat plain;
    FillStat(&plain);
    std::memset(info, 0, sizeof *info);
    info->stx_mask = STATX_BASIC_STATS;
    info->stx_mode = static_cast<std::uint16_t>(plain.st_mode);
    info->stx_nlink = 1;
    info->stx_uid = plain.st_uid;
    info->stx_gid = plain.st_gid;
    info->stx_ino = plain.st_ino;
    info->stx_blksize = 2048;
    info->stx_rdev_major = 11;
    info->stx_dev_minor = 5;
    return 0;
  }
  static auto real = Real<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx");
  return real(dirfd, path, flags, mask, info);
}

// The stat entry points of C libraries before 2.33, which binaries built
// against them still call: the same answers, with a layout version first.
int __xstat(int version, const char* path, struct stat* info) {
  if (IsNode(path)) {
    FillStat(info);
    return 0;
  }
  return CallCompat("__xstat", version, path, info);
}

int __xstat64(int version, const char* path, struct stat64* info) {
  if (IsNode(path)) {
    FillStat(reinterpret_cast<struct stat*>(info));
    return 0;
  }
  return CallCompat("__xstat64", version, path, info);
}

int __lxstat(int version, const char* path, struct stat* info) {
  if (IsNode(path)) {
    FillStat(info);
    return 0;
  }
  return CallCompat("__lxstat", version, path, info);
}

int __lxstat64(int version, const char* path, struct stat64* info) {
  if (IsNode(path)) {
    FillStat(reinterpret_cast<struct stat*>(info));
    return 0;
  }
  return CallCompat("__lxstat64", version, path, info);
}

int __fxstat(int version, int fd, struct stat* info) {
  if (IsNodeFd(fd)) {
    FillStat(info);
    return 0;
  }
  return CallCompat("__fxstat", version, fd, info);
}

int __fxstat64(int version, int fd, struct stat64* info) {
  if (IsNodeFd(fd)) {
    FillStat(reinterpret_cast<struct stat*>(info));
    return 0;
  }
  return CallCompat("__fxstat64", version, fd, info);
}

int __fxstatat(int version, int dirfd, const char* path, struct stat* info, int flags) {
  if (NamesNodeAt(dirfd, path, flags)) {
    FillStat(info);
    return 0;
  }
  return CallCompat("__fxstatat", version, dirfd, path, info, flags);
}

int __fxstatat64(int version, int dirfd, const char* path, struct stat64* info, int flags) {
  if (NamesNodeAt(dirfd, path, flags)) {
    FillStat(reinterpret_cast<struct stat*>(info));
    return 0;
  }
  return CallCompat("__fxstatat64", version, dirfd, path, info, flags);
}

// The node resolves to itself, as a device node that is no link does, even
// when no file stands at its path.
char* realpath(const char* path, char* resolved) {
  if (IsNode(path) && path[0] == '/') {
    if (resolved == nullptr) return ::strdup(path);
    std::strncpy(resolved, path, PATH_MAX - 1);
    resolved[PATH_MAX - 1] = '\0';
    return resolved;
  }
  static auto real = Real<char* (*)(const char*, char*)>("realpath");
  return real(path, resolved);
}

// What a realpath into a buffer of known size becomes in programs built with
// _FORTIFY_SOURCE (Debian's flags, so the packaged clients too): the C
// library's checked entry, which would resolve the path without us.
char* __realpath_chk(const char* path, char* resolved, size_t resolved_size) {
  if (resolved != nullptr && resolved_size < PATH_MAX) ::abort();  // as the C library's check does
  return realpath(path, resolved);
}

int access(const char* path, int mode) {
  if (IsNode(path)) return 0;
  static auto real = Real<int (*)(const char*, int)>("access");
  return real(path, mode);
}

int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  OpenNode node;
  bool ours = false;
  {
    std::lock_guard guard(TableMutex());
    auto found = Table().find(fd);
    if (found != Table().end()) {
      node = found->second;
      ours = true;
    }
  }
  if (!ours) {
    static auto real = Real<int (*)(int, unsigned long, ...)>("ioctl");
    return real(fd, request, argument);
  }
  int result = 0;
  int error = 0;
  {
    std::lock_guard command(CommandMutex());
    try {
      result = HandleIoctl(Config::FromEnvironment(), node, request, argument);
      error = errno;
    } catch (const std::exception&) {
      result = -1;
      error = EIO;
    }
  }
  {
    std::lock_guard guard(TableMutex());
    auto found = Table().find(fd);
    if (found != Table().end() && found->second.id == node.id) found->second = node;
  }
  errno = error;
  return result;
}

}  // extern "C"
