#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <utility>

#include "audio/AudioOutput.h"
#include "audio/PulseLoop.h"

namespace audio {
namespace {

// The server asks for sound once its queue has room for kRequestUsec, and
// each request costs the player a wake-up (and the server a few): about
// once a second. A stream asks for a total latency of kTargetLatencyUsec,
// which the server splits into its sink's latency, (total - 2 * request) / 2
// = a quarter second, and the stream's own queue, about two seconds. The
// sink's latency is what a new stream (after Next, or a seek) waits before
// it is heard on a sink that renders ahead; the queue costs nothing to
// drop, for pause, stop and seek close the stream with what it holds. The
// played position allows for what is queued.
constexpr pa_usec_t kRequestUsec = 900000;
constexpr pa_usec_t kTargetLatencyUsec = 2 * kRequestUsec + 500000;
// A new stream starts to sound once it holds this much, as soon as with a
// quarter second queued (the server would wait for nearly all of it).
constexpr pa_usec_t kStartBufferUsec = 125000;
// How often the writes ask the server where it is playing.
constexpr std::chrono::seconds kTimingInterval{2};

// The server counts in bytes and microseconds; the output in sample frames.
units::SampleFrames FramesInBytes(std::size_t bytes) {
  return units::SampleFrames(static_cast<units::SampleFrames::rep>(bytes / kBytesPerFrame));
}
std::size_t BytesIn(units::SampleFrames frames) { return SamplesIn(frames) * sizeof(std::int16_t); }
// What desktops show for the player's streams (the icon of its desktop entry).
constexpr const char* kApplicationName = "Quorvane";
constexpr const char* kIconName = "quorvane";

pa_sample_spec SampleFormat() {
  pa_sample_spec format{};
  format.format = PA_SAMPLE_S16LE;
  format.rate = kSampleRate;
  format.channels = kChannels;
  return format;
}

// A proplist that frees itself.
class Properties {
 public:
  Properties() : list_(pa_proplist_new()) {}
  ~Properties() { pa_proplist_free(list_); }
  Properties(const Properties&) = delete;
  Properties& operator=(const Properties&) = delete;
  Properties& Set(const char* key, const std::string& value) {
    pa_proplist_sets(list_, key, value.c_str());
    return *this;
  }
  pa_proplist* get() const { return list_; }

 private:
  pa_proplist* list_;
};

// A playback stream on the asynchronous API. The stream exists only while a
// play runs, so the sink may suspend between plays; the connection to the
// server is kept, and made again when the server went away. The thread that
// plays runs the loop while it waits (see PulseLoop.h); between calls
// nothing reads the connection, so each call first takes in what came
// meanwhile. Every wait on the server has a deadline, and Abort ends any
// wait at once.
class PulseOutput final : public AudioOutput {
 public:
  explicit PulseOutput(std::string server) : server_(std::move(server)) { Connect(); }

  ~PulseOutput() override {
    CloseStream();
    Disconnect();
    // loop_ goes last (declared first): nothing is left to call back.
  }

  PulseOutput(const PulseOutput&) = delete;
  PulseOutput& operator=(const PulseOutput&) = delete;

  void Begin(const std::string& title) override {
    aborted_ = false;
    title_ = title;
    CloseStream();
    loop_.Flush();  // a server that went away since the last play says so now
    if (!ContextReady()) {
      Disconnect();
      Connect();
    }
    OpenStream();
  }

  // Answers each request of the server with one write of what it asked for:
  // the wait's turn reads the request, `fill` puts the sound straight into
  // the server's buffer, and the write goes out before the next wait. Each
  // write wakes the server, so it gets one per request, however the sound
  // arrives.
  units::SampleFrames WriteFrom(const Fill& fill) override {
    if (aborted_) return units::SampleFrames{0};
    if (stream_ == nullptr) OpenStream();
    if (!loop_.RunUntil([this] { return aborted_ || !StreamReady() || Room() > 0; }, kStallLimit))
      throw Gone("the sound server stopped taking sound");
    if (aborted_) return units::SampleFrames{0};
    if (!StreamReady()) throw Gone("the sound server went away");
    void* buffer = nullptr;
    std::size_t bytes = Room();
    if (pa_stream_begin_write(stream_, &buffer, &bytes) < 0 || buffer == nullptr)
      throw Gone("the sound server stopped taking sound");
    const units::SampleFrames room = FramesInBytes(bytes);
    units::SampleFrames frames{0};
    try {
      frames = std::min(fill(static_cast<std::int16_t*>(buffer), room), room);
    } catch (...) {
      pa_stream_cancel_write(stream_);
      throw;
    }
    if (frames <= units::SampleFrames{0} || aborted_) {
      pa_stream_cancel_write(stream_);
      return units::SampleFrames{0};
    }
    if (pa_stream_write(stream_, buffer, BytesIn(frames), nullptr, 0, PA_SEEK_RELATIVE) < 0)
      throw Gone("the sound server stopped taking sound");
    written_ += frames;
    AskTiming();
    loop_.Flush();  // the sound goes to the server now, not at the next wait
    return frames;
  }

