/*
 * Turns readiness of the bus descriptor and the bus's timeouts into bounded bursts of message
 * handling. Both the descriptor watch and the one-shot timer lead to Serve, which processes
 * messages and then calls Watch to arrange the next wake-up. Failures go through Stop, which drops
 * both registrations and clears bus_, so that later calls return early.
 */
#include "accessibility/BusPump.h"

#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include <cstdint>
#include <cstring>

#include "forms/UiBackend.h"

namespace accessibility {
namespace {

// Messages handled in one go before the window has its turn again.
constexpr int kMessagesPerTurn = 64;

std::uint64_t MonotonicMicros() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000;
}

}  // namespace

BusPump::BusPump(sd_bus* bus, std::function<void(const std::string&)> lost, events::EventLoop& loop)
    : bus_(bus), lost_(std::move(lost)), loop_(loop), fd_(sd_bus_get_fd(bus)) {}

BusPump::~BusPump() { Stop(""); }

// An empty reason, as the destructor gives, shuts down without calling lost_.
void BusPump::Stop(const std::string& why) {
  if (watching_ && watched_by_) watched_by_->Unwatch(fd_);
  watching_ = false;
  loop_.RemoveTimer(timer_);
  timer_ = 0;
  if (bus_ && !why.empty()) {
    bus_ = nullptr;
    lost_(why);  // may destroy this pump: nothing after it
    return;
  }
  bus_ = nullptr;
}

void BusPump::Serve() {
  // serving_ keeps dispatch from nesting if a message handler leads back here.
  if (!bus_ || serving_) return;
  serving_ = true;
  int r = 0;
  for (int handled = 0; handled < kMessagesPerTurn && bus_; ++handled) {
    r = sd_bus_process(bus_, nullptr);
    if (r <= 0) break;
  }
  serving_ = false;
  if (!bus_) return;
  if (r < 0) return Stop(std::string("the bus went away (") + std::strerror(-r) + ")");
  Watch();
}

void BusPump::Watch() {
  if (!bus_) return;
  // A negative fd_ is the errno that sd_bus_get_fd returned in the constructor.
  if (fd_ < 0) return Stop(std::string("no connection (") + std::strerror(-fd_) + ")");
  const int wanted = sd_bus_get_events(bus_);
  if (wanted < 0) return Stop(std::string("the bus went away (") + std::strerror(-wanted) + ")");
  const bool writable = (wanted & POLLOUT) != 0;
  if (!watching_ || writable != watching_writable_) {
    UiBackend* ui = GetUiBackend();
    if (!ui) return Stop("no window system to watch the bus");
    ui->Watch(fd_, writable, [this] { Serve(); });
    watched_by_ = ui;
    watching_ = true;
    watching_writable_ = writable;
  }
  loop_.RemoveTimer(timer_);
  timer_ = 0;
  std::uint64_t until = 0;
  // The timeout is an absolute CLOCK_MONOTONIC time, and UINT64_MAX means none. With until 5000
  // and now 4200 the timer gets 800 microseconds; a time already past gives 0, not a wrapped
  // difference.
  if (sd_bus_get_timeout(bus_, &until) >= 0 && until != UINT64_MAX) {
    const std::uint64_t now = MonotonicMicros();
    const events::Micros left{static_cast<std::int64_t>(until > now ? until - now : 0)};
    timer_ = loop_.AddOneShot(loop_.Now() + left, [this] {
      timer_ = 0;
      Serve();
    });
  }
}

}  // namespace accessibility
