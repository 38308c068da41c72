// Whether lookups are on, and where they go, from the environment and the
// user's hive: off unless the user says otherwise.

#include <gtest/gtest.h>

#include <map>

#include "WarningLog.h"
#include "startup/LookupSetting.h"

namespace startup {
namespace {

using Environment = std::map<std::string, std::string>;

// Feeds LookupSettingsFrom a map in place of the process environment and an optional number in
// place of the hive's value, then checks whether settings come back and what they hold. A key
// missing from the map reaches the code as a null pointer and an empty value as an empty string,
// so the two can be told apart. A WarningLog gathers the warnings, which lets the tests require
// silence for plain choices and a single line for senseless ones.
std::optional<lookup::LookupSettings> From(const Environment& environment, std::optional<std::uint32_t> hive = {}) {
  return LookupSettingsFrom(
      [&](const char* name) -> const char* {
        // The pointer handed out leads into the map's own string, so it holds only while the map
        // is unchanged.
        const auto at = environment.find(name);
        return at == environment.end() ? nullptr : at->second.c_str();
      },
      hive);
}

const Environment kHome = {{"HOME", "/home/ann"}};

TEST(LookupSetting, OffUnlessTurnedOn) {
  struct Case {
    const char* what;
    std::optional<std::string> variable;
    std::optional<std::uint32_t> hive;
    bool on;
  };
  const std::vector<Case> cases = {
      {"nothing said", std::nullopt, std::nullopt, false},
      {"the hive says on", std::nullopt, 1u, true},
      {"the hive says off", std::nullopt, 0u, false},
      {"the hive holds another number", std::nullopt, 7u, false},
      {"the environment says on", "on", std::nullopt, true},
      {"the environment's off wins over the hive", "off", 1u, false},
      {"the environment's on wins over the hive", "on", 0u, true},
      {"an empty variable leaves it to the hive", "", 1u, true},
  };
  test_support::WarningLog warnings;
  for (const Case& c : cases) {
    Environment environment = kHome;
    if (c.variable) environment["QUORVANE_DISC_LOOKUP"] = *c.variable;
    EXPECT_EQ(From(environment, c.hive).has_value(), c.on) << c.what;
  }
  // One log spans all the rows, so even the hive's 7 must count as off without a word.
  EXPECT_EQ(warnings.Text(), "");
}

TEST(LookupSetting, TheServicesAndTheCacheFolder) {
  Environment environment = kHome;
  environment["QUORVANE_DISC_LOOKUP"] = "on";
  auto settings = From(environment);
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(settings->musicbrainz_url, "https://musicbrainz.org");
  EXPECT_EQ(settings->coverart_url, "https://coverartarchive.org");
  EXPECT_EQ(settings->cache_folder, "/home/ann/.cache/quorvane");
  // A search by rfind from position 0 can match only at the very start, so this tests the prefix
  // and leaves the rest open.
  EXPECT_EQ(settings->user_agent.rfind("CD-Quorvane/" QUORVANE_VERSION " ( ", 0), 0u) << settings->user_agent;

  environment["XDG_CACHE_HOME"] = "/tmp/caches";
  environment["QUORVANE_MUSICBRAINZ_URL"] = "http://127.0.0.1:8080";
  environment["QUORVANE_COVERART_URL"] = "http://127.0.0.1:8081/";
  settings = From(environment);
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(settings->cache_folder, "/tmp/caches/quorvane");
  EXPECT_EQ(settings->musicbrainz_url, "http://127.0.0.1:8080");
  EXPECT_EQ(settings->coverart_url, "http://127.0.0.1:8081/");
}

TEST(LookupSetting, ValuesThatMakeNoSenseLeaveLookupsOffWithOneWarning) {
  const std::vector<Environment> cases = {
      {{"HOME", "/home/ann"}, {"QUORVANE_DISC_LOOKUP", "yes"}},
      {{"HOME", "/home/ann"}, {"QUORVANE_DISC_LOOKUP", "on"}, {"QUORVANE_MUSICBRAINZ_URL", "file:///etc/passwd"}},
      {{"HOME", "/home/ann"}, {"QUORVANE_DISC_LOOKUP", "on"}, {"QUORVANE_COVERART_URL", "ftp://example"}},
      {{"QUORVANE_DISC_LOOKUP", "on"}, {"XDG_CACHE_HOME", "relative/cache"}},
  };
  for (const Environment& environment : cases) {
    test_support::WarningLog warnings;
    // The hive says on in each case, so an empty result shows that a senseless variable does not
    // fall back to the hive. The last case has no HOME that could offer another cache folder.
    EXPECT_FALSE(From(environment, 1u).has_value());
    EXPECT_EQ(warnings.Lines().size(), 1u) << warnings.Text();
  }
}

}  // namespace
}  // namespace startup
