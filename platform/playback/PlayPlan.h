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
  PlayPlan(const drives::TableOfContents& toc, Frame start, int to);

  Frame Length() const { return length_; }

  // The disc frame heard `into` frames into the play; the play's end once
  // all of it is heard.
  Frame DiscFrameAt(Frame into) const;

  // Frames from `into` to the end of the stretch it lies in.
  Frame RunFrom(Frame into) const;

 private:
  struct Stretch {
    Frame begin, end, into;
  };
  void Add(Frame begin, Frame end);

  std::vector<Stretch> stretches_;
  Frame length_ = 0;
  Frame end_ = 0;
};

}  // namespace playback
