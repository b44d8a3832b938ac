// The working image: construction, access and the colour adjustments.
#include "PxImage.h"

#include "PxLargeBuffer.h"
#include "PxPalette.h"
#include "PxSanitizer.h"
#include "PxThreadJob.h"
#include "TBitmap32.h"

#include "HugePages.h"
#include "ProcessorCountGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// An image of linear colours, row by row.
std::unique_ptr<TPxImage> LinImage(int32_t w, int32_t h, std::initializer_list<TPxLinRGBColor> colors) {
  auto img = std::make_unique<TPxImage>(w, h);
  size_t i = 0;
  for (const TPxLinRGBColor &c : colors)
    img->PixelData()[i++].InitLinRGB(c);
  EXPECT_EQ(i, img->PixelCount());
  return img;
}

void ExpectLin(TPxColorValue *c, TPxLinRGBColor want) {
  TPxLinRGBColor got = c->GetLinRGB();
  EXPECT_EQ(got.R, want.R);
  EXPECT_EQ(got.G, want.G);
  EXPECT_EQ(got.B, want.B);
}

} // namespace

TEST(PxImage, FromBitmap32IgnoresAlphaAndBackUnmirrored) {
  TBitmap32 bmp(3, 2);
  bmp.SetPixel(0, 0, 0x00102030);
  bmp.SetPixel(1, 0, 0x7FFFFFFF);
  bmp.SetPixel(2, 0, 0xFF000000);
  bmp.SetPixel(0, 1, 0x12BCBCBC);
  TPxImage img(bmp);
  ASSERT_EQ(img.Width(), 3);
  ASSERT_EQ(img.Height(), 2);
  EXPECT_EQ(img.GetPixels(0, 0)->GetStdRGB(), MakeStdRGBColor(0x10, 0x20, 0x30));
  EXPECT_EQ(img.GetPixels(1, 0)->GetRGBQuad(), 0xFFFFFFu);
  ExpectLin(img.GetPixels(0, 1), {SRGB8BitToLinear(0xBC), SRGB8BitToLinear(0xBC), SRGB8BitToLinear(0xBC)});

  img.SetMirror(true);
  EXPECT_EQ(img.GetPixels(2, 0)->GetStdRGB(), MakeStdRGBColor(0x10, 0x20, 0x30));
  // ToBitmap32 walks memory order whatever the cursor says, and makes every pixel opaque.
  auto back = img.ToBitmap32();
  EXPECT_EQ(back->Pixel(0, 0), 0xFF102030u);
  EXPECT_EQ(back->Pixel(1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(back->Pixel(2, 0), 0xFF000000u);
  EXPECT_EQ(back->Pixel(0, 1), 0xFFBCBCBCu);
}

// A program that keeps conversion memory builds the next image of about the same size in the block of the
// last one (its pages are mapped already), zeroed as a new image is; a much smaller image leaves it.
TEST(PxImage, KeptBlockServesTheNextImageOfTheSameSize) {
  PxKeepConversionMemory();
  const TPxColorValue *block = nullptr;
  {
    TPxImage first(512, 256);
    block = first.PixelData();
    first.PixelData()[7].InitLinRGB({0.5, 0.25, 1});
  }
  TPxImage small(64, 64);
  EXPECT_NE(small.PixelData(), block);
  TPxImage second(512, 250);
  EXPECT_EQ(second.PixelData(), block);
  const std::string zero(sizeof(TPxColorValue), '\0');
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(&second.PixelData()[7]), sizeof(TPxColorValue)), zero);
}

