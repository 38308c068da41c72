/*
 * Turns the audio setting into a function that opens the output when called; nothing is opened
 * here.
 */
#include "startup/SoundSetting.h"

#include <atomic>
#include <memory>

#include "audio/AudioOutput.h"

namespace startup {

platform::OutputSource SoundOutputs(const std::string& setting, const std::string& server) {
  if (!setting.empty() && setting != "pulse") return [setting] { return audio::OpenConfiguredOutput(setting); };
  // Shared by every copy of the returned function; exchange hands back the old value, so only the
  // first failure reports.
  auto told = std::make_shared<std::atomic<bool>>(false);
  return [told, server]() -> std::unique_ptr<audio::AudioOutput> {
    try {
      return audio::MakePulseOutput(server);
    } catch (const audio::AudioError& error) {
      if (!told->exchange(true))
        platform::ReportFailure(platform::FailureCause::NoSoundServer, std::string(error.what()) + "; playing silently");
      return audio::MakeNullOutput();
    }
  };
}

}  // namespace startup
