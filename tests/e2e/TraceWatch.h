#pragma once
// Follows the player's device trace as it is written and stamps each line
// with the moment it appeared: how the end-to-end tests time the window's
// ticks and commands from outside.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace e2e {

class TraceWatch {
 public:
  using Clock = std::chrono::steady_clock;

  explicit TraceWatch(std::string path) : path_(std::move(path)), thread_([this] { Follow(); }) {}
  ~TraceWatch() {
    done_ = true;
    thread_.join();
  }
  // When a line starting with `words` first appeared after `since`.
  std::optional<Clock::time_point> After(const std::string& words, Clock::time_point since) {
    std::lock_guard guard(mutex_);
    for (const auto& [at, line] : lines_) {
      if (at >= since && line.rfind(words, 0) == 0) return at;
    }
    return std::nullopt;
  }
  std::vector<Clock::time_point> Ticks(Clock::time_point from, Clock::time_point to) {
    std::lock_guard guard(mutex_);
    std::vector<Clock::time_point> ticks;
    for (const auto& [at, line] : lines_) {
      if (at >= from && at <= to && line.rfind("status media present", 0) == 0) ticks.push_back(at);
    }
    return ticks;
  }
  // The longest time between two ticks in a row.
  static std::chrono::milliseconds WorstGap(const std::vector<Clock::time_point>& ticks) {
    std::chrono::milliseconds worst{0};
    for (std::size_t i = 1; i < ticks.size(); ++i)
      worst = std::max(worst, std::chrono::duration_cast<std::chrono::milliseconds>(ticks[i] - ticks[i - 1]));
    return worst;
  }

 private:
  void Follow() {
    std::streamoff read = 0;
    std::string partial;
    while (!done_) {
      std::ifstream in(path_, std::ios::binary);
      if (in) {
        in.seekg(read);
        std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        read += static_cast<std::streamoff>(chunk.size());
        partial += chunk;
        auto now = Clock::now();
        std::lock_guard guard(mutex_);
        for (std::size_t end; (end = partial.find('\n')) != std::string::npos; partial.erase(0, end + 1)) {
          lines_.emplace_back(now, partial.substr(0, end));
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  std::string path_;
  std::mutex mutex_;
  std::vector<std::pair<Clock::time_point, std::string>> lines_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};


}  // namespace e2e
