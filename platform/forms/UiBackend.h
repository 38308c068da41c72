#pragma once
// What the forms need of a window system: FLTK for real windows under X11,
// headless for behaviour tests. The installed setup names the one in use.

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
  virtual void SetCursor(TCursor cursor) = 0;
  // A modal message box; keeps dispatching the event loop while it is up.
  virtual int MessageBox(const MessageBoxRequest& request) = 0;
  virtual TSize TextExtent(const String& text, const TFont& font) = 0;
  virtual TSize ScreenSize() = 0;
  // Size of the window manager's frame around a form's client area (left and
  // top edges, including the menu bar); zero where there is no frame.
  virtual TPoint FrameOffset(const TForm& form) = 0;
};

// The installed setup's window system, or null: forms then show nothing, and
// Application->Initialize() fails.
UiBackend* GetUiBackend();
