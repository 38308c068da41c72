/*
 * Turns drawn pictures into the bytes of BMP, ICO and PNG files, held in strings. Headers come
 * before the pixels and carry byte counts and offsets, so sizes are worked out first and the parts
 * then appended in file order. BMP and ICO share the info header, palette and nibble writers and
 * store rows from the bottom up with little-endian numbers. PNG stores rows from the top with
 * big-endian numbers and wraps each part in a checksummed chunk. A palette of the wrong size or a
 * see-through pixel in a 24-bit picture throws std::runtime_error.
 */
#include "Encode.h"
#include "LittleEndian.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace pictures {

namespace {
void PutBe32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// Rows are padded to a multiple of four bytes. A width of 18 at 4 bits is 72 bits, which rounds up
// to 3 words, or 12 bytes.
std::uint32_t RowBytes(int width, int bits) {
  return static_cast<std::uint32_t>((width * bits + 31) / 32 * 4);
}

// Clamping comes first, so a value slightly outside 0 to 1 cannot wrap around; 0.5 becomes 128.
std::uint8_t Byte(double v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

// BITMAPINFOHEADER; `stored_height` is twice the height inside an icon.
void PutInfoHeader(std::string& out, int width, int stored_height, int bits,
                   std::uint32_t image_bytes, std::uint32_t colours) {
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(width));
  // A positive height tells readers that the bottom row comes first, which the row loops below
  // must match.
  Put32(out, static_cast<std::uint32_t>(stored_height));
  Put16(out, 1);
  Put16(out, static_cast<unsigned>(bits));
  Put32(out, 0);  // BI_RGB
  Put32(out, image_bytes);
  Put32(out, 3780);  // 96 dots per inch
  Put32(out, 3780);
  Put32(out, colours);
  Put32(out, 0);
}

// Must run before PutPalette, which would silently drop a seventeenth colour while PutNibbles
// folded its index back to 0.
void CheckPalette(const IndexedImage& picture) {
  if (picture.palette.empty() || picture.palette.size() > 16)
    throw std::runtime_error("a 4-bit picture needs 1 to 16 palette entries");
}

// Writes 16 entries whatever the palette's size, padding with black, because the headers promise
// 16 and the pixel offset depends on it. The order is blue, green, red, zero: 0xFF3020 becomes 20
// 30 FF 00.
void PutPalette(std::string& out, const IndexedImage& picture) {
  for (std::size_t i = 0; i < 16; ++i) {
    const std::uint32_t c = i < picture.palette.size() ? picture.palette[i] : 0;
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>((c >> 8) & 0xFF));
    out.push_back(static_cast<char>((c >> 16) & 0xFF));
    out.push_back(0);
  }
}

void PutNibbles(std::string& out, const IndexedImage& picture) {
  const std::uint32_t row = RowBytes(picture.width, 4);
  for (int y = picture.height - 1; y >= 0; --y) {
    std::string line(row, '\0');
    for (int x = 0; x < picture.width; ++x) {
      const unsigned v = picture.At(x, y) & 0x0F;
      // The left pixel of a pair takes the high half: indices 3 and 10 make the byte 0x3A.
      line[x / 2] = static_cast<char>(line[x / 2] | (x % 2 == 0 ? v << 4 : v));
    }
    out += line;
  }
}

// A set bit lets the screen show through, but the colour pixel is still XORed onto it and so has
// to be black. Quantize gives transparent pixels entry 0, which both icon drawings fix at black.
void PutMask(std::string& out, const IndexedImage& picture) {
  const std::uint32_t row = RowBytes(picture.width, 1);
  for (int y = picture.height - 1; y >= 0; --y) {
    std::string line(row, '\0');
    for (int x = 0; x < picture.width; ++x)
      if (picture.transparent[static_cast<std::size_t>(y) * picture.width + x])
        line[x / 8] = static_cast<char>(line[x / 8] | (0x80 >> (x % 8)));
    out += line;
  }
}

// The reflected CRC-32 that PNG requires. Table entry n holds the result of eight single-bit steps
// on n, so the main loop takes a whole byte at a time.
std::uint32_t Crc32(const std::string& data) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// The length counts the body alone, while the checksum also covers the four type letters.
void PutChunk(std::string& out, const char* type, const std::string& body) {
  PutBe32(out, static_cast<std::uint32_t>(body.size()));
  const std::string typed = std::string(type) + body;
  out += typed;
  PutBe32(out, Crc32(typed));
}

