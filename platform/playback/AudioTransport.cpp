#include "playback/AudioTransport.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

#include "audio/AudioOutput.h"
#include "drives/Drive.h"
#include "events/EventLoop.h"
#include "playback/Deemphasis.h"
#include "playback/PlayPlan.h"
#include "playback/PlaybackFrames.h"
#include "playback/Reaper.h"
#include "playback/ThreadedPlay.h"
#include "playback/TrackTitles.h"
#include "setup/Setup.h"

namespace playback {
namespace {

class AudioTransport final : public Transport {
 public:
  AudioTransport(std::shared_ptr<drives::Drive> drive, std::unique_ptr<audio::AudioOutput> output,
                 events::EventLoop& loop, std::shared_ptr<Reaper> reaper, PlaySettings settings)
      : settings_(settings),
        drive_(std::move(drive)),
        output_(std::move(output)),
        loop_(loop),
        reaper_(std::move(reaper)),
        alive_(std::make_shared<AudioTransport*>(this)) {}

  ~AudioTransport() override {
    Halt();
    alive_.reset();  // plays that ended meanwhile find nobody to tell
  }

  AudioTransport(const AudioTransport&) = delete;
  AudioTransport& operator=(const AudioTransport&) = delete;

  void Play(units::Sectors from, units::Sectors to) override {
    Halt();
    // Carrying on from where a halt left off resumes at the very frame heard
    // last, not at the start of its sector, so nothing sounds twice.
    const SampleFrames start = units::SectorOf(halted_frame_) == from ? halted_frame_ : units::FirstFrameOf(from);
    try {
      const drives::TableOfContents toc = drive_->ReadToc();
      plan_ = PlayPlan(toc, start, std::max(from, to));
      titles_ = TrackTitles(toc, track_names_);
      deemphasis_ = TrackDeemphasis(toc, settings_.deemphasis);
    } catch (const drives::DriveError& error) {
      // The device already counts on a play: tell it this one never began.
      Fail(halted_frame_, error.what(), platform::FailureCause::PlayStopped);
      return;
    }
    playing_ = true;
    ++generation_;
    StartThreads();
  }

  void Halt() override {
    if (!playing_) return;
    halted_frame_ = plan_.DiscFrameAt(threads_->Halt());
    Reap();
    playing_ = false;
    ++generation_;
  }

  void Seek(units::Sectors sector) override {
    Halt();
    halted_frame_ = units::FirstFrameOf(sector);
  }

  units::Sectors Position() override {
    if (!playing_) return units::SectorOf(halted_frame_);
    return units::SectorOf(plan_.DiscFrameAt(threads_->Heard()));
  }

  bool Playing() override { return playing_; }

 private:
  void StartThreads() {
    std::weak_ptr<AudioTransport*> alive = alive_;
    const int generation = generation_;
    events::EventLoop* loop = &loop_;
    auto done = [alive, generation, loop](std::optional<platform::Failure> failure) {
      loop->Post([alive, generation, failure] {
        if (auto self = alive.lock()) (*self)->ThreadsDone(generation, failure);
      });
    };
    threads_ = std::make_unique<ThreadedPlay>(drive_, *output_, loop_.GetClock(), plan_, titles_, std::move(done),
                                              deemphasis_);
  }

  // The play's reader may still be in a drive read: it ends on the
  // reaper's thread, not this one.
  void Reap() { reaper_->Adopt(std::shared_ptr<ThreadedPlay>(std::move(threads_))); }

  void ThreadsDone(int generation, const std::optional<platform::Failure>& failure) {
    if (generation != generation_ || !playing_) return;  // halted or replaced meanwhile
    const SampleFrames heard = threads_->Halt();
    Reap();
    if (failure) {
      Fail(plan_.DiscFrameAt(heard), failure->reason, failure->cause);
    } else {
      Finish();
    }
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
  void Fail(SampleFrames heard_frame, const std::string& why, platform::FailureCause cause) {
    halted_frame_ = heard_frame;
    playing_ = false;
    ++generation_;
    platform::ReportFailure(cause, why + "; playing stopped");
    if (on_failure_) on_failure_(why);
  }

  const PlaySettings settings_;
  std::shared_ptr<drives::Drive> drive_;
  std::unique_ptr<audio::AudioOutput> output_;
  events::EventLoop& loop_;
  const std::shared_ptr<Reaper> reaper_;
  std::shared_ptr<AudioTransport*> alive_;

  PlayPlan plan_;
  TrackTitles titles_;
  TrackDeemphasis deemphasis_;
  bool playing_ = false;
  int generation_ = 0;     // which play a finished thread speaks of
  SampleFrames halted_frame_{0};  // where the last play stopped, to the frame

  std::unique_ptr<ThreadedPlay> threads_;  // the play in progress
};

}  // namespace

std::unique_ptr<Transport> MakeAudioTransport(std::shared_ptr<drives::Drive> drive,
                                              std::unique_ptr<audio::AudioOutput> output,
                                              events::EventLoop& loop, std::shared_ptr<Reaper> reaper,
                                              PlaySettings settings) {
  if (!reaper) throw std::logic_error("a player needs a reaper for its stopped plays");
  return std::make_unique<AudioTransport>(std::move(drive), std::move(output), loop, std::move(reaper), settings);
}

platform::TransportSource AudioTransports(std::shared_ptr<events::EventLoop> loop, PlaySettings settings) {
  if (!loop) throw std::logic_error("players need a loop to tell their ends on");
  return [loop = std::move(loop), reaper = std::make_shared<Reaper>(), settings](
             std::shared_ptr<drives::Drive> drive, std::unique_ptr<audio::AudioOutput> output) {
    return MakeAudioTransport(std::move(drive), std::move(output), *loop, reaper, settings);
  };
}

}  // namespace playback