  // One write per request as well: a long write is split where the server's
  // requests fall, and a short one waits only when the server has no room.
  void Write(const std::int16_t* samples, units::SampleFrames frames) override {
    while (frames > units::SampleFrames{0}) {
      const units::SampleFrames n = WriteFrom([&](std::int16_t* out, units::SampleFrames room) {
        const units::SampleFrames taken = std::min(room, frames);
        std::copy_n(samples, SamplesIn(taken), out);
        return taken;
      });
      if (n == units::SampleFrames{0}) return;  // aborted
      samples += SamplesIn(n);
      frames -= n;
    }
  }

  units::SampleFrames LatencyFrames() override {
    if (stream_ == nullptr) return units::SampleFrames{0};
    loop_.Flush();  // the server's latest timing, also between writes
    if (!StreamReady()) throw Gone("the sound server went away");
    pa_usec_t usec = 0;
    int negative = 0;
    const int result = pa_stream_get_latency(stream_, &usec, &negative);
    // Before the server's first timing report nothing has been heard yet.
    if (result == -PA_ERR_NODATA) return written_;
    if (result < 0) throw Gone("the sound server cannot say what it has played");
    if (negative) return units::SampleFrames{0};
    return units::FramesIn(units::Micros(static_cast<units::Micros::rep>(usec)));
  }

  void Retitle(const std::string& title) override {
    title_ = title;
    if (!StreamReady()) return;
    Properties update;
    update.Set(PA_PROP_MEDIA_TITLE, title);
    // Not waited for: a title is worth no delay.
    if (pa_operation* op = pa_stream_proplist_update(stream_, PA_UPDATE_REPLACE, update.get(), nullptr, nullptr))
      pa_operation_unref(op);
    loop_.Flush();
  }

  void Drain() override {
    if (aborted_ || stream_ == nullptr) return;
    if (!StreamReady()) throw Gone("the sound server went away");
    pa_usec_t queued = 0;
    int negative = 0;
    if (pa_stream_get_latency(stream_, &queued, &negative) < 0 || negative) queued = 0;
    Drained drained;
    pa_operation* op = pa_stream_drain(stream_, OnDrained, &drained);
    if (op == nullptr) throw Gone("the sound server went away");
    const auto limit = std::chrono::microseconds(queued) + kStallLimit;
    const bool done = loop_.RunUntil([&] { return drained.done || aborted_ || !StreamReady(); }, limit);
    pa_operation_cancel(op);  // the callback must not outlive `drained`
    pa_operation_unref(op);
    if (aborted_) return;
    if (!done || !drained.success) throw Gone("the sound server stopped playing");
  }

  void End() override {
    CloseStream();
    loop_.Flush();  // the server learns now that the stream is gone
  }

  void Abort() override {
    aborted_ = true;
    loop_.Interrupt();
  }

  bool PacesItself() const override { return true; }
  std::string Describe() const override { return "pulse"; }

 private:
  // --- on the thread that uses the output ---
  void Connect() {
    Properties app;
    app.Set(PA_PROP_APPLICATION_NAME, kApplicationName).Set(PA_PROP_APPLICATION_ICON_NAME, kIconName);
    context_ = pa_context_new_with_proplist(loop_.Api(), kApplicationName, app.get());
    if (context_ == nullptr) throw AudioError("cannot talk to a sound server");
    // No autospawn: a server that is not running is not started behind the
    // user's back; the player plays silently instead.
    if (pa_context_connect(context_, server_.empty() ? nullptr : server_.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      const int error = pa_context_errno(context_);
      Disconnect();
      throw AudioError("no sound server answers (" + std::string(pa_strerror(error)) + ")");
    }
    const bool settled = loop_.RunUntil(
        [this] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) || ContextReady(); }, kAnswerLimit);
    if (!ContextReady()) {
      const std::string why = settled ? pa_strerror(pa_context_errno(context_)) : "it does not answer";
      Disconnect();
      throw AudioError("no sound server answers (" + why + ")");
    }
  }

