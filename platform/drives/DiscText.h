#pragma once
// The words a disc carries about itself, for the disc as a whole and for
// each track: its title and its performer. They come from outside (a cue
// sheet's TITLE and PERFORMER lines, a disc's CD-Text), so every text is
// made safe here before anyone shows it: valid UTF-8, no control
// characters, and of a bounded length.

#include <string>
#include <string_view>

namespace drives {

struct DiscText {
  std::string title;      // empty when the disc does not say
  std::string performer;
  bool operator==(const DiscText&) const = default;
};

// Longest text kept, in bytes; longer ones are cut at a character boundary.
// CD-Text holds at most 160 characters of a field, so this loses nothing a
// pressed disc can carry.
constexpr std::size_t kMaxDiscTextBytes = 255;

// `raw` as safe text: kept when it is valid UTF-8, otherwise read as
// Latin-1 (what CD-Text and older cue sheets use); control characters
// become spaces, spaces at either end go, and it is cut to
// kMaxDiscTextBytes.
std::string CleanDiscText(std::string_view raw);

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(std::string_view text);

}  // namespace drives
