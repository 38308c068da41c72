#pragma once
// Where the file a cue sheet's FILE line names lies. Rippers write names as
// they were on the machine that ripped: with `\` between folders, as an
// absolute path of that machine (`D:\Music\01.flac`, `/home/someone/01.wav`),
// or in another letter case than the file has here. The search, in order:
//
//   1. the name as written, `\` read as `/`, from the sheet's folder (or as
//      it stands when it is absolute);
//   2. its last component, beside the sheet.
//
// At each place a component that is missing as written is matched ignoring
// the case of ASCII letters when exactly one entry of its folder matches;
// when several do, the sheet is refused naming them. The first place that
// holds the file wins; when none does the refusal names every path tried.

#include <string>

namespace drives {

// The path to open for `name`, written in the sheet in `sheet_folder`.
// Throws DriveError BadImage when the file cannot be found. Whether the path
// is a plain file is left to the one who opens it.
std::string FindImageFile(const std::string& sheet_folder, const std::string& name);

}  // namespace drives
