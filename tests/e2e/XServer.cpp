#include "XServer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace e2e {
namespace {

bool Exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

}  // namespace

XServer::XServer() {
  // Tests run in parallel: take the first free display number, and move on
  // when another test won the race for it.
  const int first = 80 + static_cast<int>(::getpid() % 400);
  for (int n = first; n < first + 100; ++n) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    if (Exists(socket) || Exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
    auto server = std::make_unique<Process>(
        std::vector<std::string>{"Xvfb", ":" + std::to_string(n), "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp", "-noreset"},
        Environment{}, "/dev/null");
    for (int wait = 0; wait < 250 && !Exists(socket); ++wait) {
      if (!server->Running()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (server->Running() && Exists(socket)) {
      display_ = ":" + std::to_string(n);
      server_ = std::move(server);
      return;
    }
  }
  throw std::runtime_error("no X server could be started (is Xvfb installed?)");
}

}  // namespace e2e
