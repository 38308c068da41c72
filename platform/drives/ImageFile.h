#pragma once
// The data files of a disc image, open for reading. Raw files are read by
// byte position; sound files (WAVE, FLAC, AIFF) by stereo frame.

#include <cstdint>
#include <memory>
#include <string>

typedef struct sf_private_tag SNDFILE;

namespace drives {

// A raw file: audio as 16-bit stereo samples, little-endian (BINARY) or
// big-endian (MOTOROLA); data tracks as raw sectors.
class RawImageFile {
 public:
  // Throws DriveError BadImage when the file is missing or not a plain file.
  RawImageFile(const std::string& path, bool big_endian);
  ~RawImageFile();
  RawImageFile(const RawImageFile&) = delete;
  RawImageFile& operator=(const RawImageFile&) = delete;

  long long Bytes() const { return bytes_; }
  // Reads `samples` samples starting at byte `position`; what lies past the
  // end of the file reads as silence. Throws DriveError ReadError.
  void ReadSamples(long long position, int samples, std::int16_t* out) const;

 private:
  std::string path_;
  int fd_ = -1;
  bool big_endian_ = false;
  long long bytes_ = 0;
};

// A sound file read through libsndfile; it must hold 44.1 kHz 16-bit stereo.
class SoundImageFile {
 public:
  // Throws DriveError BadImage when the file is missing, unreadable or of
  // another format.
  explicit SoundImageFile(const std::string& path);
  ~SoundImageFile();
  SoundImageFile(const SoundImageFile&) = delete;
  SoundImageFile& operator=(const SoundImageFile&) = delete;

  long long Frames() const { return frames_; }
  // Reads `frames` stereo frames from `first`; past the end reads as silence.
  // Not safe to call from two threads at once (the file has one position).
  void ReadFrames(long long first, int frames, std::int16_t* out);

 private:
  std::string path_;
  SNDFILE* file_ = nullptr;
  long long frames_ = 0;
  // Where the decoder stands. A play reads on from where the last read
  // ended, and seeking a compressed file costs a search and a decode of the
  // block around the target, so a read that follows on does not seek.
  // Negative: unknown (after a failed read).
  long long position_ = 0;
};

}  // namespace drives
