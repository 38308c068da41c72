/*
 * Lays a play out as the stretches of disc left once data tracks are cut out, and maps play
 * positions onto them. The walk only moves forward, so it counts on the tracks coming in disc
 * order.
 */
#include "playback/PlayPlan.h"

#include <algorithm>

#include "drives/Drive.h"

namespace playback {

PlayPlan::PlayPlan(const drives::TableOfContents& toc, SampleFrames start, Sectors to)
    : end_(std::max(units::FirstFrameOf(to), start)) {
  SampleFrames at = start;
  for (const drives::Track& track : toc.tracks) {
    if (track.audio) continue;
    const SampleFrames data_begin = units::FirstFrameOf(track.start);
    const SampleFrames data_end = units::FirstFrameOf(track.start + track.length);
    if (data_end <= at || data_begin >= end_) continue;
    Add(at, data_begin);
    at = std::max(at, data_end);
  }
  Add(at, end_);
}

// With stretches 0 to 40 and 60 to 100, position 50 is 10 into the second, so disc frame 70. From
// Length() on, the answer is the play's end.
SampleFrames PlayPlan::DiscFrameAt(SampleFrames into) const {
  for (const Stretch& s : stretches_)
    if (into < s.into + (s.end - s.begin)) return s.begin + (into - s.into);
  return end_;
}

SampleFrames PlayPlan::RunFrom(SampleFrames into) const {
  for (const Stretch& s : stretches_)
    if (into < s.into + (s.end - s.begin)) return s.into + (s.end - s.begin) - into;
  return SampleFrames{0};
}

void PlayPlan::Add(SampleFrames begin, SampleFrames end) {
  if (end <= begin) return;
  stretches_.push_back({begin, end, length_});
  length_ += end - begin;
}

}  // namespace playback
