#include "XServer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace e2e {
namespace {

// Reads what the server writes on its display pipe: the display number and a
// line feed, once it accepts connections. Empty when it ends or times out.
std::string ReadDisplayNumber(int fd, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string text;
  while (text.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return "";
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[32];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return "";
    text.append(buffer, static_cast<std::size_t>(n));
  }
  text.resize(text.find('\n'));
  for (const char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return "";
  return text;
}

}  // namespace

XServer::XServer() {
  // A server that does not come up is tried once more, and said so: that is
  // the machine stumbling, not the program under test failing.
  if (Start()) return;
  std::fprintf(stderr, "Xvfb did not start; trying once more\n");
  if (!Start()) throw std::runtime_error("no X server could be started (is Xvfb installed?)");
}

bool XServer::Start() {
  // Tests run in parallel: the server itself takes a free display number and
  // tells it on a pipe, so no two tests race for one.
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  server_ = std::make_unique<Process>(
      std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp", "-noreset"},
      Environment{}, "/dev/null", pipe_fds[1]);
  ::close(pipe_fds[1]);
  const std::string number = ReadDisplayNumber(pipe_fds[0], std::chrono::seconds(30));
  ::close(pipe_fds[0]);
  if (number.empty()) {
    server_.reset();
    return false;
  }
  display_ = ":" + number;
  return true;
}

XServer::~XServer() {
  // Let the server remove its lock file and socket.
  if (server_) server_->Stop(std::chrono::seconds(2));
}

}  // namespace e2e
