#pragma once
// Reducing a drawn picture to a small palette, as 16-colour BMPs and icons
// store it.

#include <cstdint>
#include <optional>
#include <vector>

#include "Raster.h"

namespace pictures {

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> palette;  // 0xRRGGBB
  std::vector<std::uint8_t> index;     // one palette index a pixel, top row first
  std::vector<bool> transparent;       // true where the picture shows its ground
  std::uint8_t At(int x, int y) const { return index[static_cast<std::size_t>(y) * width + x]; }
};

struct PaletteChoice {
  // Colours the palette must hold exactly, in its first entries. The first is
  // the ground: transparent pixels get it and no drawn pixel does.
  std::vector<std::uint32_t> fixed;
  int size = 16;
  // Pixels less covered than this show the ground.
  double coverage = 0.5;
  // Where set, partly covered pixels are blended with this colour (the
  // colour the picture will mostly stand on), which smooths their edges.
  std::optional<Rgba> blend_edges_with;
};

// Picks the free palette entries by k-means over the drawn pixels and maps
// every pixel to its nearest entry.
IndexedImage Quantize(const Raster& picture, const PaletteChoice& choice);
// The picture as RGBA, alpha 0 over the ground (for previews and PNGs).
Raster Expand(const IndexedImage& image);

}  // namespace pictures
