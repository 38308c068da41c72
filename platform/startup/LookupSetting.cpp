/*
 * Decides whether disc lookups run and builds the object that makes them. ConfiguredTitleLookup
 * gathers the environment and, if needed, the hive's value; LookupSettingsFrom weighs them without
 * touching the hive itself. Each refusal on the way ends in nullopt and then a null lookup, so the
 * program runs on without titles.
 */
#include "startup/LookupSetting.h"

#include <cstdlib>

#include "events/EventLoop.h"
#include "lookup/WebAnswers.h"
#include "registry/HiveStore.h"
#include "setup/Setup.h"
#include "startup/HiveSetting.h"

namespace startup {

std::string EnvironmentValue(const EnvironmentReader& environment, const char* name) {
  const char* value = environment(name);
  return value ? value : "";
}

namespace {

bool IsWebAddress(const std::string& url) {
  return (url.rfind("http://", 0) == 0 && url.size() > 7) || (url.rfind("https://", 0) == 0 && url.size() > 8);
}

}  // namespace

std::optional<lookup::LookupSettings> LookupSettingsFrom(const EnvironmentReader& environment,
                                                         std::optional<std::uint32_t> hive_value) {
  const std::string wanted = EnvironmentValue(environment, "QUORVANE_DISC_LOOKUP");
  bool on = false;
  if (wanted == "on") {
    on = true;
  } else if (wanted.empty()) {
    // An absent value compares unequal to 1, so a missing DWORD means off, as does any number but
    // 1.
    on = hive_value == 1u;
  } else if (wanted != "off") {
    platform::Warn("QUORVANE_DISC_LOOKUP is \"" + wanted + "\", not on or off: disc lookups are off");
    return std::nullopt;
  }
  if (!on) return std::nullopt;

  lookup::LookupSettings settings;
  // Each variable is paired with the address of the field it fills; an unset or empty one leaves
  // that field's default in place.
  for (auto [name, url] : {std::pair{"QUORVANE_MUSICBRAINZ_URL", &settings.musicbrainz_url},
                           std::pair{"QUORVANE_COVERART_URL", &settings.coverart_url}}) {
    const std::string given = EnvironmentValue(environment, name);
    if (given.empty()) continue;
    if (!IsWebAddress(given)) {
      platform::Warn(std::string(name) + " is not an http or https address: disc lookups are off");
      return std::nullopt;
    }
    *url = given;
  }
  const std::string cache = EnvironmentValue(environment, "XDG_CACHE_HOME");
  const std::string home = EnvironmentValue(environment, "HOME");
  if (cache.rfind('/', 0) == 0) settings.cache_folder = cache + "/quorvane";
  else if (home.rfind('/', 0) == 0) settings.cache_folder = home + "/.cache/quorvane";
  else {
    platform::Warn("no cache folder (neither XDG_CACHE_HOME nor HOME is set): disc lookups are off");
    return std::nullopt;
  }
  // MusicBrainz asks clients to identify themselves by name, version and a contact.
  settings.user_agent = std::string("CD-Quorvane/") + QUORVANE_VERSION + " ( " + QUORVANE_CONTACT + " )";
  return settings;
}

std::shared_ptr<lookup::TitleLookup> ConfiguredTitleLookup(registry::HiveStore& hives, events::EventLoop& loop) {
  const EnvironmentReader environment = [](const char* name) { return std::getenv(name); };
  // The hive is read only when the environment leaves the choice to it.
  const char* wanted = std::getenv("QUORVANE_DISC_LOOKUP");
  // An empty variable counts as unset here just as in LookupSettingsFrom; if the two tests
  // differed, the hive's choice could be dropped.
  const auto settings =
      LookupSettingsFrom(environment, wanted && *wanted ? std::nullopt : UserHiveDword(hives, kLookupKey, kLookupValue));
  if (!settings) return nullptr;
  try {
    // Only a LookupError becomes a warning and null; other exceptions pass to the caller.
    return lookup::MakeOnlineLookup(*settings, loop);
  } catch (const lookup::LookupError& error) {
    platform::Warn(std::string("disc lookups are off: ") + error.what());
    return nullptr;
  }
}

}  // namespace startup
