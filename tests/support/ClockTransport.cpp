#include "ClockTransport.h"

#include <algorithm>

#include "drives/Drive.h"
#include "events/EventLoop.h"

namespace test_support {
namespace {

// Plays nothing: the position runs with the loop's clock, 75 sectors a
// second, and the end of a play is a one-shot timer at the exact end.
class ClockTransport final : public playback::Transport {
 public:
  explicit ClockTransport(events::EventLoop& loop) : loop_(loop) {}
  ~ClockTransport() override { loop_.RemoveTimer(end_timer_); }

  void Play(int from, int to) override {
    Halt();
    position_ = from;
    end_ = std::max(from, to);
    started_ = loop_.Now();
    playing_ = true;
    const auto duration = events::Micros((static_cast<long long>(end_ - from) * 1000000 +
                                          drives::kFramesPerSecond - 1) /
                                         drives::kFramesPerSecond);
    end_timer_ = loop_.AddOneShot(started_ + duration, [this] {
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

  void Seek(int sector) override {
    Halt();
    position_ = sector;
  }

  int Position() override {
    if (!playing_) return position_;
    const long long elapsed = (loop_.Now() - started_).count();
    const long long frames = elapsed * drives::kFramesPerSecond / 1000000;
    return static_cast<int>(std::min<long long>(position_ + frames, end_));
  }

  bool Playing() override { return playing_; }

 private:
  events::EventLoop& loop_;
  int position_ = 0;
  int end_ = 0;
  bool playing_ = false;
  events::Micros started_{0};
  events::EventLoop::TimerId end_timer_ = 0;
};

}  // namespace

std::unique_ptr<playback::Transport> MakeClockTransport(events::EventLoop& loop) {
  return std::make_unique<ClockTransport>(loop);
}

}  // namespace test_support
