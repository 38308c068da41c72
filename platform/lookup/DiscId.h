#pragma once
// The disc's identifier in the MusicBrainz scheme, made by libdiscid from
// the table of contents: the first and last audio track, where each starts
// and where the audio ends.

#include <optional>
#include <string>

#include "drives/Drive.h"

namespace lookup {

// Sectors between the end of an Enhanced CD's audio session and the start of
// its data session (lead-out, lead-in and the data track's pre-gap).
constexpr int kSessionGapSectors = 11400;

// The 28-character disc ID of `toc`'s audio; nullopt when the table holds no
// audio track or addresses libdiscid refuses. On an Enhanced CD (audio, then
// data tracks) the data session is left out, as the service computes it.
std::optional<std::string> DiscIdOf(const drives::TableOfContents& toc);

// Whether `id` has the form of a disc ID: 28 characters of the service's
// base64 alphabet (letters, digits, '.', '_' and '-'). Only such an ID is
// put in an address or a file name.
bool IsDiscId(const std::string& id);

}  // namespace lookup
