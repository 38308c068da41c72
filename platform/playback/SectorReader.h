#pragma once
// Reads audio sectors in stages: the whole chunk; when that fails, each
// sector on its own (the drive retries inside each read); a sector that
// still fails sounds as silence and the play goes on past it. A second of
// the disc in a row that will not read, or any fault other than a read
// error (no disc), ends the play.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "drives/Drive.h"

namespace playback {

// Why a play cannot go on: the disc is gone or will not read.
class PlayFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SectorReader {
 public:
  explicit SectorReader(drives::Drive& drive) : drive_(drive) {}

  // Fills `out` with `count` sectors from `first`; throws PlayFailed when the
  // play cannot go on.
  void Read(int first, int count, std::int16_t* out);

 private:
  void ReadOne(int sector, std::int16_t* out);
  void GiveUpUnlessUnreadable(const drives::DriveError& error, int sector) const;
  PlayFailed Failed(int sector, const std::string& reason) const;

  drives::Drive& drive_;
  int unreadable_run_ = 0;
};

}  // namespace playback
