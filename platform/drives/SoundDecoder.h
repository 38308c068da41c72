#pragma once
// A sound file decoded at its own rate, as 16-bit stereo: mono is doubled and
// a file of more channels gives its first two. SoundImageFile reads disc
// images through this and resamples what is not at 44.1 kHz; the backends are
// libsndfile (SndfileDecoder) and FFmpeg (FfmpegDecoder).

#include <cstdint>
#include <memory>
#include <string>

namespace drives {

class SoundDecoder {
 public:
  virtual ~SoundDecoder() = default;

  // Frames a second, as the file holds them.
  virtual int Rate() const = 0;
  // The file's length in frames at its own rate: what its header or stream
  // declares, checked when it is opened.
  virtual long long Frames() const = 0;
  // Makes the next Read start exactly at `frame` (0 <= frame <= Frames()).
  // Throws DriveError ReadError when the file cannot be sought that far.
  virtual void Seek(long long frame) = 0;
  // Up to `frames` stereo frames from where the reading stands, fewer only at
  // Frames(); what the file decodes past Frames() is never given. Throws
  // DriveError ReadError when the file ends before Frames() or is damaged.
  virtual long long Read(std::int16_t* out, long long frames) = 0;
};

// Opens `path` (a plain file) with the backend that reads it, told by its
// content. Throws DriveError BadImage, with the reason, when none does or the
// sound cannot be played (no channels, an absurd rate or length).
std::unique_ptr<SoundDecoder> OpenSoundDecoder(const std::string& path);

// For the backends: refuses (BadImage) a file whose shape no disc holds.
void CheckSoundShape(const std::string& path, int channels, int rate, long long frames);

}  // namespace drives
