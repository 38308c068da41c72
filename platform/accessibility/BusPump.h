#pragma once
// Serves an sd-bus connection from the UI thread's loop, as any other input:
// the window system watches the connection's descriptor (for room to write
// too while messages wait to go out), and a one-shot timer of the loop
// stands for the connection's next timeout. Nothing here waits.

#include <functional>
#include <string>

#include "events/EventLoop.h"

class UiBackend;
struct sd_bus;

namespace accessibility {

class BusPump {
 public:
  // `lost` runs when the connection fails, with why; the pump is then idle
  // and the owner closes the connection. The bus's timeouts run on `loop`,
  // which outlives the pump.
  BusPump(sd_bus* bus, std::function<void(const std::string&)> lost, events::EventLoop& loop);
  ~BusPump();
  BusPump(const BusPump&) = delete;
  BusPump& operator=(const BusPump&) = delete;

  // Watches for what the connection wants now; call it after queueing
  // messages.
  void Watch();

 private:
  void Serve();
  void Stop(const std::string& why);

  sd_bus* bus_;
  std::function<void(const std::string&)> lost_;
  events::EventLoop& loop_;
  int fd_ = -1;
  bool watching_ = false;
  bool watching_writable_ = false;
  bool serving_ = false;
  UiBackend* watched_by_ = nullptr;
  events::EventLoop::TimerId timer_ = 0;
};

}  // namespace accessibility