// An image made from a bitmap on the block of an earlier image whose records were all changed holds, byte for
// byte, the records of a zeroed record given each pixel's sRGB bytes (nothing of the earlier records shows:
// a setter that found its bytes equal would have kept their cached values).  Serial and in parallel rows.
TEST(PxImage, ImageFromABitmapOnAKeptBlockHasFreshRecords) {
  PxKeepConversionMemory();
  TBitmap32 bitmap(512, 300);
  for (int32_t y = 0; y < bitmap.Height(); ++y)
    for (int32_t x = 0; x < bitmap.Width(); ++x)
      bitmap.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>((x * 7 + y * 13) % 5 == 0 ? 0x102030 : x * 977 + y));
  for (int processors : {1, 3}) {
    TProcessorCountGuard guard(processors);
    const TPxColorValue *block = nullptr;
    {
      TPxImage earlier(bitmap);
      block = earlier.PixelData();
      for (size_t i = 0; i < earlier.PixelCount(); ++i) {
        earlier.PixelData()[i].GetLuminance();
        earlier.PixelData()[i].InitLinRGB({0.25, 0.5, 1.0 / static_cast<double>(i + 3)});
        earlier.PixelData()[i].GetStdRGB();
      }
    }
    TPxImage image(bitmap);
    ASSERT_EQ(image.PixelData(), block) << "the kept block serves the next image";
    for (int32_t y = 0; y < bitmap.Height(); ++y)
      for (int32_t x = 0; x < bitmap.Width(); ++x) {
        TPxColorValue expected;
        expected.Reset();
        const TColor32 c = bitmap.Pixel(x, y);
        expected.SetStdRGB({uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        ASSERT_EQ(std::memcmp(&image.PixelData()[static_cast<size_t>(y) * 512 + static_cast<size_t>(x)], &expected,
                              sizeof expected),
                  0)
            << processors << " processors, pixel " << x << "," << y;
      }
  }
}

// The kept blocks: the closest fit between the size asked and twice it, zeroed; at most eight kept (the
// oldest freed first).  Small blocks are never kept.
TEST(ConversionBlocks, ClosestFitIsTakenAndTheOldestGoFirst) {
  PxKeepConversionMemory();
  PxReleaseConversionMemory();
  const size_t MiB = size_t(1) << 20;
  void *big = PxAllocateConversionBlock(8 * MiB);
  void *mid = PxAllocateConversionBlock(3 * MiB);
  std::memset(mid, 0x5A, 3 * MiB);
  PxFreeConversionBlock(big);
  PxFreeConversionBlock(mid);
  // 3 MiB fits both; the closer is taken, zeroed.
  void *again = PxAllocateConversionBlock(3 * MiB - 100);
  EXPECT_EQ(again, mid);
  EXPECT_EQ(std::string(static_cast<const char *>(again), 3 * MiB - 100), std::string(3 * MiB - 100, '\0'));
  // Half a block or less does not take it.
  void *quarter = PxAllocateConversionBlock(2 * MiB);
  EXPECT_NE(quarter, big);
  EXPECT_EQ(PxAllocateConversionBlock(0), nullptr);
  for (void *block : {again, quarter})
    PxFreeConversionBlock(block);
  PxReleaseConversionMemory();
  // Nine blocks of rising sizes freed in order: the first is pushed out, so a block of its size takes the
  // next one.
  std::vector<void *> blocks;
  for (int i = 0; i < 9; ++i)
    blocks.push_back(PxAllocateConversionBlock(MiB + static_cast<size_t>(i) * 4096));
  for (void *block : blocks)
    PxFreeConversionBlock(block);
  void *first = PxAllocateConversionBlock(MiB);
  EXPECT_EQ(first, blocks[1]);
  PxFreeConversionBlock(first);
  PxReleaseConversionMemory();
}

// A program that does not keep conversion memory (a fresh process: the choice cannot be undone) still keeps
// a small picture's planes, blocks of 1 to 4 MiB mapped on their own, up to 8 MiB, so that a conversion run
// again maps nothing new; larger blocks go back to the system when freed.
TEST(ConversionBlocks, SmallMappedBlocksAreKeptUnasked) {
#if defined(__linux__) && !defined(PX_ASAN)
  GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process, which has not asked to keep memory
  EXPECT_EXIT(
      {
        const size_t MiB = size_t(1) << 20;
        if (PxKeepsConversionMemory())
          std::_Exit(3);
        // The ZX picture's two planes: the working image (1.5 MiB) and the carried error (1.1 MiB).
        void *image = PxAllocateConversionBlock(3 * MiB / 2);
        void *carried = PxAllocateConversionBlock(9 * MiB / 8);
        std::memset(carried, 0x5A, 9 * MiB / 8);
        PxFreeConversionBlock(image);
        PxFreeConversionBlock(carried);
        // Both take a huge page: either serves either.
        void *carriedAgain = PxAllocateConversionBlock(9 * MiB / 8);
        void *imageAgain = PxAllocateConversionBlock(3 * MiB / 2);
        if (std::minmax(imageAgain, carriedAgain) != std::minmax(image, carried))
          std::_Exit(4);
        if (std::string(static_cast<const char *>(carriedAgain), 9 * MiB / 8) != std::string(9 * MiB / 8, '\0'))
          std::_Exit(5);
        PxFreeConversionBlock(imageAgain);
        PxFreeConversionBlock(carriedAgain);
        // A block above 4 MiB is unmapped when freed: mincore refuses its address.
        void *large = PxAllocateConversionBlock(6 * MiB);
        std::memset(large, 1, 6 * MiB);
        PxFreeConversionBlock(large);
        unsigned char resident = 0;
        if (mincore(large, 4096, &resident) != -1)
          std::_Exit(6);
        // Four blocks of 2 MiB freed: only 8 MiB stay, so the oldest left and a fifth is mapped afresh.
        void *blocks[5];
        for (void *&block : blocks)
          block = PxAllocateConversionBlock(2 * MiB);
        for (void *block : blocks)
          PxFreeConversionBlock(block);
        if (mincore(blocks[0], 4096, &resident) != -1 || mincore(blocks[4], 4096, &resident) != 0)
          std::_Exit(7);
        PxReleaseConversionMemory();
        if (mincore(blocks[4], 4096, &resident) != -1)
          std::_Exit(8);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
#else
  GTEST_SKIP() << "Linux only, not under AddressSanitizer";
#endif
}

TEST(PxImage, CopyResetsCursorAndError) {
  auto src = LinImage(2, 1, {LinRed, LinBlue});
  src->SetMirror(true);
  src->AddSquaredError(LinBlack, LinWhite);
  EXPECT_EQ(src->SquaredError(), 3.0);
  auto copy = TPxImage::CreateCopy(*src);
  EXPECT_FALSE(copy->Mirror());
  EXPECT_EQ(copy->SquaredError(), 0.0);
  ExpectLin(copy->GetPixels(0, 0), LinRed);
  ExpectLin(copy->GetPixels(1, 0), LinBlue);
}

TEST(PxImage, SizeLimitsAreRefused) {
  EXPECT_THROW(TPxImage(-1, 4), Exception);
  EXPECT_THROW(TPxImage(40000, 1), Exception);
  TPxImage empty(0, 0);
  EXPECT_EQ(empty.MaxLuminance(), 0.0);
}

TEST(PxImage, RowCountAndRowCopies) {
  auto img = LinImage(2, 3, {LinRed, LinRed, LinGreen, LinGreen, LinBlue, LinBlue});
  img->SetRowCount(3);
  ExpectLin(img->GetPixels(1, 2), LinBlue);

  TPxImage part(2, 1);
  part.CopyRowsFrom(*img, 1);
  ExpectLin(part.GetPixels(0, 0), LinGreen);
  part.SetRowCount(2);
  EXPECT_EQ(part.Height(), 2);
  EXPECT_FALSE(part.GetPixels(0, 0)->LinRGBValid());
  EXPECT_FALSE(part.GetPixels(0, 0)->StdRGBValid());
  part.CopyRowsFrom(*img, 1);
  ExpectLin(part.GetPixels(1, 1), LinBlue);

  TPxImage narrow(1, 1);
  EXPECT_THROW(narrow.CopyRowsFrom(*img, 0), Exception);
  // Rows beyond the source are refused instead of read past its end.
  EXPECT_THROW(part.CopyRowsFrom(*img, 2), Exception);
  EXPECT_THROW(part.CopyRowsFrom(*img, -1), Exception);
}

TEST(PxImage, CollectColorsByRows) {
  auto img = LinImage(2, 3, {LinRed, LinRed, LinGreen, LinRed, LinBlue, LinWhite});
  TPxPalette256 all;
  img->CollectColors(all, 0, 0);
  ASSERT_EQ(all.GetCount(), 4);
  EXPECT_EQ(all.GetRGBQuad(0), 0xFF0000u);
  EXPECT_EQ(all.GetRGBQuad(1), 0x00FF00u);
  EXPECT_EQ(all.GetPColor(0)->UseCount, 2);

  TPxPalette256 last;
  img->CollectColors(last, 2, 0);
  ASSERT_EQ(last.GetCount(), 2);
  EXPECT_EQ(last.GetRGBQuad(0), 0x0000FFu);

  TPxPalette256 middle;
  img->CollectColors(middle, 1, 1);
  EXPECT_EQ(middle.GetCount(), 2);
  EXPECT_THROW(img->CollectColors(middle, 2, 2), Exception);
}

TEST(PxImage, LightnessAndSaturation) {
  struct Case {
    int32_t lightness;
    TPxLinRGBColor in, want;
  };
  const double third = 1 - 0.6666666666666667;
  const Case cases[] = {
      {0, {0.3, 0.6, 0.9}, {0.3, 0.6, 0.9}},
      {-67, {0.3, 0.6, 0.9}, {0.3 * third, 0.6 * third, 0.9 * third}},
      {-66, {0.3, 0.6, 0.9}, {0.3 * third, 0.6 * third, 0.9 * third}},
      {50, {0, 0.5, 1}, {0.5, 0.75, 1}},
      {-50, {0, 0.5, 1}, {0, 0.25, 0.5}},
      {90, {0.2, 0.2, 0.2}, {1 - (1 - 0.2) * (1 - 0.9), 1 - (1 - 0.2) * (1 - 0.9), 1 - (1 - 0.2) * (1 - 0.9)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lightness);
    auto img = LinImage(1, 1, {c.in});
    img->ApplyLightnessSaturation(c.lightness, 0);
    ExpectLin(img->GetPixels(0, 0), c.want);
  }

  // Saturation works on HSL: +90 keeps a fully saturated colour at 1, -90 multiplies by 1 - 0.9.
  auto img = LinImage(2, 1, {{1, 0, 0}, {0.2, 0.4, 0.6}});
  TPxHSLColor before = img->GetPixels(1, 0)->GetHSL();
  img->ApplyLightnessSaturation(0, 90);
  EXPECT_EQ(img->GetPixels(0, 0)->GetHSL().S, 1.0);
  img = LinImage(2, 1, {{1, 0, 0}, {0.2, 0.4, 0.6}});
  img->ApplyLightnessSaturation(0, -90);
  TPxHSLColor after = img->GetPixels(1, 0)->GetHSL();
  EXPECT_EQ(after.S, before.S * (1 + -0.9));
  EXPECT_EQ(after.H, before.H);
  EXPECT_EQ(after.L, before.L);
}

TEST(PxImage, LuminanceFits) {
  TPxPalette256 pal;
  pal.AddLinRGB({0.5, 0.5, 0.5});
  pal.AddLinRGB({0.2, 0.2, 0.2});
  pal.AddLinRGB(LinWhite);
  pal.AddLinRGB(LinBlack);
  pal.GetPColor(2)->Excluded = true;
  pal.GetPColor(3)->Excluded = true;
  // Brightest usable entry 0.5, darkest 0.2: white scales down to 0.5, black lifts to 0.2, 0.3 stays.
  auto img = LinImage(3, 1, {LinWhite, LinBlack, {0.3, 0.3, 0.3}});
  img->FitLuminanceToPalette(pal);
  TPxLinRGBColor w = img->GetPixels(0, 0)->GetLinRGB();
  EXPECT_DOUBLE_EQ(w.R, 0.5);
  EXPECT_DOUBLE_EQ(w.B, 0.5);
  const double lifted = 1 - (1 - 0.0) * (1 - 0.2) / (1 - 0.0);
  ExpectLin(img->GetPixels(1, 0), {lifted, lifted, lifted});
  ExpectLin(img->GetPixels(2, 0), {0.3, 0.3, 0.3});

  auto lim = LinImage(2, 1, {{1, 1, 0}, {0.1, 0.1, 0.1}});
  double y = lim->GetPixels(0, 0)->GetLuminance();
  EXPECT_EQ(lim->MaxLuminance(), y);
  lim->LimitLuminance(0.5);
  ExpectLin(lim->GetPixels(0, 0), {1 * (0.5 / y), 1 * (0.5 / y), 0});
  ExpectLin(lim->GetPixels(1, 0), {0.1, 0.1, 0.1});
}

TEST(PxImage, MakeGrayAndCaches) {
  auto img = LinImage(1, 1, {{1, 0, 0}});
  img->MakeGray();
  TPxColorValue *c = img->GetPixels(0, 0);
  EXPECT_EQ(c->GetLuminance(), 0.212655);
  ExpectLin(c, {0.212655, 0.212655, 0.212655});
  TBitmap32 bmp(1, 1);
  bmp.SetPixel(0, 0, 0xFF336699);
  TPxImage fromBmp(bmp);
  fromBmp.CacheLinearAndLuminance();
  EXPECT_TRUE(fromBmp.GetPixels(0, 0)->LinRGBValid());
  EXPECT_TRUE(fromBmp.GetPixels(0, 0)->LuminanceValid());
}

// Filling the caches row range by row range on the pool leaves every record exactly as one pass on the
// calling thread does (the records byte for byte), for pictures below and above the size that goes to the
// pool, with records whose source is the bytes, a linear value or HSL, some already cached.
TEST(PxImage, CachesFilledOnThePoolEqualASerialPass) {
  for (const auto &[w, h] : {std::pair<int32_t, int32_t>{37, 5}, {160, 128}, {256, 192}}) {
    TBitmap32 bmp(w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        bmp.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>((x * 7919 + y * 104729) & 0xFFFFFF));
    auto fill = [&](int32_t AProcessors) {
      TProcessorCountGuard processors(AProcessors);
      auto img = std::make_unique<TPxImage>(bmp);
      for (size_t i = 0; i < img->PixelCount(); i += 3) {
        TPxColorValue &p = img->PixelData()[i];
        if (i % 2)
          p.SetLinRGB({0.25 + 1e-3 * static_cast<double>(i % 97), 0.5, 0.125});
        else
          p.SetHSL({static_cast<double>(i % 360), 0.5, 0.4});
        if (i % 5 == 0)
          p.GetLuminance();
      }
      img->CacheLinearAndLuminance();
      return img;
    };
    const auto serial = fill(1), pooled = fill(4);
    ASSERT_EQ(std::memcmp(serial->PixelData(), pooled->PixelData(), serial->PixelCount() * sizeof(TPxColorValue)), 0)
        << w << "x" << h;
    for (size_t i = 0; i < pooled->PixelCount(); ++i)
      ASSERT_TRUE(pooled->PixelData()[i].LinRGBValid() && pooled->PixelData()[i].LuminanceValid()) << i;
  }
}

// A fresh block from half a huge page on (a 256 x 192 working image is 1.5 MiB) lies on whole huge pages of
// its own, aligned to one and advised, so it faults in 2 MiB at a time where the system offers them on
// request; it still reads as zeros.  Only on a system with transparent huge pages.
TEST(ConversionBlocks, LargeFreshBlocksAskForHugePages) {
  if (!SystemHasHugePages())
    GTEST_SKIP() << "no transparent huge pages";
  const size_t MiB = size_t(1) << 20;
  PxReleaseConversionMemory();
  for (size_t size : {MiB, 3 * MiB / 2 + 100, 24 * MiB}) {
    SCOPED_TRACE(size);
    void *block = PxAllocateConversionBlock(size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(static_cast<const char *>(block) + size / 2, 4096), std::string(4096, '\0'));
#if !defined(PX_ASAN) // AddressSanitizer's heap holds them, as it holds every other block
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % PxHugePageBytes, 0u);
    EXPECT_TRUE(AdvisedForHugePages(block, size));
#endif
    PxFreeConversionBlock(block);
  }
  PxReleaseConversionMemory();
}

// A freed large buffer goes back to the system at once, even where the allocator would keep a block of its
// size (glibc keeps freed blocks below the largest block freed so far); the count of large-buffer bytes
// follows.
TEST(LargeBuffers, FreedOnesGoBackToTheSystem) {
#if defined(__linux__) && !defined(PX_ASAN)
  const size_t MiB = size_t(1) << 20;
  std::free(std::malloc(24 * MiB)); // the allocator now keeps blocks below 24 MiB in its heap
  const size_t before = PxLargeBufferBytes();
  void *block = PxAllocateLargeBuffer(6 * MiB + 3);
  EXPECT_EQ(PxLargeBufferBytes(), before + 8 * MiB);
  std::memset(block, 0x5A, 6 * MiB + 3);
  PxFreeLargeBuffer(block, 6 * MiB + 3);
  EXPECT_EQ(PxLargeBufferBytes(), before);
  unsigned char resident = 0;
  const uintptr_t middle = (reinterpret_cast<uintptr_t>(block) + 3 * MiB) & ~uintptr_t(4095);
  // Unmapped: mincore refuses the address.
  EXPECT_EQ(mincore(reinterpret_cast<void *>(middle), 4096, &resident), -1);
#else
  GTEST_SKIP() << "Linux only, not under AddressSanitizer";
#endif
}

#if defined(__linux__) && !defined(PX_ASAN)
// The system maps pages on request (madvise MADV_POPULATE_WRITE, Linux 5.14 and later).
static bool SystemMapsPagesOnRequest() {
#ifndef MADV_POPULATE_WRITE
  constexpr int MADV_POPULATE_WRITE = 23;
#endif
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void *probe = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (probe == MAP_FAILED)
    return false;
  const bool populates = madvise(probe, 2 * page, MADV_POPULATE_WRITE) == 0;
  munmap(probe, 2 * page);
  return populates;
}
#endif

// A fresh block of a few hundred kilobytes to a few megabytes (a small picture's working image, which is
// written whole right away) has its pages mapped when it is made, not one fault at a time as it is first
// written.  Only where the system maps pages on request (Linux 5.14 and later).
TEST(ConversionBlocks, MidSizedFreshBlocksAreMappedAtOnce) {
#if defined(__linux__) && !defined(PX_ASAN)
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  if (!SystemMapsPagesOnRequest())
    GTEST_SKIP() << "the system does not map pages on request";
  PxReleaseConversionMemory();
  for (size_t size : {size_t(256) << 10, (size_t(3) << 19) + 100, (size_t(3) << 20) + 7}) {
    SCOPED_TRACE(size);
    void *block = PxAllocateConversionBlock(size);
    ASSERT_NE(block, nullptr);
    const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(page - 1);
    std::vector<unsigned char> resident((end - first) / page);
    ASSERT_EQ(mincore(reinterpret_cast<void *>(first), end - first, resident.data()), 0);
    EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) == 0; }), 0);
    EXPECT_EQ(std::string(static_cast<const char *>(block) + size / 2, 4096), std::string(4096, '\0'));
    // Dirtied and freed, the memory comes back mapped (it is not asked for again) and zeroed.
    std::memset(block, 0x5A, size);
    PxFreeConversionBlock(block);
    block = PxAllocateConversionBlock(size);
    ASSERT_NE(block, nullptr);
    const uintptr_t again = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t againEnd = (reinterpret_cast<uintptr_t>(block) + size) & ~(page - 1);
    resident.assign((againEnd - again) / page, 0);
    ASSERT_EQ(mincore(reinterpret_cast<void *>(again), againEnd - again, resident.data()), 0);
    EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) == 0; }), 0);
    EXPECT_TRUE(std::all_of(static_cast<const char *>(block), static_cast<const char *>(block) + size,
                            [](char c) { return c == 0; }));
    PxFreeConversionBlock(block);
  }
  PxReleaseConversionMemory();
