/*
 * Settles the code page options for disc images: one named choice, which may stay empty, plus a
 * locale fallback. ConfiguredImageOptions gathers the process environment and, if needed, the hive
 * string, and ImageOptionsFrom ranks what it is handed.
 */
#include "startup/SheetSetting.h"

#include <cstdlib>

#include "registry/HiveStore.h"
#include "startup/HiveSetting.h"

namespace startup {
namespace {

// Space around a value typed by hand means nothing.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  // The last position is inclusive, hence the + 1: " 932 " gives first 1, last 3 and length 3.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string LocaleCodePage(const EnvironmentReader& environment) {
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    locale = EnvironmentValue(environment, name);
    if (!locale.empty()) break;
  }
  // "ru_RU.UTF-8" is cut to "ru"; "C" has no separator, so npos keeps it whole and it ends at
  // CP1252.
  const std::string language = locale.substr(0, locale.find_first_of("_.@"));
  for (const char* cyrillic : {"ru", "uk", "be", "bg", "sr", "mk"}) {
    if (language == cyrillic) return "CP1251";
  }
  if (language == "ja") return "CP932";
  if (language == "zh") return "CP936";
  return "CP1252";
}

drives::ImageOptions ImageOptionsFrom(const EnvironmentReader& environment,
                                      const std::optional<std::string>& hive_code_page) {
  drives::ImageOptions options;
  options.code_page = Trimmed(EnvironmentValue(environment, "QUORVANE_SHEET_CODEPAGE"));
  if (options.code_page.empty() && hive_code_page) options.code_page = Trimmed(*hive_code_page);
  // Filled in even when a code page was named; choosing between the two is left to the reader of
  // the options.
  options.locale_fallback = LocaleCodePage(environment);
  return options;
}

drives::ImageOptions ConfiguredImageOptions(registry::HiveStore& hives) {
  const EnvironmentReader environment = [](const char* name) { return std::getenv(name); };
  const char* named = std::getenv("QUORVANE_SHEET_CODEPAGE");
  return ImageOptionsFrom(environment, named && *named ? std::nullopt : UserHiveString(hives, kImagesKey, kSheetCodePageValue));
}

}  // namespace startup
