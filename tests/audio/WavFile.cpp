/*
 * Decodes a finished WAV file into samples and builds the run a scripted disc should have
 * produced, both as flat vectors with left and right alternating. A test makes one of each and
 * passes them to the comparison, whose text is empty when they agree.
 */
#include "WavFile.h"

#include <sndfile.h>

#include <stdexcept>

#include "ScriptedDrive.h"

namespace audio_test {

std::vector<std::int16_t> ReadWavSamples(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  // With no handle to ask, the null argument fetches the error of the failed open.
  if (file == nullptr) throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
  const bool cd_format = info.samplerate == 44100 && info.channels == 2 &&
                         (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV &&
                         (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
  std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames) * 2);
  const sf_count_t read = sf_readf_short(file, samples.data(), info.frames);
  sf_close(file);
  if (!cd_format) throw std::runtime_error(path + " is not 44.1 kHz 16-bit stereo WAV");
  // A short read would leave zeros at the end of the vector, which a comparison would take for
  // recorded silence.
  if (read != info.frames) throw std::runtime_error(path + " ends before its header says");
  return samples;
}

std::vector<std::int16_t> ScriptedSamples(int first, int end) {
  std::vector<std::int16_t> samples;
  for (int sector = first; sector < end; ++sector)
    for (int i = 0; i < drives::kSamplesPerSector; ++i) samples.push_back(test_support::ScriptedDrive::SampleAt(sector, i));
  return samples;
}

std::string FirstDifference(const std::vector<std::int16_t>& got, const std::vector<std::int16_t>& want) {
  const std::size_t common = std::min(got.size(), want.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (got[i] != want[i]) {
      // Two samples make a frame, and sectors count from the start of the run, not of the disc. At
      // 588 frames a sector, index 1179 is frame 589, reported as sector 1 + 1.
      const std::size_t frame = i / 2;
      return "first difference at frame " + std::to_string(frame) + " (sector " +
             std::to_string(frame / units::kSampleFramesPerSector) + " + " +
             std::to_string(frame % units::kSampleFramesPerSector) + ")";
    }
  }
  // Reached when the shorter run matches the start of the longer, so the lengths are the whole
  // difference.
  if (got.size() != want.size())
    return "got " + std::to_string(got.size() / 2) + " frames, want " + std::to_string(want.size() / 2);
  return "";
}

}  // namespace audio_test
