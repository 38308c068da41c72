// The Power button's glyph: a light bulb shining, with yellow rays; for the
// disabled button the same bulb in grey and white.

#include <cmath>

#include "GlyphSheet.h"
#include "Pictures.h"

namespace pictures {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kCx = 8.0, kCy = 6.9;  // centre of the glass globe
constexpr double kGlobe = 3.7;

struct BulbColours {
  Rgba ray, ray_edge, outline, glass_light, glass_dark, glint, thread_light, thread_dark, metal;
};

const BulbColours kLit = {Hex(0xFFD800), Hex(0x8A6400, 0.6), Hex(0x6A5000), Hex(0xFFFFE0),
                          Hex(0xF0B000), Hex(0xFFFFFF), Hex(0xE8E8E8), Hex(0x8C8C8C), Hex(0x3C3C3C)};
const BulbColours kGreyed = {Hex(kGlyphShadow), Hex(0, 0), Hex(kGlyphShadow), Hex(kGlyphHighlight),
                             Hex(kGlyphHighlight), Hex(kGlyphHighlight), Hex(kGlyphHighlight),
                             Hex(kGlyphHighlight), Hex(kGlyphShadow)};

Raster DrawBulb(const BulbColours& c) {
  Raster bulb(kGlyphSide, kGlyphSide);
  // Rays fan out above and beside the globe, none downwards into the base.
  for (int i = 0; i < 7; ++i) {
    const double a = kPi * (1.0 + i / 6.0);  // from left, over the top, to right
    const double dx = std::cos(a), dy = std::sin(a);
    const double r0 = kGlobe + 1.8, r1 = kGlobe + 3.2;
    const double x0 = kCx + dx * r0, y0 = kCy + dy * r0, x1 = kCx + dx * r1, y1 = kCy + dy * r1;
    bulb.Fill(Segment(x0, y0, x1, y1, 1.9), c.ray_edge);
    bulb.Fill(Segment(x0, y0, x1, y1, 1.15), c.ray);
  }
  // Globe and neck, outlined, with light falling from the upper left.
  const Shape glass = Union(Circle(kCx, kCy, kGlobe), Polygon({{kCx - 2.6, kCy + 1.5}, {kCx + 2.6, kCy + 1.5},
                                                               {kCx + 1.9, 11.3}, {kCx - 1.9, 11.3}}));
  const Shape rim = Union(Circle(kCx, kCy, kGlobe + 1.0), Polygon({{kCx - 3.4, kCy + 1.5}, {kCx + 3.4, kCy + 1.5},
                                                                   {kCx + 2.9, 11.8}, {kCx - 2.9, 11.8}}));
  bulb.Fill(rim, c.outline);
  bulb.Fill(glass, Radial(kCx - 1.2, kCy - 1.4, 5.5, c.glass_light, c.glass_dark));
  bulb.Fill(Ellipse(kCx - 1.3, kCy - 1.3, 1.1, 1.0), c.glint);
  // Screw base: threads and a contact.
  bulb.Fill(Rect(5.5, 11.3, 10.5, 14.3), c.metal);
  for (double y : {11.3, 12.8})
    bulb.Fill(Rect(6.5, y + 0.25, 9.5, y + 1.0), Linear(6.5, 0, c.thread_light, 9.5, 0, c.thread_dark));
  bulb.Fill(Rect(7, 14.3, 9, 15.3), c.metal);
  return bulb;
}
}  // namespace

IndexedImage DrawPowerGlyph() {
  return MakeGlyphSheet(DrawBulb(kLit), DrawBulb(kGreyed), {ToHex(kLit.ray), ToHex(kLit.outline)});
}

}  // namespace pictures
