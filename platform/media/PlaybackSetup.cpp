/*
 * Installs a factory that, for each drive it is handed, opens the configured output and joins both
 * to the event loop.
 */
#include "media/PlaybackSetup.h"

#include "audio/AudioOutput.h"
#include "events/EventLoop.h"
#include "media/AudioTransport.h"
#include "media/CdAudioDevice.h"

namespace media {

void UseConfiguredAudio() {
  SetTransportFactory([](std::shared_ptr<drives::Drive> drive) {
    return MakeAudioTransport(std::move(drive), audio::OpenConfiguredOutput(),
                              events::EventLoop::Instance());
  });
}

}  // namespace media
