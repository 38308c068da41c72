#pragma once
// What FLTK does not tell us about top-level windows under X11: whether a
// window manager runs, how wide its frame is, exact placement (FLTK pulls
// new windows onto the screen; the program may want them off it), the
// title-bar buttons of dialogs, and keyboard focus without a window manager.

#include <functional>
#include <string>
#include <optional>

#include "forms/Graphics.h"

class Fl_Window;

namespace fltk_ui::x11 {

struct FrameExtents {
  int left = 0;
  int right = 0;
  int top = 0;  // border and title bar
  int bottom = 0;
  bool operator==(const FrameExtents&) const = default;
};

// Opens FLTK's connection to the X server `name` names (as DISPLAY would);
// false when there is none. `on_lost` runs when that connection is lost:
// Xlib ends the process as soon as it returns, so it must finish its work
// first; a line on standard error and exit code 1 follow it (or stand alone
// when it is empty).
bool OpenDisplay(const std::string& name, std::function<void()> on_lost);

// The screen resolution the X resource Xft.dpi gives (rounded), 96 when it is
// absent; a value that is not a number from 24 to 960 is reported on
// standard error and 96 used.
int ResourcePixelsPerInch();
// The resolution an Xft.dpi value stands for; nothing when it is not a
// number from 24 to 960.
std::optional<int> ParsePixelsPerInch(const char* value);

// A window manager has claimed the root window's substructure.
bool HasWindowManager();

// The frame the window manager put around a shown window; waits a little
// (while dispatching FLTK events) for the window manager to frame it.
// Nothing without a window manager, or when it has not framed the window
// in that time.
std::optional<FrameExtents> LearnFrameExtents(Fl_Window& window);

// Asks the server to report property changes of a shown window, so that a
// frame the window manager describes late is still seen.
void WatchFrameExtents(Fl_Window& window);

// The window's new frame when the X event `event` says the window manager
// has just described it; nothing for any other event.
std::optional<FrameExtents> FrameExtentsChange(const void* event, const Fl_Window& window);

// Moves the window so its top-left lands at (x, y), whatever the screen's
// edges.
void MoveClient(Fl_Window& window, int x, int y);

// Title-bar buttons: a dialog gets only Close and stays over its owner; a
// main window gets Minimize (as allowed) and Close, never Maximize.
void SetFrameButtons(Fl_Window& window, bool dialog, bool minimize, const Fl_Window* owner);

// Gives the window the keyboard (needed where no window manager does it).
void Activate(Fl_Window& window);

// Makes sure every request reached the server and its answers came back.
void Sync();

}  // namespace fltk_ui::x11
