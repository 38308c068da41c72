/*
 * Settles whether de-emphasis is on: a non-empty environment variable wins, and the user's hive is
 * asked only without one. ConfiguredPlaySettings fetches both inputs and PlaySettingsFrom decides.
 */
#include "startup/PlaySetting.h"

#include <cstdlib>
#include <string>

#include "registry/HiveStore.h"
#include "setup/Setup.h"
#include "startup/HiveSetting.h"

namespace startup {

playback::PlaySettings PlaySettingsFrom(const EnvironmentReader& environment, std::optional<std::uint32_t> hive_value) {
  playback::PlaySettings settings;
  const std::string wanted = EnvironmentValue(environment, "QUORVANE_DEEMPHASIS");
  if (wanted == "off") {
    settings.deemphasis = false;
  } else if (wanted.empty()) {
    // An absent value compares unequal to 0, so only a stored 0 turns de-emphasis off.
    settings.deemphasis = hive_value != 0u;
  } else if (wanted != "on") {
    // As with "on", the field keeps the default that PlaySettings gives it.
    platform::Warn("QUORVANE_DEEMPHASIS is \"" + wanted + "\", not on or off: pre-emphasised tracks are de-emphasised");
  }
  return settings;
}

playback::PlaySettings ConfiguredPlaySettings(registry::HiveStore& hives) {
  const EnvironmentReader environment = [](const char* name) { return std::getenv(name); };
  // The hive is read only when the environment leaves the choice to it.
  const char* wanted = std::getenv("QUORVANE_DEEMPHASIS");
  return PlaySettingsFrom(environment,
                          wanted && *wanted ? std::nullopt : UserHiveDword(hives, kPlaybackKey, kDeemphasisValue));
}

}  // namespace startup
