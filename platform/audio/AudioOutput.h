#pragma once
// Where played sound goes. The CD-audio device writes 44.1 kHz 16-bit stereo
// PCM; an output plays it (PulseAudio), keeps it (a WAV file) or drops it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace audio {

constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Writes interleaved stereo frames. Outputs that play in real time block
  // while their buffer is full; the others return at once.
  virtual void Write(const std::int16_t* samples, std::size_t frames) = 0;
  // Frames written but not yet heard.
  virtual std::size_t LatencyFrames() = 0;
  // Drops what is queued and not yet heard (on pause, stop and seek).
  virtual void Flush() = 0;
  // Plays out what is queued (at the end of a play).
  virtual void Drain() = 0;
  // Whether Write blocks in step with real time.
  virtual bool PacesItself() const = 0;
  virtual std::string Describe() const = 0;
};

// The output named by QUORVANE_AUDIO: "pulse" (default), "wav:PATH" or
// "null". When no sound server answers, a silent output and one warning on
// standard error.
std::unique_ptr<AudioOutput> OpenConfiguredOutput();

}  // namespace audio
