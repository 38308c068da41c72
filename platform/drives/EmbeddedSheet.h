#pragma once
// A sound file named as a disc: the disc its embedded cue sheet describes
// (a FLAC file's CUESHEET comment or block, an APEv2 tag's Cuesheet item),
// or, when it carries none, a disc of one track spanning the file.

#include <optional>
#include <string>

#include "drives/CueSheet.h"

namespace drives {

// Whether the file starts the way the sound files a disc image may be made
// of do (FLAC, WAVE, AIFF, Ogg, WavPack, Monkey's Audio, TTA, MP4, MP3, an
// ID3v2 tag), as a cue sheet, which is text, never does. False when it
// cannot be read: reading it as a sheet reports why.
bool IsSoundFile(const std::string& path);

// The sheet embedded in the sound file at `path`, null when it has none.
// Its one FILE is `path`, whatever name the sheet gave it. Throws
// DriveError BadImage naming the file when a tag or block is damaged, the
// sheet does not parse, or it names more than one file.
std::optional<cue::CueSheet> ReadEmbeddedSheet(const std::string& path);

// The sheet the sound file at `path` plays as: its embedded one, or one
// track spanning the file.
cue::CueSheet SoundFileSheet(const std::string& path);

}  // namespace drives
