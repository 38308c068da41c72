#pragma once
// Moves through a disc's sectors in real time for the CD-audio device: the
// device asks it where it is and hears from it when a play reaches its end.
// Positions are sectors counted from the disc's first sector.

#include <functional>
#include <memory>
#include <string>

namespace events { class EventLoop; }
namespace drives { class Drive; }
namespace audio { class AudioOutput; }

namespace playback {

class Transport {
 public:
  virtual ~Transport() = default;

  // Starts playing at `from`; the play ends by itself on reaching `to`
  // (exclusive). Replaces any play in progress.
  virtual void Play(int from, int to) = 0;
  // Stops moving and keeps the position (pause and stop alike; a later Play
  // from Position() carries on where it was).
  virtual void Halt() = 0;
  // Halts at `sector`.
  virtual void Seek(int sector) = 0;
  // The sector being heard now.
  virtual int Position() = 0;
  virtual bool Playing() = 0;
  // Called on the UI thread when a play reaches its end by itself; never for
  // a play that was halted, sought away from or replaced.
  void SetEndHandler(std::function<void()> handler) { on_end_ = std::move(handler); }
  // Called on the UI thread, with the reason, when a play stops because the
  // disc cannot be read; the position stays where the sound stopped.
  void SetFailureHandler(std::function<void(const std::string&)> handler) {
    on_failure_ = std::move(handler);
  }

 protected:
  std::function<void()> on_end_;
  std::function<void(const std::string&)> on_failure_;
};

}  // namespace playback
