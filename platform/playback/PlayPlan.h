#pragma once
// What a play sounds: the audio stretches of the disc from its first frame
// to its end, one after another, data tracks left out. Frames "into the
// play" count along that sequence.

#include <vector>

#include "playback/PlaybackFrames.h"

namespace playback {

class PlayPlan {
 public:
  PlayPlan() = default;
  PlayPlan(const drives::TableOfContents& toc, SampleFrames start, Sectors to);

  SampleFrames Length() const { return length_; }

  // The disc frame heard `into` frames into the play; the play's end once
  // all of it is heard.
  SampleFrames DiscFrameAt(SampleFrames into) const;

  // Frames from `into` to the end of the stretch it lies in.
  SampleFrames RunFrom(SampleFrames into) const;

 private:
  struct Stretch {
    SampleFrames begin, end, into;
  };
  void Add(SampleFrames begin, SampleFrames end);

  std::vector<Stretch> stretches_;
  SampleFrames length_{0};
  SampleFrames end_{0};
};

}  // namespace playback
