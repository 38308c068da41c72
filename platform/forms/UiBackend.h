#pragma once
// What the forms need of a window system. One backend is installed at a
// time: FLTK for real windows under X11, headless for behaviour tests.

#include <functional>

#include "events/EventLoop.h"
#include "forms/Forms.h"

struct MessageBoxRequest {
  String text;
  String caption;
  unsigned flags = 0;
};

class UiBackend : public events::EventSource {
 public:
  // Window lifetime: a form gets its window when first shown.
  virtual void ShowForm(TForm& form) = 0;  // form.IsModal() tells modal ones
  virtual void HideForm(TForm& form) = 0;
  virtual void FormDestroyed(TForm& form) = 0;
  // Something on the form changed: repaint, retitle, move or resize.
  virtual void FormChanged(TForm& form) = 0;
  // Every window of the program takes no input while a modal box or form is up.
  virtual void SetCursor(TCursor cursor) = 0;
  // A modal message box; keeps dispatching the event loop while it is up.
  virtual int MessageBox(const MessageBoxRequest& request) = 0;
  virtual TSize TextExtent(const String& text, const TFont& font) = 0;
  virtual TSize ScreenSize() = 0;
  // Pixels per inch of the screen; forms designed at another resolution are
  // rescaled for it.
  virtual int ScreenPixelsPerInch() = 0;
  // Size of the window manager's frame around a form's client area (left and
  // top edges, including the menu bar); zero where there is no frame.
  virtual TPoint FrameOffset(const TForm& form) = 0;
  // Runs `ready` on the UI thread, from the loop, whenever the descriptor has
  // something to read (a self-pipe that a signal handler writes to, a message
  // bus), or, when `writable`, room to write. One watch per descriptor: a
  // second call replaces the first; Unwatch forgets it.
  virtual void Watch(int fd, bool writable, std::function<void()> ready) = 0;
  virtual void Unwatch(int fd) = 0;
};

// The installed backend; Application->Initialize() fails without one.
UiBackend* GetUiBackend();
void SetUiBackend(UiBackend* backend);
