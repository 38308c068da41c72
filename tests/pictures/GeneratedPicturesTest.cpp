// The pictures the build draws, read back through the resource table the
// program uses: sizes, formats and which parts are transparent.

#include <gtest/gtest.h>

#include <set>

#include "forms/Graphics.h"
#include "forms/PictureCodecs.h"
#include "forms/Resources.h"

namespace {
// Loads the built pictures by resource name and looks at them in two ways: decoded, for size,
// colours and transparency, and as raw bytes, for the stored depth, which a decoded bitmap no
// longer shows. Small tests on 0xAARRGGBB pixels are handed to Count, which like Colours scans a
// range of columns over the full height, so that the two halves of a glyph can be judged apart.
// The icon and glyph tests run once for each case listed in their INSTANTIATE_TEST_SUITE_P.
constexpr std::uint32_t kRgb = 0x00FFFFFFu;

// A pixel with partial alpha is neither Opaque nor Clear; the icon test relies on this when it
// adds up the two counts.
bool Opaque(std::uint32_t p) { return (p >> 24) == 0xFF; }
bool Clear(std::uint32_t p) { return (p >> 24) == 0; }
int Red(std::uint32_t p) { return (p >> 16) & 0xFF; }
int Green(std::uint32_t p) { return (p >> 8) & 0xFF; }
int Blue(std::uint32_t p) { return p & 0xFF; }

// Bits a pixel as the file's info header states them.
int StoredDepth(std::string_view data, std::size_t header_at) {
  // The depth is a 16-bit little-endian number 14 bytes into the info header, so the data must
  // reach at least 16 bytes past header_at. The casts keep a byte from 0x80 up from turning
  // negative.
  return static_cast<unsigned char>(data[header_at + 14]) |
         (static_cast<unsigned char>(data[header_at + 15]) << 8);
}

// The distinct colours in columns x0 up to but not including x1, without their alpha. Clear pixels
// are passed over, since the colour left beneath them is not seen and would raise the number of
// colours.
std::set<std::uint32_t> Colours(const TBitmap& b, int x0, int x1) {
  std::set<std::uint32_t> colours;
  for (int y = 0; y < b.Height; ++y)
    for (int x = x0; x < x1; ++x)
      if (!Clear(b.At(x, y))) colours.insert(b.At(x, y) & kRgb);
  return colours;
}

// Counts in columns x0 up to but not including x1. The test is a plain function pointer, so a
// lambda passed here must capture nothing.
int Count(const TBitmap& b, int x0, int x1, bool (*test)(std::uint32_t)) {
  int n = 0;
  for (int y = 0; y < b.Height; ++y)
    for (int x = x0; x < x1; ++x) n += test(b.At(x, y)) ? 1 : 0;
  return n;
}
}  // namespace

TEST(GeneratedPictures, BannerIsAnOpaqueTrueColourPlaque) {
  const TBitmap b = LoadPicture("banner.bmp");
  ASSERT_EQ(b.Width, 211);
  ASSERT_EQ(b.Height, 47);
  // In a BMP the info header follows the 14 bytes of the file header.
  EXPECT_EQ(StoredDepth(FindResource("banner.bmp"), 14), 24);
  EXPECT_EQ(Count(b, 0, b.Width, Opaque), b.Width * b.Height);
  // Light grey ground at the corners, grey plaque in the middle band.
  for (std::uint32_t corner : {b.At(0, 0), b.At(210, 0), b.At(0, 46)})
    EXPECT_EQ(corner & kRgb, 0xC0C0C0u);
  // Bright green lettering: plenty of pixels where green dominates.
  const int green = Count(b, 0, b.Width, [](std::uint32_t p) {
    // The light grey ground is 192 in each channel, so it fails all three bounds and cannot pass
    // for lettering.
    return Green(p) > 200 && Red(p) < 150 && Blue(p) < 150;
  });
  EXPECT_GT(green, 200);
  // The shadow darkens the ground below and right of the plaque.
  EXPECT_LT(Green(b.At(200, 44)), 0xC0);
}

