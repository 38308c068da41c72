#pragma once
// Where played sound goes. The CD-audio device writes 44.1 kHz 16-bit stereo
// PCM; an output plays it (PulseAudio), keeps it (a WAV file) or drops it.
//
// Units: a frame is one stereo sample pair (two int16 values, left first);
// counts and latencies are units::SampleFrames, 44,100 to the second. A
// buffer holds SamplesIn(frames) int16 values.
//
// Threads and time:
//   - A play uses the output from one thread at a time (the engine's writer):
//     Begin, Write, LatencyFrames, Retitle, Drain and End never overlap one
//     another. Between plays the output belongs to whoever made it.
//   - Abort may be called from any thread at any moment, also while Write or
//     Drain runs on another; it never blocks.
//   - Nothing waits on a sound server without a deadline. A server must
//     answer a request (connect, open a stream) within kAnswerLimit, and
//     take more sound within kStallLimit of being given some. So Write
//     blocks at most kStallLimit, Begin twice kAnswerLimit, Drain the sound
//     it plays out plus kStallLimit; End and Abort never wait. A server that
//     misses a deadline counts as gone: the call throws AudioError (End never
//     throws), and the next Begin connects again.
// Ownership: the output owns its connection, stream or file; nothing it is
// given is kept past the call.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "units/Units.h"

namespace audio {

constexpr int kSampleRate = units::kSampleFramesPerSecond;
constexpr int kChannels = 2;
// 16-bit samples, interleaved.
constexpr std::size_t kBytesPerFrame = kChannels * sizeof(std::int16_t);

// How many int16 values `frames` take in a buffer (never negative).
constexpr std::size_t SamplesIn(units::SampleFrames frames) {
  return frames.value() > 0 ? static_cast<std::size_t>(frames.value()) * kChannels : 0;
}

// How long a real-time output waits for a sound server before it counts the
// server as gone: for an answer to a request, and for the server to take
// more sound. (An idle null sink, as in the sound tests, may sleep up to two
// seconds before it takes the first sound of a new stream.)
constexpr std::chrono::milliseconds kAnswerLimit{2000};
constexpr std::chrono::milliseconds kStallLimit{4000};

// An output that cannot be opened or written, or a setting that names none.
class AudioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;

  // A play starts; `title` is what it plays (a track), for desktops that show
  // the sound streams. Opens what the output needs (again, after the server
  // went away) and clears an earlier Abort. Throws AudioError.
  virtual void Begin(const std::string& title) = 0;
  // Writes interleaved stereo frames. Outputs that play in real time block
  // while their buffer is full; the others return at once. After Abort it
  // returns at once (a real-time output then plays nothing more). Throws
  // AudioError.
  virtual void Write(const std::int16_t* samples, units::SampleFrames frames) = 0;
  // Fills `samples` with up to `frames` frames; returns how many it gave.
  using Fill = std::function<units::SampleFrames(std::int16_t* samples, units::SampleFrames frames)>;
  // Writes what the output wants next in one go: waits as Write does until
  // it wants sound, then calls `fill` once with room for what it asked for,
  // and hands on what `fill` gave. Returns that count; zero when `fill`
  // gave none or after Abort (then nothing is written). An output that
  // answers a server's requests (PulseAudio) gives `fill` the server's own
  // buffer, so a request costs one write and no copy; by default `fill`
  // gets a block of about 50 ms that then goes to Write. Throws AudioError.
  virtual units::SampleFrames WriteFrom(const Fill& fill);
  // Frames written but not yet heard. Throws AudioError when the output
  // cannot tell (its server is gone).
  virtual units::SampleFrames LatencyFrames() = 0;
  // The play has moved on to another track.
  virtual void Retitle(const std::string& title) = 0;
  // Plays out what is queued (at the end of a play). Throws AudioError.
  virtual void Drain() = 0;
  // The play is over (ended, paused, stopped, failed or replaced): drops what
  // is not yet heard and lets the sound device sleep until the next Begin.
  // Never throws.
  virtual void End() = 0;

  // Any thread: makes a Write or Drain in progress, and any until the next
  // Begin, return at once.
  virtual void Abort() = 0;

  // Whether Write blocks in step with real time.
  virtual bool PacesItself() const = 0;
  virtual std::string Describe() const = 0;
};

// Drops every sample.
std::unique_ptr<AudioOutput> MakeNullOutput();
// Writes a WAV file at `path`; its header is brought up to date on Drain,
// End and when the output is destroyed. Throws AudioError when the file
// cannot be made.
std::unique_ptr<AudioOutput> MakeWavOutput(const std::string& path);
// Plays through a PulseAudio server: the one at `server` (an address as
// PULSE_SERVER writes it), or when empty the one libpulse finds for this
// session (its environment and client.conf). Throws AudioError when no
// server answers within kAnswerLimit.
std::unique_ptr<AudioOutput> MakePulseOutput(const std::string& server = "");

// The output a QUORVANE_AUDIO value names: "pulse", "wav:PATH" or "null"; an
// empty value is "pulse". Throws AudioError for anything else, and when the
// output named cannot be opened (no sound server answers at `server`, see
// MakePulseOutput).
std::unique_ptr<AudioOutput> OpenOutput(const std::string& setting, const std::string& server = "");

// OpenOutput for the setting the user made, which is also warned of when it
// names no output.
std::unique_ptr<AudioOutput> OpenConfiguredOutput(const std::string& setting);

}  // namespace audio
