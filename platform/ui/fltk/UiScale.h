#pragma once
// The backend's own drawing (menu bars, drop-downs, message boxes) is laid
// out in pixels of a 96 pixels-per-inch screen, like the forms; on a finer
// screen its sizes and fonts are enlarged by the same rule as theirs.

#include "forms/Scaling.h"

namespace fltk_ui {

struct UiScale {
  int pixels_per_inch = 96;

  // A designed size in pixels, on this screen.
  int operator()(int designed) const { return MulDiv(designed, pixels_per_inch, 96); }
  TFont Font(TFont font) const {
    ScaleFont(font, pixels_per_inch, 96);
    return font;
  }
};

}  // namespace fltk_ui
