#include "mci/Trace.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace mci {
namespace {
std::mutex g_mutex;
std::function<void(const std::string&)> g_sink;

std::FILE* TraceFile() {
  static std::FILE* file = [] {
    const char* path = std::getenv("QUORVANE_MCI_TRACE");
    if (!path || !*path) return static_cast<std::FILE*>(nullptr);
    std::FILE* f = std::fopen(path, "a");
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
