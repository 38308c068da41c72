#pragma once
// Where things are on the real main window, for tests that click it: the
// window's caption, and client-area points of its layout at 96 dpi.

#include <string>

#include "Desktop.h"

namespace e2e {

inline constexpr char kTitle[] = "CD Quorvane 1.0";

// The Power button's centre, and the centres of the bar's buttons, 28 pixels
// apart from x 69.
inline constexpr int kPowerX = 8 + 75 / 2, kPowerY = 8 + 25 / 2;
inline constexpr int kBarY = 273 + 15;
constexpr int BarX(int button) { return 69 + 28 * button + 14; }
enum BarButton { kPlay, kPause, kStop, kNext, kPrev, kEject };

// The client area starts below the menu bar: the frame is 311 pixels of
// client area plus the menu.
inline int MenuHeight(Desktop& desktop, const std::string& id) { return desktop.WindowGeometry(id).height - 311; }
inline void ClickClient(Desktop& desktop, const std::string& id, int x, int y) {
  desktop.Click(id, x, y + MenuHeight(desktop, id));
}
inline void PressPower(Desktop& desktop, const std::string& id) { ClickClient(desktop, id, kPowerX, kPowerY); }

}  // namespace e2e
