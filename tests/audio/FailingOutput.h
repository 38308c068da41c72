#pragma once
// An audio output for tests that keeps every contract of a real one (it
// paces itself in real time, as a sound server does) and breaks where told:
// on its Nth write, or in its latency queries from the Nth write on.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "audio/AudioOutput.h"

namespace audio_test {

class FailingOutput final : public audio::AudioOutput {
 public:
  enum class Breaks { Never, Write, Latency };
  // `nth` counts writes from the output's making, the first being 1.
  explicit FailingOutput(Breaks breaks = Breaks::Never, int nth = 0) : breaks_(breaks), nth_(nth) {}

  void Begin(const std::string& title) override {
    std::lock_guard lock(mutex_);
    aborted_ = false;
    title_ = title;
    start_ = std::chrono::steady_clock::now();
    queued_ = 0;
  }

  void Write(const std::int16_t*, units::SampleFrames frames) override {
    const int write = ++writes_;
    if (breaks_ == Breaks::Write && write == nth_) throw audio::AudioError("the test output broke on write " + std::to_string(write));
    std::unique_lock lock(mutex_);
    // Holds a quarter second, then takes frames as fast as they are heard.
    queued_ += frames.value();
    const auto due = start_ + Duration(queued_ - kBufferFrames);
    changed_.wait_until(lock, due, [this] { return aborted_; });
  }

  units::SampleFrames LatencyFrames() override {
    if (breaks_ == Breaks::Latency && writes_ >= nth_) throw audio::AudioError("the test output lost track of time");
    std::lock_guard lock(mutex_);
    const auto played = (std::chrono::steady_clock::now() - start_) * audio::kSampleRate / std::chrono::seconds(1);
    return units::SampleFrames(std::max<long long>(queued_ - static_cast<long long>(played), 0));
  }

  void Retitle(const std::string& title) override {
    std::lock_guard lock(mutex_);
    title_ = title;
  }

  void Drain() override {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, start_ + Duration(queued_), [this] { return aborted_; });
  }

  void End() override {
    std::lock_guard lock(mutex_);
    queued_ = 0;
    start_ = std::chrono::steady_clock::now();
  }

  void Abort() override {
    std::lock_guard lock(mutex_);
    aborted_ = true;
    changed_.notify_all();
  }

  bool PacesItself() const override { return true; }
  std::string Describe() const override { return "failing"; }

  std::string Title() {
    std::lock_guard lock(mutex_);
    return title_;
  }
  int Writes() const { return writes_; }

 private:
  static constexpr long long kBufferFrames = audio::kSampleRate / 4;
  static std::chrono::steady_clock::duration Duration(long long frames) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::seconds(1)) * frames /
           audio::kSampleRate;
  }

  const Breaks breaks_;
  const int nth_;
  std::atomic<int> writes_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool aborted_ = false;
  std::string title_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  long long queued_ = 0;  // frames since Begin
};

}  // namespace audio_test
