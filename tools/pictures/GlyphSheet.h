#pragma once
// Button glyph sheets: a 16 x 16 image and, beside it, the same image as a
// disabled button shows it, on the olive ground that buttons make
// transparent.

#include <cstdint>
#include <vector>

#include "Indexed.h"
#include "Raster.h"

namespace pictures {

constexpr std::uint32_t kGlyphGround = 0x808000;  // olive
constexpr int kGlyphSide = 16;

constexpr std::uint32_t kGlyphShadow = 0x808080;
constexpr std::uint32_t kGlyphHighlight = 0xFFFFFF;

// Both images are drawn on transparent 16 x 16 rasters; `disabled` in
// kGlyphShadow and kGlyphHighlight only. Its shadow-grey parts get the
// etched look: a white copy one pixel down and right shows wherever the
// image leaves the ground. `extra` are colours the palette must hold exactly
// besides olive, grey and white.
IndexedImage MakeGlyphSheet(const Raster& normal, const Raster& disabled,
                            const std::vector<std::uint32_t>& extra = {});

}  // namespace pictures
