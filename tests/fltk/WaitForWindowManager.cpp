// Waits until the window manager on DISPLAY frames new windows. A manager
// just started may let a window mapped while it sets itself up go by
// unframed, so a probe that is not framed soon is retried with a new one.

#include <cstdio>

#include "X11Tools.h"

int main() {
  constexpr int kProbes = 10;
  constexpr int kSecondsEach = 2;
  for (int probe = 0; probe < kProbes; ++probe)
    if (x11test::WindowManagerFramesAWindow(kSecondsEach)) return 0;
  std::fprintf(stderr, "the window manager framed none of %d windows\n", kProbes);
  return 1;
}
