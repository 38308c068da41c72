/*
 * Turns the table of contents into start frames with titles, which both lookups scan front to
 * back, relying on disc order.
 */
#include "playback/TrackTitles.h"

#include <limits>

namespace playback {

TrackTitles::TrackTitles(const drives::TableOfContents& toc, const std::map<int, std::string>& names) {
  for (const drives::Track& track : toc.tracks) {
    const auto name = names.find(track.number);
    starts_.push_back({units::FirstFrameOf(track.start),
                       name != names.end() ? name->second : "Track " + std::to_string(track.number)});
  }
}

const std::string& TrackTitles::At(SampleFrames disc) const {
  const std::string* title = &before_first_;
  // The last start not after `disc` wins: with starts 0 and 1000, frame 1000 gets the second
  // title.
  for (const Start& start : starts_)
    if (start.disc <= disc) title = &start.title;
  return *title;
}

SampleFrames TrackTitles::ToNextTrack(SampleFrames disc) const {
  for (const Start& start : starts_)
    if (start.disc > disc) return start.disc - disc;
  // The largest count, so a caller's min() with a block keeps the block.
  return SampleFrames{std::numeric_limits<SampleFrames::rep>::max()};
}

}  // namespace playback
