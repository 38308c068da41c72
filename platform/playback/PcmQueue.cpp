#include "playback/PcmQueue.h"

#include <algorithm>
#include <stdexcept>

#include "audio/AudioOutput.h"

namespace playback {

PcmQueue::PcmQueue(std::size_t capacity_frames, events::Clock& clock)
    : PcmQueue(capacity_frames, capacity_frames == 0 ? 0 : capacity_frames - 1, clock) {}

PcmQueue::PcmQueue(std::size_t capacity_frames, std::size_t refill_at_frames, events::Clock& clock)
    : changed_(clock),
      ring_(capacity_frames * audio::kChannels),
      capacity_(capacity_frames),
      refill_at_(refill_at_frames) {
  if (capacity_frames == 0) throw std::invalid_argument("a PCM queue needs room for a frame");
  if (refill_at_frames >= capacity_frames) throw std::invalid_argument("a PCM queue refills below its capacity");
}

bool PcmQueue::Push(const std::int16_t* samples, std::size_t frames) {
  std::unique_lock lock(mutex_);
  while (frames > 0) {
    if (count_ == capacity_) changed_.Wait(lock, [this] { return cancelled_ || count_ <= refill_at_; });
    if (cancelled_) return false;
    const std::size_t tail = (head_ + count_) % capacity_;
    const std::size_t n = std::min({frames, capacity_ - count_, capacity_ - tail});
    std::copy_n(samples, n * audio::kChannels, ring_.begin() + static_cast<std::ptrdiff_t>(tail * audio::kChannels));
    samples += n * audio::kChannels;
    frames -= n;
    count_ += n;
    changed_.NotifyAll();
  }
  return true;
}

std::size_t PcmQueue::Pop(std::int16_t* out, std::size_t max_frames) {
  std::unique_lock lock(mutex_);
  changed_.Wait(lock, [this] { return cancelled_ || count_ > 0 || finished_ || failure_; });
  if (cancelled_) return 0;
  std::size_t taken = 0;
  while (taken < max_frames && count_ > 0) {
    const std::size_t n = std::min({max_frames - taken, count_, capacity_ - head_});
    std::copy_n(ring_.begin() + static_cast<std::ptrdiff_t>(head_ * audio::kChannels), n * audio::kChannels,
                out + taken * audio::kChannels);
    head_ = (head_ + n) % capacity_;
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
