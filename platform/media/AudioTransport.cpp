#include "media/AudioTransport.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "audio/AudioOutput.h"
#include "audio/PcmQueue.h"
#include "drives/Drive.h"
#include "events/EventLoop.h"

namespace media {
namespace {

using Frame = long long;  // stereo sample frames counted from the disc's first sector
constexpr Frame kFramesPerSector = drives::kStereoFramesPerSector;
constexpr int kReadSectors = 15;                       // one drive read: a fifth of a second
constexpr Frame kWriteFrames = 4 * kFramesPerSector;   // one output write: about 50 ms
constexpr std::size_t kReadAheadFrames = 2 * audio::kSampleRate;
constexpr int kMaxUnreadableRun = drives::kFramesPerSecond;  // a second of silence at most
constexpr events::Micros kStepInterval{100000};        // how often the in-step player writes
constexpr auto kEndPoll = std::chrono::milliseconds(10);

// Why a play cannot go on: the disc is gone or will not read.
class PlayFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Frame FramesIn(events::Micros elapsed) { return elapsed.count() * audio::kSampleRate / 1000000; }

events::Micros DurationOf(Frame frames) {
  return events::Micros((frames * 1000000 + audio::kSampleRate - 1) / audio::kSampleRate);
}

// What a play sounds: the audio stretches of the disc from its first frame
// to its end, one after another, data tracks left out. Frames "into the
// play" count along that sequence.
class PlayPlan {
 public:
  PlayPlan() = default;
  PlayPlan(const drives::TableOfContents& toc, Frame start, int to)
      : end_(std::max(Frame{to} * kFramesPerSector, start)) {
    Frame at = start;
    for (const drives::Track& track : toc.tracks) {
      if (track.audio) continue;
      const Frame data_begin = Frame{track.start} * kFramesPerSector;
      const Frame data_end = Frame{track.start + track.length} * kFramesPerSector;
      if (data_end <= at || data_begin >= end_) continue;
      Add(at, data_begin);
      at = std::max(at, data_end);
    }
    Add(at, end_);
  }

  Frame Length() const { return length_; }

  // The disc frame heard `into` frames into the play; the play's end once
  // all of it is heard.
  Frame DiscFrameAt(Frame into) const {
    for (const Stretch& s : stretches_)
      if (into < s.into + (s.end - s.begin)) return s.begin + (into - s.into);
    return end_;
  }

  // Frames from `into` to the end of the stretch it lies in.
  Frame RunFrom(Frame into) const {
    for (const Stretch& s : stretches_)
      if (into < s.into + (s.end - s.begin)) return s.into + (s.end - s.begin) - into;
    return 0;
  }

 private:
  struct Stretch {
    Frame begin, end, into;
  };
  void Add(Frame begin, Frame end) {
    if (end <= begin) return;
    stretches_.push_back({begin, end, length_});
    length_ += end - begin;
  }

  std::vector<Stretch> stretches_;
  Frame length_ = 0;
  Frame end_ = 0;
};

// Reads audio sectors in stages: the whole chunk; when that fails, each
// sector on its own (the drive retries inside each read); a sector that
// still fails sounds as silence and the play goes on past it. A second of
// the disc in a row that will not read, or any fault other than a read
// error (no disc), ends the play.
class DiscReader {
 public:
  explicit DiscReader(drives::Drive& drive) : drive_(drive) {}

  void Read(int first, int count, std::int16_t* out) {
    try {
      drive_.ReadAudio(first, count, out);
      unreadable_run_ = 0;
      return;
    } catch (const drives::DriveError& error) {
      GiveUpUnlessUnreadable(error, first);
    }
    for (int i = 0; i < count; ++i) ReadOne(first + i, out + i * drives::kSamplesPerSector);
  }

 private:
  void ReadOne(int sector, std::int16_t* out) {
    try {
      drive_.ReadAudio(sector, 1, out);
      unreadable_run_ = 0;
    } catch (const drives::DriveError& error) {
      GiveUpUnlessUnreadable(error, sector);
      std::fill_n(out, drives::kSamplesPerSector, std::int16_t{0});
      if (++unreadable_run_ >= kMaxUnreadableRun) throw Failed(sector, error.what());
    }
  }

  void GiveUpUnlessUnreadable(const drives::DriveError& error, int sector) const {
    if (error.Fault() != drives::DriveFault::ReadError) throw Failed(sector, error.what());
  }

  PlayFailed Failed(int sector, const std::string& reason) const {
    return PlayFailed("cannot read sector " + std::to_string(sector) + " of the disc in " + drive_.Describe() +
                      " (" + reason + ")");
  }

