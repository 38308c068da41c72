#include "audio/AudioOutput.h"

#include <algorithm>
#include <vector>

namespace audio {
namespace {

// What an output that does not say what it wants is given at a time: four
// sectors of a disc, about 50 ms.
constexpr units::SampleFrames kDefaultFillFrames{4 * units::kSampleFramesPerSector};

}  // namespace

units::SampleFrames AudioOutput::WriteFrom(const Fill& fill) {
  std::vector<std::int16_t> block(SamplesIn(kDefaultFillFrames));
  const units::SampleFrames frames = std::min(fill(block.data(), kDefaultFillFrames), kDefaultFillFrames);
  if (frames > units::SampleFrames{0}) Write(block.data(), frames);
  return std::max(frames, units::SampleFrames{0});
}

}  // namespace audio
