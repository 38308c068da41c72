#include "ui/fltk/X11Window.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "setup/Setup.h"

namespace fltk_ui::x11 {
namespace {
// How long the first window waits for the window manager to say how wide
// its frame is. A busy machine's manager can take longer; its late answer
// still arrives as a property change and re-places the windows then.
constexpr auto kFrameWait = std::chrono::milliseconds(2000);

Atom Intern(const char* name) { return XInternAtom(fl_display, name, False); }

// The window manager's frame: the child of the root that holds `window`.
Window TopLevelAncestor(Window window) {
  for (;;) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(fl_display, window, &root, &parent, &children, &count)) return window;
    if (children) XFree(children);
    if (parent == root || parent == 0) return window;
    window = parent;
  }
}

bool ReadNetFrameExtents(Window window, FrameExtents& extents) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(fl_display, window, Intern("_NET_FRAME_EXTENTS"), 0, 4,
                                        False, XA_CARDINAL, &type, &format, &count, &after, &data);
  const bool ok = status == Success && type == XA_CARDINAL && format == 32 && count == 4 && data;
  if (ok) {
    const auto* values = reinterpret_cast<const long*>(data);
    extents = {static_cast<int>(values[0]), static_cast<int>(values[1]),
               static_cast<int>(values[2]), static_cast<int>(values[3])};
  }
  if (data) XFree(data);
  return ok;
}

// For window managers that frame without telling: compare the frame's
// geometry with ours.
bool ReadReparentedExtents(Window window, FrameExtents& extents) {
  const Window frame = TopLevelAncestor(window);
  if (frame == window) return false;
  XWindowAttributes outer, inner;
  if (!XGetWindowAttributes(fl_display, frame, &outer) ||
      !XGetWindowAttributes(fl_display, window, &inner))
    return false;
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(fl_display, window, frame, 0, 0, &x, &y, &child);
  extents.left = x + outer.border_width;
  extents.top = y + outer.border_width;
  extents.right = outer.width - inner.width - x + outer.border_width;
  extents.bottom = outer.height - inner.height - y + outer.border_width;
  return true;
}
// Xlib's handler for a lost connection is one per process and takes no
// context, so what it should run is kept here, set once by the open.
std::function<void()>& DisplayLostHandler() {
  static std::function<void()> handler;
  return handler;
}

// Xlib calls this once the connection is gone; no X call may follow, and the
// process must not unwind through static destructors that still hold windows.
int OnDisplayLost(Display*) {
  std::fputs("quorvane: the connection to the X display was lost; ending\n", stderr);
  if (DisplayLostHandler()) DisplayLostHandler()();
  std::_Exit(1);
}

// Another client may destroy one of our windows (and with it the window's
// back buffer) at any moment; requests on it that were already under way then
// fail. Those errors are expected and ignored; any other is reported, and
// none ends the program (Xlib's default handler would exit on the spot,
// through the static destructors).
int g_double_buffer_opcode = -1;

int OnXError(Display* display, XErrorEvent* error) {
  const bool gone = error->error_code == BadWindow || error->error_code == BadDrawable ||
                    error->request_code == g_double_buffer_opcode;
  if (gone) return 0;
  char text[160];
  XGetErrorText(display, error->error_code, text, sizeof text);
  platform::Warn(std::string("X error ignored: ") + text + " (request " + std::to_string(error->request_code) +
                 "." + std::to_string(error->minor_code) + ")");
  return 0;
}
}  // namespace

bool OpenDisplay(const std::string& name, std::function<void()> on_lost) {
  if (fl_display) return true;
  Display* display = XOpenDisplay(name.c_str());
  if (!display) return false;
  DisplayLostHandler() = std::move(on_lost);
  fl_open_display(display);
  // FLTK's own handler exits through the static destructors, which would
  // close our windows on the dead connection.
  XSetIOErrorHandler(OnDisplayLost);
  int event_base = 0, error_base = 0;
  if (!XQueryExtension(display, "DOUBLE-BUFFER", &g_double_buffer_opcode, &event_base, &error_base))
    g_double_buffer_opcode = -1;
  XSetErrorHandler(OnXError);
  return true;
}

std::optional<int> ParsePixelsPerInch(const char* value) {
  if (!value) return std::nullopt;
  char* end = nullptr;
  const double dpi = std::strtod(value, &end);
  if (end == value) return std::nullopt;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end || !(dpi >= 24.0 && dpi <= 960.0)) return std::nullopt;
  return static_cast<int>(dpi + 0.5);
}

