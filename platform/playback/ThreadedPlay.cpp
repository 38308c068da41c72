#include "playback/ThreadedPlay.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace playback {
namespace {

// The reader keeps at least two seconds queued, and tops the queue up a
// second at a time so that it wakes once a second.
constexpr std::size_t kReadAheadFrames = 2 * audio::kSampleRate;
constexpr std::size_t kRefillFrames = audio::kSampleRate;
constexpr auto kEndPoll = std::chrono::milliseconds(10);

}  // namespace

ThreadedPlay::ThreadedPlay(std::shared_ptr<drives::Drive> drive, audio::AudioOutput& output, PlayPlan plan,
                           std::string title, Done done)
    : drive_(std::move(drive)),
      plan_(std::move(plan)),
      title_(std::move(title)),
      source_(*drive_, plan_, &stop_reading_),
      output_(output),
      paces_(output.PacesItself()),
      done_(std::move(done)),
      queue_(kReadAheadFrames + kRefillFrames, kReadAheadFrames) {
  reader_ = std::thread([this] { ReadAhead(); });
  writer_ = std::thread([this] { Feed(); });
}

ThreadedPlay::~ThreadedPlay() {
  if (writer_.joinable()) Halt();
  if (reader_.joinable()) reader_.join();
}

Frame ThreadedPlay::Halt() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_reading_ = true;
  wake_.notify_all();
  queue_.Cancel();
  output_.Abort();  // a write waiting on a hung sound server returns now
  if (writer_.joinable()) writer_.join();
  // Only the writer asks the output: the position stays as it last saw it.
  std::lock_guard lock(mutex_);
  // What went into a file or nowhere is kept: count it as heard, so a
  // resume neither repeats nor skips it.
  if (!paces_) heard_ = written_;
  return heard_;
}

Frame ThreadedPlay::Heard() const {
  std::lock_guard lock(mutex_);
  return heard_;
}

void ThreadedPlay::ReadAhead() {
  std::vector<std::int16_t> buffer(static_cast<std::size_t>(kReadSectors) * drives::kSamplesPerSector);
  try {
    for (;;) {
      const std::size_t n = source_.Produce(buffer.data(), kReadSectors * kFramesPerSector);
      if (n == 0) return queue_.Finish();
      if (!queue_.Push(buffer.data(), n)) return;
    }
  } catch (const ReadStopped&) {
    // halted: the queue is cancelled already
  } catch (const std::exception& error) {
    queue_.Fail(error.what());
  }
}

void ThreadedPlay::Feed() {
  std::vector<std::int16_t> buffer(kWriteFrames * audio::kChannels);
  // However the play ends, the output lets its device sleep.
  struct EndOutput {
    audio::AudioOutput& output;
    ~EndOutput() { output.End(); }
  } end_output{output_};
  try {
    output_.Begin(title_);
    for (;;) {
      const std::size_t n = queue_.Pop(buffer.data(), kWriteFrames);
      if (n == 0) break;
      if (!paces_ && !WaitForTurn()) return;
      output_.Write(buffer.data(), n);
      {
        std::lock_guard lock(mutex_);
        written_ += static_cast<Frame>(n);
      }
      UpdateHeard();
    }
    if (queue_.Cancelled() || !WaitUntilAllHeard()) return;
    const std::optional<std::string> failure = queue_.Failure();
    if (!failure) output_.Drain();
    {
      std::lock_guard lock(mutex_);
      heard_ = written_;
    }
    done_(failure);
  } catch (const std::exception& error) {
    queue_.Cancel();
    if (!Stopping()) done_(std::string(error.what()));
  }
}

// An output that does not pace itself gets each write when its first
// frame is due. False when stopped while waiting.
bool ThreadedPlay::WaitForTurn() {
  std::unique_lock lock(mutex_);
  if (!pace_started_) {
    pace_start_ = std::chrono::steady_clock::now();
    pace_started_ = true;
  }
  const auto due = pace_start_ + DurationOf(written_);
  return !wake_.wait_until(lock, due, [this] { return stopping_; });
}

// After the last write: waits as long as the output said it takes to play
// what it holds, keeping the position current. (A sound server's latency
// never reaches zero: its own device latency stays once the stream ran
// dry, so the wait is timed rather than waiting for zero.) False when
// stopped while waiting.
bool ThreadedPlay::WaitUntilAllHeard() {
  UpdateHeard();
  const auto until = std::chrono::steady_clock::now() + DurationOf(Unheard());
  for (;;) {
    UpdateHeard();
    if (Unheard() == 0 || std::chrono::steady_clock::now() >= until) return !Stopping();
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, kEndPoll, [this] { return stopping_; })) return false;
  }
}

// Heard = written less what the output still holds; never moves back.
void ThreadedPlay::UpdateHeard() {
  Frame latency = 0;
  if (paces_) {
    latency = static_cast<Frame>(output_.LatencyFrames());
  } else {
    std::lock_guard lock(mutex_);
    if (pace_started_) latency = written_ - FramesIn(std::chrono::duration_cast<events::Micros>(
                                               std::chrono::steady_clock::now() - pace_start_));
  }
  std::lock_guard lock(mutex_);
  heard_ = std::clamp(written_ - std::max<Frame>(latency, 0), heard_, written_);
}

Frame ThreadedPlay::Unheard() const {
  std::lock_guard lock(mutex_);
  return written_ - heard_;
}

bool ThreadedPlay::Stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

}  // namespace playback
