// The program's icon: a cluster of tall city buildings with lit windows,
// standing against a transparent sky. The drawing is a list of rectangles on
// a 32-unit grid, so the same icon comes out at every size the desktop asks
// for, and as a scalable picture.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Pictures.h"

namespace pictures {

namespace {
constexpr int kSide = 32;
const Rgba kOutline = Hex(0x101418);
const Rgba kLit = Hex(0xFFE45C);
const Rgba kUnlit = Hex(0x22324A);

// One filled rectangle of the drawing, in grid units; a gradient runs
// across it from left to right.
struct Step {
  double x0, y0, x1, y1;
  Rgba left, right;
};

struct Building {
  int left, top, right;  // columns [left, right), rows [top, 32)
  std::uint32_t colour;
  int window_step;  // columns between windows
};

// A fixed scatter of dark windows, so the lit pattern looks lived in.
bool Lit(int x, int y) { return ((x * 7 + y * 13 + (x * y) % 5) % 9) > 2; }

void Solid(std::vector<Step>& steps, double x0, double y0, double x1, double y1, Rgba colour) {
  steps.push_back({x0, y0, x1, y1, colour, colour});
}

void AddBuilding(std::vector<Step>& steps, const Building& b) {
  const Rgba body = Hex(b.colour);
  Solid(steps, b.left, b.top, b.right, kSide, kOutline);
  steps.push_back({double(b.left + 1), double(b.top + 1), double(b.right - 1), double(kSide),
                   Mix(body, Hex(0xFFFFFF), 0.25), Mix(body, Hex(0x000000), 0.35)});
  // Windows: one unit each, every other row, leaving a frame of wall.
  for (int y = b.top + 3; y < kSide - 2; y += 2)
    for (int x = b.left + 2; x < b.right - 2; x += b.window_step)
      Solid(steps, x, y, x + 1, y + 1, Lit(x, y) ? kLit : kUnlit);
}

std::vector<Step> CitySteps() {
  std::vector<Step> steps;
  // Back row first; nearer buildings overlap it.
  AddBuilding(steps, {0, 9, 9, 0x4A5E80, 2});
  AddBuilding(steps, {20, 6, 28, 0x5C7A8C, 2});
  // The tallest tower, with a stepped crown and a mast.
  Solid(steps, 15, 0, 16, 3, kOutline);
  Solid(steps, 13, 2, 18, 4, kOutline);
  Solid(steps, 14, 3, 17, 4, Hex(0xB8C8E0));
  Solid(steps, 11, 4, 20, 6, kOutline);
  Solid(steps, 12, 5, 19, 6, Hex(0xA8BCD8));
  AddBuilding(steps, {10, 5, 21, 0x8AA2C8, 2});
  // Front row: a low concrete block and a brick one.
  AddBuilding(steps, {4, 17, 13, 0xA6A49C, 2});
  AddBuilding(steps, {24, 15, 32, 0xA0604A, 2});
  // A red warning light on the mast.
  Solid(steps, 15, 0, 16, 1, Hex(0xFF3020));
  return steps;
}

std::string SvgColour(const Rgba& c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(ToHex(c)));
  return text;
}
}  // namespace

Raster DrawCityIconAt(int side) {
  Raster icon(side, side);
  const double scale = static_cast<double>(side) / kSide;
  for (const Step& s : CitySteps()) {
    const Shape shape = Rect(s.x0 * scale, s.y0 * scale, s.x1 * scale, s.y1 * scale);
    if (ToHex(s.left) == ToHex(s.right)) icon.Fill(shape, s.left);
    else icon.Fill(shape, Linear(s.x0 * scale, 0, s.left, s.x1 * scale, 0, s.right));
  }
  return icon;
}

IndexedImage DrawCityIcon() {
  PaletteChoice choice;
  choice.fixed = {0x000000, ToHex(kOutline), ToHex(kLit), ToHex(kUnlit), 0xFF3020};
  return Quantize(DrawCityIconAt(kSide), choice);
}

std::string CityIconSvg() {
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 32 32\""
      " shape-rendering=\"crispEdges\">\n";
  std::string gradients;
  std::string shapes;
  int gradient_count = 0;
  for (const Step& s : CitySteps()) {
    std::string fill = SvgColour(s.left);
    if (ToHex(s.left) != ToHex(s.right)) {
      const std::string id = "g" + std::to_string(gradient_count++);
      gradients += "  <linearGradient id=\"" + id + "\" gradientUnits=\"userSpaceOnUse\" x1=\"" +
                   std::to_string(s.x0) + "\" y1=\"0\" x2=\"" + std::to_string(s.x1) +
                   "\" y2=\"0\"><stop offset=\"0\" stop-color=\"" + SvgColour(s.left) +
                   "\"/><stop offset=\"1\" stop-color=\"" + SvgColour(s.right) + "\"/></linearGradient>\n";
      fill = "url(#" + id + ")";
    }
    char rect[160];
    std::snprintf(rect, sizeof rect, "  <rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"%s\"/>\n",
                  s.x0, s.y0, s.x1 - s.x0, s.y1 - s.y0, fill.c_str());
    shapes += rect;
  }
  return svg + "  <defs>\n" + gradients + "  </defs>\n" + shapes + "</svg>\n";
}

}  // namespace pictures
