/*
 * Turns bitmaps into FLTK images and hands out the same image again for equal content. Get looks
 * up a hash of size and pixels, then compares the stored source, since different bitmaps can share
 * a hash. On a miss it converts the pixels with ToRgba and stores a new entry.
 */
#include "ui/fltk/ImageCache.h"

namespace fltk_ui {
namespace {

// Content hash of a bitmap (size and pixels).
std::uint64_t HashBitmap(const TBitmap& bitmap) {
  // FNV-1a over the size and the pixels.
  std::uint64_t hash = 1469598103934665603ull;
  auto mix = [&hash](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      hash ^= (value >> (8 * i)) & 0xFF;
      hash *= 1099511628211ull;
    }
  };
  mix(static_cast<std::uint32_t>(bitmap.Width));
  mix(static_cast<std::uint32_t>(bitmap.Height));
  for (std::uint32_t pixel : bitmap.Pixels) mix(pixel);
  return hash;
}

}  // namespace

// Splits each ARGB word into bytes: 0x80FF4020 becomes FF 40 20 80. Where Pixels is shorter than
// width times height, the rest stays zero, which is fully transparent.
std::vector<unsigned char> ToRgba(const TBitmap& bitmap) {
  const std::size_t count = static_cast<std::size_t>(bitmap.Width) * bitmap.Height;
  std::vector<unsigned char> rgba(count * 4);
  for (std::size_t i = 0; i < count && i < bitmap.Pixels.size(); ++i) {
    const std::uint32_t argb = bitmap.Pixels[i];
    rgba[i * 4 + 0] = static_cast<unsigned char>(argb >> 16);
    rgba[i * 4 + 1] = static_cast<unsigned char>(argb >> 8);
    rgba[i * 4 + 2] = static_cast<unsigned char>(argb);
    rgba[i * 4 + 3] = static_cast<unsigned char>(argb >> 24);
  }
  return rgba;
}

Fl_RGB_Image& ImageCache::Get(const TBitmap& bitmap) {
  const std::uint64_t key = HashBitmap(bitmap);
  auto [first, last] = entries_.equal_range(key);
  for (auto it = first; it != last; ++it) {
    const Entry& e = *it->second;
    if (e.width == bitmap.Width && e.height == bitmap.Height && e.source == bitmap.Pixels)
      return *e.image;
  }
  // A program that keeps making new pictures must not grow without bound.
  if (entries_.size() >= kMaxEntries) entries_.clear();

  auto entry = std::make_unique<Entry>();
  entry->width = bitmap.Width;
  entry->height = bitmap.Height;
  entry->source = bitmap.Pixels;
  entry->rgba = ToRgba(bitmap);
  entry->image = std::make_unique<Fl_RGB_Image>(entry->rgba.data(), bitmap.Width, bitmap.Height, 4);
  // Taken before the move empties `entry`; the Entry itself stays at its heap address, so the
  // reference holds until the cache is cleared.
  Fl_RGB_Image& image = *entry->image;
  entries_.emplace(key, std::move(entry));
  return image;
}

}  // namespace fltk_ui
