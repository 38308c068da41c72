#pragma once
// Reading back what a WAV output wrote, and what a scripted disc holds.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace audio_test {

// A folder of its own for each test, removed afterwards.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The samples of a WAV file, read through libsndfile (which checks the
// header); throws when it cannot be read as 44.1 kHz 16-bit stereo.
std::vector<std::int16_t> ReadWavSamples(const std::string& path);

// What the scripted drive holds in sectors [first, end): interleaved samples.
std::vector<std::int16_t> ScriptedSamples(int first, int end);

// Where two sample runs first differ, as text for a failure message, or "".
std::string FirstDifference(const std::vector<std::int16_t>& got, const std::vector<std::int16_t>& want);

}  // namespace audio_test
