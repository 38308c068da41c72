#pragma once
// The one clock the platform runs on. The real program uses the steady
// clock; behaviour tests use a virtual clock that only moves when told to,
// so timer ticks, play positions and end-of-play are exact and instant.

#include <atomic>
#include <chrono>

namespace events {

using Micros = std::chrono::microseconds;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Micros Now() const = 0;
};

class SteadyClock final : public Clock {
 public:
  Micros Now() const override;
};

class VirtualClock final : public Clock {
 public:
  Micros Now() const override { return Micros(now_.load()); }
  void Set(Micros now) { now_.store(now.count()); }

 private:
  std::atomic<Micros::rep> now_{0};
};

}  // namespace events
