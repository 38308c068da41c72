#pragma once
// The cue sheets a FLAC file may carry in its metadata blocks (after
// "fLaC", and after an ID3v2 tag some taggers put before it): the CUESHEET
// block (a table of contents in samples) and a CUESHEET Vorbis comment (the
// text of a sheet, written by rippers that embed theirs).

#include <optional>
#include <string>
#include <string_view>

#include "drives/CueSheet.h"
#include "drives/TagReader.h"

namespace drives::flac {

struct FlacSheets {
  std::optional<std::string> comment;  // the CUESHEET comment's text
  std::optional<std::string> block;    // the CUESHEET block's bytes
  int rate = 0;                        // STREAMINFO's sample rate
};

// Where the file's own content starts: past any ID3v2 tags.
long long SkipId3v2(const TagReader& file);

// Null when the file is not FLAC. Throws DriveError BadImage naming the file
// when a block it needs is damaged or claims more than the file holds. The
// CUESHEET block is read, not yet checked: that is SheetFromCuesheetBlock's
// part, needed only when the comment does not parse.
std::optional<FlacSheets> ReadFlacSheets(const TagReader& file);

// A CUESHEET block's content as a sheet of one file (named by the file's
// path), with offsets in samples at `rate` turned into sectors.
cue::CueSheet SheetFromCuesheetBlock(std::string_view block, int rate, const TagReader& file);

}  // namespace drives::flac
