#pragma once
// The FLTK window of one form: the menu bar on top, the client area below,
// painted by the form's controls. Input goes back to the form, which
// dispatches it to the controls and handlers.

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "forms/Forms.h"
#include "ui/fltk/FormMenu.h"
#include "ui/fltk/ImageCache.h"
#include "ui/fltk/X11Window.h"

namespace fltk_ui {

class FormWindow final : public Fl_Double_Window {
 public:
  FormWindow(TForm& form, ImageCache& images);
  ~FormWindow() override;

  // The client area's top inside the window (the menu bar's height).
  int ClientTop() const { return menu_.Height(); }

  // Shows the window with its outer frame at the form's Left and Top.
  void Present(Fl_Window* owner);
  // Takes over what changed on the form: title, size, position; repaints.
  void Sync();
  // Puts the outer frame at the form's Left and Top.
  void PlaceFrame();

  void draw() override;
  int handle(int event) override;
  void resize(int x, int y, int w, int h) override;

 private:
  void SyncTitleAndSize();
  void SetFrameButtons();
  bool HandleKey();
  bool HandleBarKey(int key);
  void OpenMenu(int title, bool by_keyboard);

  TForm& form_;
  ImageCache& images_;
  FormMenu menu_;
  String title_;
  std::vector<std::unique_ptr<Fl_RGB_Image>> icons_;
  TPoint frame_position_;  // where the outer frame is, as last placed or seen
  std::optional<TPoint> moving_to_;  // where the window was last sent, until it is there
  std::chrono::steady_clock::time_point moving_until_;
  bool placing_ = false;
  bool sized_ = false;
  Fl_Window* owner_ = nullptr;
};

// The window manager's frame around our windows, learned from the first one
// it frames (zero without a window manager, or until it has told).
x11::FrameExtents KnownFrameExtents();

}  // namespace fltk_ui
