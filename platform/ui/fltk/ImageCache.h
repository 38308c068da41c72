#pragma once
// FLTK images for the program's bitmaps. Controls hand the canvas a fresh
// TBitmap on every paint (a button cuts its glyph out of a strip each time),
// so images are kept by pixel content: FLTK then builds the X pixmap and
// alpha mask of each picture only once.

#include <FL/Fl_RGB_Image.H>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "forms/Graphics.h"

namespace fltk_ui {

class ImageCache {
 public:
  // Valid until the next call.
  Fl_RGB_Image& Get(const TBitmap& bitmap);

 private:
  struct Entry {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> source;
    std::vector<unsigned char> rgba;  // owned here: FLTK keeps a pointer
    std::unique_ptr<Fl_RGB_Image> image;
  };
  static constexpr std::size_t kMaxEntries = 256;

  std::unordered_multimap<std::uint64_t, std::unique_ptr<Entry>> entries_;
};

// The bitmap's pixels as FLTK's RGBA bytes.
std::vector<unsigned char> ToRgba(const TBitmap& bitmap);

}  // namespace fltk_ui
