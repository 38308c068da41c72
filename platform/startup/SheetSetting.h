#pragma once
// How the cue sheets of disc images that are not UTF-8 are read. Their code
// page is the one QUORVANE_SHEET_CODEPAGE names, or, when it is unset, the
// user's hive value SheetCodePage (a string) under
// HKEY_CURRENT_USER\SOFTWARE\CD Quorvane 1.0\Images; with neither, a
// detector tells it from the sheet, falling back to the code page of the
// user's language (LC_ALL, else LC_CTYPE, else LANG): CP1251 for Russian,
// Ukrainian, Belarusian, Bulgarian, Serbian and Macedonian, CP932 for
// Japanese, CP936 for Chinese, CP1252 for any other.

#include <optional>
#include <string>

#include "drives/ImageOptions.h"
#include "startup/LookupSetting.h"

namespace registry { class HiveStore; }

namespace startup {

inline constexpr char kImagesKey[] = "HKEY_CURRENT_USER\\SOFTWARE\\CD Quorvane 1.0\\Images";
inline constexpr char kSheetCodePageValue[] = "SheetCodePage";

// The code page sheets are most likely in for the user's language.
std::string LocaleCodePage(const EnvironmentReader& environment);

// `hive_code_page`: the hive's SheetCodePage, when it holds a string.
drives::ImageOptions ImageOptionsFrom(const EnvironmentReader& environment,
                                      const std::optional<std::string>& hive_code_page);

// The options the real program reads its disc images with; the hive is
// read only when the environment leaves the choice to it.
drives::ImageOptions ConfiguredImageOptions(registry::HiveStore& hives);

}  // namespace startup
