// The window never waits on the disc: the real player on an emulated drive
// that takes two seconds for every sector and cannot read a range of them.
// Ticks (each one asks the device whether the disc is there) must keep
// their 250 ms rhythm, and the bar's commands take effect within 150 ms.
// Times are taken from the device trace, as its lines appear.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Desktop.h"
#include "MainWindowPoints.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Follows the trace file and stamps each line as it appears.
class TraceWatch {
 public:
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
      std::this_thread::sleep_for(5ms);
    }
  }

  std::string path_;
  std::mutex mutex_;
  std::vector<std::pair<Clock::time_point, std::string>> lines_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

TEST(SlowDriveE2E, TheWindowNeverWaitsOnTheDisc) {
  Desktop desktop;
  ASSERT_EQ(e2e::Run({MAKE_EMULATED_DISC, "audio", desktop.Folder()}).code, 0);
  const std::string state = desktop.Folder() + "/drive";
  const std::string node = desktop.Folder() + "/cd0";
  desktop.StartPlayer({{"LD_PRELOAD", EMULATED_DRIVE_LIBRARY},
                       {"QUORVANE_EMULATED_NODE", node},
                       {"QUORVANE_EMULATED_STATE", state},
                       {"QUORVANE_EMULATED_DISC", desktop.Folder() + "/audio.cue"},
                       {"QUORVANE_CDROM", node},
                       {"QUORVANE_AUDIO", "null"}});
  TraceWatch trace(desktop.Folder() + "/trace.log");
  const auto id = desktop.WaitForWindow(kTitle);
  ASSERT_FALSE(id.empty());
  const int menu = MenuHeight(desktop, id);
  auto click = [&](int x, int y) { desktop.Click(id, x, y + menu); };

  click(kPowerX, kPowerY);
  std::this_thread::sleep_for(1s);
  std::filesystem::create_directories(state);
  std::ofstream(state + "/control", std::ios::app) << "slow 2000\nunreadable 30 40\n";

  // Each command must show in the trace within 150 ms of its click.
  auto latency = [&](int button, const std::string& words) {
    // Timed from when xdotool has sent the click: starting it can take longer
    // than the player's answer on a busy machine.
    const auto before = Clock::now();
    click(BarX(button), kBarY);
    const auto clicked = Clock::now();
    std::this_thread::sleep_for(600ms);
    auto seen = trace.After(words, before);
    auto taken = seen ? std::chrono::duration_cast<std::chrono::milliseconds>(std::max(*seen, clicked) - clicked)
                      : 10000ms;
    std::printf("%-14s %5lld ms%s\n", words.c_str(), static_cast<long long>(taken.count()), seen ? "" : " (not seen)");
    return taken;
  };
  const auto play_started = Clock::now();
  EXPECT_LE(latency(kPlay, "play"), 150ms);
  std::this_thread::sleep_for(3s);  // the reader is inside a two-second sector
  const auto ticks = trace.Ticks(play_started + 300ms, Clock::now());
  ASSERT_GE(ticks.size(), 2u) << "no ticks while the disc was read";
  std::chrono::milliseconds worst{0};
  for (std::size_t i = 1; i < ticks.size(); ++i) {
    worst = std::max(worst, std::chrono::duration_cast<std::chrono::milliseconds>(ticks[i] - ticks[i - 1]));
  }
  std::printf("worst tick gap %5lld ms over %zu ticks\n", static_cast<long long>(worst.count()), ticks.size());
  EXPECT_LE(worst, 350ms) << "a tick came more than 100 ms late";

  EXPECT_LE(latency(kPause, "pause"), 150ms);
  EXPECT_LE(latency(kPlay, "play"), 150ms);
  EXPECT_LE(latency(kNext, "seek"), 150ms);
  EXPECT_LE(latency(kPrev, "seek"), 150ms);
  EXPECT_LE(latency(kStop, "stop"), 150ms);
  EXPECT_LE(latency(kPlay, "play"), 150ms);
  EXPECT_LE(latency(kEject, "set door open"), 150ms);

  // Timed from when xdotool has sent the menu item's key, as the clicks are.
  desktop.ChooseMenu(id, "alt+f", "x");
  const auto exit_chosen = Clock::now();
  EXPECT_TRUE(desktop.WaitForExit(10s).has_value());
  const auto exit_taken = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - exit_chosen);
  std::printf("%-14s %5lld ms\n", "exit", static_cast<long long>(exit_taken.count()));
  // Exit also ends the process (the registry written, the X connection
  // closed), which a loaded machine can stretch past 150 ms; a wait on the
  // disc would cost a whole two-second sector.
  EXPECT_LE(exit_taken, 500ms) << "Exit waited on the disc";
}

}  // namespace
}  // namespace e2e
