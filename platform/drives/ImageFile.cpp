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
    if (got == 0) break;  // the rest lies past the end: silence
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
    if (sf_seek(file_, first, SEEK_SET) < 0) {
      throw DriveError(DriveFault::ReadError, "cannot seek in '" + path_ + "': " + sf_strerror(file_));
    }
    got = sf_readf_short(file_, out, frames);
    if (got < 0) got = 0;
    if (got < frames && first + got < frames_) {
      throw DriveError(DriveFault::ReadError, "cannot read '" + path_ + "': " + sf_strerror(file_));
    }
  }
  std::fill(out + got * 2, out + static_cast<long long>(frames) * 2, std::int16_t{0});
}

}  // namespace drives
