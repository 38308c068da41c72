#pragma once
// What every bench plays with: the engine the program ships, into the null
// output; no device trace, and warnings on standard error under the bench's
// name. The bench adds its clock, window system and drive.

#include <cstdio>
#include <memory>
#include <string>

#include "audio/AudioOutput.h"
#include "events/EventLoop.h"
#include "playback/AudioTransport.h"
#include "setup/Setup.h"

inline platform::Setup ShippingSetup(const char* bench) {
  platform::Setup setup;
  setup.audio = audio::MakeNullOutput;
  setup.transport = [](std::shared_ptr<drives::Drive> drive, std::unique_ptr<audio::AudioOutput> output) {
    return playback::MakeAudioTransport(std::move(drive), std::move(output), events::EventLoop::Instance());
  };
  setup.trace = [](const std::string&) {};
  setup.warn = [bench](const std::string& line) { std::fprintf(stderr, "%s: %s\n", bench, line.c_str()); };
  return setup;
}
