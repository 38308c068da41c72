#pragma once
// The units a play is counted in: stereo sample frames, and how they turn
// into time and back. Used by the audio transport and its pieces only.

#include <cstddef>

#include "audio/AudioOutput.h"
#include "drives/Drive.h"
#include "events/Clock.h"

namespace playback {

using Frame = long long;  // stereo sample frames counted from the disc's first sector
constexpr Frame kFramesPerSector = units::kSampleFramesPerSector;
constexpr Frame kWriteFrames = 4 * kFramesPerSector;  // one output write: about 50 ms

inline Frame FramesIn(events::Micros elapsed) { return elapsed.count() * audio::kSampleRate / 1000000; }

inline events::Micros DurationOf(Frame frames) {
  return events::Micros((frames * 1000000 + audio::kSampleRate - 1) / audio::kSampleRate);
}

}  // namespace playback
