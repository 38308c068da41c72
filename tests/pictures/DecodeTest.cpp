// Decoding of well-formed BMP and ICO data: every depth, both row orders,
// palettes, masks and alpha.

#include <gtest/gtest.h>

#include "PictureBytes.h"
#include "forms/PictureCodecs.h"

using namespace picture_bytes;

namespace {
// Puts together small BMP and ICO files byte by byte, decodes them and compares single pixels.
// Decoded pixels read 0xAARRGGBB, and At(x, y) counts from the top-left whichever way the rows
// were stored. Stored rows, of colours and of masks alike, are filled up to a multiple of four
// bytes, which is why the short rows below end in zeros.
constexpr std::uint32_t kOpaque = 0xFF000000u;

// Takes ints so that bytes from 0x80 up can be written plainly; in a list of signed chars they
// would be narrowing errors. Padding is left to the caller.
std::string Row(std::initializer_list<int> bytes) {
  std::string row;
  for (int b : bytes) row.push_back(static_cast<char>(b));
  return row;
}
}  // namespace

TEST(BmpDecode, OneBitRowsAreBottomUpAndPadded) {
  Dib dib = MakeDib(3, 2, 1, {0x000000, 0xFFFFFF});
  // Stored bottom row first: bottom = 1 0 1, top = 0 1 1.
  dib.pixels = Row({0b10100000, 0, 0, 0}) + Row({0b01100000, 0, 0, 0});
  const TBitmap b = DecodeBmp(Bmp(dib), "one.bmp");
  ASSERT_EQ(b.Width, 3);
  ASSERT_EQ(b.Height, 2);
  // The highest bit is the leftmost pixel, so the top row's 0b01100000 reads 0, 1, 1: black,
  // white, white.
  EXPECT_EQ(b.At(0, 0), kOpaque | 0x000000);
  EXPECT_EQ(b.At(1, 0), kOpaque | 0xFFFFFF);
  EXPECT_EQ(b.At(2, 0), kOpaque | 0xFFFFFF);
  EXPECT_EQ(b.At(0, 1), kOpaque | 0xFFFFFF);
  EXPECT_EQ(b.At(1, 1), kOpaque | 0x000000);
}

TEST(BmpDecode, FourBitNibblesPickTheirPaletteEntries) {
  Dib dib = MakeDib(3, 1, 4, {0x111111, 0x808000, 0xFF0000});
  // Four bits could pick among 16 entries; this says that only three are stored, so the pixels
  // begin right after the third.
  dib.colours_used = 3;
  // The high nibble is the left pixel: 0x21 picks entry 2 and then entry 1, and the next byte's
  // high nibble picks entry 0.
  dib.pixels = Row({0x21, 0x00, 0, 0});
  const TBitmap b = DecodeBmp(Bmp(dib), "four.bmp");
  EXPECT_EQ(b.At(0, 0), kOpaque | 0xFF0000);
  EXPECT_EQ(b.At(1, 0), kOpaque | 0x808000);
  EXPECT_EQ(b.At(2, 0), kOpaque | 0x111111);
}

TEST(BmpDecode, EightBitTopDown) {
  std::vector<std::uint32_t> palette(256, 0);
  palette[200] = 0x0000FF;
  palette[7] = 0x00FF00;
  // The negative height marks the rows as stored from the top down.
  Dib dib = MakeDib(1, -2, 8, palette);
  dib.pixels = Row({200, 0, 0, 0}) + Row({7, 0, 0, 0});  // top row first
  const TBitmap b = DecodeBmp(Bmp(dib), "eight.bmp");
  EXPECT_EQ(b.At(0, 0), kOpaque | 0x0000FF);
  EXPECT_EQ(b.At(0, 1), kOpaque | 0x00FF00);
}

TEST(BmpDecode, TwentyFourBitStoresBlueGreenRed) {
  Dib dib = MakeDib(2, 1, 24);
  // Two pixels take six bytes, so two zeros fill the row to eight. The first three bytes, 30 20
  // 10, are blue, green and red and give 0x102030.
  dib.pixels = Row({0x30, 0x20, 0x10, 0xCC, 0xBB, 0xAA, 0, 0});
  const TBitmap b = DecodeBmp(Bmp(dib), "true.bmp");
  EXPECT_EQ(b.At(0, 0), kOpaque | 0x102030);
  EXPECT_EQ(b.At(1, 0), kOpaque | 0xAABBCC);
}

TEST(BmpDecode, ThirtyTwoBitUsesAlphaOnlyWhenPresent) {
  Dib with_alpha = MakeDib(2, 1, 32);
  // One fourth byte other than zero is enough for all of them to count as alpha, so the second
  // pixel, with 0, is fully transparent.
  with_alpha.pixels = Row({1, 2, 3, 0x80, 4, 5, 6, 0x00});
  const TBitmap a = DecodeBmp(Bmp(with_alpha), "alpha.bmp");
  EXPECT_EQ(a.At(0, 0), 0x80030201u);
  EXPECT_EQ(a.At(1, 0), 0x00060504u);

  Dib without = with_alpha;
  // With zeros in every fourth byte the picture would be invisible, so they are taken as no alpha
  // at all and the pixels come out opaque.
  without.pixels = Row({1, 2, 3, 0, 4, 5, 6, 0});
  const TBitmap o = DecodeBmp(Bmp(without), "plain.bmp");
  EXPECT_EQ(o.At(0, 0), 0xFF030201u);
  EXPECT_EQ(o.At(1, 0), 0xFF060504u);
}

