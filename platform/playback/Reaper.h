#pragma once
// Where stopped plays finish. A play's reader may sit in a drive read for
// seconds (a scratched disc, a drive that retries); the UI thread hands the
// play over and goes on, and the reaper's own thread waits for the reader
// and destroys the play. When the reaper goes (with the setup whose players
// share it) it waits a bounded time for what it holds; a reader still stuck
// in the drive then is left to the process's exit.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace playback {

class Reaper {
 public:
  Reaper() = default;
  Reaper(const Reaper&) = delete;
  Reaper& operator=(const Reaper&) = delete;

  // Takes `finish` (whose destruction may block) and destroys it on the
  // reaper's thread. Never blocks.
  void Adopt(std::shared_ptr<void> finish);
  // Waits until everything adopted so far is destroyed, or `limit` passed;
  // true when all is done.
  bool WaitIdle(std::chrono::milliseconds limit);

  ~Reaper();

 private:
  // What the reaper's thread works on. The thread shares it: at the end of
  // the process the thread may outlive this object, still holding plays
  // stuck in a drive, which are then never destroyed on the exiting thread.
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<void>> pending;
    bool busy = false;
    bool closing = false;
  };

  static void Run(const std::shared_ptr<State>& state);

  const std::shared_ptr<State> state_ = std::make_shared<State>();
  std::thread thread_;  // started by the first Adopt; under state_->mutex
};

// How long the reaper's end (the process's) waits for stopped plays: long enough for a
// reader between sectors, short enough that Exit never waits on a slow
// read (the kernel closes the drive and lets its door go when the process
// ends).
constexpr std::chrono::milliseconds kReaperExitLimit{20};

}  // namespace playback
