// The Power button's glyph: a light bulb shining, with yellow rays; for the
// disabled button the same bulb in grey and white.

#include "GlyphSheet.h"
#include "Pictures.h"

namespace pictures {

namespace {
// The globe is centred on a pixel column, so one-pixel rays can be exactly
// symmetric around it.
constexpr double kCx = 7.5, kCy = 7.0;
constexpr double kGlobe = 3.5;

struct BulbColours {
  Rgba ray_inner, ray_outer, outline, glass_light, glass_dark, glint, thread_light, thread_dark,
      metal;
};

const BulbColours kLit = {Hex(0xFFF070), Hex(0xFFC400), Hex(0x6A5000), Hex(0xFFFFE0), Hex(0xF0B000),
                          Hex(0xFFFFFF), Hex(0xE8E8E8), Hex(0x8C8C8C), Hex(0x3C3C3C)};
const BulbColours kGreyed = {Hex(kGlyphShadow),    Hex(kGlyphShadow),    Hex(kGlyphShadow),
                             Hex(kGlyphHighlight), Hex(kGlyphHighlight), Hex(kGlyphHighlight),
                             Hex(kGlyphHighlight), Hex(kGlyphHighlight), Hex(kGlyphShadow)};

// Rays as whole pixels, inner then outer: left, up-left, up, up-right, right.
constexpr int kRays[][4] = {
    {2, 7, 1, 7}, {3, 3, 2, 2}, {7, 1, 7, 0}, {11, 3, 12, 2}, {12, 7, 13, 7}};

Raster DrawBulb(const BulbColours& c) {
  Raster bulb(kGlyphSide, kGlyphSide);
  for (const auto& ray : kRays) {
    bulb.Fill(Rect(ray[0], ray[1], ray[0] + 1, ray[1] + 1), c.ray_inner);
    bulb.Fill(Rect(ray[2], ray[3], ray[2] + 1, ray[3] + 1), c.ray_outer);
  }
  // Globe and neck, outlined, with light falling from the upper left.
  const Shape glass = Union(
      Circle(kCx, kCy, kGlobe),
      Polygon(
          {{kCx - 2.5, kCy + 1.5}, {kCx + 2.5, kCy + 1.5}, {kCx + 1.8, 12.0}, {kCx - 1.8, 12.0}}));
  const Shape rim = Union(
      Circle(kCx, kCy, kGlobe + 1.0),
      Polygon(
          {{kCx - 3.4, kCy + 1.5}, {kCx + 3.4, kCy + 1.5}, {kCx + 2.6, 12.0}, {kCx - 2.6, 12.0}}));
  bulb.Fill(rim, c.outline);
  bulb.Fill(glass, Radial(kCx - 1.2, kCy - 1.4, 5.2, c.glass_light, c.glass_dark));
  bulb.Fill(Ellipse(kCx - 1.3, kCy - 1.3, 1.1, 1.0), c.glint);
  // Screw base: two threads and the contact below.
  bulb.Fill(Rect(5, 12, 10, 15), c.metal);
  for (int y : {12, 14})
    bulb.Fill(Rect(6, y, 9, y + 1), Linear(6, 0, c.thread_light, 9, 0, c.thread_dark));
  bulb.Fill(Rect(6, 15, 9, 16), c.metal);
  return bulb;
}
}  // namespace

IndexedImage DrawPowerGlyph() {
  return MakeGlyphSheet(DrawBulb(kLit), DrawBulb(kGreyed),
                        {ToHex(kLit.ray_inner), ToHex(kLit.ray_outer), ToHex(kLit.outline)});
}

}  // namespace pictures