  void Disconnect() {
    if (context_ == nullptr) return;
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }

  void OpenStream() {
    if (!ContextReady()) throw Gone("the sound server went away");
    const pa_sample_spec format = SampleFormat();
    Properties props;
    props.Set(PA_PROP_MEDIA_ROLE, "music")
        .Set(PA_PROP_MEDIA_TITLE, title_)
        .Set(PA_PROP_APPLICATION_ICON_NAME, kIconName);
    stream_ = pa_stream_new_with_proplist(context_, "CD audio", &format, nullptr, props.get());
    if (stream_ == nullptr) throw Gone("the sound server refused a stream");
    pa_buffer_attr buffer{};
    buffer.maxlength = static_cast<std::uint32_t>(-1);
    buffer.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kTargetLatencyUsec, &format));
    buffer.prebuf = static_cast<std::uint32_t>(pa_usec_to_bytes(kStartBufferUsec, &format));
    buffer.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kRequestUsec, &format));
    buffer.fragsize = static_cast<std::uint32_t>(-1);
    // No timing updates on a timer of libpulse's: each would wake this
    // thread twice (to ask, and for the answer). The writes ask instead.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING);
    written_ = units::SampleFrames{0};
    if (pa_stream_connect_playback(stream_, nullptr, &buffer, flags, nullptr, nullptr) < 0)
      throw Gone("the sound server refused a stream");
    loop_.RunUntil([this] { return aborted_ || !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)) || StreamReady(); },
                  kAnswerLimit);
    if (aborted_) return;
    if (!StreamReady()) throw Gone("the sound server did not open a stream");
  }

  // Asks the server where it is playing, with a write, so the answer mostly
  // comes while this thread is still awake sending it; between answers the
  // position is interpolated. One question at a time, and at most one every
  // kTimingInterval once the first is answered: the question wakes the
  // server, and an answer that comes once this thread sleeps wakes it.
  void AskTiming() {
    const auto now = std::chrono::steady_clock::now();
    if (timing_ != nullptr) {
      if (pa_operation_get_state(timing_) == PA_OPERATION_RUNNING) return;
      if (now - timing_asked_ < kTimingInterval) return;
      pa_operation_unref(timing_);
    }
    timing_ = pa_stream_update_timing_info(stream_, nullptr, nullptr);
    timing_asked_ = now;
  }

  void CloseStream() {
    if (timing_ != nullptr) {
      pa_operation_cancel(timing_);
      pa_operation_unref(timing_);
      timing_ = nullptr;
    }
    if (stream_ == nullptr) return;
    pa_stream_disconnect(stream_);  // drops what is queued; does not wait
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }

  bool ContextReady() const { return context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY; }
  bool StreamReady() const {
    return ContextReady() && stream_ != nullptr && pa_stream_get_state(stream_) == PA_STREAM_READY;
  }
  std::size_t Room() const {
    const std::size_t room = pa_stream_writable_size(stream_);
    if (room == static_cast<std::size_t>(-1)) return 0;
    return room / kBytesPerFrame * kBytesPerFrame;
  }

  // A server that failed a deadline or went away is dropped; the next Begin
  // connects again.
  AudioError Gone(const std::string& why) {
    CloseStream();
    Disconnect();
    return AudioError(why);
  }

  // --- callbacks, inside the loop's turns ---
  // Other changes (states, requests) need no callback: every wait looks at
  // the stream again after each turn.
  struct Drained {
    bool done = false;
    bool success = false;
  };
  static void OnDrained(pa_stream*, int success, void* userdata) {
    auto* drained = static_cast<Drained*>(userdata);
    drained->done = true;
    drained->success = success != 0;
  }

  PulseLoop loop_;
  const std::string server_;  // empty: the session's
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  pa_operation* timing_ = nullptr;  // the last question for the server's timing
  std::chrono::steady_clock::time_point timing_asked_;
  std::atomic<bool> aborted_ = false;  // set by Abort from any thread
  std::string title_ = "CD audio";
  units::SampleFrames written_{0};  // since the stream opened
};

}  // namespace

std::unique_ptr<AudioOutput> MakePulseOutput(const std::string& server) { return std::make_unique<PulseOutput>(server); }

}  // namespace audio
