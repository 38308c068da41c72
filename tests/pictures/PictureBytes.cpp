/*
 * Turns a Dib into the bytes of a BMP or ICO file and overwrites fields in the result. Both
 * formats share HeaderAndPalette; Bmp puts a file header before it, while IconImage doubles the
 * height and appends a mask, and Ico gathers such images behind a directory. Field values are
 * written as given, unchecked, so a test can describe an impossible picture.
 */
#include "PictureBytes.h"

#include <utility>

namespace picture_bytes {

// Leaves the pixels empty and the colour count zero; callers fill in what their picture needs.
Dib MakeDib(int width, int height, int bits, std::vector<std::uint32_t> palette) {
  Dib dib;
  dib.width = width;
  dib.height = height;
  dib.bits = bits;
  dib.palette = std::move(palette);
  return dib;
}

void Patch32(std::string& data, std::size_t at, std::uint32_t v) {
  // Nothing checks the range: all four bytes must already exist, and the length stays the same.
  for (int i = 0; i < 4; ++i) data[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Patch16(std::string& data, std::size_t at, unsigned v) {
  for (int i = 0; i < 2; ++i) data[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string HeaderAndPalette(const Dib& dib, int stored_height) {
  std::string out;
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(dib.width));
  Put32(out, static_cast<std::uint32_t>(stored_height));
  Put16(out, static_cast<unsigned>(dib.planes));
  Put16(out, static_cast<unsigned>(dib.bits));
  Put32(out, dib.compression);
  Put32(out, static_cast<std::uint32_t>(dib.pixels.size()));
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, dib.colours_used);
  Put32(out, 0);
  // Little-endian order turns 0xRRGGBB into blue, green, red and a zero byte, as the format stores
  // colours.
  for (std::uint32_t c : dib.palette) Put32(out, c);
  return out;
}

std::string Bmp(const Dib& dib) {
  const std::string header = HeaderAndPalette(dib, dib.height);
  std::string out = "BM";
  Put32(out, static_cast<std::uint32_t>(14 + header.size() + dib.pixels.size()));
  Put32(out, 0);
  Put32(out, static_cast<std::uint32_t>(14 + header.size()));
  return out + header + dib.pixels;
}

std::string IconImage(const Dib& dib, const std::string& mask) {
  return HeaderAndPalette(dib, dib.height * 2) + dib.pixels + mask;
}

std::string Ico(const std::vector<std::string>& images) {
  std::string out;
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, static_cast<unsigned>(images.size()));
  // Data starts after the whole directory: two 64-byte images lie at 6 + 32 = 38 and at 102.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (const std::string& image : images) {
    out += std::string(8, '\0');  // size and colour fields: the decoder reads the header instead
    Put32(out, static_cast<std::uint32_t>(image.size()));
    Put32(out, offset);
    offset += static_cast<std::uint32_t>(image.size());
  }
  for (const std::string& image : images) out += image;
  return out;
}

}  // namespace picture_bytes
