/*
 * Converts between full-colour rasters and palette images. Quantize sets aside the thinly covered
 * pixels as ground, collects the other colours with their positions, and seeds and refines the
 * free palette entries from them. It then rounds the palette to 8 bits a channel and gives each
 * collected pixel its nearest entry. Expand goes the other way, restoring colours and transparency
 * but not the detail lost in between.
 */
#include "Indexed.h"

#include <algorithm>
#include <limits>

namespace pictures {

namespace {
struct Vec {
  double r = 0, g = 0, b = 0;
};

Vec FromHex(std::uint32_t c) {
  return {((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0};
}

// Weighted for the eye's sensitivity, so greens separate more than blues.
double Distance(const Vec& a, const Vec& b) {
  const double dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// Searches from `first` on; callers pass 1 to keep the ground out of reach, so the palette needs a
// second entry. On a tie the earlier entry wins, which favours the fixed colours.
std::size_t Nearest(const Vec& c, const std::vector<Vec>& palette, std::size_t first) {
  std::size_t best = first;
  double best_d = std::numeric_limits<double>::max();
  for (std::size_t i = first; i < palette.size(); ++i) {
    const double d = Distance(c, palette[i]);
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}
}  // namespace

IndexedImage Quantize(const Raster& picture, const PaletteChoice& choice) {
  IndexedImage out;
  out.width = picture.Width();
  out.height = picture.Height();
  const std::size_t count = static_cast<std::size_t>(out.width) * out.height;
  out.transparent.assign(count, false);
  std::vector<Vec> drawn;
  std::vector<std::size_t> where;
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      Rgba c = picture.At(x, y);
      const std::size_t i = static_cast<std::size_t>(y) * out.width + x;
      if (c.a < choice.coverage) {
        out.transparent[i] = true;
        continue;
      }
      if (choice.blend_edges_with) c = Mix(*choice.blend_edges_with, c, c.a);
      drawn.push_back({c.r, c.g, c.b});
      where.push_back(i);
    }

  // Entry 0 is the ground; drawn pixels only ever take entries from 1 on.
  std::vector<Vec> palette;
  for (std::uint32_t c : choice.fixed) palette.push_back(FromHex(c));
  if (palette.empty()) palette.push_back({});
  // Entries below this index are never moved by the averaging, which keeps the fixed colours
  // exact.
  const std::size_t fixed = palette.size();
  // Seeds: repeatedly the drawn colour farthest from every entry so far.
  while (palette.size() < static_cast<std::size_t>(choice.size) && !drawn.empty()) {
    double far_d = -1;
    Vec far;
    for (const Vec& c : drawn) {
      // While only the ground exists there is nothing to measure against, so the first drawn pixel
      // becomes the seed.
      const double d = palette.size() > 1 ? Distance(c, palette[Nearest(c, palette, 1)])
                                          : std::numeric_limits<double>::max();
      if (d > far_d) {
        far_d = d;
        far = c;
      }
    }
    // Every drawn colour already has an entry, so a picture of few colours ends with a shorter
    // palette.
    if (far_d <= 1e-6) break;
    palette.push_back(far);
  }
  // Also reached when the chosen size is 1; the copy keeps Nearest from returning an index past
  // the end.
  if (palette.size() == 1) palette.push_back(palette[0]);  // nothing drawn
  // Each round assigns the pixels to their nearest entries, then moves each free entry to the mean
  // of its pixels. Fixed entries attract pixels but stay put, and an entry without pixels keeps
  // its colour, avoiding a division by zero.
  for (int round = 0; round < 30; ++round) {
    std::vector<Vec> sum(palette.size());
    std::vector<int> n(palette.size(), 0);
    for (const Vec& c : drawn) {
      const std::size_t k = Nearest(c, palette, 1);
      sum[k].r += c.r;
      sum[k].g += c.g;
      sum[k].b += c.b;
      ++n[k];
    }
    for (std::size_t k = fixed; k < palette.size(); ++k)
      if (n[k] > 0) palette[k] = {sum[k].r / n[k], sum[k].g / n[k], sum[k].b / n[k]};
  }
  for (const Vec& v : palette) out.palette.push_back(ToHex({v.r, v.g, v.b, 1}));
  // Rounding may make two entries equal; that is harmless.
  std::vector<Vec> rounded;
  // Matching uses the rounded colours because those are what the file will hold.
  for (std::uint32_t c : out.palette) rounded.push_back(FromHex(c));
  // Transparent pixels are not in `drawn`, so they keep this 0, the ground.
  out.index.assign(count, 0);
  for (std::size_t k = 0; k < drawn.size(); ++k)
    out.index[where[k]] = static_cast<std::uint8_t>(Nearest(drawn[k], rounded, 1));
  return out;
}

Raster Expand(const IndexedImage& image) {
  Raster out(image.width, image.height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * image.width + x;
      Rgba c = Hex(image.palette[image.index[i]]);
      if (image.transparent[i]) c.a = 0;
      out.Set(x, y, c);
    }
  return out;
}

}  // namespace pictures
