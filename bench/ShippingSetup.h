#pragma once
// What every bench plays with: the engine the program ships, into the null
// output; no device trace, and warnings on standard error under the bench's
// name; devices on the bench's drive; `loop` is the setup's. The bench adds
// its window system.

#include <cstdio>
#include <memory>
#include <string>

#include "audio/AudioOutput.h"
#include "events/EventLoop.h"
#include "mci/DeviceTable.h"
#include "playback/AudioTransport.h"
#include "setup/Setup.h"

inline platform::Setup ShippingSetup(const char* bench, platform::DriveSource drive,
                                     std::shared_ptr<events::EventLoop> loop) {
  platform::Setup setup;
  setup.loop = std::move(loop);
  mci::DeviceBackends devices;
  devices.drive = std::move(drive);
  devices.audio = audio::MakeNullOutput;
  devices.transport = playback::AudioTransports(setup.loop);
  setup.devices = std::make_shared<mci::DeviceTable>(std::move(devices), *setup.loop);
  setup.trace = [](const std::string&) {};
  setup.warn = [bench](const std::string& line) { std::fprintf(stderr, "%s: %s\n", bench, line.c_str()); };
  return setup;
}
