#pragma once
// The Cuesheet item of an APEv2 tag, as WavPack, Monkey's Audio and TTA
// files (and some MP3s) carry their sheets: the tag ends with a 32-byte
// "APETAGEX" footer at the end of the file, or before a 128-byte ID3v1 tag.

#include <optional>
#include <string>

#include "drives/TagReader.h"

namespace drives::ape {

// The text of the tag's Cuesheet item (its key without regard to case);
// null when the file has no APEv2 tag or the tag no such item. Throws
// DriveError BadImage naming the file when the tag is damaged or claims
// more than the file holds.
std::optional<std::string> ReadCuesheetItem(const TagReader& file);

}  // namespace drives::ape
