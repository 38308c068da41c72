#pragma once
// Where the real program's sound goes, from QUORVANE_AUDIO: "pulse" (or
// unset), "wav:PATH" or "null". With the sound server chosen and none
// answering, the disc plays in silence: each device open tries the server
// again and falls back to the null output, and the user is told once.

#include <string>

#include "setup/Setup.h"

namespace startup {

// `server`: the sound server's address, empty for the session's own.
platform::OutputSource SoundOutputs(const std::string& setting, const std::string& server = "");

}  // namespace startup
