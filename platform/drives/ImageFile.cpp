#include "drives/ImageFile.h"

#include <fcntl.h>
#include <soxr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "drives/Drive.h"
#include "drives/SoundDecoder.h"

namespace drives {

[[noreturn]] void BadImage(const std::string& path, const std::string& what) {
  throw DriveError(DriveFault::BadImage, "bad disc image: '" + path + "' " + what);
}

namespace {

// A FILE line may name anything; a fifo or a device would block or never end.
void CheckPlainFile(const std::string& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) BadImage(path, "is missing");
    BadImage(path, std::string("cannot be read: ") + std::strerror(errno));
  }
  if (!S_ISREG(info.st_mode)) BadImage(path, "is not a plain file");
}

}  // namespace

int OpenPlainFile(const std::string& path, long long& size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) BadImage(path, std::string("cannot be opened: ") + std::strerror(errno));
  struct stat info{};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    BadImage(path, "is not a plain file");
  }
  size = info.st_size;
  return fd;
}

RawImageFile::RawImageFile(const std::string& path, bool big_endian)
    : path_(path), big_endian_(big_endian) {
  CheckPlainFile(path);
  fd_ = OpenPlainFile(path, bytes_);
}

RawImageFile::~RawImageFile() {
  if (fd_ >= 0) ::close(fd_);
}

void RawImageFile::ReadSamples(long long position, int samples, std::int16_t* out) const {
  std::vector<unsigned char> bytes(static_cast<std::size_t>(samples) * 2, 0);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t got = ::pread(fd_, bytes.data() + done, bytes.size() - done,
                          static_cast<off_t>(position + static_cast<long long>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      throw DriveError(DriveFault::ReadError,
                       "cannot read '" + path_ + "': " + std::strerror(errno));
    }
    if (got == 0) {
      // Past the length the file had when the disc was loaded is silence;
      // before it, the file has shrunk since, and its sound is gone.
      const long long at = position + static_cast<long long>(done);
      if (at < bytes_) {
        throw DriveError(DriveFault::ReadError, "cannot read '" + path_ + "': it ends at byte " + std::to_string(at) +
                                                    " but held " + std::to_string(bytes_) +
                                                    " bytes when the disc was loaded (the file was cut short)");
      }
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  for (int i = 0; i < samples; ++i) {
    unsigned low = bytes[static_cast<std::size_t>(i) * 2 + (big_endian_ ? 1 : 0)];
    unsigned high = bytes[static_cast<std::size_t>(i) * 2 + (big_endian_ ? 0 : 1)];
    out[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
  }
}

// The resampler of a file not at 44.1 kHz: libsoxr, fed from the file in
// chunks, with what it has not taken yet kept here.
class SoundImageFile::Resampler {
 public:
  explicit Resampler(int rate) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    handle_ = soxr_create(rate, kRate, 2, &error, &io, &quality, nullptr);
    if (error != nullptr) throw std::runtime_error(error);
  }
  ~Resampler() { soxr_delete(handle_); }
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  void Restart() {
    soxr_clear(handle_);
    pending_.clear();
    taken_ = 0;
    ended_ = false;
  }

  // Resamples until `frames` are out or the file has ended and everything
  // is flushed; returns the frames written. `decode` fills a chunk.
  template <typename DecodeChunk>
  long long Produce(std::int16_t* out, long long frames, DecodeChunk decode) {
    long long done = 0;
    while (done < frames) {
      if (!ended_ && taken_ == pending_.size() / 2) {
        pending_.resize(kChunkFrames * 2);
        const long long got = decode(pending_.data(), kChunkFrames);
        pending_.resize(static_cast<std::size_t>(got) * 2);
        taken_ = 0;
        ended_ = got == 0;
      }
      std::size_t in_done = 0;
      std::size_t out_done = 0;
      const std::int16_t* in = ended_ ? nullptr : pending_.data() + taken_ * 2;
      soxr_error_t error = soxr_process(handle_, in, ended_ ? 0 : pending_.size() / 2 - taken_, &in_done,
                                        out + done * 2, static_cast<std::size_t>(frames - done), &out_done);
      if (error != nullptr) throw std::runtime_error(error);
      taken_ += in_done;
      done += static_cast<long long>(out_done);
      if (ended_ && out_done == 0) break;
    }
    return done;
  }

 private:
  static constexpr long long kChunkFrames = 4096;
  soxr_t handle_ = nullptr;
  std::vector<std::int16_t> pending_;  // stereo frames at the file's rate
  std::size_t taken_ = 0;              // of pending_, in frames
  bool ended_ = false;
};

namespace {
// Frames of the file's own rate decoded ahead of a seek's target so that
// the resampler's filter has settled when the target comes out.
constexpr long long kPrimingFrames = 8192;
}  // namespace

SoundImageFile::SoundImageFile(const std::string& path) : path_(path) {
  CheckPlainFile(path);
  decoder_ = OpenSoundDecoder(path);
  rate_ = decoder_->Rate();
  frames_ = (decoder_->Frames() * kRate + rate_ - 1) / rate_;
  if (rate_ != kRate) {
    try {
      resampler_ = std::make_unique<Resampler>(rate_);
    } catch (const std::runtime_error& error) {
      BadImage(path, std::string("cannot be resampled: ") + error.what());
    }
  }
}

SoundImageFile::~SoundImageFile() = default;

void SoundImageFile::Seek(long long first) {
  long long source = first;
  long long skip = 0;
  if (resampler_) {
    // Restart the resampler where the two rates' grids meet, a little ahead
    // of the target, so that its output falls on the same frames as a read
    // from the start of the file would.
    const long long common = std::gcd(static_cast<long long>(rate_), static_cast<long long>(kRate));
    const long long source_step = rate_ / common;
    const long long step = kRate / common;
    source = std::max(0LL, first * rate_ / kRate - kPrimingFrames);
    source -= source % source_step;
    skip = first - source / source_step * step;
    resampler_->Restart();
  }
  decoder_->Seek(source);
  std::vector<std::int16_t> skipped(4096 * 2);
  while (skip > 0) {
    const long long take = std::min(skip, 4096LL);
    Produce(skipped.data(), take);
    skip -= take;
  }
}

void SoundImageFile::Produce(std::int16_t* out, long long frames) {
  long long got = 0;
  if (resampler_) {
    try {
      got = resampler_->Produce(out, frames, [this](std::int16_t* chunk, long long count) { return decoder_->Read(chunk, count); });
    } catch (const std::runtime_error& error) {
      if (dynamic_cast<const DriveError*>(&error) != nullptr) throw;
      throw DriveError(DriveFault::ReadError, "cannot resample '" + path_ + "': " + error.what());
    }
  } else {
    got = decoder_->Read(out, frames);
  }
  // The rounding of a resampled length may leave a frame or so unmade.
  std::fill(out + got * 2, out + frames * 2, std::int16_t{0});
}

void SoundImageFile::ReadFrames(long long first, int frames, std::int16_t* out) {
  long long got = 0;
  if (first < frames_) {
    const bool follows_on = first == position_;
    position_ = -1;  // until this read is known to have gone through
    if (!follows_on) Seek(first);
    got = std::min<long long>(frames, frames_ - first);
    Produce(out, got);
    position_ = first + got;
  }
  std::fill(out + got * 2, out + static_cast<long long>(frames) * 2, std::int16_t{0});
}

}  // namespace drives
