// The main window's icon: a compact disc seen from its playing side, its
// silver surface breaking the light into rainbow reflections.

#include <algorithm>
#include <cmath>

#include "Pictures.h"

namespace pictures {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Colour of the spectrum at t in [0, 1): red through violet.
Rgba Spectrum(double t) {
  static const Rgba stops[] = {Hex(0xFF3838), Hex(0xFF9A20), Hex(0xFFF040), Hex(0x40E050),
                               Hex(0x30D0FF), Hex(0x4060FF), Hex(0xC040E0)};
  constexpr int n = sizeof(stops) / sizeof(stops[0]);
  const double at = std::clamp(t, 0.0, 1.0) * (n - 1);
  const int i = std::min(static_cast<int>(at), n - 2);
  return Mix(stops[i], stops[i + 1], at - i);
}

// The data surface: silver with a soft sheen, and two opposite wedges of
// rainbow where the light catches the tracks.
Paint Surface(double c) {
  return [=](double x, double y) {
    const double angle = std::atan2(y - c, x - c);  // -pi..pi, 0 to the right, clockwise
    const Rgba silver = Mix(Hex(0xA8ACB8), Hex(0xEEF0F4), 0.5 + 0.5 * std::cos(2 * angle + 1.4));
    // Both wedges folded onto one: the angle within a half turn.
    const double a = std::fmod(angle + 2 * kPi, kPi);
    const double d = (a - kPi * 0.30) / (kPi * 0.22);
    if (std::abs(d) >= 1) return silver;
    const double strength = std::abs(d) < 0.7 ? 1.0 : (1 - std::abs(d)) / 0.3;
    return Mix(silver, Spectrum((d / 0.8 + 1) / 2), strength);
  };
}

IndexedImage DrawDisc(int side) {
  const double c = side / 2.0;
  // A little inside the square, so no lone pixel sticks out at the sides.
  const double outer = c - 0.7;
  const double hub = side * 0.19;
  const double hole = side * 0.08;
  Raster disc(side, side);
  disc.Fill(Circle(c, c, outer), Hex(0x505460));
  disc.Fill(Circle(c, c, outer - (side >= 32 ? 1.0 : 0.7)), Surface(c));
  // The clear hub around the hole, with its moulded ring.
  disc.Fill(Circle(c, c, hub + 0.8), Hex(0x8C909C));
  disc.Fill(Circle(c, c, hub),
            Linear(c - hub, c - hub, Hex(0xF4F6FA), c + hub, c + hub, Hex(0xB0B4C0)));
  disc.Fill(Circle(c, c, hole + 0.9), Hex(0x6C707C));
  // The hole shows whatever the disc lies on.
  Raster cut(side, side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const double dx = x + 0.5 - c, dy = y + 0.5 - c;
      Rgba p = disc.At(x, y);
      if (dx * dx + dy * dy < hole * hole) p.a = 0;
      cut.Set(x, y, p);
    }
  PaletteChoice choice;
  choice.fixed = {0x000000, 0x505460, 0x8C909C, 0x6C707C, 0xA8ACB8, 0xCACDD6, 0xEEF0F4, 0xF4F6FA,
                  0xFF3838, 0xFF9A20, 0xFFF040, 0x40E050, 0x30D0FF, 0x4060FF, 0xC040E0, 0xB8BCC6};
  return Quantize(cut, choice);
}
}  // namespace

std::vector<IndexedImage> DrawDiscIcon() { return {DrawDisc(32), DrawDisc(16)}; }

}  // namespace pictures
