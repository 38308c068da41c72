#pragma once
// Where the registry's two hives live, from the environment:
//   QUORVANE_MACHINE_HIVE   default /var/lib/quorvane/machine.reg
//   QUORVANE_USER_HIVE      default $XDG_CONFIG_HOME (or ~/.config)/quorvane/user.reg
//   QUORVANE_VIRTUAL_STORE  0 turns the per-user store for machine keys off

#include <cstdint>
#include <optional>
#include <string>

#include "registry/HiveStore.h"
#include "startup/LookupSetting.h"

namespace startup {

registry::HiveLocations HiveLocationsFrom(const EnvironmentReader& environment);

// The user's hive's value `name` under `key`, when it holds a DWORD; a hive
// that cannot be read says nothing, and the setting keeps its default.
std::optional<std::uint32_t> UserHiveDword(registry::HiveStore& hives, const char* key, const char* name);
// The same for a string (without its NUL); an empty string says nothing.
std::optional<std::string> UserHiveString(registry::HiveStore& hives, const char* key, const char* name);

}  // namespace startup
