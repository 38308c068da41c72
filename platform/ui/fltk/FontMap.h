#pragma once
// Which FLTK face and size stand in for a layout font. The forms were laid
// out for an 8-point bitmap sans with an 11-pixel character height. DejaVu
// Sans Condensed at that pixel size has the same capital height and nearly
// the same text widths; where only the regular DejaVu Sans is installed, one
// pixel smaller comes closest. Both are free fonts every Debian desktop has.

#include "forms/Graphics.h"

namespace fltk_ui {

struct FaceAndSize {
  int face = 0;  // an Fl_Font
  int size = 0;  // pixels
};

// Registers the faces with FLTK; call once the display is open.
void RegisterFonts();

FaceAndSize MapFont(const TFont& font);

// Selects the font for fl_draw/fl_width.
void SelectFont(const TFont& font);

// Text cell of the currently selected font: width of `utf8` and the line
// height (13 pixels for the 8-point layout font).
TSize MeasureText(const TFont& font, const String& utf8);

// Distance from the cell's top to the baseline.
int Baseline(const TFont& font);

// The program's strings are Latin-1 where they are not valid UTF-8 (the
// classic "(c)" sign, accented names); FLTK wants UTF-8.
String ToUtf8(const String& text);

}  // namespace fltk_ui
