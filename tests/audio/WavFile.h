#pragma once
// Reading back what a WAV output wrote, and what a scripted disc holds.

#include <cstdint>
#include <string>
#include <vector>

#include "TempFolder.h"

namespace audio_test {

using test_support::TempFolder;

// The samples of a WAV file, read through libsndfile (which checks the
// header); throws when it cannot be read as 44.1 kHz 16-bit stereo.
std::vector<std::int16_t> ReadWavSamples(const std::string& path);

// What the scripted drive holds in sectors [first, end): interleaved samples.
std::vector<std::int16_t> ScriptedSamples(int first, int end);

// Where two sample runs first differ, as text for a failure message, or "".
std::string FirstDifference(const std::vector<std::int16_t>& got, const std::vector<std::int16_t>& want);

}  // namespace audio_test
