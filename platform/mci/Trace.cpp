#include "mci/Trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace mci {
namespace {
std::mutex g_mutex;
std::function<void(const std::string&)> g_sink;

// The trace file, appended to. A symlink is refused (another user may have
// planted it where the trace goes), and so is anything but a plain file: a
// FIFO would block the open or the writes.
std::FILE* OpenForAppending(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ::fcntl(fd, F_SETFL, O_APPEND) != 0) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "a");
  if (!file) ::close(fd);
  return file;
}

std::FILE* TraceFile() {
  static std::FILE* file = [] {
    const char* path = std::getenv("QUORVANE_MCI_TRACE");
    if (!path || !*path) return static_cast<std::FILE*>(nullptr);
    std::FILE* f = OpenForAppending(path);
    if (!f) std::fprintf(stderr, "quorvane: cannot write the device trace to %s\n", path);
    return f;
  }();
  return file;
}
}  // namespace

void TraceCommand(const std::string& line) {
  std::lock_guard lock(g_mutex);
  if (std::FILE* file = TraceFile()) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fflush(file);
  }
  if (g_sink) g_sink(line);
}

void SetTraceSink(std::function<void(const std::string&)> sink) {
  std::lock_guard lock(g_mutex);
  g_sink = std::move(sink);
}

}  // namespace mci
