#pragma once
// What the output shows for the sound at each place on the disc: the track
// it belongs to, as desktops list the sound streams: its title where it has
// one, else "Track 3".

#include <map>
#include <string>
#include <vector>

#include "playback/PlaybackFrames.h"

namespace playback {

class TrackTitles {
 public:
  TrackTitles() = default;
  // `names` holds the titles of the tracks that have one, by number.
  explicit TrackTitles(const drives::TableOfContents& toc, const std::map<int, std::string>& names = {});

  // The title of the sound at disc frame `disc`.
  const std::string& At(SampleFrames disc) const;
  // Frames from `disc` to the next track's first frame; none past the last.
  SampleFrames ToNextTrack(SampleFrames disc) const;

 private:
  struct Start {
    SampleFrames disc;  // the track's first frame
    std::string title;
  };
  std::vector<Start> starts_;  // in disc order
  std::string before_first_ = "CD audio";
};

}  // namespace playback
