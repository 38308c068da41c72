#pragma once
// The counts a play is measured in (units/Units.h): sample frames for the
// sound, sectors for the disc; a play's frames count from the disc's first
// sector, like its sectors. Used by the audio transport and its pieces only.

#include "audio/AudioOutput.h"
#include "drives/Drive.h"
#include "events/Clock.h"
#include "units/Units.h"

namespace playback {

using units::SampleFrames;
using units::Sectors;

constexpr SampleFrames kWriteFrames{4 * units::kSampleFramesPerSector};  // one output write: about 50 ms

}  // namespace playback
