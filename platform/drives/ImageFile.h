#pragma once
// The data files of a disc image, open for reading. Raw files are read by
// byte position; sound files by stereo frame.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace drives {

class SoundDecoder;

// Throws DriveError BadImage: "bad disc image: '<path>' <what>".
[[noreturn]] void BadImage(const std::string& path, const std::string& what);

// Opens `path` for reading, without blocking (a fifo named as a disc would
// hang the open), and returns the descriptor; `size` gets its length.
// Throws DriveError BadImage when it cannot be opened or is not a plain file.
int OpenPlainFile(const std::string& path, long long& size);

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

// A sound file of any kind libsndfile or FFmpeg decodes (WAVE, AIFF, FLAC,
// Ogg Vorbis, Opus, MP3, WavPack, Monkey's Audio, TTA, ALAC, WMA Lossless,
// ...), told by its content (see SoundDecoder). It reads as 44.1 kHz 16-bit
// stereo whatever it holds: mono is doubled, a file of more channels gives
// its first two, other sample widths are converted and other rates resampled
// (libsoxr), streaming, so that frame f of the file as read is the sound at
// f / 44100 s, wherever a read starts.
class SoundImageFile {
 public:
  static constexpr int kRate = 44100;

  // Throws DriveError BadImage when the file is missing, not a plain file,
  // or not sound either backend can read (with its reason).
  explicit SoundImageFile(const std::string& path);
  ~SoundImageFile();
  SoundImageFile(const SoundImageFile&) = delete;
  SoundImageFile& operator=(const SoundImageFile&) = delete;

  // Stereo frames at 44.1 kHz.
  long long Frames() const { return frames_; }
  // Reads `frames` stereo frames from `first`; past the end reads as silence.
  // Throws DriveError ReadError when the file holds less than it declared.
  // Not safe to call from two threads at once (the file has one position).
  void ReadFrames(long long first, int frames, std::int16_t* out);

 private:
  class Resampler;

  void Seek(long long first);
  // Exactly `frames` stereo frames at 44.1 kHz from where the reading stands.
  void Produce(std::int16_t* out, long long frames);

  std::string path_;
  std::unique_ptr<SoundDecoder> decoder_;
  int rate_ = kRate;  // the file's own
  long long frames_ = 0;
  std::unique_ptr<Resampler> resampler_;  // null at 44.1 kHz
  // Where the reading stands, in frames at 44.1 kHz. A play reads on from
  // where the last read ended, and seeking a compressed file costs a search
  // and a decode of the block around the target (and a resampled one the
  // priming of the filter), so a read that follows on does not seek.
  // Negative: unknown (after a failed read).
  long long position_ = 0;
};

}  // namespace drives
