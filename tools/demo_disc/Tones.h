#pragma once
// The tone test disc: each track a pure sine of its own pitch, so a listener
// or a test can tell the tracks apart. Track 2 has a one-second INDEX 00
// pregap holding a soft lower tone, which counts in track 1's length.

#include <vector>

#include "DiscWriter.h"

namespace demo_disc {

struct ToneSpec {
  double hz;
  int sectors;         // from INDEX 01 to the next track
  int pregap_sectors;  // before INDEX 01
};

inline constexpr ToneSpec kTones[] = {
    {440.0, 300, 0},
    {660.0, 225, 75},
    {880.0, 270, 0},
    {1100.0, 180, 0},
};
inline constexpr double kPregapHz = 330.0;

std::vector<DiscTrack> ToneTracks();

}  // namespace demo_disc
