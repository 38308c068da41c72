#pragma once
// Minutes, seconds and frames packed into one value, as the interface's MSF
// and TMSF time formats carry them, and back. An MSF frame is a disc's
// sector (1/75 s), so the counts on this side are units::Sectors.

#include "mmsystem/Mci.h"
#include "units/Units.h"

namespace mmsystem {

constexpr int kSectorsPerMinute = 60 * units::kSectorsPerSecond;

constexpr units::Sectors SectorsOf(int minutes, int seconds, int frames) {
  return units::Sectors{minutes * kSectorsPerMinute + seconds * units::kSectorsPerSecond + frames};
}

// A sector count packed as MSF; negative counts pack as zero.
constexpr DWORD MsfOf(units::Sectors sectors) {
  const int count = sectors.value() < 0 ? 0 : sectors.value();
  return MCI_MAKE_MSF(count / kSectorsPerMinute, count / units::kSectorsPerSecond % 60,
                      count % units::kSectorsPerSecond);
}

// A track number and an offset into it, packed as TMSF.
constexpr DWORD TmsfOf(int track, units::Sectors into_track) {
  return (MsfOf(into_track) << 8) | static_cast<DWORD>(track & 0xFF);
}

// The sector count an MSF value (minutes in the low byte) stands for.
constexpr units::Sectors SectorsOfMsf(DWORD msf) {
  return SectorsOf(MCI_MSF_MINUTE(msf), MCI_MSF_SECOND(msf), MCI_MSF_FRAME(msf));
}

// The offset into its track that a TMSF value (track in the low byte) names.
constexpr units::Sectors SectorsOfTmsf(DWORD tmsf) {
  return SectorsOf(MCI_TMSF_MINUTE(tmsf), MCI_TMSF_SECOND(tmsf), MCI_TMSF_FRAME(tmsf));
}

static_assert(SectorsOfMsf(MsfOf(units::Sectors{123456})) == units::Sectors{123456});
static_assert(TmsfOf(3, SectorsOf(1, 2, 3)) == MCI_MAKE_TMSF(3, 1, 2, 3));
static_assert(SectorsOfTmsf(MCI_MAKE_TMSF(3, 1, 2, 3)) == SectorsOf(1, 2, 3));

}  // namespace mmsystem