struct IconCase {
  const char* name;
  std::vector<int> sides;  // of each image, in the order stored
};

class GeneratedIcon : public testing::TestWithParam<IconCase> {};

TEST_P(GeneratedIcon, SixteenColourImagesWithMasks) {
  const IconCase& c = GetParam();
  const std::vector<TBitmap> images = LoadIconImages(c.name);
  ASSERT_EQ(images.size(), c.sides.size());
  const std::string_view data = FindResource(c.name);
  for (std::size_t i = 0; i < images.size(); ++i) {
    const TBitmap& b = images[i];
    SCOPED_TRACE(c.name + std::string(" image ") + std::to_string(i));
    EXPECT_EQ(b.Width, c.sides[i]);
    EXPECT_EQ(b.Height, c.sides[i]);
    // An icon file opens with 6 bytes and then has 16 for each image, with the image's offset at
    // byte 12 of its entry. For the second image that is 6 + 16 + 12 = 34. The lower two bytes are
    // read, which is enough for offsets below 65536.
    const std::size_t image_at = static_cast<unsigned char>(data[6 + 16 * i + 12]) |
                                 (static_cast<unsigned char>(data[6 + 16 * i + 13]) << 8);
    EXPECT_EQ(StoredDepth(data, image_at), 4);
    // Four bits a pixel can name 16 colours at most, so more would mean that the decoded picture
    // does not match its stored depth.
    EXPECT_LE(Colours(b, 0, b.Width).size(), 16u);
    // Some ground shows through, most of the picture is drawn.
    const int clear = Count(b, 0, b.Width, Clear);
    EXPECT_GT(clear, 0);
    EXPECT_GT(Count(b, 0, b.Width, Opaque), b.Width * b.Height / 3);
    // The two counts must make up the whole picture, which proves that no pixel is partly
    // transparent.
    EXPECT_EQ(clear + Count(b, 0, b.Width, Opaque), b.Width * b.Height);
  }
  // The 32-pixel image is the one picked, also from the file that holds a 16-pixel one as well.
  EXPECT_EQ(LoadPicture(c.name).Width, 32);
}

INSTANTIATE_TEST_SUITE_P(Icons, GeneratedIcon,
                         testing::Values(IconCase{"quorvane.ico", {32}},
                                         IconCase{"cd.ico", {32, 16}}, IconCase{"about.ico", {32}}),
                         [](const testing::TestParamInfo<IconCase>& param_info) {
                           // Test names may not hold a dot, so the ending is cut off: "cd.ico"
                           // becomes "cd".
                           return std::string(param_info.param.name)
                               .substr(0, std::string(param_info.param.name).find('.'));
                         });

TEST(GeneratedPictures, DiscHasAHoleAndRainbowColours) {
  for (const TBitmap& b : LoadIconImages("cd.ico")) {
    const int c = b.Width / 2;
    EXPECT_TRUE(Clear(b.At(c, c))) << "hole of the " << b.Width << " image";
    EXPECT_TRUE(Clear(b.At(0, 0)));
    // A point on the disc straight above the hole: row 5 of the 32-pixel image and row 3 of the
    // 16-pixel one.
    EXPECT_TRUE(Opaque(b.At(c, b.Width / 8 + 1)));
  }
  // The first image stored is the 32-pixel one, hence the column range up to 32.
  const std::set<std::uint32_t> colours = Colours(LoadIconImages("cd.ico")[0], 0, 32);
  auto has = [&](auto test) {
    for (std::uint32_t p : colours)
      if (test(p)) return true;
    return false;
  };
  // One strong red, one green and one blue among the colours are enough to count as a rainbow;
  // where they lie is not checked.
  EXPECT_TRUE(has([](std::uint32_t p) { return Red(p) > 200 && Green(p) < 120 && Blue(p) < 120; }));
  EXPECT_TRUE(has([](std::uint32_t p) { return Green(p) > 180 && Red(p) < 120 && Blue(p) < 140; }));
  EXPECT_TRUE(has([](std::uint32_t p) { return Blue(p) > 200 && Red(p) < 120; }));
}

