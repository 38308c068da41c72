#pragma once
// Reads audio sectors in stages: the whole chunk; when that fails, each
// sector on its own (the drive retries inside each read); a sector that
// still fails sounds as silence and the play goes on past it. A second of
// the disc in a row that will not read, or any fault other than a read
// error (no disc), ends the play.

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "drives/Drive.h"
#include "events/Clock.h"
#include "units/Units.h"

namespace playback {

// Why a play cannot go on: the disc is gone or will not read.
class PlayFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The play was stopped while its sectors were being read.
class ReadStopped : public std::exception {
 public:
  const char* what() const noexcept override { return "the play was stopped"; }
};

class SectorReader {
 public:
  // `stop`, when given, is looked at between drive reads: once it is set,
  // Read throws ReadStopped. `clock` times the reads (a virtual clock stands
  // still while a read runs, so no drive is slow on it).
  SectorReader(drives::Drive& drive, const events::Clock& clock, const std::atomic<bool>* stop = nullptr)
      : drive_(drive), clock_(clock), stop_(stop) {}

  // Fills `out` with `count` sectors from `first`; throws PlayFailed when the
  // play cannot go on. A drive that reads slower than the disc plays (a
  // scratched disc, a drive that retries) is read a sector at a time for a
  // while, so a stop is seen between sectors rather than after a whole
  // chunk of slow reads.
  void Read(units::Sectors first, units::Sectors count, std::int16_t* out);

 private:
  void ReadOne(units::Sectors sector, std::int16_t* out);
  void CheckStop() const;
  void GiveUpUnlessUnreadable(const drives::DriveError& error, units::Sectors sector) const;
  PlayFailed Failed(units::Sectors sector, const std::string& reason) const;

  drives::Drive& drive_;
  const events::Clock& clock_;
  const std::atomic<bool>* stop_;
  units::Sectors unreadable_run_{0};
  units::Sectors single_sectors_left_{0};  // read a sector at a time while above zero
};

}  // namespace playback
