#pragma once
// The X tools the backend tests look and act through: xwininfo for where a
// window is, xdotool for the mouse and keyboard, ImageMagick for pixels.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace x11test {

// Runs a shell command; its standard output.
std::string Run(const std::string& command);

struct Geometry {
  int x = 0;  // client area's top-left on the screen
  int y = 0;
  int width = 0;
  int height = 0;
  bool viewable = false;
};
// The top-level window titled exactly `title`; nothing when there is none.
std::optional<Geometry> FindWindow(const std::string& title);

// The window manager's frame around the window titled `title` (left, right,
// top, bottom); all zero without a window manager.
struct Frame {
  int left = 0, right = 0, top = 0, bottom = 0;
};
Frame FrameOf(const std::string& title);

// Maps a window of our own on a connection of its own and waits until the
// window manager has framed it: proof that the manager is up and working.
// False when it did not within `seconds`.
bool WindowManagerFramesAWindow(int seconds);

// An xdotool command line that clicks the left button at a screen point.
std::string ClickCommand(int x, int y);

// Saves the window titled `title` as a PNG file.
void Screenshot(const std::string& title, const std::string& png);
// One pixel of a PNG file as 0xRRGGBB.
std::uint32_t PixelAt(const std::string& png, int x, int y);

// The shape of the mouse pointer where it is now: width, height and a hash
// of its pixels (two different cursors differ in it).
std::uint64_t PointerShape();

// A whole picture, read once: 0xRRGGBB pixels, row by row.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels.at(static_cast<std::size_t>(y) * width + x); }
};
Image ReadImage(const std::string& png);

// A shell command run on another thread while the test's UI thread goes on
// dispatching (a modal box's loop, a menu); joined by the destructor.
class Background {
 public:
  explicit Background(const std::string& command);
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  // Waits for the command and returns its output.
  std::string Output();
  bool Done() const { return done_; }

 private:
  std::string output_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace x11test
