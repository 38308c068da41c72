#pragma once
// A floating-point RGBA canvas for drawing pictures with smooth edges. Shapes
// are predicates over continuous coordinates (pixel (x, y) covers the square
// [x, x+1) x [y, y+1)); each pixel is sampled on a 4 x 4 grid, so an edge
// pixel gets the share of the shape that covers it.

#include <cstdint>
#include <functional>
#include <vector>

namespace pictures {

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;  // straight (not premultiplied) alpha
};

// 0xRRGGBB, opaque.
Rgba Hex(std::uint32_t rgb, double alpha = 1.0);
Rgba Mix(const Rgba& a, const Rgba& b, double t);  // t = 0 gives a
std::uint32_t ToHex(const Rgba& c);                // rounded 0xRRGGBB
double Luma(const Rgba& c);

using Shape = std::function<bool(double x, double y)>;
using Paint = std::function<Rgba(double x, double y)>;

class Raster {
 public:
  Raster(int width, int height, Rgba ground = {});
  int Width() const { return width_; }
  int Height() const { return height_; }
  Rgba At(int x, int y) const { return pixels_[Index(x, y)]; }
  void Set(int x, int y, const Rgba& c) { pixels_[Index(x, y)] = c; }

  // Composites `paint` where `shape` holds, over what is there.
  void Fill(const Shape& shape, const Paint& paint, double opacity = 1.0);
  void Fill(const Shape& shape, const Rgba& colour, double opacity = 1.0);
  // Composites `top` over this raster with its top-left corner at (dx, dy).
  void Composite(const Raster& top, int dx = 0, int dy = 0);
  // Fills every pixel's transparent share with `ground`: the result is opaque.
  void Flatten(const Rgba& ground);
  // Box blur of the whole raster, `radius` pixels each way, `passes` times.
  void Blur(int radius, int passes);

 private:
  std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * width_ + x; }
  int width_;
  int height_;
  std::vector<Rgba> pixels_;
};

// Shapes.
Shape Rect(double x0, double y0, double x1, double y1);
Shape RoundRect(double x0, double y0, double x1, double y1, double radius);
Shape Ellipse(double cx, double cy, double rx, double ry);
Shape Circle(double cx, double cy, double r);
// A straight stroke of width `w` with round ends.
Shape Segment(double x0, double y0, double x1, double y1, double w);
// Even-odd polygon.
Shape Polygon(std::vector<std::pair<double, double>> points);
Shape Union(Shape a, Shape b);
Shape Minus(Shape a, Shape b);
Shape Intersect(Shape a, Shape b);

// Paints.
Paint Solid(Rgba c);
// Linear gradient from c0 at (x0, y0) to c1 at (x1, y1).
Paint Linear(double x0, double y0, Rgba c0, double x1, double y1, Rgba c1);
// Radial gradient from c0 at the centre to c1 at distance r.
Paint Radial(double cx, double cy, double r, Rgba c0, Rgba c1);

}  // namespace pictures
