/*
 * Draws through FLTK's current colour and font, which these helpers change and do not restore.
 * Captions are split from their access mark first, then converted to UTF-8 for measuring and
 * drawing.
 */
#include "ui/fltk/ClassicDraw.h"

#include <FL/fl_draw.H>

#include "forms/Menus.h"
#include "ui/fltk/FontMap.h"

namespace fltk_ui {

void SetColor(TColor color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  // Red is the lowest byte: 0x0000FF gives red 255, green 0, blue 0.
  fl_color(static_cast<uchar>(c), static_cast<uchar>(c >> 8), static_cast<uchar>(c >> 16));
}

void Edge(int x, int y, int w, int h, TColor light, TColor dark) {
  SetColor(light);
  fl_xyline(x, y, x + w - 1);
  fl_yxline(x, y, y + h - 1);
  // Drawn second, so the dark colour owns the top-right and bottom-left corner pixels.
  SetColor(dark);
  fl_xyline(x, y + h - 1, x + w - 1);
  fl_yxline(x + w - 1, y, y + h - 1);
}

void DrawAccessText(int x, int y, const String& caption, const TFont& font) {
  const AccessText text = SplitAccessLetter(caption);
  const String utf8 = ToUtf8(text.text);
  // Baseline also selects the font, so it must come before fl_draw.
  const int baseline = Baseline(font);
  SetColor(font.Color);
  fl_draw(utf8.c_str(), static_cast<int>(utf8.size()), x, y + baseline);
  if (text.underline < 0) return;
  const int left = x + MeasureText(font, ToUtf8(text.text.substr(0, text.underline))).cx;
  const int width = MeasureText(font, ToUtf8(text.text.substr(text.underline, 1))).cx;
  SetColor(font.Color);
  fl_xyline(left, y + baseline + 1, left + width - 1);
}

int AccessTextWidth(const String& caption, const TFont& font) {
  return MeasureText(font, ToUtf8(SplitAccessLetter(caption).text)).cx;
}

}  // namespace fltk_ui
