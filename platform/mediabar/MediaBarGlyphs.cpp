/*
 * Paints one media bar button: the face and bevel first, then the symbol centred inside them.
 * Symbols are not bitmaps but rectangles on a small grid, which Pen maps to canvas pixels. One
 * ratio scales the shapes, their measured size and the pressed offset. SymbolWidth and the height
 * used for centring are kept by hand, so they have to follow any change to the shapes in
 * DrawSymbol.
 */
#include "mediabar/MediaBarGlyphs.h"

#include <algorithm>

#include "forms/Scaling.h"

namespace {

// Each symbol is a few filled shapes on a small grid, drawn at an offset
// and enlarged by the bar's scale (each grid edge rounded on its own, so a
// whole ratio repeats every pixel).
struct Pen {
  TCanvas& canvas;
  int x0;
  int y0;
  TColor color;
  int m = 1;
  int d = 1;
  // Both edges are scaled, not the width, so adjoining shapes meet without gaps: at 4/3, columns
  // 0, 1 and 2 come out 1, 2 and 1 pixels wide.
  void Rect(int x, int y, int w, int h) const {
    canvas.FillRect({x0 + MulDiv(x, m, d), y0 + MulDiv(y, m, d), x0 + MulDiv(x + w, m, d),
                     y0 + MulDiv(y + h, m, d)},
                    color);
  }
  // A triangle pointing right, `h` rows tall (odd), starting at column x.
  void Right(int x, int y, int h) const {
    // For h = 9 the columns are 9, 7, 5, 3 and 1 rows tall, making the triangle 5 wide.
    for (int i = 0; i <= h / 2; ++i) {
      Rect(x + i, y + i, 1, h - 2 * i);
    }
  }
  void Left(int x, int y, int h) const {
    const int w = h / 2 + 1;
    for (int i = 0; i < w; ++i) Rect(x + w - 1 - i, y + i, 1, h - 2 * i);
  }
  void Up(int x, int y, int w) const {
    const int h = w / 2 + 1;
    for (int i = 0; i < h; ++i) Rect(x + i, y + h - 1 - i, w - 2 * i, 1);
  }
};

TColor SymbolColor(TMPBtnType button) {
  switch (button) {
    case btPlay: return clGreen;
    case btPause: return clOlive;
    case btStop: return clMaroon;
    case btNext:
    case btPrev: return clNavy;
    case btEject: return clPurple;
    default: return clTeal;
  }
}

void DrawSymbol(const Pen& pen, TMPBtnType button) {
  switch (button) {
    case btPlay: pen.Right(0, 0, 9); break;
    case btPause: pen.Rect(0, 0, 3, 9); pen.Rect(5, 0, 3, 9); break;
    case btStop: pen.Rect(0, 0, 9, 9); break;
    case btNext: pen.Right(0, 0, 9); pen.Right(5, 0, 9); pen.Rect(10, 0, 2, 9); break;
    case btPrev: pen.Rect(0, 0, 2, 9); pen.Left(2, 0, 9); pen.Left(7, 0, 9); break;
    // The triangle fills rows 0 to 5 and the bar rows 8 and 9, hence the height of 10 in
    // PaintMediaButton.
    case btEject: pen.Up(0, 0, 11); pen.Rect(0, 8, 11, 2); break;
    case btStep: pen.Rect(0, 0, 2, 9); pen.Right(3, 0, 9); break;
    case btBack: pen.Left(0, 0, 9); pen.Rect(6, 0, 2, 9); break;
    case btRecord: pen.Rect(2, 0, 5, 9); pen.Rect(0, 2, 9, 5); break;
  }
}

int SymbolWidth(TMPBtnType button) {
  switch (button) {
    case btPlay: return 5;
    case btPause: return 8;
    case btNext:
    case btPrev: return 12;
    case btEject: return 11;
    case btBack: return 8;
    default: return 9;
  }
}

}  // namespace

void PaintMediaButton(TCanvas& canvas, const TRect& box, TMPBtnType button, bool lit,
                      bool colored, bool pressed, int numerator, int denominator) {
  const int l = box.Left, t = box.Top, r = box.Right - 1, b = box.Bottom - 1;
  canvas.FillRect(box, clBtnFace);
  const TColor light = pressed ? cl3DDkShadow : clBtnHighlight;
  const TColor dark = pressed ? clBtnHighlight : cl3DDkShadow;
  canvas.Line(l, t, r, t, light);
  canvas.Line(l, t, l, b, light);
  canvas.Line(l, b, r, b, dark);
  canvas.Line(r, t, r, b, dark);
  canvas.Line(l + 1, b - 1, r - 1, b - 1, pressed ? clBtnFace : clBtnShadow);
  canvas.Line(r - 1, t + 1, r - 1, b - 1, pressed ? clBtnFace : clBtnShadow);

  const int m = numerator, d = denominator;
  const int height = MulDiv(button == btEject ? 10 : 9, m, d);
  // Held at 1 or more: at a scale such as 1/3 it would round to 0, losing the pressed shift and
  // the grey relief.
  const int step = std::max(1, MulDiv(1, m, d));  // one grid pixel, enlarged
  const int shift = pressed ? step : 0;
  const int x = l + (box.Width() - MulDiv(SymbolWidth(button), m, d)) / 2 + shift;
  const int y = t + (box.Height() - height) / 2 + shift;
  if (lit) {
    DrawSymbol({canvas, x, y, colored ? SymbolColor(button) : clBlack, m, d}, button);
  } else {
    // The relief goes first; drawn second, it would cover part of the grey symbol.
    DrawSymbol({canvas, x + step, y + step, clBtnHighlight, m, d}, button);
    DrawSymbol({canvas, x, y, clBtnShadow, m, d}, button);
  }
}
