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
#include "TraceWatch.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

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

  // When a trace line starting with `words` appeared after `since`; nothing
  // when none did within ten seconds.
  auto seen_after = [&](const std::string& words, Clock::time_point since) {
    std::optional<Clock::time_point> seen;
    e2e::Eventually([&] { return (seen = trace.After(words, since)).has_value(); }, 10s);
    return seen;
  };

  const auto powered = Clock::now();
  click(kPowerX, kPowerY);
  const auto opened = seen_after("open cdaudio", powered);
  ASSERT_TRUE(opened) << "Power never opened the device";
  ASSERT_TRUE(seen_after("status media present", *opened)) << "no tick after Power";
  std::filesystem::create_directories(state);
  std::ofstream(state + "/control", std::ios::app) << "slow 2000\nunreadable 30 40\n";

  // Each command must show in the trace within 150 ms of its click.
  auto latency = [&](int button, const std::string& words) {
    // Timed from when xdotool has sent the click: starting it can take longer
    // than the player's answer on a busy machine.
    const auto before = Clock::now();
    click(BarX(button), kBarY);
    const auto clicked = Clock::now();
    const auto seen = seen_after(words, before);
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
  const std::chrono::milliseconds worst = TraceWatch::WorstGap(ticks);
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
