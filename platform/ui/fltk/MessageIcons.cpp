/*
 * Draws the message box icons from geometry instead of stored pictures. MessageIcon() picks a
 * paint function by flag, and Render() calls it at several points in each pixel and averages the
 * answers. A paint function maps a point, with y growing downward, to a colour or to nothing where
 * the picture is transparent. Its tests run from front to back and the first hit wins, so their
 * order decides what covers what. Each call renders afresh.
 */
#include "ui/fltk/MessageIcons.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "forms/Forms.h"

namespace fltk_ui {
namespace {
using Paint = std::function<std::optional<std::uint32_t>(double x, double y)>;

// Colours are 0xAARRGGBB with the colour channels not multiplied by alpha; the shadow is black at
// alpha 96 of 255.
constexpr std::uint32_t kShadow = 0x60000000;
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kDarkRed = 0xFF800000;
constexpr std::uint32_t kYellow = 0xFFFFFF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;
constexpr std::uint32_t kDarkGray = 0xFF404040;
constexpr int kSamples = 4;  // per pixel and axis, for smooth edges

double Distance(double x, double y, double cx, double cy) { return std::hypot(x - cx, y - cy); }

// Left and top edges belong to the box, right and bottom do not, so boxes that share an edge never
// both claim a point.
bool InBox(double x, double y, double left, double top, double right, double bottom) {
  return x >= left && x < right && y >= top && y < bottom;
}

// Signed distance inside a triangle (positive inside), for fill and outline.
double InsideTriangle(double x, double y, const double (&p)[3][2]) {
  double inside = 1e9;
  for (int i = 0; i < 3; ++i) {
    const double ax = p[i][0], ay = p[i][1];
    const double bx = p[(i + 1) % 3][0], by = p[(i + 1) % 3][1];
    const double length = std::hypot(bx - ax, by - ay);
    // The cross product over the edge length is the distance from that edge's line, positive on
    // the inner side only if the corners run clockwise on screen. For the warning triangle's
    // bottom edge it is 28.5 - y, so 8.5 at y 20. Two equal corners would divide by zero.
    const double d = ((bx - ax) * (y - ay) - (by - ay) * (x - ax)) / length;
    inside = std::min(inside, d);
  }
  return inside;
}

// Averages the painted colour of every sub-sample of each pixel.
TBitmap Render(const Paint& paint) {
  TBitmap icon;
  icon.Width = icon.Height = kMessageIconSize;
  icon.Pixels.resize(kMessageIconSize * kMessageIconSize);
  for (int py = 0; py < kMessageIconSize; ++py)
    for (int px = 0; px < kMessageIconSize; ++px) {
      double a = 0, r = 0, g = 0, b = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          // Samples sit at the centres of a 4 x 4 grid, at offsets 0.125, 0.375, 0.625 and 0.875.
          const auto color = paint(px + (sx + 0.5) / kSamples, py + (sy + 0.5) / kSamples);
          if (!color) continue;
          const double alpha = (*color >> 24) / 255.0;
          a += alpha;
          r += alpha * ((*color >> 16) & 0xFF);
          g += alpha * ((*color >> 8) & 0xFF);
          b += alpha * (*color & 0xFF);
        }
      // A pixel no sample hit stays zero, fully transparent, and the division by `a` below is
      // avoided.
      if (a <= 0) continue;
      // Dividing by the summed alpha keeps edge colours from darkening. With 8 of 16 samples
      // opaque red, a is 8 and r is 2040: red stays 255 and alpha rounds to 128.
      const auto channel = [a](double v) { return static_cast<std::uint32_t>(std::lround(v / a)); };
      const auto alpha = static_cast<std::uint32_t>(std::lround(a * 255 / (kSamples * kSamples)));
      icon.Pixels[py * kMessageIconSize + px] =
          (alpha << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
    }
  return icon;
}

std::optional<std::uint32_t> Error(double x, double y) {
  constexpr double cx = 15.5, cy = 15.5, radius = 14.5;
  const double d = Distance(x, y, cx, cy);
  if (d <= radius) {
    const double u = x - cx, v = y - cy;
    // The two diagonal bands form the cross, and the 7.5 bounds cut off their ends.
    const bool cross = std::abs(u) < 7.5 && std::abs(v) < 7.5 &&
                       (std::abs(u - v) < 2.6 || std::abs(u + v) < 2.6);
    if (cross) return kWhite;
    return d > radius - 1.2 ? kDarkRed : kRed;
  }
  // Reached only outside the disc, so the same disc moved by 1.5 shows just as a crescent at the
  // lower right.
  if (Distance(x, y, cx + 1.5, cy + 1.5) <= radius) return kShadow;
  return std::nullopt;
}

std::optional<std::uint32_t> Warning(double x, double y) {
  static const double triangle[3][2] = {{15.5, 1.0}, {30.5, 28.5}, {0.5, 28.5}};
  // The triangle above moved by 1.5 both ways; change the two together.
  static const double shadow[3][2] = {{17.0, 2.5}, {32.0, 30.0}, {2.0, 30.0}};
  const double inside = InsideTriangle(x, y, triangle);
  if (inside >= 0) {
    // The distance to the nearest edge doubles as the outline test: the outer 1.2 is black.
    if (inside < 1.2) return kBlack;
    if (InBox(x, y, 14.0, 9.0, 18.0, 20.0) || InBox(x, y, 14.0, 22.0, 18.0, 26.0)) return kBlack;
    return kYellow;
  }
  if (InsideTriangle(x, y, shadow) >= 0) return kShadow;
  return std::nullopt;
}

// The balloon of the information and question icons, with its tail.
std::optional<std::uint32_t> Balloon(double x, double y) {
  static const double tail[3][2] = {{7.0, 21.0}, {13.0, 25.5}, {4.0, 31.0}};
  constexpr double cx = 16.0, cy = 13.5, radius = 13.0;
  const double d = Distance(x, y, cx, cy);
  const double in_tail = InsideTriangle(x, y, tail);
  // Testing both interiors before either outline merges the shapes: the tail's white breaks the
  // disc's rim, and the disc's white hides the tail's edge inside it.
  if (d <= radius - 1.1 || in_tail >= 1.1) return kWhite;
  if (d <= radius || in_tail >= 0) return kDarkGray;
  if (Distance(x, y, cx + 1.5, cy + 1.5) <= radius) return kShadow;
  return std::nullopt;
}

std::optional<std::uint32_t> Information(double x, double y) {
  if (Distance(x, y, 16.0, 6.5) <= 2.2) return kBlue;
  // Stem, foot and the small serif at the upper left; the dot was tested above.
  if (InBox(x, y, 14.0, 10.0, 18.0, 21.0) || InBox(x, y, 12.0, 19.0, 20.0, 21.0) ||
      InBox(x, y, 12.0, 10.0, 14.0, 12.0))
    return kBlue;
  return Balloon(x, y);
}

std::optional<std::uint32_t> Question(double x, double y) {
  const double d = Distance(x, y, 16.0, 9.5);
  // A ring without its lower-left quarter. Its lower end spans y 12 to 15 near x 16, so it joins
  // the stem that starts at 14.
  const bool arc = d >= 2.5 && d <= 5.5 && (y < 9.5 || x > 16.0);
  if (arc || InBox(x, y, 14.5, 14.0, 17.5, 18.5) || InBox(x, y, 14.5, 20.0, 17.5, 23.0))
    return kBlue;
  return Balloon(x, y);
}
}  // namespace

TBitmap MessageIcon(unsigned flags) {
  // The mask drops the other flag bits, so they cannot affect the choice of icon.
  switch (flags & 0xF0) {
    case MB_ICONERROR: return Render(Error);
    case MB_ICONWARNING: return Render(Warning);
    case MB_ICONINFORMATION: return Render(Information);
    case MB_ICONQUESTION: return Render(Question);
    default: return {};
  }
}

}  // namespace fltk_ui
