#pragma once
// The banner's lettering: a small dot-matrix font of our own. Each glyph is a
// grid of dots, seven rows high; neighbouring dots are joined by round
// strokes, so the small bitmaps come out as smooth, bold letters at any size.

#include <string>

#include "Raster.h"

namespace pictures {

struct Lettering {
  double cell = 2.3;    // distance between neighbouring dots
  double stroke = 2.2;  // width of the strokes
};

// Width and height of `text` from the outer edges of its strokes.
double TextWidth(const std::string& text, const Lettering& style);
double TextHeight(const Lettering& style);
// The area the letters cover, their box's top-left corner at (left, top).
// Throws std::invalid_argument for a character the font lacks.
Shape TextShape(const std::string& text, double left, double top, const Lettering& style);

}  // namespace pictures
