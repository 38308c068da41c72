#include "playback/TrackTitles.h"

#include <limits>

namespace playback {

TrackTitles::TrackTitles(const drives::TableOfContents& toc) {
  for (const drives::Track& track : toc.tracks)
    starts_.push_back({Frame{track.start} * kFramesPerSector, "Track " + std::to_string(track.number)});
}

const std::string& TrackTitles::At(Frame disc) const {
  const std::string* title = &before_first_;
  for (const Start& start : starts_)
    if (start.disc <= disc) title = &start.title;
  return *title;
}

Frame TrackTitles::ToNextTrack(Frame disc) const {
  for (const Start& start : starts_)
    if (start.disc > disc) return start.disc - disc;
  return std::numeric_limits<Frame>::max();
}

}  // namespace playback
