#pragma once
// Minutes, seconds and frames (1/75 s) packed into one value, as the
// interface's MSF and TMSF time formats carry them, and back.

#include "mmsystem/Mci.h"

namespace mmsystem {

constexpr int kMsfFramesPerSecond = 75;
constexpr int kMsfFramesPerMinute = 60 * kMsfFramesPerSecond;

constexpr int FramesOf(int minutes, int seconds, int frames) {
  return minutes * kMsfFramesPerMinute + seconds * kMsfFramesPerSecond + frames;
}

// A frame count packed as MSF; negative counts pack as zero.
constexpr DWORD MsfOf(int frames) {
  frames = frames < 0 ? 0 : frames;
  return MCI_MAKE_MSF(frames / kMsfFramesPerMinute, frames / kMsfFramesPerSecond % 60,
                      frames % kMsfFramesPerSecond);
}

// A track number and an offset into it, packed as TMSF.
constexpr DWORD TmsfOf(int track, int frames) {
  return (MsfOf(frames) << 8) | static_cast<DWORD>(track & 0xFF);
}

// The frame count an MSF value (minutes in the low byte) stands for.
constexpr int FramesOfMsf(DWORD msf) {
  return FramesOf(MCI_MSF_MINUTE(msf), MCI_MSF_SECOND(msf), MCI_MSF_FRAME(msf));
}

// The offset into its track that a TMSF value (track in the low byte) names.
constexpr int FramesOfTmsf(DWORD tmsf) {
  return FramesOf(MCI_TMSF_MINUTE(tmsf), MCI_TMSF_SECOND(tmsf), MCI_TMSF_FRAME(tmsf));
}

static_assert(FramesOfMsf(MsfOf(123456)) == 123456);
static_assert(TmsfOf(3, FramesOf(1, 2, 3)) == MCI_MAKE_TMSF(3, 1, 2, 3));
static_assert(FramesOfTmsf(MCI_MAKE_TMSF(3, 1, 2, 3)) == FramesOf(1, 2, 3));

}  // namespace mmsystem
