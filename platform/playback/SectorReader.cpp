#include "playback/SectorReader.h"

#include <algorithm>

namespace playback {
namespace {

constexpr int kMaxUnreadableRun = units::kSectorsPerSecond;  // a second of silence at most
// After a chunk read slower than it plays: how many sectors (a second of
// the disc) are read one at a time before a chunk is tried again.
constexpr int kSingleSectorStretch = units::kSectorsPerSecond;

events::Micros PlayTimeOf(int sectors) {
  return events::Micros(std::int64_t{sectors} * 1000000 / units::kSectorsPerSecond);
}

}  // namespace

void SectorReader::Read(int first, int count, std::int16_t* out) {
  CheckStop();
  if (single_sectors_left_ <= 0 && count > 1) {
    const events::Micros started = clock_.Now();
    try {
      drive_.ReadAudio(first, count, out);
      unreadable_run_ = 0;
      if (clock_.Now() - started > PlayTimeOf(count)) single_sectors_left_ = kSingleSectorStretch;
      return;
    } catch (const drives::DriveError& error) {
      GiveUpUnlessUnreadable(error, first);
    }
    single_sectors_left_ = kSingleSectorStretch;  // one by one past the bad spot
  }
  for (int i = 0; i < count; ++i) ReadOne(first + i, out + i * drives::kSamplesPerSector);
}

void SectorReader::CheckStop() const {
  if (stop_ != nullptr && stop_->load()) throw ReadStopped();
}

void SectorReader::ReadOne(int sector, std::int16_t* out) {
  CheckStop();
  --single_sectors_left_;
  try {
    drive_.ReadAudio(sector, 1, out);
    unreadable_run_ = 0;
  } catch (const drives::DriveError& error) {
    GiveUpUnlessUnreadable(error, sector);
    std::fill_n(out, drives::kSamplesPerSector, std::int16_t{0});
    if (++unreadable_run_ >= kMaxUnreadableRun) throw Failed(sector, error.what());
  }
}

void SectorReader::GiveUpUnlessUnreadable(const drives::DriveError& error, int sector) const {
  if (error.Fault() != drives::DriveFault::ReadError) throw Failed(sector, error.what());
}

PlayFailed SectorReader::Failed(int sector, const std::string& reason) const {
  return PlayFailed("cannot read sector " + std::to_string(sector) + " of the disc in " + drive_.Describe() +
                    " (" + reason + ")");
}

}  // namespace playback
