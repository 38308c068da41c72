// What another local user can do to a running player through files in
// shared places: squat the name a drive lock once had, or hold the hive's
// lock. The player must still open its window, answer, and load the disc;
// a write it cannot make is reported after a bounded wait.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "Desktop.h"
#include "MainWindowPoints.h"
#include "SecondUser.h"

namespace e2e {
namespace {

// The predictable name in /tmp that a drive lock for this sheet used to
// have (64-bit FNV-1a of the sheet's real path).
std::string OldDriveLockName(const std::string& sheet) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : std::filesystem::weakly_canonical(sheet).string()) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char name[80];
  std::snprintf(name, sizeof name, "/tmp/quorvane-drive-%016llx.lock", static_cast<unsigned long long>(hash));
  return name;
}

// Runs a command as the second user, in the background of the test.
std::unique_ptr<Process> AsUser(const test_support::SecondUser& user, std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"runuser", "-u", user.Name(), "--"});
  return std::make_unique<Process>(argv, Environment{});
}

// Whether another process holds the file at `path` locked (flock(1) takes
// an exclusive lock, so a shared try of ours fails while it holds it).
bool LockedElsewhere(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

TEST(OtherUsersE2E, ASquattedDriveLockNameNeitherFreezesNorBlocksPower) {
  test_support::SecondUser user;
  if (!user.Available()) GTEST_SKIP() << test_support::SecondUser::WhyNot();
  ::unsetenv("XDG_RUNTIME_DIR");  // the old lock then went to /tmp
  enum Squat { kFifo, kHeldFile };
  for (const Squat squat : {kFifo, kHeldFile}) {
    SCOPED_TRACE(squat == kFifo ? "a FIFO" : "a file the other user holds locked");
    Desktop desktop;
    const std::string name = OldDriveLockName(desktop.DiscImage());
    ::unlink(name.c_str());
    std::unique_ptr<Process> holder;
    if (squat == kFifo) {
      ASSERT_EQ(e2e::Run({"runuser", "-u", user.Name(), "--", "mkfifo", "-m", "666", name}).code, 0);
    } else {
      holder = AsUser(user, {"flock", name, "sleep", "60"});
      ASSERT_TRUE(Eventually([&] { return LockedElsewhere(name); })) << "the other user never held " << name;
    }
    desktop.StartPlayer();
    const auto main = desktop.WaitForWindow(kTitle);
    ASSERT_FALSE(main.empty());
    const auto idle = desktop.Screenshot(main, "squatted-lock-idle");
    const auto mark = desktop.TraceMark();
    PressPower(desktop, main);
    // Power opens the device; the first tick after it fills the track panel.
    const auto opened = desktop.WaitForTrace("open cdaudio", mark);
    ASSERT_TRUE(opened) << "Power never opened the device";
    ASSERT_TRUE(desktop.WaitForTick(*opened));
    // The window still answers, and shows the disc.
    desktop.ChooseMenu(main, "alt+h", "a");
    const auto about = desktop.WaitForWindow("About", std::chrono::seconds(5));
    EXPECT_FALSE(about.empty()) << "the window stopped answering after Power";
    if (!about.empty()) desktop.Keys(about, "Return");
    const auto loaded = desktop.Screenshot(main, "squatted-lock-power");
    EXPECT_GT(desktop.DifferingPixels(idle, loaded), 100) << "Power did not load the disc";
    if (holder) holder->Kill();
    ::unlink(name.c_str());
  }
}

TEST(OtherUsersE2E, AHiveLockHeldByAnotherUserCostsSecondsNotTheWindow) {
  test_support::SecondUser user;
  if (!user.Available()) GTEST_SKIP() << test_support::SecondUser::WhyNot();
  Desktop desktop;
  ASSERT_EQ(::chmod(desktop.Folder().c_str(), 0755), 0);
  // A position stored by an earlier run.
  std::ofstream(desktop.MachineHive()) << "Windows Registry Editor Version 5.00\n\n"
                                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\CD Quorvane 1.0\\Form]\n"
                                          "\"Left\"=dword:00000064\n\"Top\"=dword:00000064\n";
  // A lock file as older versions left it: readable by everyone.
  const std::string lock = desktop.MachineHive() + ".lock";
  std::ofstream(lock).close();
  ASSERT_EQ(::chmod(lock.c_str(), 0644), 0);
  const std::unique_ptr<Process> holder = AsUser(user, {"flock", lock, "sleep", "60"});
  ASSERT_TRUE(Eventually([&] { return LockedElsewhere(lock); })) << "the other user could not take the lock";
  ASSERT_TRUE(holder->Running());

  desktop.StartPlayer();
  const auto main = desktop.WaitForWindow(kTitle, std::chrono::seconds(10));
  ASSERT_FALSE(main.empty()) << "the window never opened while the hive lock was held";

  // Exit cannot store the position while the lock is held: after a bounded
  // wait the failure is reported.
  desktop.ChooseMenu(main, "alt+f", "x");
  std::string report;
  for (int tries = 0; tries < 80 && report.empty(); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string ids = desktop.Xdotool({"search", "--onlyvisible", "--name", std::string("^") + kTitle + "$"}) + "\n";
    for (std::size_t start = 0, end; (end = ids.find('\n', start)) != std::string::npos; start = end + 1) {
      if (ids.substr(start, end - start) != main) report = ids.substr(start, end - start);
    }
  }
  ASSERT_FALSE(report.empty()) << "no failure report within 8 s of Exit";
  // The report ends the run; the program itself never waited unbounded.
  // The report may be mapped before it takes keys: press again until it goes.
  std::optional<int> code;
  for (int presses = 0; presses < 5 && !code; ++presses) {
    desktop.Keys(report, "Return");
    code = desktop.WaitForExit(std::chrono::seconds(3));
  }
  ASSERT_TRUE(code.has_value()) << "still running after the report";
  EXPECT_EQ(*code, 0) << desktop.PlayerLog();
  struct stat status {};
  ASSERT_EQ(::stat(lock.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 077, 0u) << "the lock file is still open to others";
}

}  // namespace
}  // namespace e2e
