#pragma once
// Child processes for the end-to-end tests: the player itself, the X server
// and the small X tools that drive and photograph it.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using Environment = std::map<std::string, std::string>;

class Process {
 public:
  // Starts `argv` with the current environment plus `extra`; standard output
  // and error go to `log_path` (or are inherited when empty). The child gets
  // `pass_fd`, when given, as its descriptor 3.
  Process(const std::vector<std::string>& argv, const Environment& extra,
          const std::string& log_path = "", int pass_fd = -1);
  ~Process();  // kills a child still running
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t Pid() const { return pid_; }
  // The exit code, or nothing when the child is still running after
  // `timeout`. A child killed by a signal answers 128 + signal.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  bool Running();
  // Asks the child to end (SIGTERM) and kills it when it has not within
  // `grace`. Both reach what the child started too: it leads a process
  // group of its own.
  void Stop(std::chrono::milliseconds grace);
  void Kill();

 private:
  void Signal(int signal);

  pid_t pid_ = -1;
  std::optional<int> status_;
};

struct CommandResult {
  int code = -1;
  std::string output;  // standard output and error together
};

// Runs a short command to its end and answers what it printed. A command
// still running after `timeout` is killed, and Run throws naming it.
CommandResult Run(const std::vector<std::string>& argv, const Environment& extra = {},
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace e2e