int ResourcePixelsPerInch() {
  constexpr int kDefault = 96;
  if (!fl_display) return kDefault;
  const char* value = XGetDefault(fl_display, "Xft", "dpi");
  if (!value) return kDefault;
  if (const auto dpi = ParsePixelsPerInch(value)) return *dpi;
  platform::Warn(std::string("ignoring the X resource Xft.dpi \"") + value +
                 "\" (not a resolution from 24 to 960); using " + std::to_string(kDefault));
  return kDefault;
}

bool HasWindowManager() {
  fl_open_display();
  XWindowAttributes root;
  if (!XGetWindowAttributes(fl_display, RootWindow(fl_display, fl_screen), &root)) return false;
  return (root.all_event_masks & SubstructureRedirectMask) != 0;
}

std::optional<FrameExtents> LearnFrameExtents(Fl_Window& window) {
  const Window xid = fl_xid(&window);
  if (!xid || !HasWindowManager()) return std::nullopt;
  const auto give_up = std::chrono::steady_clock::now() + kFrameWait;
  FrameExtents extents;
  for (;;) {
    XSync(fl_display, False);
    if (ReadNetFrameExtents(xid, extents)) return extents;
    if (std::chrono::steady_clock::now() >= give_up) break;
    Fl::wait(0.02);
  }
  if (ReadReparentedExtents(xid, extents)) return extents;
  return std::nullopt;
}

void WatchFrameExtents(Fl_Window& window) {
  const Window xid = fl_xid(&window);
  if (!xid) return;
  // Add to the events FLTK selected; selecting anew would replace them.
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(fl_display, xid, &attributes)) return;
  if (attributes.your_event_mask & PropertyChangeMask) return;
  XSelectInput(fl_display, xid, attributes.your_event_mask | PropertyChangeMask);
}

std::optional<FrameExtents> FrameExtentsChange(const void* event, const Fl_Window& window) {
  const auto& x_event = *static_cast<const XEvent*>(event);
  const Window xid = fl_xid(&window);
  if (!xid || x_event.type != PropertyNotify || x_event.xproperty.window != xid ||
      x_event.xproperty.atom != Intern("_NET_FRAME_EXTENTS"))
    return std::nullopt;
  FrameExtents extents;
  if (!ReadNetFrameExtents(xid, extents)) return std::nullopt;
  return extents;
}

void MoveClient(Fl_Window& window, int x, int y) {
  const Window xid = fl_xid(&window);
  if (!xid) return;
  XMoveWindow(fl_display, xid, x, y);
  XFlush(fl_display);
}

void SetFrameButtons(Fl_Window& window, bool dialog, bool minimize, const Fl_Window* owner) {
  const Window xid = fl_xid(&window);
  if (!xid) return;
  // The Motif hints most window managers read: functions and decorations.
  enum : long { kFunctions = 1, kDecorations = 2 };
  enum : long { kFuncMove = 4, kFuncMinimize = 8, kFuncClose = 32 };
  enum : long { kDecoBorder = 2, kDecoTitle = 8, kDecoMenu = 16, kDecoMinimize = 32 };
  long hints[5] = {kFunctions | kDecorations, kFuncMove | kFuncClose,
                   kDecoBorder | kDecoTitle | kDecoMenu, 0, 0};
  if (!dialog && minimize) {
    hints[1] |= kFuncMinimize;
    hints[2] |= kDecoMinimize;
  }
  const Atom motif = Intern("_MOTIF_WM_HINTS");
  XChangeProperty(fl_display, xid, motif, motif, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(hints), 5);
  if (dialog) {
    Atom type = Intern("_NET_WM_WINDOW_TYPE_DIALOG");
    XChangeProperty(fl_display, xid, Intern("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
    if (owner && fl_xid(owner)) XSetTransientForHint(fl_display, xid, fl_xid(owner));
  }
  XFlush(fl_display);
}

void Activate(Fl_Window& window) {
  const Window xid = fl_xid(&window);
  if (!xid) return;
  XSync(fl_display, False);  // let a map just requested take effect
  if (!HasWindowManager()) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(fl_display, xid, &attributes) && attributes.map_state == IsViewable)
      XSetInputFocus(fl_display, xid, RevertToParent, CurrentTime);
  } else {
    // Ask the window manager, which owns focus policy.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid;
    event.xclient.message_type = Intern("_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // from an application
    event.xclient.data.l[1] = CurrentTime;
    const Window root = RootWindow(fl_display, fl_screen);
    XSendEvent(fl_display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  }
  XFlush(fl_display);
}

void Sync() {
  if (fl_display) XSync(fl_display, False);
}

}  // namespace fltk_ui::x11
