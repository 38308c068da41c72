#pragma once
// Where played sound goes. The CD-audio device writes 44.1 kHz 16-bit stereo
// PCM; an output plays it (PulseAudio), keeps it (a WAV file) or drops it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace audio {

constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;

// An output that cannot be opened or written, or a setting that names none.
class AudioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Writes interleaved stereo frames. Outputs that play in real time block
  // while their buffer is full; the others return at once. Throws AudioError.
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

// Drops every sample.
std::unique_ptr<AudioOutput> MakeNullOutput();
// Writes a WAV file at `path`; its header is brought up to date on Drain and
// when the output is destroyed. Throws AudioError when the file cannot be made.
std::unique_ptr<AudioOutput> MakeWavOutput(const std::string& path);
// Plays through the PulseAudio server of this session. Throws AudioError when
// no server answers.
std::unique_ptr<AudioOutput> MakePulseOutput();

// The output a QUORVANE_AUDIO value names: "pulse", "wav:PATH" or "null"; an
// empty value is "pulse". Throws AudioError for anything else. When no sound
// server answers, a silent output and one warning (once per process).
std::unique_ptr<AudioOutput> OpenOutput(const std::string& setting);

// The output named by QUORVANE_AUDIO: "pulse" (default), "wav:PATH" or
// "null". When no sound server answers, a silent output and one warning.
std::unique_ptr<AudioOutput> OpenConfiguredOutput();

}  // namespace audio
