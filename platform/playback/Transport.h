#pragma once
// Moves through a disc's sectors in real time for the CD-audio device: the
// device asks it where it is and hears from it when a play reaches its end.
// Positions are units::Sectors counted from the disc's first sector (LBA 0).
//
// Threads and time: every call, and both handlers, are on the UI thread, and
// no call waits on the disc or the sound server. Play asks the drive for the
// table of contents (answered from what the drive read last while a read is
// in flight, see Drive.h) and starts the play's threads; Halt, Seek, a
// replacing Play and the destructor end a play without waiting for a drive
// read in progress: its reader finishes on a background thread
// (playback/Reaper.h) and looks for the stop between sectors. The output is
// used by one play at a time: a play's writer has let go of it before Halt
// returns (a write blocked on a hung server is aborted). Position and
// Playing read what the play's threads published last.
// A play's threads run on the loop's clock (events/Clock.h): on the virtual
// clock of tests they wait on virtual time, so once a test has moved the
// clock, Position, the sound written and a posted end or failure are those
// of that exact time.
// Ownership: a transport shares the drive with its device and with plays
// still finishing; it owns its audio output.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "units/Units.h"

namespace events { class EventLoop; }
namespace drives { class Drive; }
namespace audio { class AudioOutput; }

namespace playback {

class Transport {
 public:
  virtual ~Transport() = default;

  // Starts playing at `from`; the play ends by itself on reaching `to`
  // (exclusive). Replaces any play in progress.
  virtual void Play(units::Sectors from, units::Sectors to) = 0;
  // Stops moving and keeps the position (pause and stop alike; a later Play
  // from Position() carries on where it was).
  virtual void Halt() = 0;
  // Halts at `sector`.
  virtual void Seek(units::Sectors sector) = 0;
  // The sector being heard now.
  virtual units::Sectors Position() = 0;
  virtual bool Playing() = 0;
  // Called on the UI thread when a play reaches its end by itself; never for
  // a play that was halted, sought away from or replaced.
  void SetEndHandler(std::function<void()> handler) { on_end_ = std::move(handler); }
  // Called on the UI thread, with the reason, when a play stops because the
  // disc cannot be read; the position stays where the sound stopped.
  void SetFailureHandler(std::function<void(const std::string&)> handler) {
    on_failure_ = std::move(handler);
  }
  // What the tracks are called, by number, for the desktops that list the
  // sound streams; a track left out is "Track N". Taken up at the next Play.
  void NameTracks(std::map<int, std::string> names) { track_names_ = std::move(names); }

 protected:
  std::map<int, std::string> track_names_;
  std::function<void()> on_end_;
  std::function<void(const std::string&)> on_failure_;
};

}  // namespace playback
