/*
 * Passes frames between two threads through a ring buffer, with one mutex over its changing state
 * and one condition for both directions. Push copies in behind the queued frames and Pop copies
 * out from the front, in pieces that stop at the ring's end. Finish and Fail let Pop drain what is
 * queued first, while Cancel ends both sides at once.
 */
#include "playback/PcmQueue.h"

#include <algorithm>
#include <stdexcept>

#include "audio/AudioOutput.h"

namespace playback {
namespace {

using audio::SamplesIn;
using units::SampleFrames;

constexpr SampleFrames kNone{0};

}  // namespace

// A capacity of zero or less passes a mark of zero, so that the check on the capacity is the one
// that throws.
PcmQueue::PcmQueue(SampleFrames capacity, events::Clock& clock)
    : PcmQueue(capacity, capacity <= kNone ? kNone : capacity - SampleFrames{1}, clock) {}

PcmQueue::PcmQueue(SampleFrames capacity, SampleFrames refill_at, events::Clock& clock)
    : changed_(clock), capacity_(capacity), refill_at_(refill_at) {
  if (capacity <= kNone) throw std::invalid_argument("a PCM queue needs room for a frame");
  // A mark equal to the capacity would end Push's wait with the queue still full, and its loop
  // would spin, copying nothing.
  if (refill_at >= capacity || refill_at < kNone) throw std::invalid_argument("a PCM queue refills below its capacity");
  ring_.resize(SamplesIn(capacity));
}

bool PcmQueue::Push(const std::int16_t* samples, SampleFrames frames) {
  std::unique_lock lock(mutex_);
  while (frames > kNone) {
    if (count_ == capacity_) changed_.Wait(lock, [this] { return cancelled_ || count_ <= refill_at_; });
    if (cancelled_) return false;
    const SampleFrames tail((head_ + count_).value() % capacity_.value());
    // With capacity 10, head 7 and one frame queued, tail is 8: at most 2 frames fit before the
    // ring's end, and the next pass goes on at 0.
    const SampleFrames n = std::min({frames, capacity_ - count_, capacity_ - tail});
    std::copy_n(samples, SamplesIn(n), ring_.begin() + static_cast<std::ptrdiff_t>(SamplesIn(tail)));
    samples += SamplesIn(n);
    frames -= n;
    count_ += n;
    changed_.NotifyAll();
  }
  return true;
}

SampleFrames PcmQueue::Pop(std::int16_t* out, SampleFrames max_frames) {
  std::unique_lock lock(mutex_);
  changed_.Wait(lock, [this] { return cancelled_ || count_ > kNone || finished_ || failure_; });
  if (cancelled_) return kNone;
  SampleFrames taken{0};
  while (taken < max_frames && count_ > kNone) {
    const SampleFrames n = std::min({max_frames - taken, count_, capacity_ - head_});
    std::copy_n(ring_.begin() + static_cast<std::ptrdiff_t>(SamplesIn(head_)), SamplesIn(n), out + SamplesIn(taken));
    head_ = SampleFrames((head_ + n).value() % capacity_.value());
    count_ -= n;
    taken += n;
  }
  // A waiting reader only wants to hear of the refill mark: waking it
  // sooner would only send it back to sleep.
  if (count_ <= refill_at_) changed_.NotifyAll();
  return taken;
}

void PcmQueue::Finish() {
  std::lock_guard lock(mutex_);
  finished_ = true;
  changed_.NotifyAll();
}

// Once Pop has drained the queue and returns zero, Failure() tells this end from a finished one.
void PcmQueue::Fail(std::string why) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(why);
  changed_.NotifyAll();
}

void PcmQueue::Cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  changed_.NotifyAll();
}

bool PcmQueue::Cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

std::optional<std::string> PcmQueue::Failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

}  // namespace playback
