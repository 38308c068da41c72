// The window font stands in for the classic 8-point face: a 13-pixel line
// and text widths close to those the layouts were designed with, so every
// label keeps to its place.

#include <cstdlib>
#include <optional>

#include "FltkFixture.h"
#include "ui/fltk/X11Window.h"

namespace {
// One string of the old layouts with the space it took there. A negative font_height is a
// character height in pixels, so -11 at 96 pixels per inch is 11 * 72 / 96, a little over 8
// points.
struct DesignedText {
  const char* text;
  int width;  // in the classic face, from the layouts
  int height;
  bool bold;
  int font_height;
};
}  // namespace

class FontMapTest : public FltkFixture, public ::testing::WithParamInterface<DesignedText> {};

TEST_P(FontMapTest, TextTakesAboutItsDesignedSize) {
  const DesignedText& d = GetParam();
  TFont font;
  font.Height = d.font_height;
  font.Bold = d.bold;
  const TSize size = Ui().TextExtent(d.text, font);
  EXPECT_EQ(size.cy, d.height);
  // The slack is a tenth of the designed width but at least 4 pixels: "Tracks:" at 36 may be off
  // by 4, the 148-pixel title by 14. The line height above has no slack.
  EXPECT_LE(std::abs(size.cx - d.width), std::max(4, d.width / 10))
      << "'" << d.text << "' is " << size.cx << " pixels wide";
}

TEST_P(FontMapTest, AtTwiceTheResolutionTextTakesTwiceItsDesignedSize) {
  const DesignedText& d = GetParam();
  TFont font;
  font.Height = 2 * d.font_height;
  // Height is in pixels, so it doubles together with the resolution: -22 at 192 is the same point
  // size as -11 at 96.
  font.PixelsPerInch = 192;
  font.Bold = d.bold;
  const TSize size = Ui().TextExtent(d.text, font);
  EXPECT_EQ(size.cy, 2 * d.height);
  // The slack is doubled after the division, so "Track Number:" at 71 may be off by 2 * 7 = 14
  // pixels from 142.
  EXPECT_LE(std::abs(size.cx - 2 * d.width), 2 * std::max(4, d.width / 10))
      << "'" << d.text << "' is " << size.cx << " pixels wide";
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, FontMapTest,
    ::testing::Values(DesignedText{"Track Number:", 71, 13, false, -11},
                      DesignedText{"Current Time:", 63, 13, false, -11},
                      DesignedText{"Tracks:", 36, 13, false, -11},
                      DesignedText{"Hit the Power button", 97, 13, false, -11},
                      DesignedText{"for every disc that you", 104, 13, false, -11},
                      DesignedText{"available always.", 80, 13, false, -11},
                      DesignedText{"Freeware version", 81, 13, false, -11},
                      DesignedText{"CD Quorvane 1.0", 148, 24, true, -19}));

TEST_F(FontMapTest, EmptyTextHasNoWidthButALineHeight) {
  EXPECT_EQ(Ui().TextExtent("", TFont{}), (TSize{0, 13}));
}

TEST_F(FontMapTest, Latin1TextIsMeasuredLikeItsUtf8Form) {
  // "(c)" sign and an accented letter, as Latin-1 bytes and as UTF-8.
  const String latin1 = "\xA9 Caf\xE9";
  const String utf8 = "\xC2\xA9 Caf\xC3\xA9";
  EXPECT_EQ(Ui().TextExtent(latin1, TFont{}), Ui().TextExtent(utf8, TFont{}));
  // Equality alone would also hold if both forms lost their non-ASCII characters; being wider than
  // the plain letters shows that these were measured.
  EXPECT_GT(Ui().TextExtent(latin1, TFont{}).cx, Ui().TextExtent(" Caf", TFont{}).cx);
}

// Fractions round to the nearest whole number and a trailing space is accepted, while trailing
// letters, zero, negative, huge and non-numeric values give nothing, as does a null pointer.
TEST(ScreenResolution, XftDpiValuesAreRoundedAndChecked) {
  struct Case {
    const char* value;
    std::optional<int> dpi;
  } cases[] = {{"96", 96},      {"192", 192},      {"144.0", 144},  {"120.4 ", 120},
               {"95.5", 96},    {"", std::nullopt}, {"abc", std::nullopt},
               {"192dpi", std::nullopt}, {"0", std::nullopt}, {"-96", std::nullopt},
               {"100000", std::nullopt}, {"nan", std::nullopt}, {nullptr, std::nullopt}};
  // A null value must not be streamed as a string, so the failure message names it "(none)".
  for (const Case& c : cases)
    EXPECT_EQ(fltk_ui::x11::ParsePixelsPerInch(c.value), c.dpi) << (c.value ? c.value : "(none)");
}
