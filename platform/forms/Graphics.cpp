/*
 * Lets controls paint in their own coordinates. A stack of origin and clip pairs drives it: Enter
 * pushes one for a nested control, Restore pops it, and the drawing calls work from the top entry.
 * They shift their arguments by that origin, then either cut the shape to the clip or hand the
 * clip on to the device primitive. Colours stay as TColor until the last step, where system
 * colours are resolved and the bytes reordered for the device.
 */
#include "forms/Graphics.h"

#include <algorithm>
#include <map>

TColor ColorToRGB(TColor color) {
  // Only a high byte of exactly 0x80 marks a system colour; anything else passes through
  // unchanged.
  if ((static_cast<std::uint32_t>(color) & 0xFF000000u) != 0x80000000u) return color;
  // The classic grey desktop scheme.
  switch (color) {
    case clWindow: return clWhite;
    case clWindowText: return clBlack;
    case clHighlight: return clNavy;
    case clHighlightText: return clWhite;
    case clBtnFace: return clSilver;
    case clBtnShadow: return clGray;
    case clGrayText: return clGray;
    case clBtnText: return clBlack;
    case clBtnHighlight: return clWhite;
    case cl3DDkShadow: return clBlack;
    case cl3DLight: return 0xDFDFDF;
    case clActiveCaption: return clNavy;
    case clCaptionText: return clWhite;
    case clMenu: return clSilver;
    case clMenuText: return clBlack;
    // clScrollBar lands here, as does any system index without a case above.
    default: return clSilver;
  }
}

TColor StringToColor(const String& name) {
  // Built once, on the first call. System names map to their unresolved values, so "clBtnFace"
  // yields 0x8000000F and becomes silver only when ColorToRGB sees it.
  static const std::map<String, TColor> names = {
      {"clBlack", clBlack},       {"clMaroon", clMaroon},
      {"clGreen", clGreen},       {"clOlive", clOlive},
      {"clNavy", clNavy},         {"clPurple", clPurple},
      {"clTeal", clTeal},         {"clGray", clGray},
      {"clSilver", clSilver},     {"clRed", clRed},
      {"clLime", clLime},         {"clYellow", clYellow},
      {"clBlue", clBlue},         {"clFuchsia", clFuchsia},
      {"clAqua", clAqua},         {"clWhite", clWhite},
      {"clWindow", clWindow},     {"clWindowText", clWindowText},
      {"clBtnFace", clBtnFace},   {"clBtnShadow", clBtnShadow},
      {"clBtnText", clBtnText},   {"clBtnHighlight", clBtnHighlight},
      {"clGrayText", clGrayText}, {"clHighlight", clHighlight},
  };
  auto it = names.find(name);
  if (it == names.end()) throw Exception("Unknown colour '" + name + "'");
  return it->second;
}

namespace {
std::uint32_t ToRgb(TColor color) {
  const auto c = static_cast<std::uint32_t>(ColorToRGB(color));
  // Swaps the red and blue bytes: clNavy, 0x800000 as 0x00BBGGRR, becomes 0x000080.
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

TRect Intersect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
  // Rectangles that don't meet would give a negative size; 0..10 against 20..30 collapses to the
  // empty span 20..20.
  if (r.Right < r.Left) r.Right = r.Left;
  if (r.Bottom < r.Top) r.Bottom = r.Top;
  return r;
}
}  // namespace

void TCanvas::FillRect(const TRect& rect, TColor color) {
  const State& s = Current();
  TRect device{rect.Left + s.origin.X, rect.Top + s.origin.Y, rect.Right + s.origin.X,
               rect.Bottom + s.origin.Y};
  device = Intersect(device, s.clip);
  if (device.Width() > 0 && device.Height() > 0) DeviceFill(device, ToRgb(color));
}

void TCanvas::Line(int x1, int y1, int x2, int y2, TColor color) {
  // Right and Bottom are exclusive, so the +1 keeps both ends: (2,5) to (6,5) fills 5 by 1 pixels.
  // A diagonal would fill its whole bounding box.
  FillRect({std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1},
           color);
}

void TCanvas::TextOut(int x, int y, const String& text, const TFont& font) {
  const State& s = Current();
  if (s.clip.Width() <= 0 || s.clip.Height() <= 0) return;
  DeviceText(x + s.origin.X, y + s.origin.Y, text, font, ToRgb(font.Color), s.clip);
}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap) {
  const State& s = Current();
  if (bitmap.Empty() || s.clip.Width() <= 0 || s.clip.Height() <= 0) return;
  DeviceDraw(x + s.origin.X, y + s.origin.Y, bitmap, s.clip);
}

void TCanvas::Enter(const TRect& child) {
  const State& s = Current();
  TRect device{child.Left + s.origin.X, child.Top + s.origin.Y, child.Right + s.origin.X,
               child.Bottom + s.origin.Y};
  // The origin is the child's uncut corner, so a partly hidden child keeps its coordinates while
  // the clip can only shrink.
  states_.push_back({{device.Left, device.Top}, Intersect(device, s.clip)});
}

void TCanvas::Restore() {
  // The bottom state stays, because Current() needs at least one entry; a surplus Restore does
  // nothing.
  if (states_.size() > 1) states_.pop_back();
}

TRect TCanvas::ClipRect() const {
  const State& s = Current();
  return {s.clip.Left - s.origin.X, s.clip.Top - s.origin.Y, s.clip.Right - s.origin.X,
          s.clip.Bottom - s.origin.Y};
}

TBitmap CopyRect(const TBitmap& bitmap, const TRect& rect) {
  TBitmap part;
  part.Width = rect.Right - rect.Left;
  part.Height = rect.Bottom - rect.Top;
  // Pixels are appended row by row from the top, the order At() indexes by.
  part.Pixels.reserve(static_cast<std::size_t>(part.Width) * part.Height);
  for (int y = rect.Top; y < rect.Bottom; ++y)
    for (int x = rect.Left; x < rect.Right; ++x) part.Pixels.push_back(bitmap.At(x, y));
  return part;
}
