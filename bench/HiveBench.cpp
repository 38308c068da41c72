// What a large machine hive costs the main window: its start-up (creating
// the form, which reads the stored position) and File > Exit after the
// window was moved (which stores the new position), on the headless window
// system, with a hive of 100,000 keys beside an empty one. Prints the median
// time of each, how many times Exit replaced the hive file, and the time of
// one parse on its own. Each round runs in a fresh process, as each start of
// the player does, so nothing is parsed before.
//   hive_bench [--quick] [--keys N]
//   hive_bench --write-hive PATH N   (writes an N-key hive, for startup.sh)

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Measures.h"
#include "ShippingSetup.h"
#include "audio/AudioOutput.h"
#include "events/EventLoop.h"
#include "main_window/Unit1.h"
#include "playback/AudioTransport.h"
#include "registry/HiveStore.h"
#include "setup/Setup.h"
#include "HeadlessUi.h"

namespace {

using Clock = std::chrono::steady_clock;

using bench::Median;

double MillisSince(Clock::time_point started) {
  return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

// A machine hive of `keys` makers' keys, each with a value, and the
// player's own key with a stored position.
void WriteHive(const std::string& path, int keys) {
  std::ofstream out(path, std::ios::trunc);
  out << "Windows Registry Editor Version 5.00\n\n";
  for (int key = 0; key < keys; ++key) {
    out << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Maker " << key / 100 << "\\Product " << key << "]\n"
        << "\"Installed\"=dword:" << "00000001" << "\n\n";
  }
  out << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\CD Quorvane 1.0\\Form]\n\"Left\"=dword:00000040\n\"Top\"=dword:00000030\n";
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A hive written long ago, as at any start but the first seconds after an
// exit.
void Age(const std::string& path) {
  const timeval old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  if (::utimes(path.c_str(), old) != 0) throw std::runtime_error("cannot age " + path);
}

struct Round {
  double start_ms = 0;
  double exit_ms = 0;
  double exit_writes = 0;  // times the hive file was replaced
  double parse_ms = 0;     // one parse of the hive, on its own
};

// Counts the files renamed onto `name` in `folder` while it lives: each
// replacement of a hive is one.
class ReplacementCounter {
 public:
  ReplacementCounter(const std::string& folder, std::string name)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(std::move(name)) {
    if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO) < 0)
      throw std::runtime_error("cannot watch " + folder);
  }
  ~ReplacementCounter() { ::close(fd_); }
  ReplacementCounter(const ReplacementCounter&) = delete;
  ReplacementCounter& operator=(const ReplacementCounter&) = delete;

  int Count() {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0 && name_ == event->name) ++count_;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return count_;
  }

 private:
  int fd_;
  std::string name_;
  int count_ = 0;
};

// One start and exit of the main window, in this process.
Round StartAndExit(const std::string& folder) {
  HeadlessUi ui;
  const registry::HiveLocations hives{folder + "/machine.reg", folder + "/user.reg", true, {}};
  platform::Setup setup = ShippingSetup("hive_bench", [] { return std::shared_ptr<drives::Drive>(); },
                                         MakeUiLoop(ui.Clock(), &ui));
  setup.ui = &ui;
  setup.hives = std::make_shared<registry::HiveStore>(hives);
  const platform::SetupScope installed(std::move(setup));

  Round round;
  auto started = Clock::now();
  Application->Initialize();
  Application->CreateForm(&Form1);
  Form1->Show();
  round.start_ms = MillisSince(started);
  if (Form1->Left != 64 || Form1->Top != 48) throw std::runtime_error("the stored position was not read");

  // Moved a little, so that the exit has a position to store.
  Form1->Left = Form1->Left + 1;
  ReplacementCounter replacements(folder, "machine.reg");
  started = Clock::now();
  ui.ClickMenu(*Form1->Exit1);
  round.exit_ms = MillisSince(started);
  round.exit_writes = replacements.Count();
  if (!Application->Terminated()) throw std::runtime_error("File > Exit did not end the program");
  Application->Reset();

  // The parse alone, by a store that has parsed nothing yet.
  started = Clock::now();
  registry::HiveStore(hives).Load(hives.machine);
  round.parse_ms = MillisSince(started);
  return round;
}

// Runs StartAndExit in a child process and reads its figures back.
Round InFreshProcess(const std::string& folder) {
  int channel[2];
  if (::pipe(channel) != 0) throw std::runtime_error("cannot make a pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    int status = 0;
    try {
      const Round round = StartAndExit(folder);
      if (::write(channel[1], &round, sizeof round) != sizeof round) status = 1;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "hive_bench: %s\n", error.what());
      status = 1;
    }
    ::_exit(status);
  }
  ::close(channel[1]);
  Round round;
  const ssize_t got = ::read(channel[0], &round, sizeof round);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (got != sizeof round || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("a round of start and exit failed");
  return round;
}

void Measure(const std::string& folder, int keys, int rounds) {
  const std::string hive = folder + "/machine.reg";
  std::vector<Round> all;
  for (int round = 0; round < rounds; ++round) {
    WriteHive(hive, keys);  // afresh: the exit before changed it
    Age(hive);
    all.push_back(InFreshProcess(folder));
  }
  auto median = [&](double Round::*field) {
    std::vector<double> values;
    for (const Round& round : all) values.push_back(round.*field);
    return Median(values);
  };
  std::printf("machine hive of %6d keys (%5.1f MB): start-up %7.1f ms; exit %7.1f ms, %.0f write(s) of the file; "
              "one parse %6.1f ms (medians of %d)\n",
              keys, static_cast<double>(std::filesystem::file_size(hive)) / 1e6, median(&Round::start_ms),
              median(&Round::exit_ms), median(&Round::exit_writes), median(&Round::parse_ms), rounds);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 4 && std::string(argv[1]) == "--write-hive") {
      WriteHive(argv[2], std::atoi(argv[3]));
      return 0;
    }
    int rounds = 7;
    int keys = 100000;
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (arg == "--quick") {
        rounds = 3;
      } else if (arg == "--keys" && i + 1 < argc) {
        keys = std::max(1, std::atoi(argv[++i]));
      } else {
        throw std::invalid_argument("usage: hive_bench [--quick] [--keys N] | --write-hive PATH N");
      }
    }
    char pattern[] = "/tmp/quorvane-hive-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    const std::string folder = pattern;
    try {
      Measure(folder, 0, rounds);
      Measure(folder, keys, rounds);
    } catch (...) {
      std::filesystem::remove_all(folder);
      throw;
    }
    std::filesystem::remove_all(folder);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "hive_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
