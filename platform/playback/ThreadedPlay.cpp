#include "playback/ThreadedPlay.h"

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace playback {
namespace {

// The reader keeps at least two seconds queued, and tops the queue up two
// seconds at a time so that it wakes every other second.
constexpr SampleFrames kReadAheadFrames{2 * units::kSampleFramesPerSecond};
constexpr SampleFrames kRefillFrames{2 * units::kSampleFramesPerSecond};
constexpr events::Micros kEndPoll{10000};
// An output that does not pace itself (a file, nothing) is given a second at
// a time, each when its last frame is due: the writer then wakes once a
// second rather than with every real-time write, and a halt still writes
// exactly the part heard. The first block is a real-time write's, so the
// sound starts as soon as with an output that paces itself.
constexpr SampleFrames kHeldFrames{units::kSampleFramesPerSecond};

// What top and /proc show for the play's threads, so that their wake-ups
// and CPU can be told apart from the window's.
void NameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace

ThreadedPlay::ThreadedPlay(std::shared_ptr<drives::Drive> drive, audio::AudioOutput& output, events::Clock& clock,
                           PlayPlan plan, TrackTitles titles, Done done, TrackDeemphasis deemphasis)
    : drive_(std::move(drive)),
      clock_(clock),
      plan_(std::move(plan)),
      titles_(std::move(titles)),
      title_(titles_.At(plan_.DiscFrameAt(SampleFrames{0}))),
      source_(*drive_, plan_, clock_, &stop_reading_, std::move(deemphasis)),
      output_(output),
      paces_(output.PacesItself()),
      done_(std::move(done)),
      queue_(kReadAheadFrames + kRefillFrames, kReadAheadFrames, clock_),
      wake_(clock_) {
  reader_ = events::StartThread(clock_, [this] {
    NameThisThread("cd-reader");
    ReadAhead();
  });
  writer_ = events::StartThread(clock_, [this] {
    NameThisThread("cd-writer");
    Feed();
  });
}

ThreadedPlay::~ThreadedPlay() {
  if (writer_.joinable()) Halt();
  if (reader_.joinable()) reader_.join();
}

SampleFrames ThreadedPlay::Halt() {
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) halt_heard_ = HeardAt(clock_.Now());
    stopping_ = true;
    wake_.NotifyAll();
  }
  stop_reading_ = true;
  queue_.Cancel();
  output_.Abort();  // a write waiting on a hung sound server returns now
  if (writer_.joinable()) writer_.join();
  // Only the writer asks the output: the position stays as it last saw it.
  std::lock_guard lock(mutex_);
  // What went into a file or nowhere is kept: count it as heard, so a
  // resume neither repeats nor skips it. A sound server drops what it
  // held: the play stops where it was heard at the halt.
  heard_ = paces_ ? std::clamp(halt_heard_, heard_, written_) : written_;
  return heard_;
}

SampleFrames ThreadedPlay::Heard() const {
  std::lock_guard lock(mutex_);
  return HeardAt(clock_.Now());
}

void ThreadedPlay::ReadAhead() {
  const SampleFrames chunk = units::FirstFrameOf(kReadSectors);
  std::vector<std::int16_t> buffer(audio::SamplesIn(chunk));
  try {
    for (;;) {
      const SampleFrames n = source_.Produce(buffer.data(), chunk);
      if (n == SampleFrames{0}) return queue_.Finish();
      if (!queue_.Push(buffer.data(), n)) return;
    }
  } catch (const ReadStopped&) {
    // halted: the queue is cancelled already
  } catch (const std::exception& error) {
    queue_.Fail(error.what());
  }
}

void ThreadedPlay::Feed() {
  std::vector<std::int16_t> buffer(audio::SamplesIn(std::max(kWriteFrames, kHeldFrames)));
  // However the play ends, the output lets its device sleep.
  struct EndOutput {
    audio::AudioOutput& output;
    ~EndOutput() { output.End(); }
  } end_output{output_};
  try {
    output_.Begin(title_);
    // An output that paces itself is given what it asks for, straight from
    // the queue: one write per request of a sound server.
    const audio::AudioOutput::Fill from_queue = [this](std::int16_t* out, SampleFrames frames) {
      return queue_.Pop(out, frames);
    };
    for (;;) {
      if (paces_) {
        const SampleFrames n = output_.WriteFrom(from_queue);
        if (n <= SampleFrames{0}) break;
        Wrote(n);
        continue;
      }
      const SampleFrames n = queue_.Pop(buffer.data(), NextBlock());
      if (n <= SampleFrames{0}) break;
      if (!WaitForTurn(n)) return WriteHeardPart(buffer.data());
      Write(buffer.data(), n);
    }
    if (queue_.Cancelled() || !WaitUntilAllHeard()) return;
    const std::optional<std::string> read_failure = queue_.Failure();
    if (!read_failure) output_.Drain();
    {
      std::lock_guard lock(mutex_);
      heard_ = written_;
    }
    if (read_failure) return done_(platform::Failure{platform::FailureCause::PlayStopped, *read_failure});
    done_(std::nullopt);
  } catch (const std::exception& error) {
    {
      // Nothing sounds on: the play stopped about where it was heard.
      std::lock_guard lock(mutex_);
      heard_ = HeardAt(clock_.Now());
      timed_at_.reset();
    }
    queue_.Cancel();
    if (!Stopping()) done_(platform::Failure{platform::FailureCause::SoundServerLost, error.what()});
  }
}

