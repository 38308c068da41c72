// The title banner: a grey bevelled plaque casting a soft shadow on the
// window's light grey, with the program's title lettered in bright green.

#include <algorithm>

#include "Font.h"
#include "Pictures.h"

namespace pictures {

namespace {
constexpr int kWidth = 211;
constexpr int kHeight = 47;
constexpr char kTitle[] = "CD Quorvane 1.0";

// The plaque's outer edge; the shadow falls down and to the right of it.
constexpr double kLeft = 4, kTop = 3, kRight = 203, kBottom = 41, kRadius = 6;
constexpr double kRim = 3;  // width of the bevelled frame
constexpr double kShadowOffset = 3;
}  // namespace

Raster DrawBanner() {
  const Rgba ground = Hex(0xC0C0C0);
  Raster banner(kWidth, kHeight, ground);

  Raster shadow(kWidth, kHeight);
  shadow.Fill(RoundRect(kLeft + kShadowOffset, kTop + kShadowOffset, kRight + kShadowOffset,
                        kBottom + kShadowOffset, kRadius),
              Hex(0x202020, 0.55));
  shadow.Blur(1, 2);
  banner.Composite(shadow);

  // Frame: a dark outline, then a rim lit from the top left.
  banner.Fill(RoundRect(kLeft, kTop, kRight, kBottom, kRadius), Hex(0x3C3C3C));
  banner.Fill(RoundRect(kLeft + 1, kTop + 1, kRight - 1, kBottom - 1, kRadius - 1),
              Linear(kLeft + 40, kTop, Hex(0xF4F4F4), kLeft + 52, kBottom, Hex(0x6E6E6E)));
  // Face: sunk into the frame, so lit from below and shaded at the top.
  const double fl = kLeft + kRim + 1, ft = kTop + kRim + 1, fr = kRight - kRim - 1,
               fb = kBottom - kRim - 1;
  banner.Fill(RoundRect(fl - 1, ft - 1, fr + 1, fb + 1, kRadius - 2), Hex(0x505050));
  banner.Fill(RoundRect(fl, ft, fr, fb, kRadius - 3),
              Linear(0, ft, Hex(0x5E6260), 0, fb, Hex(0x8A8E8C)));
  // A faint sheen across the upper half of the face.
  banner.Fill(RoundRect(fl + 2, ft + 1, fr - 2, ft + (fb - ft) * 0.45, 3),
              Linear(0, ft, Hex(0xFFFFFF, 0.16), 0, ft + (fb - ft) * 0.45, Hex(0xFFFFFF, 0.02)));

  Lettering style;
  style.cell = 2.2;
  style.stroke = 2.2;
  const double text_w = TextWidth(kTitle, style);
  const double text_h = TextHeight(style);
  const double x = (kLeft + kRight - text_w) / 2;
  const double y = (kTop + kBottom - text_h) / 2;
  // Cast shadow, dark outline, then the green letters with a lighter top.
  Lettering outline = style;
  outline.stroke = style.stroke + 2.0;
  banner.Fill(TextShape(kTitle, x - 1 + 1.2, y - 1 + 1.2, outline), Hex(0x000000, 0.45));
  banner.Fill(TextShape(kTitle, x - 1, y - 1, outline), Hex(0x0A2A0A));
  const Paint green = [=](double, double py) {
    const double t = std::clamp((py - y) / text_h, 0.0, 1.0);
    return t < 0.45 ? Mix(Hex(0xB8FFA8), Hex(0x28F428), t / 0.45)
                    : Mix(Hex(0x28F428), Hex(0x00B400), (t - 0.45) / 0.55);
  };
  banner.Fill(TextShape(kTitle, x, y, style), green);
  banner.Flatten(ground);
  return banner;
}

}  // namespace pictures
