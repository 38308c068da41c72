/*
 * Works out the hive paths from the environment and reads single typed values from the user's
 * hive. Both readers load the hive through the store and turn a HiveError, a missing value or a
 * wrong type into nullopt, so callers need handle only that.
 */
#include "startup/HiveSetting.h"

namespace startup {

registry::HiveLocations HiveLocationsFrom(const EnvironmentReader& environment) {
  registry::HiveLocations locations;
  locations.machine = EnvironmentValue(environment, "QUORVANE_MACHINE_HIVE");
  if (locations.machine.empty()) locations.machine = "/var/lib/quorvane/machine.reg";
  locations.home = EnvironmentValue(environment, "HOME");
  locations.user = EnvironmentValue(environment, "QUORVANE_USER_HIVE");
  if (locations.user.empty()) {
    const std::string config = EnvironmentValue(environment, "XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is passed over for HOME; with neither usable, the user path stays
    // empty.
    if (config.starts_with('/')) {
      locations.user = config + "/quorvane/user.reg";
    } else if (!locations.home.empty()) {
      locations.user = locations.home + "/.config/quorvane/user.reg";
    }
  }
  // Exactly "0" turns it off; unset, empty or "no" leaves it on.
  locations.virtual_store = EnvironmentValue(environment, "QUORVANE_VIRTUAL_STORE") != "0";
  return locations;
}

std::optional<std::uint32_t> UserHiveDword(registry::HiveStore& hives, const char* key, const char* name) {
  try {
    const auto hive = hives.Load(hives.Locations().user);
    const std::optional<registry::HiveValue> value = hive->FindValue(key, name);
    // The size is checked beside the type, so DwordOf gets exactly four bytes.
    if (value && value->type == registry::kTypeDword && value->data.size() == 4) return registry::DwordOf(value->data);
  } catch (const registry::HiveError&) {
  }
  return std::nullopt;
}

std::optional<std::string> UserHiveString(registry::HiveStore& hives, const char* key, const char* name) {
  try {
    const auto hive = hives.Load(hives.Locations().user);
    const std::optional<registry::HiveValue> value = hive->FindValue(key, name);
    // The last byte is dropped as the NUL: three bytes "ab\0" give "ab", a lone NUL gives nullopt.
    if (value && value->type == registry::kTypeString && value->data.size() > 1) {
      return std::string(value->data.begin(), value->data.end() - 1);
    }
  } catch (const registry::HiveError&) {
  }
  return std::nullopt;
}

}  // namespace startup
