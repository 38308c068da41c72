#include "startup/HiveSetting.h"

namespace startup {
namespace {

std::string Read(const EnvironmentReader& environment, const char* name) {
  const char* value = environment(name);
  return value ? value : "";
}

}  // namespace

registry::HiveLocations HiveLocationsFrom(const EnvironmentReader& environment) {
  registry::HiveLocations locations;
  locations.machine = Read(environment, "QUORVANE_MACHINE_HIVE");
  if (locations.machine.empty()) locations.machine = "/var/lib/quorvane/machine.reg";
  locations.home = Read(environment, "HOME");
  locations.user = Read(environment, "QUORVANE_USER_HIVE");
  if (locations.user.empty()) {
    const std::string config = Read(environment, "XDG_CONFIG_HOME");
    if (config.starts_with('/')) {
      locations.user = config + "/quorvane/user.reg";
    } else if (!locations.home.empty()) {
      locations.user = locations.home + "/.config/quorvane/user.reg";
    }
  }
  locations.virtual_store = Read(environment, "QUORVANE_VIRTUAL_STORE") != "0";
  return locations;
}

}  // namespace startup
