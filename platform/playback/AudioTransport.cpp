#include "playback/AudioTransport.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "audio/AudioOutput.h"
#include "drives/Drive.h"
#include "events/EventLoop.h"
#include "playback/PcmSource.h"
#include "playback/PlayPlan.h"
#include "playback/PlaybackFrames.h"
#include "playback/Reaper.h"
#include "playback/ThreadedPlay.h"
#include "setup/Setup.h"

namespace playback {
namespace {

using playback::DurationOf;
using playback::Frame;
using playback::FramesIn;
using playback::kFramesPerSector;
using playback::kWriteFrames;
using playback::PcmSource;
using playback::PlayPlan;
using playback::ThreadedPlay;

constexpr events::Micros kStepInterval{100000};  // how often the in-step player writes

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
      const drives::TableOfContents toc = drive_->ReadToc();
      plan_ = PlayPlan(toc, start, std::max(from, to));
      title_ = TitleAt(toc, start / kFramesPerSector);
    } catch (const drives::DriveError& error) {
      // The device already counts on a play: tell it this one never began.
      Fail(halted_frame_, error.what());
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
      halted_frame_ = plan_.DiscFrameAt(threads_->Halt());
      Reap();
    } else {
      CatchUp();
      if (!playing_) return;  // it failed on the way
      halted_frame_ = plan_.DiscFrameAt(written_);
      StopStepping();
    }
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
        drive_, *output_, plan_, title_, [alive, generation, loop](std::optional<std::string> failure) {
          loop->Post([alive, generation, failure] {
            if (auto self = alive.lock()) (*self)->ThreadsDone(generation, failure);
          });
        });
  }

  // The play's reader may still be in a drive read: it ends on the
  // reaper's thread, not this one.
  void Reap() { Reaper::Instance().Adopt(std::shared_ptr<ThreadedPlay>(std::move(threads_))); }

  void ThreadsDone(int generation, const std::optional<std::string>& failure) {
    if (generation != generation_ || !playing_) return;  // halted or replaced meanwhile
    const Frame heard = threads_->Halt();
    Reap();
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
    try {
      output_->Begin(title_);
    } catch (const std::exception& error) {
      return Fail(halted_frame_, error.what());
    }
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
    output_->End();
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
  // reads why among the warnings.
  void Fail(Frame heard_frame, const std::string& why) {
    if (!threaded_) StopStepping();
    halted_frame_ = heard_frame;
    playing_ = false;
    ++generation_;
    Report(why);
    if (on_failure_) on_failure_(why);
  }

  // What the output shows for a play from `sector`: its track.
  static std::string TitleAt(const drives::TableOfContents& toc, Frame sector) {
    int number = 0;
    for (const drives::Track& track : toc.tracks)
      if (track.start <= sector) number = track.number;
    return number > 0 ? "Track " + std::to_string(number) : "CD audio";
  }

  void Report(const std::string& why) const {
    platform::Warn(why + "; playing stopped");
  }

  std::shared_ptr<drives::Drive> drive_;
  std::unique_ptr<audio::AudioOutput> output_;
  events::EventLoop& loop_;
  const bool threaded_;
  std::shared_ptr<AudioTransport*> alive_;

  PlayPlan plan_;
  std::string title_;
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

}  // namespace playback
