#pragma once
// De-emphasis, as a CD player applies it to tracks recorded with
// pre-emphasis (the table of contents' flag): the 50/15 us shelf, whose
// analog response is H(s) = (1 + s * 15 us) / (1 + s * 50 us), unity at
// 0 Hz, -4.5 dB at 5 kHz, -7.6 dB at 10 kHz and -9 dB at 16 kHz.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "playback/PlaybackFrames.h"

namespace playback {

// The shelf as a first-order filter at 44.1 kHz, on each channel of
// interleaved stereo frames. It remembers the last frame it filtered, so
// that sound fed in pieces comes out as if fed at once.
class DeemphasisFilter {
 public:
  // Filters `frames` frames in place, rounded and clipped to 16 bits.
  void Apply(std::int16_t* samples, SampleFrames frames);
  // Forgets the frames filtered so far, as at the start of a track.
  void Reset() { channels_ = {}; }

 private:
  struct Channel {
    double in = 0;   // the last input sample
    double out = 0;  // the last output, unrounded
  };
  std::array<Channel, audio::kChannels> channels_{};
};

// Which frames of a play are de-emphasised: those of the tracks recorded
// with pre-emphasis, unless the user turned de-emphasis off. The filter
// starts afresh at each track's first frame and wherever the frames given
// do not follow on from the last ones (a skipped data track); a play (and
// so a seek, which starts a new one) starts afresh too. Other frames pass
// untouched.
class TrackDeemphasis {
 public:
  TrackDeemphasis() = default;  // nothing de-emphasised
  TrackDeemphasis(const drives::TableOfContents& toc, bool enabled);

  // `samples` hold `frames` frames heard from disc frame `disc` on.
  void Apply(SampleFrames disc, std::int16_t* samples, SampleFrames frames);

 private:
  struct Span {
    SampleFrames begin, end;  // a pre-emphasised track's frames
  };
  std::vector<Span> spans_;
  DeemphasisFilter filter_;
  static constexpr std::size_t kNoSpan = static_cast<std::size_t>(-1);
  std::size_t filtering_ = kNoSpan;  // the span the filter's state belongs to
  SampleFrames next_{0};             // the frame that continues it
};

}  // namespace playback
