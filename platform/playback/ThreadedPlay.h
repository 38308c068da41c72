#pragma once
// A play on threads of its own: the reader keeps two to four seconds of PCM
// queued, the writer feeds the output from the queue and keeps track of the
// frame being heard, and the output's title with it: the track of the frame
// being heard. When the play is over (all heard, or failed) the writer
// calls `done` with the failure, if any.
//
// Time: both threads run on the play's clock (events/Clock.h) and wait only
// through it. An output that paces itself (a sound server) is given what it
// asks for, when it asks, in one write from the queue, and the frame heard
// is what was written less its latency; between writes (a second apart) it
// moves on with the clock from the last latency, up to what was written.
// Any other output (a file, nothing) hears each frame at its time
// on the clock from the play's first write: the writer holds the next block
// (up to a second) and writes it once its last frame is due, the frame
// heard is the clock's (up to the block held), and a halt writes the part of
// the block heard by then. A block never spans two tracks, so the title changes when the
// track's first frame is due. So on the virtual clock a play is exact to the
// frame: what it wrote, where it is heard and what it is called depend only
// on the clock's time.
//
// Threads: the constructor, Halt, Heard and the destructor are the owner's
// (the UI thread's, or the reaper's for the destructor). Halt returns at
// once: the writer only waits on the clock, the output (which Abort frees)
// and the queue (which Cancel frees); the reader may still be inside one
// drive read, and is joined by the destructor (on the reaper's thread, see
// Reaper.h). It looks for the stop between drive reads. The reader uses only
// the drive (shared), the clock and this object; only the writer uses the
// output, and it is done with it when Halt returns.
// Ownership: the play shares the drive; the output and the clock are the
// owner's and outlive the play (the clock outlives its threads).

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "events/Clock.h"
#include "playback/PcmQueue.h"
#include "playback/PcmSource.h"
#include "playback/PlayPlan.h"
#include "playback/TrackTitles.h"
#include "setup/Setup.h"

namespace playback {

class ThreadedPlay {
 public:
  // The failure's cause tells a disc that could not be read on from a
  // sound output that failed.
  using Done = std::function<void(std::optional<platform::Failure> failure)>;

  // `deemphasis`: which of the play's frames are de-emphasised.
  ThreadedPlay(std::shared_ptr<drives::Drive> drive, audio::AudioOutput& output, events::Clock& clock,
               PlayPlan plan, TrackTitles titles, Done done, TrackDeemphasis deemphasis = {});
  // Halts if still running, and waits for the reader.
  ~ThreadedPlay();
  ThreadedPlay(const ThreadedPlay&) = delete;
  ThreadedPlay& operator=(const ThreadedPlay&) = delete;

  // Ends the play: the writer has let go of the output when it returns, and
  // the reader stops at its next sector. The frame into the play heard at
  // that moment.
  SampleFrames Halt();

  SampleFrames Heard() const;

 private:
  void ReadAhead();
  void Feed();
  void Write(const std::int16_t* samples, SampleFrames frames);
  void Wrote(SampleFrames frames);
  bool WaitForTurn(SampleFrames frames);
  void WriteHeardPart(const std::int16_t* samples);
  bool WaitUntilAllHeard();
  void UpdateHeard();
  void FollowTrack();
  SampleFrames NextBlock() const;
  SampleFrames HeardAt(events::Micros now) const;
  SampleFrames Unheard() const;
  bool Stopping() const;

  const std::shared_ptr<drives::Drive> drive_;
  events::Clock& clock_;
  const PlayPlan plan_;
  const TrackTitles titles_;
  std::string title_;  // what the output shows now; the writer's
  std::atomic<bool> stop_reading_{false};
  PcmSource source_;  // the reader thread's alone
  audio::AudioOutput& output_;  // the writer thread's alone while it runs
  const bool paces_;
  const Done done_;
  PcmQueue queue_;

  mutable std::mutex mutex_;
  events::Condition wake_;  // stopping_ was set
  bool stopping_ = false;
  SampleFrames halt_heard_{0};  // the frame heard when Halt was called
  SampleFrames written_{0};     // frames into the play given to the output
  SampleFrames in_hand_{0};     // frames the writer holds for their turn (outputs that do not pace)
  SampleFrames heard_{0};  // never moves back
  // For an output that paces itself: where the sound was at timed_at_
  // (written less latency; negative before the first frame sounds).
  SampleFrames sounding_{0};
  std::optional<events::Micros> timed_at_;
  bool pace_started_ = false;
  events::Micros pace_start_{0};

  std::thread reader_;
  std::thread writer_;
};

}  // namespace playback
