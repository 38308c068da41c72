#pragma once
// How the disc sounds. Pre-emphasised tracks are de-emphasised unless
// QUORVANE_DEEMPHASIS says "off", or, when it is unset, the user's hive
// holds Deemphasis = 0 under HKEY_CURRENT_USER\SOFTWARE\CD Quorvane
// 1.0\Playback: for discs flagged pre-emphasised that were not recorded so.

#include <cstdint>
#include <optional>

#include "playback/AudioTransport.h"
#include "startup/LookupSetting.h"

namespace registry { class HiveStore; }

namespace startup {

inline constexpr char kPlaybackKey[] = "HKEY_CURRENT_USER\\SOFTWARE\\CD Quorvane 1.0\\Playback";
inline constexpr char kDeemphasisValue[] = "Deemphasis";

// `hive_value` is the hive's Deemphasis, when it holds a DWORD. A word other
// than on or off leaves de-emphasis on, with one warning line.
playback::PlaySettings PlaySettingsFrom(const EnvironmentReader& environment, std::optional<std::uint32_t> hive_value);

// The settings the real program plays with; `hives` holds the user's hive.
playback::PlaySettings ConfiguredPlaySettings(registry::HiveStore& hives);

}  // namespace startup
