#pragma once
// The canvas controls paint on inside an FLTK draw(): device coordinates are
// the client area's, shifted to where the client area sits in its window
// (below the menu bar).

#include "forms/Graphics.h"
#include "ui/fltk/ImageCache.h"

namespace fltk_ui {

class FltkCanvas final : public TCanvas {
 public:
  // `origin_x/y`: the client area's top-left in window coordinates.
  FltkCanvas(int origin_x, int origin_y, int width, int height, ImageCache& images);

  TSize TextExtent(const String& text, const TFont& font) override;

 protected:
  void DeviceFill(const TRect& rect, std::uint32_t rgb) override;
  void DeviceText(int x, int y, const String& text, const TFont& font, std::uint32_t rgb,
                  const TRect& clip) override;
  void DeviceDraw(int x, int y, const TBitmap& bitmap, const TRect& clip) override;

 private:
  int ox_;
  int oy_;
  ImageCache& images_;
};

}  // namespace fltk_ui
