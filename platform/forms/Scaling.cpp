/*
 * Scales whole numbers, fonts and pictures by a ratio given as two integers. MulDiv sets the
 * rounding for the rest: ScaleFont applies it to font fields and ScaleBitmap to the target size.
 * ScaleBitmap then picks between copying pixels in blocks and blending neighbours, the blend
 * passing each pixel through Unpack, a weighted sum and Pack.
 */
#include "forms/Scaling.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

int MulDiv(int number, int numerator, int denominator) {
  // Adding half the divisor before dividing rounds to nearest, and doubling both sides keeps that
  // half whole when the denominator is odd. For 5 * 3 / 2 this is (30 + 2) / 4 = 8. The sign is
  // put back afterwards, so -5 gives -8.
  if (denominator == 0) return 0;
  const long long product = static_cast<long long>(number) * numerator;
  const long long magnitude = (2 * std::llabs(product) + std::llabs(denominator)) /
                              (2 * std::llabs(static_cast<long long>(denominator)));
  const bool negative = (product < 0) != (denominator < 0);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

namespace {
TBitmap Replicate(const TBitmap& source, int factor) {
  TBitmap out;
  out.Width = source.Width * factor;
  out.Height = source.Height * factor;
  out.Pixels.resize(static_cast<std::size_t>(out.Width) * out.Height);
  for (int y = 0; y < out.Height; ++y)
    for (int x = 0; x < out.Width; ++x)
      out.Pixels[static_cast<std::size_t>(y) * out.Width + x] = source.At(x / factor, y / factor);
  return out;
}

struct Premultiplied {
  double a = 0, r = 0, g = 0, b = 0;
};

// Alpha becomes 0 to 1, while colours stay on the 0 to 255 scale, multiplied by alpha.
Premultiplied Unpack(std::uint32_t argb) {
  const double a = (argb >> 24) / 255.0;
  return {a, ((argb >> 16) & 0xFF) * a, ((argb >> 8) & 0xFF) * a, (argb & 0xFF) * a};
}

std::uint32_t Pack(const Premultiplied& p) {
  // With no alpha there is no colour to recover, and the division in channel would be by zero.
  if (p.a <= 0.0) return 0;
  auto channel = [&](double premultiplied) {
    return static_cast<std::uint32_t>(std::clamp(std::lround(premultiplied / p.a), 0L, 255L));
  };
  const auto alpha = static_cast<std::uint32_t>(std::clamp(std::lround(p.a * 255.0), 0L, 255L));
  return alpha << 24 | channel(p.r) << 16 | channel(p.g) << 8 | channel(p.b);
}

TBitmap Resample(const TBitmap& source, int width, int height) {
  TBitmap out;
  out.Width = width;
  out.Height = height;
  out.Pixels.resize(static_cast<std::size_t>(width) * height);
  const double sx = static_cast<double>(source.Width) / width;
  const double sy = static_cast<double>(source.Height) / height;
  for (int y = 0; y < height; ++y) {
    // The centre of the target pixel, in source pixels.
    const double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, source.Height - 1.0);
    const int y0 = static_cast<int>(fy);
    const int y1 = std::min(y0 + 1, source.Height - 1);
    const double wy = fy - y0;
    for (int x = 0; x < width; ++x) {
      const double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, source.Width - 1.0);
      const int x0 = static_cast<int>(fx);
      const int x1 = std::min(x0 + 1, source.Width - 1);
      const double wx = fx - x0;
      const Premultiplied corners[4] = {Unpack(source.At(x0, y0)), Unpack(source.At(x1, y0)),
                                        Unpack(source.At(x0, y1)), Unpack(source.At(x1, y1))};
      const double weights[4] = {(1 - wx) * (1 - wy), wx * (1 - wy), (1 - wx) * wy, wx * wy};
      Premultiplied sum;
      for (int i = 0; i < 4; ++i) {
        sum.a += corners[i].a * weights[i];
        sum.r += corners[i].r * weights[i];
        sum.g += corners[i].g * weights[i];
        sum.b += corners[i].b * weights[i];
      }
      out.Pixels[static_cast<std::size_t>(y) * width + x] = Pack(sum);
    }
  }
  return out;
}
}  // namespace

TBitmap ScaleBitmap(const TBitmap& bitmap, int numerator, int denominator) {
  if (bitmap.Empty() || numerator <= 0 || denominator <= 0 || numerator == denominator)
    return bitmap;
  if (numerator % denominator == 0) return Replicate(bitmap, numerator / denominator);
  // A tiny picture can round to nothing (1 pixel at 1/3 gives 0), and Resample divides by the
  // target size.
  const int width = std::max(1, MulDiv(bitmap.Width, numerator, denominator));
  const int height = std::max(1, MulDiv(bitmap.Height, numerator, denominator));
  return Resample(bitmap, width, height);
}

void ScaleFont(TFont& font, int numerator, int denominator) {
  // A negative height keeps its sign: -11 at 120/96 is -13.75, which becomes -14.
  font.Height = MulDiv(font.Height, numerator, denominator);
  font.PixelsPerInch = MulDiv(font.PixelsPerInch, numerator, denominator);
}
