#include "ClockTransport.h"

#include <algorithm>

#include "events/EventLoop.h"

namespace test_support {
namespace {

// Plays nothing: the position runs with the loop's clock, 75 sectors a
// second, and the end of a play is a one-shot timer at the exact end.
class ClockTransport final : public playback::Transport {
 public:
  explicit ClockTransport(events::EventLoop& loop) : loop_(loop) {}
  ~ClockTransport() override { loop_.RemoveTimer(end_timer_); }

  void Play(units::Sectors from, units::Sectors to) override {
    Halt();
    position_ = from;
    end_ = std::max(from, to);
    started_ = loop_.Now();
    playing_ = true;
    end_timer_ = loop_.AddOneShot(started_ + units::DurationOf(end_ - from), [this] {
      end_timer_ = 0;
      position_ = end_;
      playing_ = false;
      if (on_end_) on_end_();
    });
  }

  void Halt() override {
    position_ = Position();
    playing_ = false;
    loop_.RemoveTimer(end_timer_);
    end_timer_ = 0;
  }

  void Seek(units::Sectors sector) override {
    Halt();
    position_ = sector;
  }

  units::Sectors Position() override {
    if (!playing_) return position_;
    return std::min(position_ + units::SectorsIn(loop_.Now() - started_), end_);
  }

  bool Playing() override { return playing_; }

 private:
  events::EventLoop& loop_;
  units::Sectors position_{0};
  units::Sectors end_{0};
  bool playing_ = false;
  events::Micros started_{0};
  events::EventLoop::TimerId end_timer_ = 0;
};

}  // namespace

std::unique_ptr<playback::Transport> MakeClockTransport(events::EventLoop& loop) {
  return std::make_unique<ClockTransport>(loop);
}

}  // namespace test_support
