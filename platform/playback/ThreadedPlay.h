#pragma once
// A play on threads of its own: the reader keeps two to three seconds of PCM
// queued, the writer feeds the output from the queue and keeps track of the
// frame being heard. When the play is over (all heard, or failed) the writer
// calls `done` with the failure, if any.
//
// Threads: the constructor, Halt, Heard and the destructor are the owner's
// (the UI thread's, or the reaper's for the destructor). Halt returns at
// once: the writer only waits on the output, which Abort frees, and on the
// queue, which Cancel frees; the reader may still be inside one drive read,
// and is joined by the destructor (on the reaper's thread, see Reaper.h). It
// looks for the stop between drive reads. The reader uses only the drive
// (shared) and this object; only the writer uses the output, and it is done
// with it when Halt returns.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "playback/PcmQueue.h"
#include "playback/PcmSource.h"
#include "playback/PlayPlan.h"

namespace playback {

class ThreadedPlay {
 public:
  using Done = std::function<void(std::optional<std::string> failure)>;

  ThreadedPlay(std::shared_ptr<drives::Drive> drive, audio::AudioOutput& output, PlayPlan plan, std::string title,
               Done done);
  // Halts if still running, and waits for the reader.
  ~ThreadedPlay();
  ThreadedPlay(const ThreadedPlay&) = delete;
  ThreadedPlay& operator=(const ThreadedPlay&) = delete;

  // Ends the play: the writer has let go of the output when it returns, and
  // the reader stops at its next sector. The frame into the play heard at
  // that moment.
  Frame Halt();

  Frame Heard() const;

 private:
  void ReadAhead();
  void Feed();
  bool WaitForTurn();
  bool WaitUntilAllHeard();
  void UpdateHeard();
  Frame Unheard() const;
  bool Stopping() const;

  const std::shared_ptr<drives::Drive> drive_;
  const PlayPlan plan_;
  const std::string title_;  // what the output shows for the play
  std::atomic<bool> stop_reading_{false};
  PcmSource source_;  // the reader thread's alone
  audio::AudioOutput& output_;  // the writer thread's alone while it runs
  const bool paces_;
  const Done done_;
  PcmQueue queue_;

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

}  // namespace playback
