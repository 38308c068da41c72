/*
 * Registers a factory that opens the configured output anew for each transport it makes, when
 * called rather than at registration, on the shared event loop.
 */
#include "startup/PlaybackSetup.h"

#include "audio/AudioOutput.h"
#include "events/EventLoop.h"
#include "playback/AudioTransport.h"
#include "cdaudio/CdAudioDevice.h"

namespace startup {

void UseConfiguredAudio() {
  cdaudio::SetTransportFactory([](std::shared_ptr<drives::Drive> drive) {
    return playback::MakeAudioTransport(std::move(drive), audio::OpenConfiguredOutput(),
                              events::EventLoop::Instance());
  });
}

}  // namespace startup
