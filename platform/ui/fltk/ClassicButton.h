#pragma once
// The push button of the message boxes, drawn the classic way: a raised
// two-pixel edge, the black frame of the default button, the dotted focus
// rectangle, and a sunken edge while the mouse holds it down.

#include <FL/Fl_Widget.H>

#include "forms/Graphics.h"
#include "ui/fltk/ImageCache.h"

namespace fltk_ui {

class ClassicButton final : public Fl_Widget {
 public:
  ClassicButton(int x, int y, int w, int h, const String& caption, ImageCache& images,
                const TFont& font = {});
  void draw() override;
  int handle(int event) override;

 private:
  String caption_;
  ImageCache& images_;
  TFont font_;
  bool pressed_ = false;
};

}  // namespace fltk_ui
