/*
 * Drives and inspects X windows from the tests, mostly by running command-line tools and parsing
 * what they print. Run is the common path for text output; ReadImage opens its own pipe because
 * pixels are binary. Where no tool is used, the window manager probe and the pointer shape, a
 * function opens a display connection of its own and closes it before returning. Background puts
 * Run on a second thread, so that a script can act while the caller is blocked in a modal loop.
 */
#include "X11Tools.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <regex>
#include <stdexcept>

namespace x11test {

// Collects standard output only, and the exit status is dropped: a command that fails simply
// returns whatever it printed. Throws only when the pipe cannot be opened.
std::string Run(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run: " + command);
  std::string output;
  // Lines longer than 511 characters arrive in pieces and are joined again by the appending.
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
  pclose(pipe);
  return output;
}

namespace {
// The name becomes part of a regular expression, and the first match wins: "Width" finds 200 in
// "Width: 200". The sign is allowed because a window may lie partly off the screen's left or top
// edge.
int Field(const std::string& text, const std::string& name) {
  const std::regex pattern(name + ":\\s*(-?\\d+)");
  std::smatch match;
  if (!std::regex_search(text, match, pattern)) throw std::runtime_error("xwininfo gave no " + name);
  return std::stoi(match[1]);
}
}  // namespace

std::optional<Geometry> FindWindow(const std::string& title) {
  const std::string info = Run("xwininfo -name '" + title + "' 2>/dev/null");
  if (info.find("Window id:") == std::string::npos) return std::nullopt;
  Geometry g;
  g.x = Field(info, "Absolute upper-left X");
  g.y = Field(info, "Absolute upper-left Y");
  g.width = Field(info, "Width");
  g.height = Field(info, "Height");
  // A window can exist without being mapped, so being found and being viewable are separate
  // answers.
  g.viewable = info.find("IsViewable") != std::string::npos;
  return g;
}

Frame FrameOf(const std::string& title) {
  const std::string text = Run("xprop -name '" + title + "' _NET_FRAME_EXTENTS 2>/dev/null");
  const std::regex pattern("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)");
  std::smatch match;
  Frame frame;
  // The property lists left, right, top, bottom, the order of Frame's members, so "= 1, 2, 20, 3"
  // gives a top of 20. Without a match the frame stays all zero.
  if (std::regex_search(text, match, pattern))
    frame = {std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3]), std::stoi(match[4])};
  return frame;
}

bool WindowManagerFramesAWindow(int seconds) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
  XStoreName(display, probe, "Window Manager Probe");
  XMapWindow(display, probe);
  // Makes sure the server has handled the map request before the polling starts.
  XSync(display, False);
  const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  bool framed = false;
  // Twenty tries a second, 50 ms apart: 2 seconds allow 40.
  for (int tries = 0; tries < seconds * 20 && !framed; ++tries) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, probe, extents, 0, 4, False, AnyPropertyType, &type, &format,
                       &count, &after, &data);
    // A window without the property yields a count of 0; a framed one has exactly four extents.
    framed = count == 4;
    if (data) XFree(data);
    if (!framed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XDestroyWindow(display, probe);
  XCloseDisplay(display);
  return framed;
}

std::string ClickCommand(int x, int y) {
  // --sync waits for the pointer to move, so it must not start where it ends.
  const int away = x > 5 ? 1 : 10;
  // For x = 47 the pointer first goes to (1, 1), for x = 3 to (10, 10), so the second move always
  // changes its position.
  return "xdotool mousemove " + std::to_string(away) + " " + std::to_string(away) +
         " mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1";
}

void Screenshot(const std::string& title, const std::string& png) {
  // Here the title is matched as a regular expression between ^ and $, and head keeps one window
  // if several match.
  Run("import -window \"$(xdotool search --name '^" + title + "$' | head -n1)\" '" + png + "'");
}

std::uint32_t PixelAt(const std::string& png, int x, int y) {
  const std::string hex = Run("convert '" + png + "' -format '%[hex:u.p{" + std::to_string(x) +
                              "," + std::to_string(y) + "}]' info:");
  if (hex.size() < 6) throw std::runtime_error("no pixel read from " + png);
  // The first six digits are red, green and blue; any digits after them, such as alpha, are
  // ignored.
  return static_cast<std::uint32_t>(std::stoul(hex.substr(0, 6), nullptr, 16));
}

std::uint64_t PointerShape() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) throw std::runtime_error("no X display");
  XFixesCursorImage* image = XFixesGetCursorImage(display);
  std::uint64_t hash = 1469598103934665603ull;
  if (image) {
    const std::size_t count = static_cast<std::size_t>(image->width) * image->height;
    hash ^= (static_cast<std::uint64_t>(image->width) << 16) | image->height;
    for (std::size_t i = 0; i < count; ++i) {
      // Xlib hands each pixel over in an unsigned long, which may be wider than the 32 bits that
      // carry the colour; the mask keeps only these.
      hash ^= static_cast<std::uint64_t>(image->pixels[i]) & 0xFFFFFFFFu;
      // Multiplying after each pixel makes the hash depend on their order, not only on their
      // values.
      hash *= 1099511628211ull;
    }
    XFree(image);
  }
  XCloseDisplay(display);
  return hash;
}

Image ReadImage(const std::string& png) {
  FILE* pipe = popen(("convert '" + png + "' -depth 8 ppm:-").c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot read " + png);
  Image image;
  int max = 0;
  // A maximum of 255 means one byte per sample, which the size computed below relies on.
  if (std::fscanf(pipe, "P6 %d %d %d", &image.width, &image.height, &max) != 3 || max != 255) {
    pclose(pipe);
    throw std::runtime_error("not a picture: " + png);
  }
  std::fgetc(pipe);  // the single white space after the header
  std::vector<unsigned char> rgb(static_cast<std::size_t>(image.width) * image.height * 3);
  const std::size_t got = std::fread(rgb.data(), 1, rgb.size(), pipe);
  pclose(pipe);
  if (got != rgb.size()) throw std::runtime_error("short picture: " + png);
  // Three bytes make one pixel: C0, C0, C0 become 0xC0C0C0.
  image.pixels.resize(rgb.size() / 3);
  for (std::size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = (rgb[i * 3] << 16) | (rgb[i * 3 + 1] << 8) | rgb[i * 3 + 2];
  return image;
}

// thread_ is the last member declared, so output_ and done_ are constructed before the thread can
// write to them. The command is captured by copy, as the caller's string may be gone by then.
Background::Background(const std::string& command)
    : thread_([this, command] {
        output_ = Run(command);
        // Set after the output is stored, so Done is true only once the result is complete.
        done_ = true;
      }) {}

Background::~Background() {
  // The thread writes to this object's members, so the destructor must wait for it, however long
  // the command takes.
  if (thread_.joinable()) thread_.join();
}

std::string Background::Output() {
  // Joining makes output_ ready to read; a second call finds nothing to join and returns the same
  // text.
  if (thread_.joinable()) thread_.join();
  return output_;
}

}  // namespace x11test
