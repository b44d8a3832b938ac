#include "TBitmap32.h"

#include "SysUtils.h"

#include "HugePages.h"

#include <gtest/gtest.h>

TEST(Bitmap32, SizeLimits) {
  struct {
    int64_t W, H;
    bool Ok;
  } cases[] = {{0, 0, true},      {1, 1, true},         {32768, 8192, true}, {32769, 1, false},
               {1, 32769, false}, {32768, 8193, false}, {-1, 5, false},      {16384, 16384, true}};
  for (auto c : cases) {
    if (c.Ok)
      EXPECT_NO_THROW(CheckPictureSize(c.W, c.H)) << c.W << "x" << c.H;
    else
      EXPECT_THROW(CheckPictureSize(c.W, c.H), Exception) << c.W << "x" << c.H;
  }
}

TEST(Bitmap32, PixelsAreTopDownRows) {
  TBitmap32 b(3, 2);
  EXPECT_EQ(b.Pixel(2, 1), 0u);
  b.SetPixel(2, 1, 0xFF112233);
  EXPECT_EQ(b.ScanLine(1)[2], 0xFF112233u);
  EXPECT_EQ(b.Bits()[5], 0xFF112233u);
  b.Clear(7);
  EXPECT_EQ(b.Pixel(0, 0), 7u);
}

// A large bitmap's pixels, and a copy's, take whole huge pages advised before they are first written, so
// that they fault in 2 MiB at a time.  Only on a system with transparent huge pages.
TEST(Bitmap32, LargePixelBuffersAreAdvisedForHugePages) {
  if (!SystemHasHugePages())
    GTEST_SKIP() << "no transparent huge pages";
  TBitmap32 b(1024, 768);
  b.SetPixel(1023, 767, 0xFF010203);
  TBitmap32 copy = b;
  for (const TBitmap32 *bitmap : {&b, &copy}) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bitmap->Bits()) % PxHugePageBytes, 0u);
    EXPECT_TRUE(AdvisedForHugePages(bitmap->Bits(), size_t(1024) * 768 * sizeof(TColor32)));
    EXPECT_EQ(bitmap->Pixel(0, 0), 0u);
    EXPECT_EQ(bitmap->Pixel(1023, 767), 0xFF010203u);
  }
}
