// Enlarging pictures and sizes for finer screens.

#include <gtest/gtest.h>

#include "forms/Scaling.h"

TEST(Scaling, MulDivRoundsToTheNearestHalvesAwayFromZero) {
  struct Case {
    int number, numerator, denominator, result;
  } cases[] = {
      {297, 120, 96, 371},  {311, 120, 96, 389}, {297, 144, 96, 446}, {-11, 120, 96, -14},
      {-11, 144, 96, -17},  {5, 1, 2, 3},        {-5, 1, 2, -3},      {7, 1, -2, -4},
      {9, 0, 5, 0},         {9, 5, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.result)
        << c.number << " * " << c.numerator << " / " << c.denominator;
}

TEST(Scaling, WholeRatiosRepeatEachPixel) {
  TBitmap two;
  two.Width = 2;
  two.Height = 1;
  two.Pixels = {0xFFFF0000u, 0x00000000u};  // opaque red, transparent
  const TBitmap big = ScaleBitmap(two, 192, 96);
  ASSERT_EQ(big.Width, 4);
  ASSERT_EQ(big.Height, 2);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(big.At(0, y), 0xFFFF0000u);
    EXPECT_EQ(big.At(1, y), 0xFFFF0000u);
    EXPECT_EQ(big.At(2, y), 0u);
    EXPECT_EQ(big.At(3, y), 0u);
  }
  EXPECT_EQ(ScaleBitmap(two, 96, 96).Pixels, two.Pixels);
}

TEST(Scaling, OtherRatiosBlendWithoutTheTransparentColour) {
  // Blue beside a transparent pixel whose hidden colour is red: the blend
  // may fade the blue out but must never turn it red.
  TBitmap two;
  two.Width = 2;
  two.Height = 1;
  two.Pixels = {0xFF0000FFu, 0x00FF0000u};
  const TBitmap big = ScaleBitmap(two, 3, 2);
  ASSERT_EQ(big.Width, 3);
  ASSERT_EQ(big.Height, 2);
  EXPECT_EQ(big.At(0, 0), 0xFF0000FFu);
  const std::uint32_t middle = big.At(1, 0);
  EXPECT_GT(middle >> 24, 0u);
  EXPECT_LT(middle >> 24, 255u);
  EXPECT_EQ(middle & 0x00FFFFFFu, 0x0000FFu) << std::hex << middle;
  EXPECT_EQ(big.At(2, 0) >> 24, 0u);
}