#else
  GTEST_SKIP() << "Linux only, not under AddressSanitizer";
#endif
}

// A fresh large buffer that one thread is about to write whole has the pages of the range asked for mapped
// beforehand, split over the pool's processors, and its contents stay as the system gave them (zero).  On one
// processor nothing is asked (the writer's own faults do it).  Only where the system maps pages on request.
TEST(LargeBuffers, PopulatedOnThePoolBeforeTheyAreWritten) {
#if defined(__linux__) && !defined(PX_ASAN)
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  if (!SystemMapsPagesOnRequest())
    GTEST_SKIP() << "the system does not map pages on request";
  const size_t MiB = size_t(1) << 20;
  const auto residentPages = [&](const char *AFirst, size_t ABytes) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(AFirst) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(AFirst) + ABytes + page - 1) & ~(page - 1);
    std::vector<unsigned char> resident((end - first) / page);
    EXPECT_EQ(mincore(reinterpret_cast<void *>(first), end - first, resident.data()), 0);
    return std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; });
  };
  for (int32_t processors : {1, 2, 3, 8}) {
    SCOPED_TRACE(processors);
    TProcessorCountGuard count(processors);
    const size_t bytes = 13 * MiB + 5;
    char *block = static_cast<char *>(PxAllocateLargeBuffer(bytes));
    // A range that starts and ends inside huge pages.
    char *from = block + 3 * MiB / 2 + 100;
    const size_t length = 9 * MiB + 17;
    PxPopulateLargeBuffer(from, length);
    const ptrdiff_t pages = static_cast<ptrdiff_t>((length + page - 1) / page);
    if (processors == 1)
      EXPECT_EQ(residentPages(from, length), 0);
    else
      EXPECT_GE(residentPages(from, length), pages);
    EXPECT_TRUE(std::all_of(from, from + length, [](char c) { return c == 0; }));
    std::memset(block, 0x5A, bytes);
    PxFreeLargeBuffer(block, bytes);
  }
