#include "audio/AudioOutput.h"
#include "setup/Setup.h"

namespace audio {

std::unique_ptr<AudioOutput> OpenOutput(const std::string& setting, const std::string& server) {
  if (setting == "null") return MakeNullOutput();
  if (setting.rfind("wav:", 0) == 0) {
    const std::string path = setting.substr(4);
    if (path.empty()) throw AudioError("QUORVANE_AUDIO=wav: needs a file name, as in wav:/tmp/cd.wav");
    return MakeWavOutput(path);
  }
  if (setting.empty() || setting == "pulse") return MakePulseOutput(server);
  throw AudioError("QUORVANE_AUDIO must be pulse, wav:PATH or null, not \"" + setting + "\"");
}

std::unique_ptr<AudioOutput> OpenConfiguredOutput(const std::string& setting) {
  try {
    return OpenOutput(setting);
  } catch (const AudioError& error) {
    // Say what is wrong with the setting where it is read, whoever asked
    // for the output.
    platform::Warn(error.what());
    throw;
  }
}

}  // namespace audio
