#pragma once
// Where the CD-audio device gets its disc: a real drive, a disc image or, in
// tests, a scripted drive. Addresses are sectors (units/Units.h) counted
// from the disc's first sector, which sits at 00:02:00 on the disc (LBA 0).

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "drives/DiscText.h"
#include "units/Units.h"

namespace drives {

constexpr int kBytesPerSector = 2352;
constexpr int kSamplesPerSector = kBytesPerSector / 2;  // 16-bit values, both channels
static_assert(kSamplesPerSector == 2 * units::kSampleFramesPerSector);
constexpr int kLeadInSectors = 150;  // sector 0 is at 00:02:00
// Between the first session's lead-out and the second session's first
// track a pressed disc (an Enhanced CD) has 6,750 sectors of lead-out, 4,500
// of lead-in and a 150-sector pregap; none of them is audio.
constexpr int kSessionGapSectors = 11400;

struct Track {
  int number = 0;
  units::Sectors start{};   // first sector of INDEX 01
  units::Sectors length{};  // up to the next track's INDEX 01 (or lead-out)
  bool audio = true;
  DiscText text{};  // the track's title and performer, where the disc says
  // Recorded with pre-emphasis (50/15 us): played through the matching
  // de-emphasis, as a CD player does.
  bool preemphasis = false;
  bool operator==(const Track&) const = default;
};

struct TableOfContents {
  std::vector<Track> tracks;  // in disc order, numbered in turn from tracks[0].number
  units::Sectors leadout{};   // first sector after the last track
  DiscText text{};            // the disc's own title and performer
  bool operator==(const TableOfContents&) const = default;
};

// Why a drive refused a command.
// NoPermission: this user may not open the drive; NotADrive: the name is a
// folder, a plain file or another kind of device.
enum class DriveFault { NoDrive, NotADrive, NoPermission, Busy, NotReady, BadImage, ReadError, Hardware };

class DriveError : public std::runtime_error {
 public:
  DriveError(DriveFault fault, const std::string& message)
      : std::runtime_error(message), fault_(fault) {}
  DriveFault Fault() const { return fault_; }

 private:
  DriveFault fault_;
};

// Threads. A drive serves two threads at once: the UI thread (Claim,
// Release, MediaPresent, ReadToc, CanEject, Eject, CloseTray, Describe) and
// one reader thread of a play (ReadAudio, and ReadToc). Any of these calls
// may overlap any other; a drive makes them safe.
//   - MediaPresent, CanEject, ReadToc and Describe never wait for a read in
//     flight: they answer from what the drive knows (MediaPresent from what
//     the reader saw last, ReadToc from the table read last for the disc,
//     or NotReady when it has none) within a few milliseconds.
//   - ReadAudio blocks for the time the drive takes for `count` sectors,
//     plus a bounded number of re-reads of a sector that fails (a few
//     commands, each under the drive's 10 s command timeout); it never waits
//     for the user. A reader that must stop quickly reads few sectors a call.
//   - Release, Eject and CloseTray never wait for a read in flight either: a
//     drive may carry them out once the read ends, in the order asked, and
//     then reports a failure on standard error instead of throwing. After
//     Eject returns the disc counts as gone. They may wait for the drive's
//     own answer when it is idle (a tray moving takes a second or two).
//   - Claim may wait for one read in flight and for the drive's answer.
// A play still finishing may read while its device releases the drive: the
// drive then releases itself once that read ends, and the reader's next
// read fails NotReady.
class Drive {
 public:
  virtual ~Drive() = default;

  // Takes the drive for this device alone, closing its tray where it can.
  // Throws DriveError: Busy when held elsewhere (this or another process),
  // NoDrive when there is no such drive, BadImage for an unreadable image.
  virtual void Claim() = 0;
  // Gives the drive back; never throws, safe to call when not claimed.
  virtual void Release() = 0;

  // Whether a disc is in the drive. Never throws; a failing drive is empty.
  virtual bool MediaPresent() = 0;
  // Throws DriveError NotReady when there is no disc.
  virtual TableOfContents ReadToc() = 0;
  // Reads `count` audio sectors from `first` into `out` (count *
  // kSamplesPerSector samples, interleaved left/right). Throws DriveError
  // ReadError (or NotReady) when they cannot be read.
  virtual void ReadAudio(units::Sectors first, units::Sectors count, std::int16_t* out) = 0;

  virtual bool CanEject() const = 0;
  // Opens the tray: the disc is gone until the tray is closed again.
  virtual void Eject() = 0;
  virtual void CloseTray() = 0;
  // A short name for messages and traces: the device node or image path.
  virtual std::string Describe() const = 0;
};

}  // namespace drives
