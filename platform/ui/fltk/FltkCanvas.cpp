/*
 * Carries out a canvas's fills, texts and pictures with FLTK calls. The base class works in
 * coordinates that start at zero, and each Device method adds the origin only as it draws.
 * Pictures go through the shared image cache.
 */
#include "ui/fltk/FltkCanvas.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "ui/fltk/FontMap.h"

namespace fltk_ui {
namespace {
void SetColor(std::uint32_t rgb) {
  // Here red is the high byte, the reverse of the TColor order: 0xFF0000 is red.
  fl_color(static_cast<uchar>(rgb >> 16), static_cast<uchar>(rgb >> 8), static_cast<uchar>(rgb));
}
}  // namespace

FltkCanvas::FltkCanvas(int origin_x, int origin_y, int width, int height, ImageCache& images)
    : TCanvas({0, 0, width, height}), ox_(origin_x), oy_(origin_y), images_(images) {}

TSize FltkCanvas::TextExtent(const String& text, const TFont& font) {
  return MeasureText(font, ToUtf8(text));
}

void FltkCanvas::DeviceFill(const TRect& rect, std::uint32_t rgb) {
  SetColor(rgb);
  fl_rectf(rect.Left + ox_, rect.Top + oy_, rect.Width(), rect.Height());
}

void FltkCanvas::DeviceText(int x, int y, const String& text, const TFont& font,
                            std::uint32_t rgb, const TRect& clip) {
  const String utf8 = ToUtf8(text);
  if (utf8.empty()) return;
  const int baseline = Baseline(font);  // selects the font too
  SetColor(rgb);
  // Push and pop must stay paired, or the clip would stay in force for later drawing.
  fl_push_clip(clip.Left + ox_, clip.Top + oy_, clip.Width(), clip.Height());
  fl_draw(utf8.c_str(), static_cast<int>(utf8.size()), x + ox_, y + oy_ + baseline);
  fl_pop_clip();
}

void FltkCanvas::DeviceDraw(int x, int y, const TBitmap& bitmap, const TRect& clip) {
  // Blended images ignore FLTK's clip on some servers: cut the picture to the
  // clip rectangle here instead.
  const int left = std::max(x, clip.Left);
  const int top = std::max(y, clip.Top);
  const int right = std::min(x + bitmap.Width, clip.Right);
  const int bottom = std::min(y + bitmap.Height, clip.Bottom);
  if (right <= left || bottom <= top) return;
  // Fully visible, so the caller's own bitmap goes to the cache and no copy is cut.
  if (left == x && top == y && right == x + bitmap.Width && bottom == y + bitmap.Height) {
    images_.Get(bitmap).draw(x + ox_, y + oy_);
    return;
  }
  // The cut is in the bitmap's own coordinates: x 10 with a clip starting at 20 drops the first 10
  // columns, and the rest is drawn at 20.
  const TBitmap part = CopyRect(bitmap, {left - x, top - y, right - x, bottom - y});
  images_.Get(part).draw(left + ox_, top + oy_);
}

}  // namespace fltk_ui