TEST(BmpDecode, ThirtyTwoBitWithColourMasks) {
  Dib dib = MakeDib(1, 1, 32);
  // Compression 3 means that bit masks say where each colour lies in a pixel; they are carried
  // here in the palette's place.
  dib.compression = 3;
  // Masks after the header: red in the low byte, green, blue in the high one.
  dib.palette = {0x000000FF, 0x0000FF00, 0x00FF0000};
  dib.pixels = Row({0x11, 0x22, 0x33, 0x44});
  const TBitmap b = DecodeBmp(Bmp(dib), "masks.bmp");
  // Read as one little-endian number the pixel is 0x44332211, and the red mask takes its low byte,
  // 0x11. The 0x44 lies outside the three masks and does not become alpha.
  EXPECT_EQ(b.At(0, 0), kOpaque | 0x112233);
}

TEST(BmpDecode, CoreHeaderWithThreeBytePalette) {
  std::string data = "BM";
  Put32(data, 0);
  Put32(data, 0);
  // Where the pixels start: 14 bytes of file header, 12 of core header and two palette entries of
  // three bytes each, 32 in all.
  Put32(data, 14 + 12 + 6);
  // A header size of 12 is what tells the core header apart; its width and height take 16 bits
  // each.
  Put32(data, 12);
  Put16(data, 1);                                     // width
  Put16(data, 1);                                     // height
  Put16(data, 1);                                     // planes
  Put16(data, 1);                                     // bits
  data += Row({0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00});  // red, then blue (B, G, R each)
  data += Row({0x80, 0, 0, 0});
  const TBitmap b = DecodeBmp(data, "core.bmp");
  EXPECT_EQ(b.At(0, 0), kOpaque | 0x0000FF);
}

TEST(IconDecode, AndMaskMakesPixelsTransparent) {
  Dib dib = MakeDib(2, 2, 4, {0x000000, 0xFF0000});
  dib.colours_used = 2;
  dib.pixels = Row({0x11, 0, 0, 0}) + Row({0x10, 0, 0, 0});
  // Bottom row: left masked; top row: right masked.
  const std::string mask = Row({0x80, 0, 0, 0}) + Row({0x40, 0, 0, 0});
  const std::vector<TBitmap> images = DecodeIcon(Ico({IconImage(dib, mask)}), "two.ico");
  ASSERT_EQ(images.size(), 1u);
  const TBitmap& b = images[0];
  ASSERT_EQ(b.Width, 2);
  ASSERT_EQ(b.Height, 2);
  // A set mask bit hides its pixel, and mask rows run bottom-up like the colours. So 0x80 hides
  // the left pixel of the bottom row, although its palette entry is red, and 0x40 the right one of
  // the top row.
  EXPECT_EQ(b.At(0, 0), kOpaque | 0xFF0000);
  EXPECT_EQ(b.At(1, 0) >> 24, 0u);
  EXPECT_EQ(b.At(0, 1) >> 24, 0u);
  EXPECT_EQ(b.At(1, 1), kOpaque | 0xFF0000);
}

TEST(IconDecode, AlphaChannelSupersedesTheMask) {
  Dib dib = MakeDib(1, 1, 32);
  dib.pixels = Row({0x10, 0x20, 0x30, 0x40});
  const std::string mask = Row({0x80, 0, 0, 0});  // would hide the pixel
  const TBitmap b = DecodeIcon(Ico({IconImage(dib, mask)}), "alpha.ico").front();
  EXPECT_EQ(b.At(0, 0), 0x40302010u);
}

TEST(IconDecode, KeepsStoredOrderAndPicksThirtyTwo) {
  auto image = [](int side) {
    Dib dib = MakeDib(side, side, 1, {0, 0xFFFFFF});
    // Bytes in a one-bit row, rounded up to a multiple of four: 4 for a side of 16 or 32, and 8
    // for 48.
    const int row = (side + 31) / 32 * 4;
    dib.pixels = std::string(static_cast<std::size_t>(row) * side, '\0');
    // The same zeros serve as the mask, which also has one bit a pixel; no bit is set, so nothing
    // is hidden.
    return IconImage(dib, dib.pixels);
  };
  const std::string data = Ico({image(16), image(32), image(48)});
  const std::vector<TBitmap> images = DecodeIcon(data, "sizes.ico");
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(images[0].Width, 16);
  EXPECT_EQ(images[1].Width, 32);
  EXPECT_EQ(images[2].Width, 48);
  EXPECT_EQ(DecodePicture(data, "sizes.ico").Width, 32);
  EXPECT_EQ(PickIconImage({images[0], images[2]}).Width, 48);
}

TEST(TransparentBottomLeft, MasksEveryPixelOfThatColourOnly) {
  TBitmap b;
  b.Width = 2;
  b.Height = 2;
  // Pixels run row by row from the top, so the third is the bottom-left one and sets the colour to
  // clear. Clearing takes away the alpha and keeps the colour; 0x808001 is off by one and stays
  // opaque.
  b.Pixels = {kOpaque | 0x808000, kOpaque | 0x123456, kOpaque | 0x808000, kOpaque | 0x808001};
  const TBitmap t = WithTransparentBottomLeft(b);
  EXPECT_EQ(t.At(0, 0), 0x00808000u);
  EXPECT_EQ(t.At(1, 0), kOpaque | 0x123456);
  EXPECT_EQ(t.At(0, 1), 0x00808000u);
  EXPECT_EQ(t.At(1, 1), kOpaque | 0x808001);
  // An empty picture has no bottom-left pixel to read and must come back empty.
  EXPECT_TRUE(WithTransparentBottomLeft(TBitmap{}).Empty());
}

TEST(LoadPicture, MissingResourceIsAnException) {
  EXPECT_THROW(LoadPicture("no-such-picture.bmp"), Exception);
  EXPECT_THROW(LoadIconImages("no-such-icon.ico"), Exception);
}