#else
  GTEST_SKIP() << "Linux only, not under AddressSanitizer";
#endif
}

// Large buffers take whole huge pages of their own, aligned to one and advised before the caller writes
// them, so that they fault in 2 MiB at a time; a vector of them reserves such a block and fills it.
// Smaller ones come from the heap.  Only on a system with transparent huge pages.
TEST(LargeBuffers, LargeOnesTakeWholeAdvisedHugePages) {
  if (!SystemHasHugePages())
    GTEST_SKIP() << "no transparent huge pages";
  const size_t MiB = size_t(1) << 20;
  for (size_t bytes : {MiB, 3 * MiB + 5, 8 * MiB}) {
    SCOPED_TRACE(bytes);
    void *block = PxAllocateLargeBuffer(bytes);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % PxHugePageBytes, 0u);
    // Whole huge pages: the last one is advised up to its end.
    const size_t pages = (bytes + PxHugePageBytes - 1) / PxHugePageBytes * PxHugePageBytes;
    EXPECT_TRUE(AdvisedForHugePages(block, pages));
    std::memset(block, 0xA5, bytes);
    PxFreeLargeBuffer(block, bytes);
  }
  // A last huge page used less than a quarter stays on small pages (a 2.2 MiB list would otherwise clear
  // 4 MiB); used a quarter or more, it is advised as the others.
  for (const auto &[bytes, advised] : {std::pair{2 * MiB + MiB / 4 + 8, 2 * MiB}, std::pair{4 * MiB + 1, 4 * MiB},
                                       std::pair{2 * MiB + MiB / 2, 4 * MiB}, std::pair{MiB + MiB / 2, 2 * MiB}}) {
    SCOPED_TRACE(bytes);
    char *block = static_cast<char *>(PxAllocateLargeBuffer(bytes));
    EXPECT_TRUE(AdvisedForHugePages(block, advised));
    if (advised < bytes) {
      EXPECT_FALSE(AdvisedForHugePages(block + advised, bytes - advised));
    }
    std::memset(block, 0xA5, bytes);
    PxFreeLargeBuffer(block, bytes);
  }
  TPxLargeVector<uint32_t> keys;
  keys.reserve(MiB);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(keys.data()) % PxHugePageBytes, 0u);
  EXPECT_TRUE(AdvisedForHugePages(keys.data(), MiB * sizeof(uint32_t)));
  keys.assign(MiB, 7);
  EXPECT_EQ(keys[MiB - 1], 7u);
  for (size_t bytes : {size_t(1), size_t(4096), MiB - 1}) {
    void *block = PxAllocateLargeBuffer(bytes);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xA5, bytes);
    PxFreeLargeBuffer(block, bytes);
  }
}
