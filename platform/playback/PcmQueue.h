#pragma once
// A bounded first-in first-out queue of stereo frames between a thread that
// reads a disc and a thread that feeds an audio output. Either side blocks
// while it cannot go on; Cancel wakes both at once. Both sides wait on the
// play's clock (events/Clock.h), so a virtual clock counts a side blocked
// here as waiting.
//
// A reader that finds the queue full sleeps until it has drained to the
// refill mark, then tops it up in one go: it wakes once per refill rather
// than once per write of the other side (each wake-up of a thread costs
// about as much CPU as decoding a few blocks of FLAC).

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "events/Clock.h"
#include "units/Units.h"

namespace playback {

class PcmQueue {
 public:
  // `refill_at_frames` (at most the capacity): see above. By default the
  // reader waits for room for one frame.
  PcmQueue(units::SampleFrames capacity, events::Clock& clock);
  PcmQueue(units::SampleFrames capacity, units::SampleFrames refill_at, events::Clock& clock);

  // Adds every frame, waiting for room as needed. False when cancelled.
  bool Push(const std::int16_t* samples, units::SampleFrames frames);
  // Takes up to `max_frames`, waiting until there are some. Zero once the
  // queue is empty and finished or failed, or when it was cancelled.
  units::SampleFrames Pop(std::int16_t* out, units::SampleFrames max_frames);

  // No more frames will come: the reader reached the end...
  void Finish();
  // ...or could not go on, for this reason.
  void Fail(std::string why);
  void Cancel();

  bool Cancelled() const;
  std::optional<std::string> Failure() const;

 private:
  mutable std::mutex mutex_;
  events::Condition changed_;
  std::vector<std::int16_t> ring_;  // SamplesIn(capacity_)
  units::SampleFrames capacity_;
  units::SampleFrames refill_at_;  // a full queue takes frames again once down to this
  units::SampleFrames head_{0};    // first queued frame
  units::SampleFrames count_{0};   // queued frames
  bool finished_ = false;
  bool cancelled_ = false;
  std::optional<std::string> failure_;
};

}  // namespace playback
