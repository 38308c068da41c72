#pragma once
// The modal message box: caption, icon, text (a line feed starts a new
// line; a line too wide for the screen is broken at spaces) and one OK
// button that Enter, Space and Esc press as well.

#include <FL/Fl_Double_Window.H>

#include <vector>

#include "forms/UiBackend.h"
#include "ui/fltk/ClassicButton.h"
#include "ui/fltk/ImageCache.h"
#include "ui/fltk/UiScale.h"

namespace fltk_ui {

class MessageBoxWindow final : public Fl_Double_Window {
 public:
  // Laid out for a screen of `scale`'s resolution: sizes, font and icon
  // enlarged like a form's.
  MessageBoxWindow(const MessageBoxRequest& request, ImageCache& images, UiScale scale = {});

  // Shows the box centred over `owner` (or the screen) and takes the keyboard.
  void Present(Fl_Window* owner);
  bool Done() const { return done_; }
  void Dismiss() { done_ = true; }
  const std::vector<String>& Lines() const { return lines_; }

  void draw() override;
  int handle(int event) override;

 private:
  std::vector<String> lines_;
  TBitmap icon_;
  TRect text_;
  ClassicButton* ok_ = nullptr;
  ImageCache& images_;
  UiScale scale_;
  String title_;
  bool done_ = false;
};

}  // namespace fltk_ui
