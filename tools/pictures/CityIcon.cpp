// The program's icon: a cluster of tall city buildings with lit windows,
// standing against a transparent sky.

#include <cstdint>

#include "Pictures.h"

namespace pictures {

namespace {
constexpr int kSide = 32;
const Rgba kOutline = Hex(0x101418);
const Rgba kLit = Hex(0xFFE45C);
const Rgba kUnlit = Hex(0x22324A);

struct Building {
  int left, top, right;  // columns [left, right), rows [top, 32)
  std::uint32_t colour;
  int window_step;  // columns between windows
};

// A fixed scatter of dark windows, so the lit pattern looks lived in.
bool Lit(int x, int y) { return ((x * 7 + y * 13 + (x * y) % 5) % 9) > 2; }

void DrawBuilding(Raster& icon, const Building& b) {
  const Rgba body = Hex(b.colour);
  icon.Fill(Rect(b.left, b.top, b.right, kSide), kOutline);
  icon.Fill(Rect(b.left + 1, b.top + 1, b.right - 1, kSide),
            Linear(b.left + 1, 0, Mix(body, Hex(0xFFFFFF), 0.25), b.right - 1, 0,
                   Mix(body, Hex(0x000000), 0.35)));
  // Windows: one pixel each, every other row, leaving a frame of wall.
  for (int y = b.top + 3; y < kSide - 2; y += 2)
    for (int x = b.left + 2; x < b.right - 2; x += b.window_step)
      icon.Fill(Rect(x, y, x + 1, y + 1), Lit(x, y) ? kLit : kUnlit);
}
}  // namespace

IndexedImage DrawCityIcon() {
  Raster icon(kSide, kSide);
  // Back row first; nearer buildings overlap it.
  DrawBuilding(icon, {0, 9, 9, 0x4A5E80, 2});
  DrawBuilding(icon, {20, 6, 28, 0x5C7A8C, 2});
  // The tallest tower, with a stepped crown and a mast.
  icon.Fill(Rect(15, 0, 16, 3), kOutline);
  icon.Fill(Rect(13, 2, 18, 4), kOutline);
  icon.Fill(Rect(14, 3, 17, 4), Hex(0xB8C8E0));
  icon.Fill(Rect(11, 4, 20, 6), kOutline);
  icon.Fill(Rect(12, 5, 19, 6), Hex(0xA8BCD8));
  DrawBuilding(icon, {10, 5, 21, 0x8AA2C8, 2});
  // Front row: a low concrete block and a brick one.
  DrawBuilding(icon, {4, 17, 13, 0xA6A49C, 2});
  DrawBuilding(icon, {24, 15, 32, 0xA0604A, 2});
  // A red warning light on the mast.
  icon.Fill(Rect(15, 0, 16, 1), Hex(0xFF3020));

  PaletteChoice choice;
  choice.fixed = {0x000000, ToHex(kOutline), ToHex(kLit), ToHex(kUnlit), 0xFF3020};
  return Quantize(icon, choice);
}

}  // namespace pictures
