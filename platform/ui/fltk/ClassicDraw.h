#pragma once
// Drawing helpers shared by the backend's own widgets (menu bar, drop-downs,
// message box button): classic colours, one-pixel edges, captions with an
// underlined access letter. Call them inside an FLTK draw().

#include "forms/Graphics.h"

namespace fltk_ui {

void SetColor(TColor color);

// A one-pixel frame: `light` on the top and left, `dark` on the bottom and right.
void Edge(int x, int y, int w, int h, TColor light, TColor dark);

// A caption with "&" marking its access letter, text cell's top-left at (x, y).
void DrawAccessText(int x, int y, const String& caption, const TFont& font);

// The width of a caption without its "&" marks.
int AccessTextWidth(const String& caption, const TFont& font);

}  // namespace fltk_ui
