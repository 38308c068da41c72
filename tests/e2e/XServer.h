#pragma once
// A private X server (Xvfb) for one test, 1280 x 1024 in true colour, with
// no window manager: windows sit exactly where the program puts them.

#include <chrono>
#include <memory>
#include <string>

#include "Process.h"

namespace e2e {

class XServer {
 public:
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& Display() const { return display_; }

 private:
  bool Start();  // false when the server did not come up

  std::string display_;
  std::unique_ptr<Process> server_;
};

}  // namespace e2e
