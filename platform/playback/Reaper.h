#pragma once
// Where stopped plays finish. A play's reader may sit in a drive read for
// seconds (a scratched disc, a drive that retries); the UI thread hands the
// play over and goes on, and the reaper's own thread waits for the reader
// and destroys the play. At the end of the process the reaper waits a
// bounded time for what it holds; a reader still stuck in the drive then is
// left to the process's exit.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace playback {

class Reaper {
 public:
  static Reaper& Instance();

  // Takes `finish` (whose destruction may block) and destroys it on the
  // reaper's thread. Never blocks.
  void Adopt(std::shared_ptr<void> finish);
  // Waits until everything adopted so far is destroyed, or `limit` passed;
  // true when all is done.
  bool WaitIdle(std::chrono::milliseconds limit);

  ~Reaper();

 private:
  Reaper() = default;
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<void>> pending_;
  bool busy_ = false;
  bool closing_ = false;
  std::thread thread_;
};

// How long the process's end waits for stopped plays.
constexpr std::chrono::milliseconds kReaperExitLimit{2000};

}  // namespace playback
