#include "audio/AudioOutput.h"

#include <vector>

namespace audio {
namespace {

// What an output that does not say what it wants is given at a time: four
// sectors of a disc, about 50 ms.
constexpr std::size_t kDefaultFillFrames = 4 * units::kSampleFramesPerSector;

}  // namespace

std::size_t AudioOutput::WriteFrom(const Fill& fill) {
  std::vector<std::int16_t> block(kDefaultFillFrames * kChannels);
  const std::size_t frames = fill(block.data(), kDefaultFillFrames);
  if (frames > 0) Write(block.data(), frames);
  return frames;
}

}  // namespace audio