TEST(GeneratedPictures, SkyAboveTheCityIsTransparent) {
  const TBitmap b = LoadPicture("quorvane.ico");
  EXPECT_TRUE(Clear(b.At(0, 0)));
  EXPECT_TRUE(Clear(b.At(31, 0)));
  for (int x = 0; x < 32; ++x) EXPECT_TRUE(Opaque(b.At(x, 31))) << "street level at " << x;
}

struct GlyphCase {
  const char* name;
  bool (*content)(std::uint32_t);  // a colour only the normal image has
};

class GeneratedGlyph : public testing::TestWithParam<GlyphCase> {};

TEST_P(GeneratedGlyph, TwoImagesOnATransparentOliveGround) {
  const GlyphCase& c = GetParam();
  const TBitmap raw = LoadPicture(c.name);
  ASSERT_EQ(raw.Width, 32);
  ASSERT_EQ(raw.Height, 16);
  EXPECT_EQ(StoredDepth(FindResource(c.name), 14), 4);
  // The bottom-left pixel decides which colour WithTransparentBottomLeft clears, so it has to be
  // the olive ground; a drawn pixel here would make part of the drawing vanish and leave the
  // ground standing.
  EXPECT_EQ(raw.At(0, 15) & kRgb, 0x808000u);
  // Nothing has been cleared yet, so the olive ground counts as one of the 16.
  EXPECT_LE(Colours(raw, 0, 32).size(), 16u);

  const TBitmap glyph = WithTransparentBottomLeft(raw);
  // Corners of both 16-pixel halves: the first two points belong to the left image, the other
  // three to the right one. One colour is cleared over the whole picture, so both halves must
  // share the same ground.
  for (auto [x, y] : {std::pair{0, 0}, {15, 0}, {16, 15}, {31, 15}, {31, 0}})
    EXPECT_TRUE(Clear(glyph.At(x, y))) << x << "," << y;
  // Both images have drawn content; only the normal one is in colour.
  EXPECT_GT(Count(glyph, 0, 16, Opaque), 40);
  EXPECT_GT(Count(glyph, 16, 32, Opaque), 40);
  int coloured = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) coloured += Opaque(glyph.At(x, y)) && c.content(glyph.At(x, y));
  EXPECT_GT(coloured, 5);
  // The right image may use nothing but mid grey and white, so a single stray colour fails here.
  for (std::uint32_t colour : Colours(glyph, 16, 32))
    EXPECT_TRUE(colour == 0x808080u || colour == 0xFFFFFFu) << std::hex << colour;
}

INSTANTIATE_TEST_SUITE_P(Glyphs, GeneratedGlyph,
                         testing::Values(GlyphCase{"power.bmp",
                                                   [](std::uint32_t p) {
                                                     // A yellow. Neither colour of the right image can
                                                     // meet it: the grey has too little red, with 128,
                                                     // and white has too much blue.
                                                     return Red(p) > 200 && Green(p) > 180 &&
                                                            Blue(p) < 100;
                                                   }},
                                         GlyphCase{"ok.bmp",
                                                   [](std::uint32_t p) {
                                                     // Near black counts as content here, as the right
                                                     // image's grey, with 128 in each channel, and its
                                                     // white both fail the test.
                                                     return Red(p) < 60 && Green(p) < 60 &&
                                                            Blue(p) < 60;
                                                   }}),
                         [](const testing::TestParamInfo<GlyphCase>& param_info) {
                           return std::string(param_info.param.name)
                               .substr(0, std::string(param_info.param.name).find('.'));
                         });
