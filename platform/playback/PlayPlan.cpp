#include "playback/PlayPlan.h"

#include <algorithm>

#include "drives/Drive.h"

namespace playback {

PlayPlan::PlayPlan(const drives::TableOfContents& toc, Frame start, int to)
    : end_(std::max(Frame{to} * kFramesPerSector, start)) {
  Frame at = start;
  for (const drives::Track& track : toc.tracks) {
    if (track.audio) continue;
    const Frame data_begin = Frame{track.start} * kFramesPerSector;
    const Frame data_end = Frame{track.start + track.length} * kFramesPerSector;
    if (data_end <= at || data_begin >= end_) continue;
    Add(at, data_begin);
    at = std::max(at, data_end);
  }
  Add(at, end_);
}

Frame PlayPlan::DiscFrameAt(Frame into) const {
  for (const Stretch& s : stretches_)
    if (into < s.into + (s.end - s.begin)) return s.begin + (into - s.into);
  return end_;
}

Frame PlayPlan::RunFrom(Frame into) const {
  for (const Stretch& s : stretches_)
    if (into < s.into + (s.end - s.begin)) return s.into + (s.end - s.begin) - into;
  return 0;
}

void PlayPlan::Add(Frame begin, Frame end) {
  if (end <= begin) return;
  stretches_.push_back({begin, end, length_});
  length_ += end - begin;
}

}  // namespace playback
