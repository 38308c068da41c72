// The Ok button's glyph: two beamed notes on a five-line staff; for the
// disabled button the same notes in grey and white.

#include "GlyphSheet.h"
#include "Pictures.h"

namespace pictures {

namespace {
const Rgba kStaff = Hex(0x5068A0);
const Rgba kInk = Hex(0x000000);

// A note head: an oval tilted up to the right.
Shape Head(double cx, double cy) {
  return [=](double x, double y) {
    const double dx = x - cx, dy = y - cy;
    const double u = 0.8 * dx - 0.6 * dy;  // along the tilt
    const double v = 0.6 * dx + 0.8 * dy;
    return u * u / (2.0 * 2.0) + v * v / (1.35 * 1.35) <= 1.0;
  };
}

Raster DrawNotes(const Rgba& staff, const Rgba& ink) {
  Raster notes(kGlyphSide, kGlyphSide);
  for (int line = 0; line < 5; ++line) {
    const int y = 2 + 3 * line;
    notes.Fill(Rect(1, y, 15, y + 1), staff);
  }
  // Heads on the lowest space and a line higher, stems up, one beam.
  notes.Fill(Head(4.4, 12.6), ink);
  notes.Fill(Head(10.6, 9.6), ink);
  notes.Fill(Rect(5.9, 2.6, 7.0, 12.4), ink);
  notes.Fill(Rect(12.1, 1.2, 13.2, 9.4), ink);
  notes.Fill(Polygon({{5.9, 2.0}, {13.2, 0.4}, {13.2, 2.8}, {5.9, 4.4}}), ink);
  return notes;
}
}  // namespace

IndexedImage DrawOkGlyph() {
  return MakeGlyphSheet(DrawNotes(kStaff, kInk), DrawNotes(Hex(kGlyphHighlight), Hex(kGlyphShadow)),
                        {ToHex(kStaff), ToHex(kInk)});
}

}  // namespace pictures
