// Any bytes as the sound file behind a disc image (WAVE, FLAC, MP3, Ogg and
// AIFF headers through libsndfile; WavPack, TTA, ALAC in MP4 and CAF, AAC
// through FFmpeg; their lengths, truncation): the file is refused with a
// clear error, or it reads as 44.1 kHz stereo within the frames it declares,
// each read whole or failing with a clear error, and silence past its end.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "drives/Drive.h"
#include "drives/ImageFile.h"

namespace {

const std::string& SoundPath() {
  static const std::string path = [] {
    char pattern[] = "/tmp/quorvane-fuzz-sound-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    return std::string(pattern) + "/track.wav";
  }();
  return path;
}

// A read of `frames` from `first`: whole, or a clear ReadError.
void CheckRead(drives::SoundImageFile& file, long long first, int frames) {
  std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2 + 2, 0x5A5A);
  try {
    file.ReadFrames(first, frames, out.data());
  } catch (const drives::DriveError& error) {
    FUZZ_CHECK(error.Fault() == drives::DriveFault::ReadError && std::string(error.what()).find(SoundPath()) != std::string::npos,
               "an unclear error reading frame " << first << ": " << error.what());
    return;
  }
  FUZZ_CHECK(out[out.size() - 1] == 0x5A5A && out[out.size() - 2] == 0x5A5A, "a read wrote past its buffer");
  // Past the declared end is silence, never more of the file.
  for (long long f = std::max(0LL, file.Frames() - first); f < frames; ++f) {
    FUZZ_CHECK(out[static_cast<std::size_t>(f) * 2] == 0 && out[static_cast<std::size_t>(f) * 2 + 1] == 0,
               "frame " << first + f << " past the end (" << file.Frames() << ") is not silent");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::ofstream(SoundPath(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try {
    drives::SoundImageFile file(SoundPath());
    const long long frames = file.Frames();
    FUZZ_CHECK(frames >= 0, "a negative length");
    // In play order from the start, then seeks about the file and its end.
    const int chunk = 588 * 4;
    for (long long at = 0; at < std::min(frames, 20LL * chunk); at += chunk) CheckRead(file, at, chunk);
    for (long long at : {frames / 2, frames - 1, frames - 700, frames, frames + 5, 1LL, 0LL}) {
      if (at >= 0) CheckRead(file, at, 700);
    }
  } catch (const drives::DriveError& error) {
    FUZZ_CHECK(error.Fault() == drives::DriveFault::BadImage && std::string(error.what()).find(SoundPath()) != std::string::npos,
               "an unclear refusal: " << error.what());
  }
  return 0;
}
