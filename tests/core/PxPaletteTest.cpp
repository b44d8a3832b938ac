#include "PxPalette.h"

#include <gtest/gtest.h>

TEST(PaletteSmoke, NearestAndCapacity) {
  TPxPalette256 p;
  EXPECT_EQ(p.FindNearest(LinGray), -1);
  p.AddLinRGB(LinBlack);
  p.AddLinRGB(LinWhite);
  EXPECT_EQ(p.FindNearest(LinGray), 0);
  EXPECT_EQ(p.FindNearest({0.6, 0.6, 0.6}), 1);
  for (int i = 2; i < 729; ++i)
    p.AddLinRGB(LinRed);
  EXPECT_THROW(p.AddLinRGB(LinRed), ETooManyColors);
  EXPECT_EQ(p.GetCount(), 729);
}
