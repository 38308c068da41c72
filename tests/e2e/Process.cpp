#include "Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {
namespace {

// The child gets `out_fd` as its standard output and error, and `extra_fd`
// as descriptor 3. With `own_group` it leads a process group of its own.
pid_t Spawn(const std::vector<std::string>& argv, const Environment& extra, int out_fd,
            int extra_fd = -1, bool own_group = false) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (own_group) ::setpgid(0, 0);
    for (const auto& [name, value] : extra) ::setenv(name.c_str(), value.c_str(), 1);
    if (out_fd >= 0) {
      ::dup2(out_fd, 1);
      ::dup2(out_fd, 2);
    }
    if (extra_fd == 3)
      ::fcntl(3, F_SETFD, 0);  // already in place: only keep it open across exec
    else if (extra_fd >= 0)
      ::dup2(extra_fd, 3);
    ::execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

int Decode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

Process::Process(const std::vector<std::string>& argv, const Environment& extra,
                 const std::string& log_path, int pass_fd) {
  int fd = -1;
  if (!log_path.empty()) {
    fd = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot write " + log_path);
  }
  pid_ = Spawn(argv, extra, fd, pass_fd, /*own_group=*/true);
  if (fd >= 0) ::close(fd);
}

Process::~Process() { Kill(); }

std::optional<int> Process::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      status_ = Decode(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

bool Process::Running() { return !Wait(std::chrono::milliseconds(0)); }

// The whole group, so what the child started goes with it: a `sleep` left
// behind by a killed `runuser` or `flock` would keep the test's output open,
// and the test running, until it ends by itself.
void Process::Signal(int signal) {
  if (::kill(-pid_, signal) != 0) ::kill(pid_, signal);
}

void Process::Stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0 || status_) return;
  Signal(SIGTERM);
  if (!Wait(grace)) Kill();
}

void Process::Kill() {
  if (pid_ <= 0 || status_) return;
  Signal(SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  status_ = Decode(status);
}

CommandResult Run(const std::vector<std::string>& argv, const Environment& extra,
                  std::chrono::milliseconds timeout) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = Spawn(argv, extra, pipe_fds[1]);
  ::close(pipe_fds[1]);
  CommandResult result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool timed_out = false;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd ready{pipe_fds[0], POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    if (ready.revents == 0) continue;
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  // A command that outlives its time would hang the test: end it and say
  // which one it was.
  if (timed_out) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (timed_out) {
    std::string command;
    for (const auto& a : argv) command += (command.empty() ? "" : " ") + a;
    throw std::runtime_error("\"" + command + "\" did not finish within " +
                             std::to_string(timeout.count()) + " ms; it printed: " + result.output);
  }
  result.code = Decode(status);
  return result;
}

}  // namespace e2e
