#pragma once
// The real window system: every shown form is an FLTK window under X11,
// painted by its controls through an FLTK canvas, with a classic menu bar
// above its client area. The event loop waits in Fl::wait, so window input,
// timers and messages posted from other threads all wake it.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forms/UiBackend.h"

namespace fltk_ui {
class FormWindow;
class ImageCache;
class MessageBoxWindow;
}  // namespace fltk_ui

class FltkUi final : public UiBackend {
 public:
  // Opens the X display `display` names (DISPLAY's form, as ":0").
  // `on_display_lost` runs when the connection to the X server is lost (the
  // server went away, or a client such as xkill closed it); Xlib ends the
  // process when it returns, and the backend says why and ends with code 1.
  FltkUi(const std::string& display, std::function<void()> on_display_lost);
  ~FltkUi() override;
  FltkUi(const FltkUi&) = delete;
  FltkUi& operator=(const FltkUi&) = delete;

  // UiBackend
  void ShowForm(TForm& form) override;
  void HideForm(TForm& form) override;
  void FormDestroyed(TForm& form) override;
  void FormChanged(TForm& form) override;
  void SetCursor(TCursor cursor) override;
  int MessageBox(const MessageBoxRequest& request) override;
  void PressMessageBoxOk() override;
  TRect MessageBoxBounds() override;
  int MenuBarHeight(const TForm& form) override;
  TSize TextExtent(const String& text, const TFont& font) override;
  TSize ScreenSize() override;
  // From the X resource Xft.dpi, which desktops set for their scaling; 96
  // when it is absent (or unusable, with a warning).
  int ScreenPixelsPerInch() override { return pixels_per_inch_; }
  TPoint FrameOffset(const TForm& form) override;
  void Watch(int fd, bool writable, std::function<void()> ready) override;
  void Unwatch(int fd) override;

  // events::EventSource
  void WaitForEvents(std::optional<events::Micros> deadline) override;
  void Wake() override;

  // The window of a form, null while it has none.
  fltk_ui::FormWindow* WindowOf(const TForm& form) const;

 private:
  void OpenDisplay(const std::string& display, std::function<void()> on_display_lost);
  fltk_ui::FormWindow& WindowFor(TForm& form);

  std::unique_ptr<fltk_ui::ImageCache> images_;
  std::map<const TForm*, std::unique_ptr<fltk_ui::FormWindow>> windows_;
  std::map<int, std::function<void()>> watched_;  // descriptor -> what it wakes
  std::vector<fltk_ui::MessageBoxWindow*> boxes_;  // the boxes up, innermost last
  TCursor cursor_ = crDefault;
  bool display_open_ = false;
  int pixels_per_inch_ = 96;
};
