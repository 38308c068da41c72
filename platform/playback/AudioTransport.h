#pragma once
// The CD-audio device's digital player: it reads the disc's audio sectors and
// writes their PCM to an audio output, so the disc sounds without an analog
// cable.
//
// On the steady clock a reader thread keeps about two seconds read ahead and
// a writer thread feeds the output (pacing outputs that do not pace
// themselves); Position() is the frame being heard, frames written less the
// output's latency, so the time on screen matches the sound. On any other
// clock (the virtual clock of tests) nothing runs off the UI thread: the
// sound for the elapsed time is written whenever the loop runs the player's
// timer or the position is asked, so tests are exact and instant.
//
// Data tracks are skipped. A sector that cannot be read is tried again on
// its own and then played as silence; when a second of the disc in a row
// cannot be read, or the disc is gone, the play stops where it is heard, no
// end is reported, and the reason goes to the warnings.

#include <memory>

#include "playback/Transport.h"

namespace playback {

std::unique_ptr<Transport> MakeAudioTransport(std::shared_ptr<drives::Drive> drive,
                                              std::unique_ptr<audio::AudioOutput> output,
                                              events::EventLoop& loop);

}  // namespace playback
