/*
 * Paints by testing sample points: a shape says whether a point is inside, a paint gives the
 * colour there, and filling averages the covered samples of each pixel into one source colour.
 * That colour is blended over the stored pixel, so the order of fills decides what ends up on top.
 * Pixels are stored with straight alpha; sums and blurs weight colour by alpha first and divide it
 * out afterwards. Shapes and paints are closures holding copies of their arguments, so they can be
 * nested and outlive the call that built them.
 */
#include "Raster.h"

#include <algorithm>
#include <cmath>

namespace pictures {

Rgba Hex(std::uint32_t rgb, double alpha) {
  return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
}

// Does not clamp t; the gradients below limit it to 0..1 before calling.
Rgba Mix(const Rgba& a, const Rgba& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

// Drops alpha. Clamping comes before rounding so that no channel can spill into its neighbour's
// bits: 0.5 becomes 127.5, then 128.
std::uint32_t ToHex(const Rgba& c) {
  auto byte = [](double v) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
  };
  return (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
}

double Luma(const Rgba& c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

namespace {
constexpr int kGrid = 4;  // samples per pixel side

// `top` (straight alpha) over `under`.
Rgba Over(const Rgba& top, const Rgba& under) {
  const double a = top.a + under.a * (1 - top.a);
  // Both layers are fully transparent here, and the division by a below would be 0/0.
  if (a <= 0) return {};
  auto channel = [&](double t, double u) { return (t * top.a + u * under.a * (1 - top.a)) / a; };
  return {channel(top.r, under.r), channel(top.g, under.g), channel(top.b, under.b), a};
}
}  // namespace

Raster::Raster(int width, int height, Rgba ground)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, ground) {}

void Raster::Fill(const Shape& shape, const Paint& paint, double opacity) {
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      Rgba sum;  // premultiplied sum over the covered samples
      int covered = 0;
      for (int j = 0; j < kGrid; ++j) {
        for (int i = 0; i < kGrid; ++i) {
          // Samples sit at the centres of the sub-cells: 0.125, 0.375, 0.625 and 0.875 within the
          // pixel.
          const double sx = x + (i + 0.5) / kGrid;
          const double sy = y + (j + 0.5) / kGrid;
          if (!shape(sx, sy)) continue;
          const Rgba c = paint(sx, sy);
          sum.r += c.r * c.a;
          sum.g += c.g * c.a;
          sum.b += c.b * c.a;
          sum.a += c.a;
          ++covered;
        }
      }
      if (covered == 0 || sum.a <= 0) continue;
      // Colour is averaged over the covered samples only, but alpha is divided by all 16: an
      // opaque paint covering 8 samples keeps its full colour at alpha 0.5.
      Rgba top{sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, sum.a / (kGrid * kGrid) * opacity};
      Rgba& under = pixels_[Index(x, y)];
      under = Over(top, under);
    }
  }
}

void Raster::Fill(const Shape& shape, const Rgba& colour, double opacity) {
  Fill(shape, Solid(colour), opacity);
}

void Raster::Composite(const Raster& top, int dx, int dy) {
  for (int y = 0; y < top.height_; ++y)
    for (int x = 0; x < top.width_; ++x) {
      const int tx = x + dx;
      const int ty = y + dy;
      // Parts of `top` that fall outside are clipped, so negative offsets are allowed.
      if (tx < 0 || ty < 0 || tx >= width_ || ty >= height_) continue;
      Rgba& under = pixels_[Index(tx, ty)];
      under = Over(top.At(x, y), under);
    }
}

void Raster::Flatten(const Rgba& ground) {
  for (Rgba& p : pixels_) p = Over(p, Rgba{ground.r, ground.g, ground.b, 1.0});
}

