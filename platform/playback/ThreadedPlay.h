#pragma once
// A play on threads of its own: the reader keeps up to two seconds of PCM
// queued, the writer feeds the output from the queue and keeps track of the
// frame being heard. When the play is over (all heard, or failed) the writer
// calls `done` with the failure, if any; Stop ends both threads at once.

#include <chrono>
#include <condition_variable>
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

  ThreadedPlay(drives::Drive& drive, audio::AudioOutput& output, PlayPlan plan, Done done);
  ~ThreadedPlay() { Stop(); }
  ThreadedPlay(const ThreadedPlay&) = delete;
  ThreadedPlay& operator=(const ThreadedPlay&) = delete;

  // Ends both threads; the frame into the play heard at that moment. The
  // output is the caller's again afterwards.
  Frame Stop();

  Frame Heard() const;

 private:
  void ReadAhead();
  void Feed();
  bool WaitForTurn();
  bool WaitUntilAllHeard();
  void UpdateHeard();
  Frame Unheard() const;
  bool Stopping() const;

  const PlayPlan plan_;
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
