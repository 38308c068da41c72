// The program's icon as the desktop's icon theme gets it: the same city
// drawn at each size, and a scalable picture of it.

#include <gtest/gtest.h>

#include "Pictures.h"

namespace {

using pictures::Raster;

class DesktopIconSize : public testing::TestWithParam<int> {};

TEST_P(DesktopIconSize, TheCityStandsInATransparentSky) {
  const int side = GetParam();
  const Raster icon = pictures::DrawCityIconAt(side);
  ASSERT_EQ(icon.Width(), side);
  ASSERT_EQ(icon.Height(), side);
  EXPECT_EQ(icon.At(0, 0).a, 0.0) << "sky at the top-left";
  EXPECT_EQ(icon.At(side - 1, 0).a, 0.0) << "sky at the top-right";
  for (int x = 0; x < side; ++x) EXPECT_GT(icon.At(x, side - 1).a, 0.99) << "street level at " << x;
  // Drawn at its size, not shrunk to nothing: lit windows show at every size.
  int lit = 0;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      if (icon.At(x, y).r > 0.6 && icon.At(x, y).g > 0.55 && icon.At(x, y).b < 0.5) ++lit;
  EXPECT_GT(lit, side / 4);
}

INSTANTIATE_TEST_SUITE_P(ThemeSizes, DesktopIconSize, testing::Values(16, 22, 24, 32, 48, 64, 128, 256));

TEST(DesktopIcon, LargerSizesAreTheSameDrawing) {
  // At twice the size every pixel of the 32-pixel icon becomes a 2 x 2 block.
  const Raster small = pictures::DrawCityIconAt(32);
  const Raster large = pictures::DrawCityIconAt(64);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      ASSERT_NEAR(small.At(x, y).a, large.At(2 * x + 1, 2 * y + 1).a, 0.01) << x << "," << y;
}

TEST(DesktopIcon, TheScalablePictureIsAnSvgOfTheSameGrid) {
  const std::string svg = pictures::CityIconSvg();
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_NE(svg.find("viewBox=\"0 0 32 32\""), std::string::npos);
  EXPECT_NE(svg.find("fill=\"#FF3020\""), std::string::npos) << "the mast's light";
  EXPECT_NE(svg.find("url(#g0)"), std::string::npos) << "the buildings' shading";
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

}  // namespace
