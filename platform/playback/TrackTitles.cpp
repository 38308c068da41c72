#include "playback/TrackTitles.h"

#include <limits>

namespace playback {

TrackTitles::TrackTitles(const drives::TableOfContents& toc) {
  for (const drives::Track& track : toc.tracks)
    starts_.push_back({units::FirstFrameOf(track.start), "Track " + std::to_string(track.number)});
}

const std::string& TrackTitles::At(SampleFrames disc) const {
  const std::string* title = &before_first_;
  for (const Start& start : starts_)
    if (start.disc <= disc) title = &start.title;
  return *title;
}

SampleFrames TrackTitles::ToNextTrack(SampleFrames disc) const {
  for (const Start& start : starts_)
    if (start.disc > disc) return start.disc - disc;
  return SampleFrames{std::numeric_limits<SampleFrames::rep>::max()};
}

}  // namespace playback
