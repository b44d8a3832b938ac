#include "PxColor.h"

#include "SysUtils.h"

#include <gtest/gtest.h>

TEST(ErrorRaisers, MessagesAreExact) {
  try {
    RaiseInternalError();
  } catch (const Exception &e) {
    EXPECT_STREQ(e.what(), "Internal error");
  }
  try {
    RaiseInvalidPalette();
  } catch (const Exception &e) {
    EXPECT_STREQ(e.what(), "Invalid palette");
  }
}

TEST(ColorSmoke, BasicRoundTrips) {
  TPxColor c;
  c.Reset();
  c.InitLinRGB(LinGray);
  EXPECT_EQ(c.GetStdRGB(), MakeStdRGBColor(188, 188, 188));
  c.InitRGB(255, 255, 255);
  EXPECT_EQ(c.GetLinRGB(), LinWhite);
  EXPECT_EQ(c.GetGray(), 255);
}
