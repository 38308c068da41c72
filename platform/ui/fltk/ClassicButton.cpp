#include "ui/fltk/ClassicButton.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include "ui/fltk/ClassicDraw.h"
#include "ui/fltk/FontMap.h"

namespace fltk_ui {
ClassicButton::ClassicButton(int x, int y, int w, int h, const String& caption)
    : Fl_Widget(x, y, w, h), caption_(ToUtf8(caption)) {}

void ClassicButton::draw() {
  SetColor(clBtnFace);
  fl_rectf(x(), y(), w(), h());
  // The default button: a black frame around the edge.
  Edge(x(), y(), w(), h(), cl3DDkShadow, cl3DDkShadow);
  if (pressed_) {
    Edge(x() + 1, y() + 1, w() - 2, h() - 2, clBtnShadow, clBtnShadow);
  } else {
    Edge(x() + 1, y() + 1, w() - 2, h() - 2, clBtnHighlight, cl3DDkShadow);
    Edge(x() + 2, y() + 2, w() - 4, h() - 4, cl3DLight, clBtnShadow);
  }
  TFont font;
  font.Color = clBtnText;
  const TSize text = MeasureText(font, caption_);
  const int shift = pressed_ ? 1 : 0;
  const int tx = x() + (w() - text.cx + 1) / 2 + shift;
  const int ty = y() + (h() - text.cy) / 2 + shift;
  SetColor(font.Color);
  fl_draw(caption_.c_str(), static_cast<int>(caption_.size()), tx, ty + Baseline(font));
  // The focus rectangle: every other pixel, inside the edge.
  SetColor(clBlack);
  for (int i = x() + 4; i < x() + w() - 4; i += 2) {
    fl_point(i, y() + 4);
    fl_point(i, y() + h() - 5);
  }
  for (int j = y() + 4; j < y() + h() - 4; j += 2) {
    fl_point(x() + 4, j);
    fl_point(x() + w() - 5, j);
  }
}

int ClassicButton::handle(int event) {
  switch (event) {
    case FL_PUSH:
      if (Fl::event_button() != FL_LEFT_MOUSE) return 0;
      pressed_ = true;
      redraw();
      return 1;
    case FL_DRAG: {
      const bool inside = Fl::event_inside(this) != 0;
      if (inside != pressed_) {
        pressed_ = inside;
        redraw();
      }
      return 1;
    }
    case FL_RELEASE: {
      const bool click = pressed_ && Fl::event_inside(this);
      pressed_ = false;
      redraw();
      if (click) do_callback();
      return 1;
    }
    default:
      return Fl_Widget::handle(event);
  }
}

}  // namespace fltk_ui
