#pragma once
// Every picture the program shows, each drawn by its own file.

#include <string>
#include <vector>

#include "Indexed.h"
#include "Raster.h"

namespace pictures {

// The main window's title banner: 211 x 47, opaque, for a 24-bit BMP.
Raster DrawBanner();
// The program's own icon, tall city buildings: 32 x 32, 16 colours.
IndexedImage DrawCityIcon();
// The same buildings drawn `side` pixels square in full colour, for the
// desktop's icon sizes, and as a scalable SVG picture.
Raster DrawCityIconAt(int side);
std::string CityIconSvg();
// The main window's icon, a compact disc: 32 x 32 and 16 x 16, 16 colours.
std::vector<IndexedImage> DrawDiscIcon();
// The About box's icon, a torch on a pillar beside a temple: 32 x 32.
IndexedImage DrawAboutIcon();
// Button glyphs, 32 x 16: the normal image, then its disabled form, on olive.
IndexedImage DrawPowerGlyph();
IndexedImage DrawOkGlyph();

}  // namespace pictures
