#include "playback/SectorReader.h"

#include <algorithm>

namespace playback {
namespace {

constexpr int kMaxUnreadableRun = drives::kFramesPerSecond;  // a second of silence at most

}  // namespace

void SectorReader::Read(int first, int count, std::int16_t* out) {
  try {
    drive_.ReadAudio(first, count, out);
    unreadable_run_ = 0;
    return;
  } catch (const drives::DriveError& error) {
    GiveUpUnlessUnreadable(error, first);
  }
  for (int i = 0; i < count; ++i) ReadOne(first + i, out + i * drives::kSamplesPerSector);
}

void SectorReader::ReadOne(int sector, std::int16_t* out) {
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
