#include <pulse/error.h>
#include <pulse/simple.h>

#include "audio/AudioOutput.h"

namespace audio {
namespace {

// About a quarter of a second queued in the server: enough to ride out a
// busy moment, short enough that pause and seek are heard at once.
constexpr pa_usec_t kTargetLatencyUsec = 250000;

std::string PulseText(int error) { return pa_strerror(error); }

// A playback stream through the simple API. Write blocks while the server's
// buffer is full, so the stream paces the player.
class PulseOutput final : public AudioOutput {
 public:
  PulseOutput() {
    pa_sample_spec sample_format{};
    sample_format.format = PA_SAMPLE_S16LE;
    sample_format.rate = kSampleRate;
    sample_format.channels = kChannels;
    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<std::uint32_t>(-1);
    buffer.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kTargetLatencyUsec, &sample_format));
    buffer.prebuf = static_cast<std::uint32_t>(-1);
    buffer.minreq = static_cast<std::uint32_t>(-1);
    buffer.fragsize = static_cast<std::uint32_t>(-1);
    int error = 0;
    stream_ = pa_simple_new(nullptr, "Quorvane", PA_STREAM_PLAYBACK, nullptr, "CD audio", &sample_format, nullptr,
                            &buffer, &error);
    if (stream_ == nullptr) throw AudioError("no sound server answers (" + PulseText(error) + ")");
  }

  ~PulseOutput() override { pa_simple_free(stream_); }
  PulseOutput(const PulseOutput&) = delete;
  PulseOutput& operator=(const PulseOutput&) = delete;

  void Write(const std::int16_t* samples, std::size_t frames) override {
    int error = 0;
    if (pa_simple_write(stream_, samples, frames * kChannels * sizeof(std::int16_t), &error) < 0)
      throw AudioError("the sound server stopped taking sound (" + PulseText(error) + ")");
  }

  std::size_t LatencyFrames() override {
    int error = 0;
    const pa_usec_t usec = pa_simple_get_latency(stream_, &error);
    if (usec == static_cast<pa_usec_t>(-1)) return 0;
    return static_cast<std::size_t>(usec * kSampleRate / 1000000);
  }

  void Flush() override {
    int error = 0;
    pa_simple_flush(stream_, &error);  // nothing to do about a failed flush
  }

  void Drain() override {
    int error = 0;
    pa_simple_drain(stream_, &error);
  }

  bool PacesItself() const override { return true; }
  std::string Describe() const override { return "pulse"; }

 private:
  pa_simple* stream_ = nullptr;
};

}  // namespace

std::unique_ptr<AudioOutput> MakePulseOutput() { return std::make_unique<PulseOutput>(); }

}  // namespace audio
