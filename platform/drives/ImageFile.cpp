#include "drives/ImageFile.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "drives/Drive.h"

namespace drives {
namespace {

[[noreturn]] void BadImage(const std::string& path, const std::string& what) {
  throw DriveError(DriveFault::BadImage, "bad disc image: '" + path + "' " + what);
}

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

RawImageFile::RawImageFile(const std::string& path, bool big_endian)
    : path_(path), big_endian_(big_endian) {
  CheckPlainFile(path);
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) BadImage(path, std::string("cannot be opened: ") + std::strerror(errno));
  struct stat info{};
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd_);
    BadImage(path, "is not a plain file");
  }
  bytes_ = info.st_size;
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

SoundImageFile::SoundImageFile(const std::string& path) : path_(path) {
  CheckPlainFile(path);
  SF_INFO info{};
  file_ = sf_open(path.c_str(), SFM_READ, &info);
  if (file_ == nullptr) BadImage(path, std::string("cannot be read as sound: ") + sf_strerror(nullptr));
  int subtype = info.format & SF_FORMAT_SUBMASK;
  if (info.samplerate != 44100 || info.channels != 2 || subtype != SF_FORMAT_PCM_16) {
    sf_close(file_);
    file_ = nullptr;
    BadImage(path, "must hold 44.1 kHz 16-bit stereo sound (it holds " +
                       std::to_string(info.samplerate) + " Hz, " + std::to_string(info.channels) +
                       " channel(s)" + (subtype == SF_FORMAT_PCM_16 ? ", 16-bit" : ", not 16-bit") + ")");
  }
  frames_ = info.frames;
}

SoundImageFile::~SoundImageFile() {
  if (file_ != nullptr) sf_close(file_);
}

void SoundImageFile::ReadFrames(long long first, int frames, std::int16_t* out) {
  sf_count_t got = 0;
  if (first < frames_) {
    const bool follows_on = first == position_;
    position_ = -1;  // until this read is known to have gone through
    if (!follows_on && sf_seek(file_, first, SEEK_SET) < 0) {
      throw DriveError(DriveFault::ReadError, "cannot read '" + path_ + "': frame " + std::to_string(first) + " of the " +
                                                  std::to_string(frames_) + " its header promises cannot be reached (" +
                                                  sf_strerror(file_) + "; the file is cut short or damaged)");
    }
    got = sf_readf_short(file_, out, frames);
    if (got < 0) got = 0;
    if (got < frames && first + got < frames_) {
      // libsndfile reports no error for a file that simply ends early.
      const std::string why = sf_error(file_) != SF_ERR_NO_ERROR
                                  ? std::string(sf_strerror(file_))
                                  : "it ends after frame " + std::to_string(first + got) + " of the " +
                                        std::to_string(frames_) + " its header promises (the file is cut short or damaged)";
      throw DriveError(DriveFault::ReadError, "cannot read '" + path_ + "': " + why);
    }
    position_ = first + got;
  }
  std::fill(out + got * 2, out + static_cast<long long>(frames) * 2, std::int16_t{0});
}

}  // namespace drives
