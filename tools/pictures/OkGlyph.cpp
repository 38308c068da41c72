// The Ok button's glyph: two beamed notes on a five-line staff; for the
// disabled button the same notes in grey and white. At 16 pixels the notes
// read best placed pixel by pixel, with half-tone corners rounding the heads.

#include <stdexcept>
#include <string_view>

#include "GlyphSheet.h"
#include "Pictures.h"

namespace pictures {

namespace {
// '#' ink, 'o' ink at half coverage, 's' staff line, '.' ground.
constexpr std::string_view kNotes[kGlyphSide] = {
    "................",  //
    "........o####...",  // beam, rising to the right
    ".sssss#######ss.",  //
    "......##o...#...",  //
    "......#.....#...",  // stems
    ".sssss#sssss#ss.",  //
    "......#.....#...",  //
    "......#.....#...",  //
    ".sssss#sso###ss.",  // upper head, in the space above the middle line
    "......#.#####...",  //
    "......#.####o...",  //
    ".sso###ssssssss.",  // lower head, in the lowest space
    "..#####.........",  //
    "..####o.........",  //
    ".ssssssssssssss.",  //
    "................",  //
};

Raster DrawNotes(const Rgba& staff, const Rgba& ink) {
  Raster notes(kGlyphSide, kGlyphSide);
  for (int y = 0; y < kGlyphSide; ++y) {
    if (kNotes[y].size() != kGlyphSide) throw std::logic_error("note row of the wrong width");
    for (int x = 0; x < kGlyphSide; ++x) {
      const char c = kNotes[y][x];
      if (c == 's') notes.Set(x, y, staff);
      if (c == '#') notes.Set(x, y, ink);
      if (c == 'o') notes.Set(x, y, Rgba{ink.r, ink.g, ink.b, 0.5});
    }
  }
  return notes;
}
}  // namespace

IndexedImage DrawOkGlyph() {
  const Rgba staff = Hex(0x5068A0);
  const Rgba ink = Hex(0x000000);
  return MakeGlyphSheet(DrawNotes(staff, ink), DrawNotes(Hex(kGlyphHighlight), Hex(kGlyphShadow)),
                        {ToHex(staff), ToHex(ink)});
}

}  // namespace pictures
