#pragma once
// What the forms need of a window system: FLTK for real windows under X11,
// headless for behaviour tests. The installed setup names the one in use.
//
// Contract, for every backend:
//   - Threads: every call comes from the UI thread, except Wake (inherited
//     from EventSource), which any thread may call.
//   - Units: positions and sizes are screen pixels.
//   - Ownership: the forms own themselves; a backend holds only the windows it
//     made for them and drops each at FormDestroyed. The backend outlives
//     every form shown on it.
//   - Blocking: only MessageBox (for as long as the box is up, running the
//     loop meanwhile) and WaitForEvents (until an event, the deadline or
//     Wake) may block; every other call returns without waiting on the
//     user, the server or another process beyond one round trip.
//   - Overlap: MessageBox re-enters the loop, so handlers, ticks and further
//     calls on this backend run while it is up; nothing else re-enters.

#include <functional>
#include <memory>

#include "events/EventLoop.h"
#include "forms/Forms.h"

struct MessageBoxRequest {
  String text;
  String caption;
  unsigned flags = 0;
};

class UiBackend : public events::EventSource {
 public:
  // Window lifetime: a form gets its window when first shown and loses it
  // when destroyed; hiding keeps it.
  virtual void ShowForm(TForm& form) = 0;  // form.IsModal() tells modal ones
  virtual void HideForm(TForm& form) = 0;
  virtual void FormDestroyed(TForm& form) = 0;
  // Something on the form changed: repaint, retitle, move or resize.
  virtual void FormChanged(TForm& form) = 0;
  // The cursor over every window of the program.
  virtual void SetCursor(TCursor cursor) = 0;
  // A modal message box; keeps dispatching the event loop while it is up and
  // returns the button pressed (IDOK). The program's other windows take no
  // input meanwhile.
  virtual int MessageBox(const MessageBoxRequest& request) = 0;
  // Presses OK on the innermost message box that is up, as the user would;
  // nothing when none is up. Its MessageBox returns afterwards, from the loop.
  virtual void PressMessageBoxOk() = 0;
  // Where the innermost message box is on the screen; empty when none is up.
  virtual TRect MessageBoxBounds() = 0;
  // The size of one line of `text` drawn in `font`.
  virtual TSize TextExtent(const String& text, const TFont& font) = 0;
  virtual TSize ScreenSize() = 0;
  // Pixels per inch of the screen; forms designed at another resolution are
  // rescaled for it.
  virtual int ScreenPixelsPerInch() = 0;
  // Size of the window manager's frame around a form's client area (left and
  // top edges, including the menu bar); zero where there is no frame.
  virtual TPoint FrameOffset(const TForm& form) = 0;
  // Height of the form's menu bar, the bottom of which is the client area's
  // top; zero for a form without a menu.
  virtual int MenuBarHeight(const TForm& form) = 0;
  // Runs `ready` on the UI thread, from the loop, whenever the descriptor has
  // something to read (a self-pipe that a signal handler writes to, a message
  // bus), or, when `writable`, room to write. One watch per descriptor: a
  // second call replaces the first; Unwatch forgets it.
  virtual void Watch(int fd, bool writable, std::function<void()> ready) = 0;
  virtual void Unwatch(int fd) = 0;
};

// The installed setup's window system, or null: forms then show nothing, and
// Application->Initialize() fails.
UiBackend* GetUiBackend();

// The UI thread's loop for a setup to own (Setup::loop): on `clock`, waiting
// on `ui` for input (null: on nothing), and showing what escapes a timer or
// a posted message in the application's error box, as it shows an exception
// from a handler.
std::shared_ptr<events::EventLoop> MakeUiLoop(events::Clock& clock, UiBackend* ui);
