#pragma once
// The demo disc's music: four short pieces synthesized from scratch, each in
// its own key, tempo and sound.

#include <vector>

#include "DiscWriter.h"

namespace demo_disc {

std::vector<DiscTrack> MusicTracks();

}  // namespace demo_disc
