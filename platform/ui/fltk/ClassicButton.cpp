/*
 * Paints a push button and turns a left press and release into the widget's callback. handle()
 * keeps pressed_ in step with the mouse and asks for a redraw; draw() takes the face and the
 * caption's shift from it.
 */
#include "ui/fltk/ClassicButton.h"

#include <FL/Fl.H>

#include "forms/Buttons.h"
#include "ui/fltk/FltkCanvas.h"

namespace fltk_ui {
ClassicButton::ClassicButton(int x, int y, int w, int h, const String& caption, ImageCache& images,
                             const TFont& font)
    : Fl_Widget(x, y, w, h), caption_(caption), images_(images), font_(font) {}

void ClassicButton::draw() {
  // Always the default button, so it wears the frame and the focus dots.
  FltkCanvas canvas(x(), y(), w(), h(), images_);
  PaintButtonFace(canvas, w(), h(), pressed_, true);
  TFont font = font_;
  font.Color = clBtnText;
  const TSize text = canvas.TextExtent(caption_, font);
  const int shift = pressed_ ? 1 : 0;
  // The + 1 rounds an odd spare pixel to the left side: width 75 and text 40 start at 18, not 17.
  canvas.TextOut((w() - text.cx + 1) / 2 + shift, (h() - text.cy) / 2 + shift, caption_, font);
  PaintFocusRect(canvas, w(), h());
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
      // Comes last, with the button already up and pressed_ cleared, so the callback finds no
      // press pending.
      if (click) do_callback();
      return 1;
    }
    default:
      return Fl_Widget::handle(event);
  }
}

}  // namespace fltk_ui