// A zlib stream of stored blocks.
std::string Zlib(const std::string& raw) {
  // These two bytes announce deflate; read as one big-endian number they must be a multiple of 31,
  // and 0x7801 is 31 * 991.
  std::string out = "\x78\x01";
  std::size_t at = 0;
  // The body runs at least once, so empty input still gets the final block that a stream needs. A
  // block's length field has 16 bits, so 100000 bytes split into 65535 and 34465.
  do {
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    out.push_back(at + n == raw.size() ? 1 : 0);
    Put16(out, static_cast<unsigned>(n));
    Put16(out, static_cast<unsigned>(~n & 0xFFFF));
    out.append(raw, at, n);
    at += n;
  } while (at < raw.size());
  // Adler-32 of the uncompressed bytes. They are read as unsigned, since a negative char would
  // spoil the sums, and reducing at each step keeps both halves within 16 bits.
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  PutBe32(out, (b << 16) | a);
  return out;
}
}  // namespace

std::string EncodeBmp24(const Raster& picture) {
  const std::uint32_t row = RowBytes(picture.Width(), 24);
  const std::uint32_t image = row * static_cast<std::uint32_t>(picture.Height());
  std::string out = "BM";
  Put32(out, 14 + 40 + image);
  Put32(out, 0);
  Put32(out, 14 + 40);
  PutInfoHeader(out, picture.Width(), picture.Height(), 24, image, 0);
  for (int y = picture.Height() - 1; y >= 0; --y) {
    std::string line(row, '\0');
    for (int x = 0; x < picture.Width(); ++x) {
      const Rgba c = picture.At(x, y);
      if (c.a < 0.999) throw std::runtime_error("a 24-bit picture must be opaque");
      line[x * 3] = static_cast<char>(Byte(c.b));
      line[x * 3 + 1] = static_cast<char>(Byte(c.g));
      line[x * 3 + 2] = static_cast<char>(Byte(c.r));
    }
    out += line;
  }
  return out;
}

std::string EncodeBmp4(const IndexedImage& picture) {
  CheckPalette(picture);
  const std::uint32_t image =
      RowBytes(picture.width, 4) * static_cast<std::uint32_t>(picture.height);
  // File header, info header and 16 palette entries of 4 bytes: pixels start at byte 118.
  const std::uint32_t pixels_at = 14 + 40 + 16 * 4;
  std::string out = "BM";
  Put32(out, pixels_at + image);
  Put32(out, 0);
  Put32(out, pixels_at);
  PutInfoHeader(out, picture.width, picture.height, 4, image, 16);
  PutPalette(out, picture);
  PutNibbles(out, picture);
  return out;
}

std::string EncodeIco4(const std::vector<IndexedImage>& images) {
  // Bodies are built first because the directory in front of them needs their sizes.
  std::vector<std::string> bodies;
  for (const IndexedImage& picture : images) {
    CheckPalette(picture);
    const std::uint32_t image = (RowBytes(picture.width, 4) + RowBytes(picture.width, 1)) *
                                static_cast<std::uint32_t>(picture.height);
    std::string body;
    // The doubled height counts the colour rows and the mask rows together.
    PutInfoHeader(body, picture.width, picture.height * 2, 4, image, 16);
    PutPalette(body, picture);
    PutNibbles(body, picture);
    PutMask(body, picture);
    bodies.push_back(body);
  }
  std::string out;
  Put16(out, 0);
  Put16(out, 1);  // icon
  Put16(out, static_cast<unsigned>(images.size()));
  // With two images the first starts at 6 + 32 = 38. A 32 x 32 body takes 40 + 64 + 640 = 744
  // bytes, which puts the second at 782.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    out.push_back(static_cast<char>(images[i].width & 0xFF));
    out.push_back(static_cast<char>(images[i].height & 0xFF));
    out.push_back(16);  // colours
    out.push_back(0);
    Put16(out, 1);  // planes
    Put16(out, 4);  // bits a pixel
    Put32(out, static_cast<std::uint32_t>(bodies[i].size()));
    Put32(out, offset);
    offset += static_cast<std::uint32_t>(bodies[i].size());
  }
  for (const std::string& body : bodies) out += body;
  return out;
}

std::string EncodePng(const Raster& picture) {
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  PutBe32(header, static_cast<std::uint32_t>(picture.Width()));
  PutBe32(header, static_cast<std::uint32_t>(picture.Height()));
  // The explicit length is needed because the text holds zero bytes, at which a plain conversion
  // would stop.
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
  PutChunk(out, "IHDR", header);
  std::string raw;
  for (int y = 0; y < picture.Height(); ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < picture.Width(); ++x) {
      const Rgba c = picture.At(x, y);
      for (double v : {c.r, c.g, c.b, c.a}) raw.push_back(static_cast<char>(Byte(v)));
    }
  }
  PutChunk(out, "IDAT", Zlib(raw));
  PutChunk(out, "IEND", "");
  return out;
}

}  // namespace pictures