void Raster::Blur(int radius, int passes) {
  // Blurs premultiplied values so transparent pixels do not darken edges.
  std::vector<Rgba> pre(pixels_.size());
  for (std::size_t i = 0; i < pixels_.size(); ++i) {
    const Rgba& p = pixels_[i];
    pre[i] = {p.r * p.a, p.g * p.a, p.b * p.a, p.a};
  }
  std::vector<Rgba> tmp(pre.size());
  // One box pass along a single axis; a horizontal and a vertical pass together equal a square box
  // at far fewer reads. It reads `pre`, writes `tmp` and swaps, so the newest result is always in
  // `pre`.
  auto pass = [&](bool horizontal) {
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        Rgba s;
        for (int k = -radius; k <= radius; ++k) {
          // Beyond the border the edge pixel is repeated, which keeps the divisor at 2 * radius +
          // 1 everywhere.
          const int sx = horizontal ? std::clamp(x + k, 0, width_ - 1) : x;
          const int sy = horizontal ? y : std::clamp(y + k, 0, height_ - 1);
          const Rgba& q = pre[Index(sx, sy)];
          s.r += q.r;
          s.g += q.g;
          s.b += q.b;
          s.a += q.a;
        }
        const double n = 2.0 * radius + 1;
        tmp[Index(x, y)] = {s.r / n, s.g / n, s.b / n, s.a / n};
      }
    pre.swap(tmp);
  };
  for (int i = 0; i < passes; ++i) {
    pass(true);
    pass(false);
  }
  for (std::size_t i = 0; i < pixels_.size(); ++i) {
    const Rgba& q = pre[i];
    pixels_[i] = q.a > 0 ? Rgba{q.r / q.a, q.g / q.a, q.b / q.a, q.a} : Rgba{};
  }
}

Shape Rect(double x0, double y0, double x1, double y1) {
  // Half-open edges mean that two rectangles sharing a side never both claim a sample.
  return [=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
}

Shape RoundRect(double x0, double y0, double x1, double y1, double radius) {
  return [=](double x, double y) {
    if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
    // The nearest point of the inner rectangle, inset by `radius`; only near corners do both
    // coordinates differ. For a 10 x 10 box with radius 3, (1, 1) maps to (3, 3): 4 + 4 <= 9,
    // inside. The radius must not exceed half the shorter side, since clamp needs low <= high.
    const double cx = std::clamp(x, x0 + radius, x1 - radius);
    const double cy = std::clamp(y, y0 + radius, y1 - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
  };
}

Shape Ellipse(double cx, double cy, double rx, double ry) {
  return [=](double x, double y) {
    const double u = (x - cx) / rx;
    const double v = (y - cy) / ry;
    return u * u + v * v <= 1.0;
  };
}

Shape Circle(double cx, double cy, double r) { return Ellipse(cx, cy, r, r); }

Shape Segment(double x0, double y0, double x1, double y1, double w) {
  return [=](double x, double y) {
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double len2 = dx * dx + dy * dy;
    // Position of the nearest point along the line, limited to the ends, which makes them round.
    // With equal end points t is 0 and the shape is a disc of diameter w.
    double t = len2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double px = x0 + t * dx - x;
    const double py = y0 + t * dy - y;
    return px * px + py * py <= w * w / 4;
  };
}

Shape Polygon(std::vector<std::pair<double, double>> points) {
  return [points = std::move(points)](double x, double y) {
    bool inside = false;
    // j trails i and starts at the last point, so the outline closes itself.
    for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
      const auto [xi, yi] = points[i];
      const auto [xj, yj] = points[j];
      // Flips for each edge crossed to the right of the point. The strict comparisons count a
      // shared vertex once and skip horizontal edges, so yj - yi is never zero here.
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
  };
}

Shape Union(Shape a, Shape b) {
  return [=](double x, double y) { return a(x, y) || b(x, y); };
}
Shape Minus(Shape a, Shape b) {
  return [=](double x, double y) { return a(x, y) && !b(x, y); };
}
Shape Intersect(Shape a, Shape b) {
  return [=](double x, double y) { return a(x, y) && b(x, y); };
}

Paint Solid(Rgba c) {
  return [=](double, double) { return c; };
}

Paint Linear(double x0, double y0, Rgba c0, double x1, double y1, Rgba c1) {
  return [=](double x, double y) {
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double len2 = dx * dx + dy * dy;
    // Projects the point on the gradient line; from x = 6 to 9, x = 7.5 gives t = 0.5. Beyond the
    // ends the end colours continue, and coinciding ends give c0.
    const double t = len2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / len2, 0.0, 1.0) : 0;
    return Mix(c0, c1, t);
  };
}

Paint Radial(double cx, double cy, double r, Rgba c0, Rgba c1) {
  return [=](double x, double y) {
    const double d = std::hypot(x - cx, y - cy) / r;
    return Mix(c0, c1, std::clamp(d, 0.0, 1.0));
  };
}

}  // namespace pictures
