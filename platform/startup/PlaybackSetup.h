#pragma once
// Makes opened devices play through the audio output that QUORVANE_AUDIO
// names (PulseAudio by default). Without it they play silently on the clock.

namespace startup {

void UseConfiguredAudio();

}  // namespace startup
