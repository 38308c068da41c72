// How cue sheets that are not UTF-8 are read: the code page the environment
// or the hive names, and the one the user's language falls back to.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "TempFolder.h"
#include "registry/HiveStore.h"
#include "startup/SheetSetting.h"

namespace startup {
namespace {

using Environment = std::map<std::string, std::string>;

// The reader holds a reference to the map and hands out pointers into it, so the environment has
// to outlive the reader and stay unchanged while those pointers are in use.
EnvironmentReader Reader(const Environment& environment) {
  return [&environment](const char* name) -> const char* {
    const auto at = environment.find(name);
    return at == environment.end() ? nullptr : at->second.c_str();
  };
}

TEST(SheetSetting, TheLanguagesCodePage) {
  // Only the language counts: "mk" needs no country, and "sr_RS@latin" gives the Cyrillic page
  // despite its modifier. No locale, "C" and German all end at CP1252.
  const std::pair<Environment, const char*> cases[] = {
      {{}, "CP1252"},
      {{{"LANG", "ru_RU.UTF-8"}}, "CP1251"},
      {{{"LANG", "uk_UA.UTF-8"}}, "CP1251"},
      {{{"LANG", "bg_BG"}}, "CP1251"},
      {{{"LANG", "sr_RS@latin"}}, "CP1251"},
      {{{"LANG", "mk"}}, "CP1251"},
      {{{"LANG", "be_BY.UTF-8"}}, "CP1251"},
      {{{"LANG", "ja_JP.UTF-8"}}, "CP932"},
      {{{"LANG", "zh_CN.UTF-8"}}, "CP936"},
      {{{"LANG", "de_DE.UTF-8"}}, "CP1252"},
      {{{"LANG", "C"}}, "CP1252"},
      // LC_ALL over LC_CTYPE over LANG, as for any program's characters.
      {{{"LANG", "de_DE.UTF-8"}, {"LC_CTYPE", "ja_JP.UTF-8"}}, "CP932"},
      {{{"LC_CTYPE", "ja_JP.UTF-8"}, {"LC_ALL", "ru_RU.UTF-8"}}, "CP1251"},
  };
  for (const auto& [environment, expected] : cases) {
    // The message shows the first entry in key order only, so the row with LANG and LC_CTYPE is
    // reported as de_DE.UTF-8. An empty map has no first entry and is named in words.
    EXPECT_EQ(LocaleCodePage(Reader(environment)), expected)
        << (environment.empty() ? "nothing set" : environment.begin()->second);
  }
}

TEST(SheetSetting, TheEnvironmentWinsOverTheHive) {
  const Environment none;
  // With nothing named the code page stays empty; the language's page is not put in its place.
  EXPECT_EQ(ImageOptionsFrom(Reader(none), std::nullopt).code_page, "");
  // Blanks around the hive's value are trimmed.
  EXPECT_EQ(ImageOptionsFrom(Reader(none), std::string(" CP1251 ")).code_page, "CP1251");
  const Environment set{{"QUORVANE_SHEET_CODEPAGE", "SHIFT_JIS"}, {"LANG", "ru_RU.UTF-8"}};
  const drives::ImageOptions options = ImageOptionsFrom(Reader(set), std::string("CP1251"));
  EXPECT_EQ(options.code_page, "SHIFT_JIS");
  // The fallback is a field of its own, filled even though a code page is named; ru_RU gives
  // CP1251, as in the table above.
  EXPECT_EQ(options.locale_fallback, "CP1251");
}

// The real program's options read the hive's SheetCodePage string.
TEST(SheetSetting, TheHivesValueIsRead) {
  ::unsetenv("QUORVANE_SHEET_CODEPAGE");
  test_support::TempFolder folder;
  // The unnamed stream is destroyed at the end of this statement, which closes the file before the
  // store reads it.
  std::ofstream(folder / "user.reg") << "Windows Registry Editor Version 5.00\r\n\r\n"
                                        "[HKEY_CURRENT_USER\\SOFTWARE\\CD Quorvane 1.0\\Images]\r\n"
                                        "\"SheetCodePage\"=\"CP936\"\r\n";
  registry::HiveLocations locations;
  locations.machine = folder / "machine.reg";
  locations.user = folder / "user.reg";
  registry::HiveStore hives(locations);
  EXPECT_EQ(ConfiguredImageOptions(hives).code_page, "CP936");
  std::ofstream(folder / "user.reg") << "not a hive";
  // A hive that cannot be parsed counts as one that names no code page; the new store is there to
  // read the changed file.
  registry::HiveStore broken(locations);
  EXPECT_EQ(ConfiguredImageOptions(broken).code_page, "");
}

}  // namespace
}  // namespace startup
