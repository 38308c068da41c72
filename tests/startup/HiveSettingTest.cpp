// Where the registry's hives live, from the environment.

#include <gtest/gtest.h>

#include <map>

#include "startup/HiveSetting.h"

namespace startup {
namespace {

using Environment = std::map<std::string, std::string>;

TEST(HiveSetting, TheEnvironmentNamesTheHivesAndTheDefaultsFollowTheBaseDirectories) {
  struct EnvironmentCase {
    const char* what;
    Environment environment;
    registry::HiveLocations expected;
  };
  // Expected values stand in the order machine hive, user hive, virtual store, home. Without HOME
  // or a config folder the user hive's path is empty. XDG_CONFIG_HOME replaces HOME's .config only
  // when it is absolute: "/cfg" gives /cfg/quorvane/user.reg, while "cfg" leaves
  // /home/ann/.config/quorvane/user.reg. A hive named outright is taken as it stands.
  const EnvironmentCase cases[] = {
      {"nothing set", {}, {"/var/lib/quorvane/machine.reg", "", true, ""}},
      {"a home", {{"HOME", "/home/ann"}},
       {"/var/lib/quorvane/machine.reg", "/home/ann/.config/quorvane/user.reg", true, "/home/ann"}},
      {"a config folder", {{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", "/cfg"}},
       {"/var/lib/quorvane/machine.reg", "/cfg/quorvane/user.reg", true, "/home/ann"}},
      {"a relative config folder is ignored", {{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", "cfg"}},
       {"/var/lib/quorvane/machine.reg", "/home/ann/.config/quorvane/user.reg", true, "/home/ann"}},
      {"both hives named, the store off",
       {{"HOME", "/home/ann"}, {"QUORVANE_MACHINE_HIVE", "/m.reg"}, {"QUORVANE_USER_HIVE", "/u.reg"},
        {"QUORVANE_VIRTUAL_STORE", "0"}},
       {"/m.reg", "/u.reg", false, "/home/ann"}},
      {"only 0 turns the store off", {{"QUORVANE_VIRTUAL_STORE", "no"}}, {"/var/lib/quorvane/machine.reg", "", true, ""}},
  };
  for (const EnvironmentCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes the place of getenv: null for a name not in the map, which differs from a variable set
    // to nothing. The pointers lead into c.environment, which outlives the call and is not
    // changed.
    const registry::HiveLocations found = HiveLocationsFrom([&](const char* name) -> const char* {
      const auto at = c.environment.find(name);
      return at == c.environment.end() ? nullptr : at->second.c_str();
    });
    EXPECT_EQ(found.machine, c.expected.machine);
    EXPECT_EQ(found.user, c.expected.user);
    EXPECT_EQ(found.virtual_store, c.expected.virtual_store);
    EXPECT_EQ(found.home, c.expected.home);
  }
}

}  // namespace
}  // namespace startup
