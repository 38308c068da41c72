/*
 * Places the normal image and an etched version of the disabled one side by side, then reduces the
 * sheet to a palette whose first entry is the olive ground.
 */
#include "GlyphSheet.h"

namespace pictures {

namespace {
constexpr std::uint32_t kButtonFace = 0xC0C0C0;
constexpr double kSolid = 0.5;  // coverage from which a pixel is part of the image

// Snaps the disabled image to exactly grey and white, then etches it.
Raster Etched(const Raster& disabled) {
  const int w = disabled.Width();
  const int h = disabled.Height();
  const Rgba shadow = Hex(kGlyphShadow);
  const Rgba highlight = Hex(kGlyphHighlight);
  Raster flat(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgba p = disabled.At(x, y);
      if (p.a >= kSolid) flat.Set(x, y, Luma(p) < 0.75 ? shadow : highlight);
    }
  Raster out = flat;
  // Starts at 1 because each pixel looks at its upper left neighbour.
  for (int y = 1; y < h; ++y)
    for (int x = 1; x < w; ++x)
      if (flat.At(x, y).a == 0 && flat.At(x - 1, y - 1).a > 0 && Luma(flat.At(x - 1, y - 1)) < 0.75)
        out.Set(x, y, highlight);
  return out;
}
}  // namespace

IndexedImage MakeGlyphSheet(const Raster& normal, const Raster& disabled,
                            const std::vector<std::uint32_t>& extra) {
  Raster sheet(2 * kGlyphSide, kGlyphSide);
  sheet.Composite(normal, 0, 0);
  sheet.Composite(Etched(disabled), kGlyphSide, 0);
  PaletteChoice choice;
  // The ground has to come first, since Quantize gives entry 0 to transparent pixels.
  choice.fixed = {kGlyphGround, kGlyphShadow, kGlyphHighlight};
  choice.fixed.insert(choice.fixed.end(), extra.begin(), extra.end());
  choice.coverage = kSolid;
  // A pixel at coverage 0.5 is just kept, and enters the palette choice as an even mix of its
  // colour and this grey.
  choice.blend_edges_with = Hex(kButtonFace);
  return Quantize(sheet, choice);
}

}  // namespace pictures
