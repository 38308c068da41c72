#pragma once
// Builds BMP and ICO bytes by hand for the decoder tests, so each test states
// exactly the header fields and pixel bytes it feeds in.

#include <cstdint>
#include <string>
#include <vector>

#include "LittleEndian.h"

namespace picture_bytes {

struct Dib {
  int width = 2;
  int height = 2;  // negative: top row first
  int bits = 4;
  std::vector<std::uint32_t> palette;  // 0xRRGGBB
  std::string pixels;                  // rows exactly as stored, padding included
  std::uint32_t compression = 0;
  std::uint32_t colours_used = 0;
  int planes = 1;
};

Dib MakeDib(int width, int height, int bits, std::vector<std::uint32_t> palette = {});

using pictures::Put16;
using pictures::Put32;
// Overwrites four bytes at `at` with `v`, little-endian.
void Patch32(std::string& data, std::size_t at, std::uint32_t v);
void Patch16(std::string& data, std::size_t at, unsigned v);

// BITMAPINFOHEADER with `stored_height`, then the palette.
std::string HeaderAndPalette(const Dib& dib, int stored_height);
// A whole .bmp file: file header, info header, palette, pixels.
std::string Bmp(const Dib& dib);
// One icon image: header (twice the height), palette, pixels, then `mask`.
std::string IconImage(const Dib& dib, const std::string& mask);
// An .ico file holding `images` (as made by IconImage).
std::string Ico(const std::vector<std::string>& images);

// Offsets into a .bmp made by Bmp().
constexpr std::size_t kPixelsAtField = 10;
constexpr std::size_t kHeaderSize = 14;
constexpr std::size_t kWidth = 18;
constexpr std::size_t kHeight = 22;
constexpr std::size_t kPlanes = 26;
constexpr std::size_t kBits = 28;
constexpr std::size_t kCompression = 30;
constexpr std::size_t kColoursUsed = 46;

}  // namespace picture_bytes