  drives::Drive& drive_;
  int unreadable_run_ = 0;
};

// The PCM of a play, in order, read from the disc a chunk at a time.
class PcmSource {
 public:
  PcmSource(drives::Drive& drive, const PlayPlan& plan) : reader_(drive), plan_(plan) {}

  // The next frames of the play, up to `frames`; fewer only at its end.
  std::size_t Produce(std::int16_t* out, std::size_t frames) {
    std::size_t done = 0;
    while (done < frames && into_ < plan_.Length()) {
      const Frame disc = plan_.DiscFrameAt(into_);
      if (disc < buffer_begin_ || disc >= buffer_end_) Fill(disc);
      const Frame n = std::min({static_cast<Frame>(frames - done), buffer_end_ - disc, plan_.RunFrom(into_)});
      std::copy_n(buffer_.begin() + (disc - buffer_begin_) * audio::kChannels, n * audio::kChannels,
                  out + done * audio::kChannels);
      done += static_cast<std::size_t>(n);
      into_ += n;
    }
    return done;
  }

 private:
  void Fill(Frame disc) {
    const int sector = static_cast<int>(disc / kFramesPerSector);
    const Frame stretch_end = disc + plan_.RunFrom(into_);
    const int end_sector = static_cast<int>((stretch_end + kFramesPerSector - 1) / kFramesPerSector);
    const int count = std::min(kReadSectors, end_sector - sector);
    buffer_begin_ = buffer_end_ = 0;
    buffer_.resize(static_cast<std::size_t>(count) * drives::kSamplesPerSector);
    reader_.Read(sector, count, buffer_.data());
    buffer_begin_ = Frame{sector} * kFramesPerSector;
    buffer_end_ = buffer_begin_ + count * kFramesPerSector;
  }

  DiscReader reader_;
  const PlayPlan& plan_;
  Frame into_ = 0;
  std::vector<std::int16_t> buffer_;
  Frame buffer_begin_ = 0;  // disc frames held in buffer_
  Frame buffer_end_ = 0;
};

// A play on threads of its own: the reader keeps up to two seconds of PCM
// queued, the writer feeds the output from the queue and keeps track of the
// frame being heard. When the play is over (all heard, or failed) the writer
// calls `done` with the failure, if any; Stop ends both threads at once.
class ThreadedPlay {
 public:
  using Done = std::function<void(std::optional<std::string> failure)>;

  ThreadedPlay(drives::Drive& drive, audio::AudioOutput& output, PlayPlan plan, Done done)
      : plan_(std::move(plan)),
        source_(drive, plan_),
        output_(output),
        paces_(output.PacesItself()),
        done_(std::move(done)),
        queue_(kReadAheadFrames) {
    reader_ = std::thread([this] { ReadAhead(); });
    writer_ = std::thread([this] { Feed(); });
  }

  ~ThreadedPlay() { Stop(); }
  ThreadedPlay(const ThreadedPlay&) = delete;
  ThreadedPlay& operator=(const ThreadedPlay&) = delete;

  // Ends both threads; the frame into the play heard at that moment. The
  // output is the caller's again afterwards.
  Frame Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    queue_.Cancel();
    if (reader_.joinable()) reader_.join();
    if (writer_.joinable()) writer_.join();
    UpdateHeard();
    std::lock_guard lock(mutex_);
    // What went into a file or nowhere is kept: count it as heard, so a
    // resume neither repeats nor skips it.
    if (!paces_) heard_ = written_;
    return heard_;
  }

  Frame Heard() const {
    std::lock_guard lock(mutex_);
    return heard_;
  }

 private:
  void ReadAhead() {
    std::vector<std::int16_t> buffer(static_cast<std::size_t>(kReadSectors) * drives::kSamplesPerSector);
    try {
      for (;;) {
        const std::size_t n = source_.Produce(buffer.data(), kReadSectors * kFramesPerSector);
        if (n == 0) return queue_.Finish();
        if (!queue_.Push(buffer.data(), n)) return;
      }
    } catch (const std::exception& error) {
      queue_.Fail(error.what());
    }
  }

  void Feed() {
    std::vector<std::int16_t> buffer(kWriteFrames * audio::kChannels);
    try {
      for (;;) {
        const std::size_t n = queue_.Pop(buffer.data(), kWriteFrames);
        if (n == 0) break;
        if (!paces_ && !WaitForTurn()) return;
        output_.Write(buffer.data(), n);
        {
          std::lock_guard lock(mutex_);
          written_ += static_cast<Frame>(n);
        }
        UpdateHeard();
      }
      if (queue_.Cancelled() || !WaitUntilAllHeard()) return;
      const std::optional<std::string> failure = queue_.Failure();
      if (!failure) output_.Drain();
      {
        std::lock_guard lock(mutex_);
        heard_ = written_;
      }
      done_(failure);
    } catch (const std::exception& error) {
      queue_.Cancel();
      if (!Stopping()) done_(std::string(error.what()));
    }
  }

