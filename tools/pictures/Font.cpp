/*
 * Turns text into a Shape, a test of whether a point lies on the lettering. TextShape looks up
 * each character's dots, has AddGlyphStrokes join them into line segments, and returns a function
 * that accepts points within half a stroke of a segment. That function holds its own copy of the
 * segments, so it does not depend on the text or style afterwards. TextWidth and TextHeight give
 * the box that bounds it.
 */
#include "Font.h"

#include <map>
#include <stdexcept>
#include <vector>

namespace pictures {

namespace {
constexpr int kRows = 7;
constexpr int kGap = 1;  // empty columns between glyphs

using Glyph = std::vector<std::string>;  // kRows strings of equal width, '#' = dot

// Built on first use and kept until the program ends, so the references GlyphOf hands out stay
// valid.
const std::map<char, Glyph>& Glyphs() {
  static const std::map<char, Glyph> glyphs = {
      {' ', {"..", "..", "..", "..", "..", "..", ".."}},
      {'.', {".", ".", ".", ".", ".", ".", "#"}},
      {'0', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
      {'1', {".#.", "##.", ".#.", ".#.", ".#.", ".#.", "###"}},
      {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
      {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
      {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
      {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"}},
      {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
      {'n', {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"}},
      {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
      {'r', {"....", "....", "#.##", "##..", "#...", "#...", "#..."}},
      {'u', {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"}},
      {'v', {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
  };
  return glyphs;
}

const Glyph& GlyphOf(char c) {
  auto it = Glyphs().find(c);
  if (it == Glyphs().end()) throw std::invalid_argument(std::string("no glyph for '") + c + "'");
  return it->second;
}

// Gaps count only between glyphs: "CD" is 5 + 1 + 5 = 11 columns.
int Columns(const std::string& text) {
  int columns = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    columns += static_cast<int>(GlyphOf(text[i]).front().size()) + (i > 0 ? kGap : 0);
  return columns;
}

struct Stroke {
  double x0, y0, x1, y1;
};

// Joins each dot to its neighbours. A diagonal join is left out where a
// corner dot already links the two, which would only thicken the corner.
void AddGlyphStrokes(const Glyph& glyph, double x, double y, double cell,
                     std::vector<Stroke>& out) {
  const int w = static_cast<int>(glyph.front().size());
  // Answers false outside the grid, so the joins below can probe past the edges.
  auto on = [&](int col, int row) {
    return col >= 0 && col < w && row >= 0 && row < kRows && glyph[row][col] == '#';
  };
  auto at = [&](int col, int row, int dc, int dr) {
    out.push_back({x + col * cell, y + row * cell, x + (col + dc) * cell, y + (row + dr) * cell});
  };
  for (int row = 0; row < kRows; ++row)
    for (int col = 0; col < w; ++col) {
      if (!on(col, row)) continue;
      // A stroke of no length still draws a round dot; without it the full stop would vanish.
      at(col, row, 0, 0);
      // Joins look only right and down, so each pair of dots is linked once.
      if (on(col + 1, row)) at(col, row, 1, 0);
      if (on(col, row + 1)) at(col, row, 0, 1);
      // In 'D' this links the end of the top bar to the first dot of the right side, rounding the
      // corner.
      if (on(col + 1, row + 1) && !on(col + 1, row) && !on(col, row + 1)) at(col, row, 1, 1);
      if (on(col - 1, row + 1) && !on(col - 1, row) && !on(col, row + 1)) at(col, row, -1, 1);
    }
}
}  // namespace

// Strokes run between dot centres, so 11 columns span 10 cells, plus half a stroke at each end: 10
// * 2.3 + 2.2 = 25.2 by default.
double TextWidth(const std::string& text, const Lettering& style) {
  return (Columns(text) - 1) * style.cell + style.stroke;
}

double TextHeight(const Lettering& style) { return (kRows - 1) * style.cell + style.stroke; }

Shape TextShape(const std::string& text, double left, double top, const Lettering& style) {
  std::vector<Stroke> strokes;
  // The first dot centre sits half a stroke inside the box, so that its outer edge touches `left`.
  double x = left + style.stroke / 2;
  const double y = top + style.stroke / 2;
  for (char c : text) {
    const Glyph& glyph = GlyphOf(c);
    AddGlyphStrokes(glyph, x, y, style.cell, strokes);
    x += (static_cast<double>(glyph.front().size()) + kGap) * style.cell;
  }
  const double right = left + TextWidth(text, style);
  const double bottom = top + TextHeight(style);
  const double r2 = style.stroke * style.stroke / 4;
  return [=](double px, double py) {
    if (px < left || px > right || py < top || py > bottom) return false;
    for (const Stroke& s : strokes) {
      const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
      const double len2 = dx * dx + dy * dy;
      // Position along the segment of the point nearest to (px, py). A single dot has no length
      // and must skip the division; clamping to 0..1 gives strokes their round ends.
      double t = len2 > 0 ? ((px - s.x0) * dx + (py - s.y0) * dy) / len2 : 0;
      t = t < 0 ? 0 : (t > 1 ? 1 : t);
      const double ex = s.x0 + t * dx - px, ey = s.y0 + t * dy - py;
      if (ex * ex + ey * ey <= r2) return true;
    }
    return false;
  };
}

}  // namespace pictures
