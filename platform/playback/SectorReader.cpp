#include "playback/SectorReader.h"

#include <algorithm>

namespace playback {
namespace {

using units::Sectors;

constexpr Sectors kMaxUnreadableRun{units::kSectorsPerSecond};  // a second of silence at most
// After a chunk read slower than it plays: how many sectors (a second of
// the disc) are read one at a time before a chunk is tried again.
constexpr Sectors kSingleSectorStretch{units::kSectorsPerSecond};
constexpr Sectors kOne{1};

}  // namespace

void SectorReader::Read(Sectors first, Sectors count, std::int16_t* out) {
  CheckStop();
  if (single_sectors_left_ <= Sectors{0} && count > kOne) {
    const events::Micros started = clock_.Now();
    try {
      drive_.ReadAudio(first.value(), count.value(), out);
      unreadable_run_ = Sectors{0};
      if (clock_.Now() - started > units::DurationOf(count)) single_sectors_left_ = kSingleSectorStretch;
      return;
    } catch (const drives::DriveError& error) {
      GiveUpUnlessUnreadable(error, first);
    }
    single_sectors_left_ = kSingleSectorStretch;  // one by one past the bad spot
  }
  for (Sectors i{0}; i < count; ++i) ReadOne(first + i, out + std::size_t(i.value()) * drives::kSamplesPerSector);
}

void SectorReader::CheckStop() const {
  if (stop_ != nullptr && stop_->load()) throw ReadStopped();
}

void SectorReader::ReadOne(Sectors sector, std::int16_t* out) {
  CheckStop();
  --single_sectors_left_;
  try {
    drive_.ReadAudio(sector.value(), 1, out);
    unreadable_run_ = Sectors{0};
  } catch (const drives::DriveError& error) {
    GiveUpUnlessUnreadable(error, sector);
    std::fill_n(out, drives::kSamplesPerSector, std::int16_t{0});
    if (++unreadable_run_ >= kMaxUnreadableRun) throw Failed(sector, error.what());
  }
}

void SectorReader::GiveUpUnlessUnreadable(const drives::DriveError& error, Sectors sector) const {
  if (error.Fault() != drives::DriveFault::ReadError) throw Failed(sector, error.what());
}

PlayFailed SectorReader::Failed(Sectors sector, const std::string& reason) const {
  return PlayFailed("cannot read sector " + std::to_string(sector.value()) + " of the disc in " + drive_.Describe() +
                    " (" + reason + ")");
}

}  // namespace playback