  // An output that does not pace itself gets each write when its first
  // frame is due. False when stopped while waiting.
  bool WaitForTurn() {
    std::unique_lock lock(mutex_);
    if (!pace_started_) {
      pace_start_ = std::chrono::steady_clock::now();
      pace_started_ = true;
    }
    const auto due = pace_start_ + DurationOf(written_);
    return !wake_.wait_until(lock, due, [this] { return stopping_; });
  }

  // After the last write: waits as long as the output said it takes to play
  // what it holds, keeping the position current. (A sound server's latency
  // never reaches zero: its own device latency stays once the stream ran
  // dry, so the wait is timed rather than waiting for zero.) False when
  // stopped while waiting.
  bool WaitUntilAllHeard() {
    UpdateHeard();
    const auto until = std::chrono::steady_clock::now() + DurationOf(Unheard());
    for (;;) {
      UpdateHeard();
      if (Unheard() == 0 || std::chrono::steady_clock::now() >= until) return !Stopping();
      std::unique_lock lock(mutex_);
      if (wake_.wait_for(lock, kEndPoll, [this] { return stopping_; })) return false;
    }
  }

  // Heard = written less what the output still holds; never moves back.
  void UpdateHeard() {
    Frame latency = 0;
    if (paces_) {
      latency = static_cast<Frame>(output_.LatencyFrames());
    } else {
      std::lock_guard lock(mutex_);
      if (pace_started_) latency = written_ - FramesIn(std::chrono::duration_cast<events::Micros>(
                                                 std::chrono::steady_clock::now() - pace_start_));
    }
    std::lock_guard lock(mutex_);
    heard_ = std::clamp(written_ - std::max<Frame>(latency, 0), heard_, written_);
  }

  Frame Unheard() const {
    std::lock_guard lock(mutex_);
    return written_ - heard_;
  }

  bool Stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
  }

  const PlayPlan plan_;
  PcmSource source_;  // the reader thread's alone
  audio::AudioOutput& output_;  // the writer thread's alone while it runs
  const bool paces_;
  const Done done_;
  audio::PcmQueue queue_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  Frame written_ = 0;  // frames into the play given to the output
  Frame heard_ = 0;
  bool pace_started_ = false;
  std::chrono::steady_clock::time_point pace_start_;

  std::thread reader_;
  std::thread writer_;
};

class AudioTransport final : public Transport {
 public:
  AudioTransport(std::shared_ptr<drives::Drive> drive, std::unique_ptr<audio::AudioOutput> output,
                 events::EventLoop& loop)
      : drive_(std::move(drive)),
        output_(std::move(output)),
        loop_(loop),
        threaded_(dynamic_cast<const events::SteadyClock*>(&loop.GetClock()) != nullptr),
        alive_(std::make_shared<AudioTransport*>(this)) {}

  ~AudioTransport() override {
    Halt();
    alive_.reset();  // plays that ended meanwhile find nobody to tell
  }

  AudioTransport(const AudioTransport&) = delete;
  AudioTransport& operator=(const AudioTransport&) = delete;

  void Play(int from, int to) override {
    Halt();
    // Carrying on from where a halt left off resumes at the very frame heard
    // last, not at the start of its sector, so nothing sounds twice.
    const Frame start = halted_frame_ / kFramesPerSector == from ? halted_frame_ : Frame{from} * kFramesPerSector;
    try {
      plan_ = PlayPlan(drive_->ReadToc(), start, std::max(from, to));
    } catch (const drives::DriveError& error) {
      Report(error.what());
      return;
    }
    playing_ = true;
    ++generation_;
    if (threaded_) {
      StartThreads();
    } else {
      StartInStep();
    }
  }

  void Halt() override {
    if (!playing_) return;
    if (threaded_) {
      halted_frame_ = plan_.DiscFrameAt(threads_->Stop());
      threads_.reset();
    } else {
      CatchUp();
      if (!playing_) return;  // it failed on the way
      halted_frame_ = plan_.DiscFrameAt(written_);
      StopStepping();
    }
    output_->Flush();
    playing_ = false;
    ++generation_;
  }

  void Seek(int sector) override {
    Halt();
    halted_frame_ = Frame{sector} * kFramesPerSector;
  }

