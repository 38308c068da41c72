#pragma once
// The CD-audio device's digital player: it reads the disc's audio sectors and
// writes their PCM to an audio output, so the disc sounds without an analog
// cable.
//
// A reader thread keeps about two seconds read ahead and a writer thread
// feeds the output, both on the loop's clock (ThreadedPlay.h): Position() is
// the sector being heard, worked out from the frames written less the
// output's latency (or, for an output that does not pace itself, from the
// clock's time), so the time on screen matches the sound. On the virtual clock of tests the same threads
// wait on virtual time, and a play is exact to the frame and instant.
//
// Data tracks are skipped; pre-emphasised tracks are de-emphasised
// (Deemphasis.h) unless the settings say not to. A sector that cannot be read is tried again on
// its own and then played as silence; when a second of the disc in a row
// cannot be read, or the disc is gone, the play stops where it is heard, no
// end is reported, and the reason goes to the warnings.

#include <memory>

#include "playback/Transport.h"
#include "setup/Setup.h"

namespace playback {

class Reaper;

// What the user chose for how a disc sounds.
struct PlaySettings {
  // Tracks recorded with pre-emphasis are played de-emphasised, as a CD
  // player plays them; off for discs whose flag is wrong.
  bool deemphasis = true;
};

// Its play's end is told on `loop`; stopped plays finish on `reaper`'s
// thread. The loop outlives the transport.
std::unique_ptr<Transport> MakeAudioTransport(std::shared_ptr<drives::Drive> drive,
                                              std::unique_ptr<audio::AudioOutput> output,
                                              events::EventLoop& loop, std::shared_ptr<Reaper> reaper,
                                              PlaySettings settings = {});

// What a setup's devices play with: transports as above on `loop`, whose
// stopped plays all finish on one reaper, which goes with the last of them.
platform::TransportSource AudioTransports(std::shared_ptr<events::EventLoop> loop, PlaySettings settings = {});

}  // namespace playback