void ThreadedPlay::Write(const std::int16_t* samples, SampleFrames frames) {
  output_.Write(samples, frames);
  Wrote(frames);
}

void ThreadedPlay::Wrote(SampleFrames frames) {
  {
    std::lock_guard lock(mutex_);
    written_ += frames;
    in_hand_ = SampleFrames{0};
  }
  UpdateHeard();
}

// An output that does not pace itself gets each block once its last frame
// is due; until then the block counts as being heard. False when stopped
// while waiting.
bool ThreadedPlay::WaitForTurn(SampleFrames frames) {
  std::unique_lock lock(mutex_);
  if (!pace_started_) {
    pace_start_ = clock_.Now();
    pace_started_ = true;
  }
  in_hand_ = frames;
  const events::Micros due = pace_start_ + units::DurationOf(written_ + in_hand_);
  return !wake_.WaitUntil(lock, due, [this] { return stopping_; });
}

// Stopped while holding a block: the part heard by the halt goes out, so
// the output has exactly what was heard.
void ThreadedPlay::WriteHeardPart(const std::int16_t* samples) {
  SampleFrames part{0};
  {
    std::lock_guard lock(mutex_);
    part = std::clamp(halt_heard_ - written_, SampleFrames{0}, in_hand_);
  }
  if (part > SampleFrames{0}) Write(samples, part);
  std::lock_guard lock(mutex_);
  in_hand_ = SampleFrames{0};
}

// After the last write: waits as long as the output said it takes to play
// what it holds, keeping the position current. (A sound server's latency
// never reaches zero: its own device latency stays once the stream ran
// dry, so the wait is timed rather than waiting for zero.) False when
// stopped while waiting.
bool ThreadedPlay::WaitUntilAllHeard() {
  UpdateHeard();
  const events::Micros until = clock_.Now() + units::DurationOf(Unheard());
  for (;;) {
    UpdateHeard();
    const events::Micros now = clock_.Now();
    if (Unheard() == SampleFrames{0} || now >= until) return !Stopping();
    std::unique_lock lock(mutex_);
    if (wake_.WaitUntil(lock, std::min(now + kEndPoll, until), [this] { return stopping_; })) return false;
  }
}

// For an output that does not pace itself: up to a block of frames, ending
// where the next track starts.
SampleFrames ThreadedPlay::NextBlock() const {
  std::lock_guard lock(mutex_);
  const SampleFrames to_next_track = titles_.ToNextTrack(plan_.DiscFrameAt(written_));
  const SampleFrames block = written_ == SampleFrames{0} ? kWriteFrames : kHeldFrames;
  return std::min(block, to_next_track);
}

// The title follows the frame being heard (the last one, once all is).
void ThreadedPlay::FollowTrack() {
  if (plan_.Length() == SampleFrames{0}) return;
  SampleFrames frame{0};
  {
    std::lock_guard lock(mutex_);
    frame = std::min(heard_, plan_.Length() - SampleFrames{1});
  }
  const std::string& title = titles_.At(plan_.DiscFrameAt(frame));
  if (title == title_) return;
  title_ = title;
  output_.Retitle(title_);
}

// Heard = written less what the output still holds; never moves back. An
// output that does not pace itself was given each block when it was due:
// all of it is heard.
void ThreadedPlay::UpdateHeard() {
  const SampleFrames latency = paces_ ? output_.LatencyFrames() : SampleFrames{0};
  {
    std::lock_guard lock(mutex_);
    const events::Micros now = clock_.Now();
    // The position moved on with the clock since the last answer; when this
    // one says less has sounded (a server late to start the stream), what
    // was shown stays: the position waits for the sound rather than go back.
    const SampleFrames shown = HeardAt(now);
    timed_at_ = now;
    sounding_ = written_ - std::max(latency, SampleFrames{0});
    heard_ = std::clamp(sounding_, shown, written_);
  }
  FollowTrack();
}

// Under mutex_. Between writes the sound moves on with the clock: from the
// output's last latency for an output that paces itself (it plays what it
// holds in real time), up to what it was given; from the first write for
// any other, up to the end of the block held.
SampleFrames ThreadedPlay::HeardAt(events::Micros now) const {
  if (paces_) {
    if (!timed_at_) return heard_;
    return std::clamp(sounding_ + units::FramesIn(now - *timed_at_), heard_, written_);
  }
  if (!pace_started_) return heard_;
  return std::clamp(units::FramesIn(now - pace_start_), heard_, written_ + in_hand_);
}

SampleFrames ThreadedPlay::Unheard() const {
  std::lock_guard lock(mutex_);
  return written_ - heard_;
}

bool ThreadedPlay::Stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

}  // namespace playback
