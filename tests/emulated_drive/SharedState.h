#pragma once
// The emulated drive's state, shared by every process that has the library
// loaded: a folder ($QUORVANE_EMULATED_STATE) holding
//   drive      the whole state, key=value lines, read and written under
//   drive.lock an flock held for each change;
//   control    commands a test appends, one a line, applied in order by the
//              next process to touch the drive (offset kept in `drive`);
//   state      what tests read: tray, locked, disc, openers, ejects (and
//              error= when the last control line or sheet was refused).
// Openers are kept as (pid, id) pairs; those of processes that died are
// dropped, as the kernel closes a dead process's files.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "EmulatedDisc.h"

namespace emulated {

struct Config {
  std::string node;   // the emulated node's path
  std::string disc;   // the sheet in the tray at first use, "" for none
  std::string folder; // the state folder
  static Config FromEnvironment();
};

struct Opener {
  pid_t pid = 0;
  long id = 0;            // unique within the process
  bool exclusive = false;
  bool operator==(const Opener&) const = default;
};

// GET EVENT STATUS NOTIFICATION's media events, oldest first.
enum class MediaEvent { None = 0, EjectRequest = 1, NewMedia = 2, MediaRemoval = 3 };

struct DriveState {
  bool tray_open = false;
  std::string disc;            // the sheet in the drive, "" for none
  bool locked = false;         // medium removal prevented
  bool keep_locked = false;    // locked through the lock-door ioctl
  int ejects = 0;
  long generation = 0;         // bumped by every change of medium or tray
  int slow_ms = 0;             // per sector read
  int block_length = 2048;     // READ(10)'s sector size, set by MODE SELECT
  std::vector<std::pair<int, int>> unreadable;  // inclusive LBA ranges
  MediaEvent media_event = MediaEvent::None;
  long control_offset = 0;
  std::vector<Opener> openers;
  std::string error;

  bool DiscReady() const { return !tray_open && !disc.empty(); }
  int Openers() const { return static_cast<int>(openers.size()); }
  bool Unreadable(int lba) const;
  void OpenTray();
  void CloseTray();
};

// Runs `change` on the state under the folder's lock: control lines are
// applied first, and the state is written back after. Throws
// std::runtime_error when the folder cannot be used.
void WithState(const Config& config, const std::function<void(DriveState&)>& change);

// The parsed sheet at `path`, cached for this process; throws
// std::runtime_error when it cannot be laid out.
std::shared_ptr<const EmulatedDisc> LoadDisc(const std::string& path);

}  // namespace emulated