  int Position() override {
    if (!playing_) return static_cast<int>(halted_frame_ / kFramesPerSector);
    if (threaded_) return static_cast<int>(plan_.DiscFrameAt(threads_->Heard()) / kFramesPerSector);
    CatchUp();
    return static_cast<int>(HeardInStep() / kFramesPerSector);
  }

  bool Playing() override { return playing_; }

 private:
  // --- on threads (the steady clock) ---
  void StartThreads() {
    std::weak_ptr<AudioTransport*> alive = alive_;
    const int generation = generation_;
    events::EventLoop* loop = &loop_;
    threads_ = std::make_unique<ThreadedPlay>(
        *drive_, *output_, plan_, [alive, generation, loop](std::optional<std::string> failure) {
          loop->Post([alive, generation, failure] {
            if (auto self = alive.lock()) (*self)->ThreadsDone(generation, failure);
          });
        });
  }

  void ThreadsDone(int generation, const std::optional<std::string>& failure) {
    if (generation != generation_ || !playing_) return;  // halted or replaced meanwhile
    const Frame heard = threads_->Stop();
    threads_.reset();
    if (failure) {
      Fail(plan_.DiscFrameAt(heard), *failure);
    } else {
      Finish();
    }
  }

  // --- in step with a virtual clock ---
  void StartInStep() {
    started_ = loop_.Now();
    written_ = 0;
    source_ = std::make_unique<PcmSource>(*drive_, plan_);
    step_timer_ = loop_.AddTimer(kStepInterval, [this] { CatchUp(); });
    end_timer_ = loop_.AddOneShot(started_ + DurationOf(plan_.Length()), [this] {
      end_timer_ = 0;
      WriteInStep(plan_.Length());
      if (!playing_) return;
      try {
        output_->Drain();
      } catch (const std::exception& error) {
        return Fail(plan_.Length(), error.what());
      }
      StopStepping();
      Finish();
    });
  }

  // Writes the sound of the time gone by since the play started.
  void CatchUp() {
    if (!playing_ || threaded_) return;
    WriteInStep(std::min(plan_.Length(), FramesIn(loop_.Now() - started_)));
  }

  void WriteInStep(Frame until) {
    std::vector<std::int16_t> buffer(kWriteFrames * audio::kChannels);
    try {
      while (written_ < until) {
        const auto want = static_cast<std::size_t>(std::min(kWriteFrames, until - written_));
        const std::size_t n = source_->Produce(buffer.data(), want);
        if (n == 0) break;
        output_->Write(buffer.data(), n);
        written_ += static_cast<Frame>(n);
      }
    } catch (const std::exception& error) {
      Fail(HeardInStep(), error.what());
    }
  }

  Frame HeardInStep() const { return plan_.DiscFrameAt(written_); }

  void StopStepping() {
    loop_.RemoveTimer(step_timer_);
    loop_.RemoveTimer(end_timer_);
    step_timer_ = end_timer_ = 0;
  }

  // --- the end of a play ---
  void Finish() {
    playing_ = false;
    ++generation_;
    halted_frame_ = plan_.DiscFrameAt(plan_.Length());
    if (on_end_) on_end_();
  }

  // The play stops where it is heard; the device hears of it, and the user
  // reads why on standard error.
  void Fail(Frame heard_frame, const std::string& why) {
    if (!threaded_) StopStepping();
    halted_frame_ = heard_frame;
    playing_ = false;
    ++generation_;
    Report(why);
    if (on_failure_) on_failure_(why);
  }

  void Report(const std::string& why) const {
    std::fprintf(stderr, "quorvane: %s; playing stopped\n", why.c_str());
  }

  std::shared_ptr<drives::Drive> drive_;
  std::unique_ptr<audio::AudioOutput> output_;
  events::EventLoop& loop_;
  const bool threaded_;
  std::shared_ptr<AudioTransport*> alive_;

  PlayPlan plan_;
  bool playing_ = false;
  int generation_ = 0;     // which play a finished thread speaks of
  Frame halted_frame_ = 0;  // where the last play stopped, to the frame

  std::unique_ptr<ThreadedPlay> threads_;

  std::unique_ptr<PcmSource> source_;
  events::Micros started_{0};
  Frame written_ = 0;
  events::EventLoop::TimerId step_timer_ = 0;
  events::EventLoop::TimerId end_timer_ = 0;
};

}  // namespace

std::unique_ptr<Transport> MakeAudioTransport(std::shared_ptr<drives::Drive> drive,
                                              std::unique_ptr<audio::AudioOutput> output,
                                              events::EventLoop& loop) {
  return std::make_unique<AudioTransport>(std::move(drive), std::move(output), loop);
}

}  // namespace media
