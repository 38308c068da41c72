#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>
#include <algorithm>

#include "audio/AudioOutput.h"
#include "setup/Setup.h"

namespace audio {
namespace {

constexpr std::size_t kHeaderBytes = 44;

void PutLe(unsigned char* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// A canonical 44-byte PCM header for `data_bytes` of samples.
void MakeHeader(unsigned char* header, std::uint64_t data_bytes) {
  // A RIFF file cannot say more than 4 GiB; past that the sizes stay at the
  // largest value, which players read as "to the end of the file".
  const auto limit = std::numeric_limits<std::uint32_t>::max() - kHeaderBytes;
  const auto data = static_cast<std::uint32_t>(std::min<std::uint64_t>(data_bytes, limit));
  std::memcpy(header, "RIFF", 4);
  PutLe(header + 4, static_cast<std::uint32_t>(data + kHeaderBytes - 8), 4);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutLe(header + 16, 16, 4);  // size of the fmt chunk
  PutLe(header + 20, 1, 2);   // integer PCM
  PutLe(header + 22, kChannels, 2);
  PutLe(header + 24, kSampleRate, 4);
  PutLe(header + 28, kSampleRate * kBytesPerFrame, 4);
  PutLe(header + 32, kBytesPerFrame, 2);
  PutLe(header + 34, 16, 2);  // bits per sample
  std::memcpy(header + 36, "data", 4);
  PutLe(header + 40, data, 4);
}

// Opens the file for writing from its start, refusing a symlink, which
// another user may have planted where the file goes. The open does not
// block: a FIFO with no reader fails at once instead of hanging. Answers -1
// with errno set.
int OpenForWriting(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  struct stat status {};
  int error = 0;
  if (::fstat(fd, &status) != 0) {
    error = errno;
  } else if ((S_ISREG(status.st_mode) && ::ftruncate(fd, 0) != 0) || ::fcntl(fd, F_SETFL, 0) != 0) {
    error = errno;
  }
  if (error == 0) return fd;
  ::close(fd);
  errno = error;
  return -1;
}

bool LittleEndianHost() {
  const std::uint16_t probe = 1;
  unsigned char first = 0;
  std::memcpy(&first, &probe, 1);
  return first == 1;
}

// Keeps the PCM in a file. Writes go straight to the file so that a full
// disk is reported by the Write that hit it.
class WavOutput final : public AudioOutput {
 public:
  explicit WavOutput(std::string path) : path_(std::move(path)) {
    fd_ = OpenForWriting(path_);
    if (fd_ < 0) throw Failure("cannot create");
    unsigned char header[kHeaderBytes];
    MakeHeader(header, 0);
    try {
      WriteAll(header, sizeof header);
    } catch (...) {
      ::close(fd_);
      throw;
    }
  }

  ~WavOutput() override {
    ReportedFinishHeader();
    ::close(fd_);
  }

  WavOutput(const WavOutput&) = delete;
  WavOutput& operator=(const WavOutput&) = delete;

  void Write(const std::int16_t* samples, units::SampleFrames frames) override {
    const std::size_t count = SamplesIn(frames);
    if (LittleEndianHost()) {
      WriteAll(samples, count * sizeof(std::int16_t));
    } else {
      scratch_.resize(count * sizeof(std::int16_t));
      for (std::size_t i = 0; i < count; ++i)
        PutLe(reinterpret_cast<unsigned char*>(&scratch_[2 * i]), static_cast<std::uint16_t>(samples[i]), 2);
      WriteAll(scratch_.data(), scratch_.size());
    }
    data_bytes_ += count * sizeof(std::int16_t);
  }

  // One file takes every play, one after another.
  void Begin(const std::string&) override {}
  units::SampleFrames LatencyFrames() override { return units::SampleFrames{0}; }
  void Retitle(const std::string&) override {}
  void Drain() override { FinishHeader(); }
  // A file is never behind: nothing to drop, and a write never waits.
  void End() override { ReportedFinishHeader(); }
  void Abort() override {}
  bool PacesItself() const override { return false; }
  std::string Describe() const override { return "wav:" + path_; }

 private:
  AudioError Failure(const char* what) const {
    return AudioError(std::string(what) + " " + path_ + ": " + std::strerror(errno));
  }

  void WriteAll(const void* bytes, std::size_t size) {
    const auto* at = static_cast<const char*>(bytes);
    while (size > 0) {
      const ssize_t done = ::write(fd_, at, size);
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) {
        if (done == 0) errno = ENOSPC;
        throw Failure("cannot write to");
      }
      at += done;
      size -= static_cast<std::size_t>(done);
    }
  }

  void ReportedFinishHeader() {
    try {
      FinishHeader();
    } catch (const AudioError& error) {
      platform::Warn(error.what());
    }
  }

  // Rewrites the header for what the file holds now, leaving the write
  // position at the end.
  void FinishHeader() {
    unsigned char header[kHeaderBytes];
    MakeHeader(header, data_bytes_);
    if (::pwrite(fd_, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
      throw Failure("cannot finish the header of");
  }

  std::string path_;
  int fd_ = -1;
  std::uint64_t data_bytes_ = 0;
  std::vector<char> scratch_;
};

}  // namespace

std::unique_ptr<AudioOutput> MakeWavOutput(const std::string& path) {
  return std::make_unique<WavOutput>(path);
}

}  // namespace audio
