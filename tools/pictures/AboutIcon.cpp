// The About box's icon: a flaming torch on a tall pillar, standing beside a
// grey classical building with a pediment and columns.

#include "Pictures.h"

namespace pictures {

namespace {
constexpr int kSide = 32;
const Rgba kOutline = Hex(0x383840);
const Rgba kStoneLight = Hex(0xE4E4E4);
const Rgba kStone = Hex(0xB4B4B8);
const Rgba kStoneDark = Hex(0x7C7C84);

// Stone lit from the left: light edge, mid face, dark right edge.
Paint StoneAcross(double left, double right) {
  return Linear(left, 0, kStoneLight, right, 0, kStoneDark);
}

void DrawTemple(Raster& icon) {
  // Steps, widest at the bottom.
  icon.Fill(Rect(11, 29, 32, 32), kOutline);
  icon.Fill(Rect(12, 30, 32, 31), kStone);
  icon.Fill(Rect(12, 29, 32, 30), kStoneLight);
  icon.Fill(Rect(13, 27, 31, 29), kOutline);
  icon.Fill(Rect(14, 27, 30, 28), kStoneLight);
  // The dark hall behind the columns.
  icon.Fill(Rect(14, 17, 30, 27), Hex(0x4C4C58));
  // Four columns with light left sides.
  for (int x : {14, 18, 22, 26}) {
    icon.Fill(Rect(x, 18, x + 3, 27), StoneAcross(x, x + 3));
    icon.Fill(Rect(x - 0.5, 17, x + 3.5, 18), kStoneLight);
  }
  // Entablature and the pediment above it.
  icon.Fill(Rect(12, 14, 32, 17), kOutline);
  icon.Fill(Rect(13, 15, 31, 16), kStone);
  icon.Fill(Polygon({{11, 14.5}, {22, 7}, {33, 14.5}}), kOutline);
  icon.Fill(Polygon({{14, 13.5}, {22, 8.6}, {30, 13.5}}),
            Linear(22, 9, kStoneLight, 22, 14, kStone));
  icon.Fill(Polygon({{18.5, 12.6}, {22, 10.5}, {25.5, 12.6}}), kStoneDark);
}

void DrawTorch(Raster& icon) {
  // Pillar: a fluted shaft between a base and a capital.
  icon.Fill(Rect(2, 28, 10, 32), kOutline);
  icon.Fill(Rect(3, 29, 9, 31), StoneAcross(3, 9));
  icon.Fill(Rect(3, 14, 9, 28), kOutline);
  icon.Fill(Rect(4, 14, 8, 28), StoneAcross(4, 8));
  icon.Fill(Rect(5, 15, 6, 27), Hex(0x9A9AA0));
  icon.Fill(Rect(1, 12, 11, 15), kOutline);
  icon.Fill(Rect(2, 13, 10, 14), kStoneLight);
  // The bronze bowl.
  icon.Fill(Polygon({{1.5, 8.5}, {10.5, 8.5}, {8.5, 12}, {3.5, 12}}), Hex(0x5A3410));
  icon.Fill(Polygon({{2.6, 9.2}, {9.4, 9.2}, {7.9, 11.3}, {4.1, 11.3}}),
            Linear(2.6, 0, Hex(0xE8B060), 9.4, 0, Hex(0x8A5018)));
  // The flame: red outside, orange, then a yellow-white heart.
  icon.Fill(Union(Ellipse(6, 6.2, 3.8, 3.2), Polygon({{2.4, 6}, {6.6, -0.4}, {9.6, 6}})),
            Hex(0xE02810));
  icon.Fill(Union(Ellipse(6, 6.6, 2.7, 2.3), Polygon({{3.4, 6.4}, {6.3, 1.4}, {8.6, 6.4}})),
            Hex(0xFF8C18));
  icon.Fill(Union(Ellipse(6, 7.2, 1.5, 1.4), Polygon({{4.6, 7.2}, {6.1, 3.6}, {7.4, 7.2}})),
            Hex(0xFFF07C));
}
}  // namespace

IndexedImage DrawAboutIcon() {
  Raster icon(kSide, kSide);
  DrawTemple(icon);
  DrawTorch(icon);
  PaletteChoice choice;
  choice.fixed = {0x000000,          ToHex(kOutline), ToHex(kStoneLight), ToHex(kStone),
                  ToHex(kStoneDark), 0xE02810,        0xFF8C18,           0xFFF07C};
  // The box stands it on the button face, so edges are smoothed towards it.
  choice.blend_edges_with = Hex(0xC0C0C0);
  return Quantize(icon, choice);
}

}  // namespace pictures
