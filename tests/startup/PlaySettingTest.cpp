// How the disc sounds, from the environment and the user's hive:
// de-emphasis is on unless the user turns it off.

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "TempFolder.h"
#include "WarningLog.h"
#include "registry/HiveStore.h"
#include "startup/HiveSetting.h"
#include "startup/PlaySetting.h"

namespace startup {
namespace {

using Environment = std::map<std::string, std::string>;

// Runs PlaySettingsFrom on a made-up environment, where a missing name reads as null like an unset
// variable. An empty optional for hive means that the hive says nothing.
playback::PlaySettings From(const Environment& environment, std::optional<std::uint32_t> hive) {
  return PlaySettingsFrom(
      [&](const char* name) -> const char* {
        const auto at = environment.find(name);
        return at == environment.end() ? nullptr : at->second.c_str();
      },
      hive);
}

TEST(PlaySetting, DeemphasisIsOnUnlessTurnedOff) {
  // Rows pair a setting from each source with the outcome. In the last one the hive says off (0),
  // yet the unknown word "no" still gives on with one warning: a variable that is set settles the
  // matter, and the hive is not asked.
  const struct {
    const char* what;
    Environment environment;
    std::optional<std::uint32_t> hive;
    bool deemphasis;
    std::size_t warnings;
  } cases[] = {
      {"nothing said", {}, std::nullopt, true, 0},
      {"the hive says off", {}, 0u, false, 0},
      {"the hive says on", {}, 1u, true, 0},
      {"the environment says off", {{"QUORVANE_DEEMPHASIS", "off"}}, std::nullopt, false, 0},
      {"the environment's on wins over the hive", {{"QUORVANE_DEEMPHASIS", "on"}}, 0u, true, 0},
      {"the environment's off wins over the hive", {{"QUORVANE_DEEMPHASIS", "off"}}, 1u, false, 0},
      {"another word keeps it on, and says so", {{"QUORVANE_DEEMPHASIS", "no"}}, 0u, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each row and before the settings are read, so it counts that row's warnings
    // alone.
    test_support::WarningLog warnings;
    EXPECT_EQ(From(c.environment, c.hive).deemphasis, c.deemphasis);
    EXPECT_EQ(warnings.Lines().size(), c.warnings);
  }
}

// The hive's value is read as a DWORD under the Playback key; anything else
// there, or no hive at all, says nothing.
TEST(PlaySetting, TheHiveHoldsADword) {
  test_support::TempFolder folder;
  const std::string user = folder / "user.reg";
  registry::HiveStore hives(registry::HiveLocations{folder / "machine.reg", user, false, ""});
  // Asked before user.reg is first written, so this is the case of no hive file at all.
  EXPECT_EQ(UserHiveDword(hives, kPlaybackKey, kDeemphasisValue), std::nullopt);
  // Ends with the section's own line, so whatever a row appends belongs to the Playback key.
  const std::string header = "Windows Registry Editor Version 5.00\n\n[" + std::string(kPlaybackKey) + "]\n";
  // The third row has the right name but holds the string "0", which must not be taken for the
  // number 0; the fourth has a DWORD under another name.
  const struct {
    std::string line;
    std::optional<std::uint32_t> value;
  } cases[] = {
      {"\"Deemphasis\"=dword:00000000\n", 0u},
      {"\"Deemphasis\"=dword:00000001\n", 1u},
      {"\"Deemphasis\"=\"0\"\n", std::nullopt},
      {"\"Other\"=dword:00000000\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    { std::ofstream(user, std::ios::trunc) << header << c.line; }
    // A new store for each row keeps the result free of anything an earlier store has read. The
    // braces around the stream above close the file, and so flush it, before this store looks at
    // it.
    registry::HiveStore fresh(registry::HiveLocations{folder / "machine.reg", user, false, ""});
    EXPECT_EQ(UserHiveDword(fresh, kPlaybackKey, kDeemphasisValue), c.value);
  }
}

}  // namespace
}  // namespace startup
