/*
 * Reads a sound file through libsndfile and hands it out as 16-bit stereo, in blocks of at most
 * 4096 frames. Opening checks the file's shape and that it can be sought before a decoder takes
 * over the handle. Seek and Read share one position, counted in the file's own frames; for MPEG
 * files Seek starts early and calls Read to reach its target. Reading stops at the length the
 * header declares, and a file that gives out sooner raises ReadError.
 */
#include "drives/SndfileDecoder.h"

#include <sndfile.h>

#include <algorithm>
#include <vector>

#include "drives/Drive.h"
#include "drives/ImageFile.h"

namespace drives {

namespace {

// MP3 frames draw on bits held in the frames before them, so after a seek
// the decoder gives silence until it has decoded a few: a seek lands this
// far ahead and decodes the way to its target. Enough for the bit reservoir
// of any MP3 (8,192 was found to do at 44.1 kHz).
constexpr long long kMpegPrerollFrames = 16384;

// Owns the libsndfile handle and closes it when destroyed; a copy would close the same handle
// twice, so copying is deleted.
class SndfileDecoder final : public SoundDecoder {
 public:
  SndfileDecoder(const std::string& path, SNDFILE* file, const SF_INFO& info)
      : path_(path), file_(file), channels_(info.channels), rate_(info.samplerate), frames_(info.frames) {
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) preroll_ = kMpegPrerollFrames;
  }
  ~SndfileDecoder() override { sf_close(file_); }
  SndfileDecoder(const SndfileDecoder&) = delete;
  SndfileDecoder& operator=(const SndfileDecoder&) = delete;

  int Rate() const override { return rate_; }
  long long Frames() const override { return frames_; }

  // In an MPEG file Seek(20000) goes to frame 3616 and decodes 16384 frames, four blocks of 4096,
  // to stand at 20000; Seek(1000) has only 1000 frames before it and starts at 0. Other formats
  // have no preroll and go straight to the frame. The decoding can throw ReadError too.
  void Seek(long long frame) override {
    const long long preroll = std::min(frame, preroll_);
    const long long from = frame - preroll;
    if (sf_seek(file_, from, SEEK_SET) < 0) {
      throw DriveError(DriveFault::ReadError, "cannot read '" + path_ + "': frame " + std::to_string(from) +
                                                  " of the " + std::to_string(frames_) +
                                                  " its header promises cannot be reached (" + sf_strerror(file_) +
                                                  "; the file is cut short or damaged)");
    }
    // Must be set before the loop: Read works out what is left of the file from it, and moves it
    // on.
    position_ = from;
    std::vector<std::int16_t> skipped(4096 * 2);
    for (long long left = preroll; left > 0;) {
      const long long got = Read(skipped.data(), std::min(left, 4096LL));
      if (got == 0) break;
      left -= got;
    }
  }

  long long Read(std::int16_t* out, long long frames) override {
    constexpr long long kSndfileChunk = 4096;
    long long done = 0;
    while (done < frames && position_ < frames_) {
      // With 10000 frames declared and the position at 9000, a request for 5000 reads 1000 here,
      // and the loop then ends.
      const long long want = std::min({kSndfileChunk, frames - done, frames_ - position_});
      // sf_readf_short counts frames but writes a sample for every channel: 4096 frames of six
      // channels need room for 24576.
      decoded_.resize(static_cast<std::size_t>(want * channels_));
      const sf_count_t got = sf_readf_short(file_, decoded_.data(), want);
      // The loop's condition says frames are still due, so reading none is a failure here and not
      // the normal end.
      if (got <= 0) CutShort();
      for (long long f = 0; f < got; ++f) {
        const std::int16_t* frame = decoded_.data() + f * channels_;
        out[(done + f) * 2] = frame[0];
        out[(done + f) * 2 + 1] = frame[channels_ > 1 ? 1 : 0];
      }
      done += got;
      position_ += got;
    }
    return done;
  }

 private:
  [[noreturn]] void CutShort() const {
    // libsndfile reports no error for a file that simply ends early.
    const std::string why = sf_error(file_) != SF_ERR_NO_ERROR
                                ? std::string(sf_strerror(file_))
                                : "it ends after frame " + std::to_string(position_) + " of the " +
                                      std::to_string(frames_) +
                                      " its header promises (the file is cut short or damaged)";
    throw DriveError(DriveFault::ReadError, "cannot read '" + path_ + "': " + why);
  }

  std::string path_;
  SNDFILE* file_;
  int channels_;
  int rate_;
  long long frames_;
  long long preroll_ = 0;
  long long position_ = 0;
  std::vector<std::int16_t> decoded_;  // the file's frames, all its channels
};

}  // namespace

std::unique_ptr<SoundDecoder> OpenSndfileDecoder(const std::string& path, std::string* refusal) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    *refusal = sf_strerror(nullptr);
    return nullptr;
  }
  // No decoder owns the handle yet, so a refusal has to close it before it travels on to the
  // caller.
  try {
    CheckSoundShape(path, info.channels, info.samplerate, info.frames);
    if (!info.seekable) BadImage(path, "cannot be sought in, so its tracks cannot be found");
  } catch (...) {
    sf_close(file);
    throw;
  }
  return std::make_unique<SndfileDecoder>(path, file, info);
}

}  // namespace drives
