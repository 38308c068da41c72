#pragma once
// Whether the user turned disc lookups on, and where they go. Lookups are
// off unless QUORVANE_DISC_LOOKUP says "on", or, when it is unset, the
// user's hive holds DiscLookup = 1 under HKEY_CURRENT_USER\SOFTWARE\CD
// Quorvane 1.0\Lookup. QUORVANE_MUSICBRAINZ_URL and QUORVANE_COVERART_URL
// name the two services (http or https); the cache lies in
// $XDG_CACHE_HOME/quorvane, else ~/.cache/quorvane.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lookup/OnlineLookup.h"

namespace registry { class HiveStore; }

namespace startup {

// Reads one environment variable; null when unset.
using EnvironmentReader = std::function<const char*(const char*)>;
// One variable's value; empty when unset.
std::string EnvironmentValue(const EnvironmentReader& environment, const char* name);

// The hive value name and its key.
inline constexpr char kLookupKey[] = "HKEY_CURRENT_USER\\SOFTWARE\\CD Quorvane 1.0\\Lookup";
inline constexpr char kLookupValue[] = "DiscLookup";

// The lookup's settings when lookups are on, nullopt when off. `hive_value`
// is the hive's DiscLookup, when it holds a DWORD. A value that makes no
// sense (an unknown word, an address that is not http or https, no cache
// folder) leaves lookups off, with one warning line.
std::optional<lookup::LookupSettings> LookupSettingsFrom(const EnvironmentReader& environment,
                                                         std::optional<std::uint32_t> hive_value);

// The lookup the real program runs: null when lookups are off. `hives`
// holds the user's hive; answers are told on `loop`.
std::shared_ptr<lookup::TitleLookup> ConfiguredTitleLookup(registry::HiveStore& hives, events::EventLoop& loop);

}  // namespace startup
