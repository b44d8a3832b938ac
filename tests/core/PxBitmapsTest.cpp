/*
 * Checks the bitmap classes of 1, 4, 8 and 24 bits at two levels: the raw DIB bytes and colour
 * tables they keep, and the colours read or rendered from them. MakeBitmap and MakePalette supply
 * the inputs, and the palette's formula explains the colour constants expected in later tests.
 * Other tests cover scaled copies, frames, who owns detached pixels and extracted frames, refused
 * sizes, and the two list classes. Each test builds its own objects, so their order does not
 * matter.
 */
#include "PxBitmaps.h"
#include "ExpectRaises.h"

#include <gtest/gtest.h>

#include "PxPalette.h"
#include "SysUtils.h"

namespace {

// Colour i is (i, 7i, 255 - i), each cut to a byte; colour 2 is (2, 14, 253), the 0x020EFD
// expected below. Beyond 256 the bytes wrap, so entry 256 repeats entry 0, yet it still counts
// towards the palette's size.
std::unique_ptr<TPxPalette256> MakePalette(int32_t count) {
  auto palette = std::make_unique<TPxPalette256>();
  for (int32_t i = 0; i < count; ++i)
    palette->AddRGB(static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i));
  return palette;
}

// Any depth other than 1, 4 and 8 gives a 24-bit bitmap.
std::unique_ptr<TPxBitmap> MakeBitmap(int bits, int32_t width, int32_t height) {
  switch (bits) {
  case 1: return std::make_unique<TPxBitmap1>(width, height);
  case 4: return std::make_unique<TPxBitmap4>(width, height);
  case 8: return std::make_unique<TPxBitmap8>(width, height);
  default: return std::make_unique<TPxBitmap24>(width, height);
  }
}

} // namespace

TEST(Bitmaps, DIBRowSizesAndColourTableSizes) {
  // Rows are padded to whole 32-bit units: 33 pixels of 1 bit take 64 bits, or 8 bytes, and 3
  // pixels of 24 bits take 72, padded to 96, or 12 bytes. Width 0 gives an empty row.
  struct {
    int32_t Width, Bits, BytesPerLine;
  } rows[] = {{1, 1, 4}, {33, 1, 8}, {3, 24, 12}, {10, 15, 20}, {0, 8, 0}, {9, 4, 8}, {4, 8, 4}, {5, 8, 8}};
  for (auto r : rows)
    EXPECT_EQ(PxDIBBytesPerLine(r.Width, r.Bits), r.BytesPerLine) << r.Width << " x " << r.Bits << " bits";
  // Depths from 1 to 8 have 2^bits entries; depth 0 and the depths above 8 have no table.
  struct {
    int32_t Bits, Entries;
  } tables[] = {{0, 0}, {1, 2}, {2, 4}, {4, 16}, {8, 256}, {15, 0}, {16, 0}, {24, 0}};
  for (auto t : tables)
    EXPECT_EQ(PxPaletteSizeForBits(t.Bits), t.Entries) << t.Bits << " bits";
}

// One pixel written into a fresh bitmap; the whole DIB memory is compared, so the bottom-up row order,
// the 32-bit row padding and the neighbours' bits are all checked.
TEST(Bitmaps, PixelsLandInTheBottomUpDIBLayout) {
  // Bytes is the whole DIB memory and Read the value after the excess bits are dropped. In the
  // first case the top row fills bytes 4 to 7, and x = 9 is the second bit from the left of its
  // second byte, hence 0x40 in byte 5. Value 18 in 4 bits keeps 2, and 0x7ABCDEF in 24 bits keeps
  // 0xABCDEF, stored blue first.
  struct {
    int Bits;
    int32_t Width, Height;
    bool Mirror;
    int32_t X, Y, Value;
    std::vector<uint8_t> Bytes;
    int32_t Read;
  } cases[] = {
      {1, 10, 2, false, 9, 0, 1, {0, 0, 0, 0, 0x00, 0x40, 0, 0}, 1}, // row 0 (top) is the last in memory
      {1, 10, 2, true, 0, 0, 1, {0, 0, 0, 0, 0x00, 0x40, 0, 0}, 1},
      {1, 10, 2, false, 0, 1, 7, {0x80, 0, 0, 0, 0, 0, 0, 0}, 1},
      {4, 5, 1, true, 0, 0, 9, {0x00, 0x00, 0x90, 0x00}, 9},
      {4, 5, 1, false, 1, 0, 18, {0x02, 0x00, 0x00, 0x00}, 2},
      {4, 5, 1, false, 4, 0, 0xF, {0x00, 0x00, 0xF0, 0x00}, 0xF},
      {8, 3, 2, false, 2, 0, 0x1AB, {0, 0, 0, 0, 0, 0, 0xAB, 0}, 0xAB},
      {8, 3, 2, true, 2, 1, 0x55, {0x55, 0, 0, 0, 0, 0, 0, 0}, 0x55},
      {24, 2, 2, false, 1, 0, 0x123456, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x56, 0x34, 0x12, 0, 0}, 0x123456},
      {24, 2, 2, true, 0, 1, 0x7ABCDEF, {0, 0, 0, 0xEF, 0xCD, 0xAB, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0xABCDEF},
  };
  for (const auto &c : cases) {
    auto bitmap = MakeBitmap(c.Bits, c.Width, c.Height);
    EXPECT_EQ(bitmap->BitsPerPixel(), c.Bits);
    // Mirroring turns x into width - 1 - x in memory: x = 0 at width 5 lands in column 4. Reading
    // maps x the same way, so GetPixel below uses the coordinates that were written.
    bitmap->SetMirror(c.Mirror);
    bitmap->SetPixel(c.X, c.Y, c.Value);
    const TPxDIB &dib = *bitmap->Handle();
    EXPECT_EQ(std::vector<uint8_t>(dib.Bits.begin(), dib.Bits.end()), c.Bytes)
        << c.Bits << " bits, width " << c.Width << ", mirror " << c.Mirror << ", (" << c.X << ", " << c.Y
        << ") = " << c.Value;
    EXPECT_EQ(bitmap->GetPixel(c.X, c.Y), c.Read) << c.Bits << " bits";
    EXPECT_EQ(dib.SizeImage, c.Bytes.size());
    EXPECT_EQ(bitmap->Bits(), dib.Bits.data());
    // The bottom row comes first in memory, so its scanline is the start of the bits.
    EXPECT_EQ(bitmap->GetScanline(c.Height - 1), dib.Bits.data());
  }
}

// A run written at once stores what SetPixel stores pixel by pixel: the bits that fit, mirrored or not,
// across byte boundaries and leaving the neighbours alone.
TEST(Bitmaps, ARunOfPixelsStoresWhatEachPixelWouldStore) {
  const int32_t width = 13, height = 3;
  std::vector<int32_t> values;
  // The zeros have to clear bits, and the other values are too wide for the small depths: i = 1
  // gives 0x104F8, which is 0 in 1 bit, 8 in 4 bits and 0xF8 in 8 bits.
  for (int32_t i = 0; i < 9; ++i)
    values.push_back(i % 3 == 0 ? 0 : 0x1F3 + i * 0x10305);
  for (int bits : {1, 4, 8, 24})
    for (bool mirror : {false, true}) {
      auto run = MakeBitmap(bits, width, height);
      auto single = MakeBitmap(bits, width, height);
      // Both bitmaps start with every bit of their pixels set, so a zero that is not written, or a
      // neighbour that gets cleared, shows up in the comparison.
      for (TPxBitmap *b : {run.get(), single.get()}) {
        b->SetMirror(mirror);
        for (int32_t y = 0; y < height; ++y)
          for (int32_t x = 0; x < width; ++x)
            b->SetPixel(x, y, 0xFFFFFF);
      }
      // Covers x = 3 to 11 of 0 to 12 in the middle row, which leaves untouched pixels on both
      // sides, above and below. At 1 bit the run crosses from the first byte into the second.
      run->SetPixels(3, 1, values.data(), static_cast<int32_t>(values.size()));
      for (size_t i = 0; i < values.size(); ++i)
        single->SetPixel(3 + static_cast<int32_t>(i), 1, values[i]);
      EXPECT_EQ(std::vector<uint8_t>(run->Handle()->Bits.begin(), run->Handle()->Bits.end()),
                std::vector<uint8_t>(single->Handle()->Bits.begin(), single->Handle()->Bits.end()))
          << bits << " bits, mirror " << mirror;
    }
}

TEST(Bitmaps, ColourTablesFollowThePalette) {
  auto three = MakePalette(3);
  auto many = MakePalette(300);
  TPxBitmap1 plain1(4, 4);
  // Without a palette the 1-bit table is black and white while the bitmap's palette stays empty;
  // the 4-bit table is sixteen zeros.
  EXPECT_EQ(plain1.Handle()->ColorTable, (std::vector<uint32_t>{0x000000, 0xFFFFFF}));
  EXPECT_EQ(plain1.Palette().GetCount(), 0);
  TPxBitmap4 plain4(4, 4);
  EXPECT_EQ(plain4.Handle()->ColorTable, std::vector<uint32_t>(16, 0));
  TPxBitmap4 with3(4, 4, three.get());
  // The table has as many entries as the palette, not the 16 that the depth allows.
  EXPECT_EQ(with3.Handle()->ColorTable, (std::vector<uint32_t>{0x0000FF, 0x0107FE, 0x020EFD}));
  TPxBitmap8 with300(4, 4, many.get());
  // 300 colours are cut to the 256 that 8 bits can index.
  EXPECT_EQ(with300.Handle()->ColorTable.size(), 256u);
  EXPECT_EQ(with300.Handle()->ColorTable[255], many->GetRGBQuad(255));
  EXPECT_EQ(with300.Handle()->BitCount, 8);
  // The bitmap keeps a copy: the caller's palette stays its own.
  three->AddRGB(9, 9, 9);
  EXPECT_EQ(with3.Palette().GetCount(), 3);
}

TEST(Bitmaps, OneBitWithoutPaletteReadsWhiteButRendersBlack) {
  TPxBitmap1 bitmap(3, 1);
  bitmap.SetPixel(1, 0, 1);
  EXPECT_EQ(bitmap.GetStdRGBPixel(1, 0), (TPxStdRGBColor{255, 255, 255}));
  EXPECT_EQ(bitmap.GetStdRGBPixel(0, 0), (TPxStdRGBColor{0, 0, 0}));
  // Every pixel comes out opaque black, the set one included, though the DIB's own table holds
  // white at 1. PxDIBToBitmap32, tested further down, does use that table.
  TBitmap32 rendered = bitmap.ToBitmap32(1, 1);
  for (int32_t x = 0; x < 3; ++x)
    EXPECT_EQ(rendered.Pixel(x, 0), 0xFF000000u) << x;
  // Turns the row 0, 1, 0 into 1, 0, 1.
  bitmap.InvertPixels();
  EXPECT_EQ(bitmap.GetPixel(0, 0), 1);
  EXPECT_EQ(bitmap.GetPixel(1, 0), 0);
  EXPECT_EQ(bitmap.GetPixel(2, 0), 1);
}

TEST(Bitmaps, ToBitmap32ScalesBlocksAndSetsAlpha) {
  auto palette = MakePalette(3);
  TPxBitmap4 bitmap(2, 1, palette.get());
  bitmap.SetPixel(0, 0, 2);
  bitmap.SetPixel(1, 0, 5); // beyond the palette: black
  EXPECT_EQ(bitmap.GetStdRGBPixel(0, 0), (TPxStdRGBColor{2, 14, 253}));
  // Factors 2 and 3 turn 2 x 1 pixels into 4 x 3, so output columns 0 and 1 show source pixel 0
  // and columns 2 and 3 show source pixel 1.
  TBitmap32 out = bitmap.ToBitmap32(2, 3);
  ASSERT_EQ(out.Width(), 4);
  ASSERT_EQ(out.Height(), 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x)
      EXPECT_EQ(out.Pixel(x, y), x < 2 ? 0xFF020EFDu : 0xFF000000u) << x << ", " << y;

  TPxBitmap24 rgb(1, 2);
  rgb.SetPixel(0, 1, 0x102030);
  TBitmap32 rgbOut = rgb.ToBitmap32(1, 1);
  EXPECT_EQ(rgbOut.Pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(rgbOut.Pixel(0, 1), 0xFF102030u);
  EXPECT_EQ(rgb.GetStdRGBPixel(0, 1), (TPxStdRGBColor{0x10, 0x20, 0x30}));

  // A zero or negative factor on either axis must be refused, for indexed and true-colour
  // rendering and for scaled copies alike.
  for (auto [sx, sy] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{-1, 2}}) {
    ExpectRaises<Exception>([&] { (void)bitmap.ToBitmap32(sx, sy); }, "Internal error",
                            std::to_string(sx) + " x " + std::to_string(sy));
    EXPECT_THROW(rgb.ToBitmap32(sx, sy), Exception);
    EXPECT_THROW(bitmap.CreateScaledCopy(sx, sy), Exception);
  }
  // A product beyond the picture limits is refused before anything is allocated.
  EXPECT_THROW(bitmap.ToBitmap32(0x40000000, 1), Exception);
}

// What a saved picture shows: the DIB's own colour table, whatever palette the bitmap was made with.
TEST(Bitmaps, DIBToBitmap32ShowsTheColourTable) {
  TPxBitmap1 bw(10, 2); // no palette: a black and white table
  bw.SetPixel(9, 1, 1);
  auto palette = MakePalette(3);
  TPxBitmap4 four(3, 1, palette.get());
  four.SetPixel(0, 0, 2);
  four.SetPixel(2, 0, 5); // beyond the table: black
  TPxBitmap8 eight(1, 1, palette.get());
  eight.SetPixel(0, 0, 1);
  TPxBitmap24 rgb(2, 1);
  rgb.SetPixel(1, 0, 0x102030);
  // The points next to the one set in bw, at (8, 1) and (9, 0), would catch a shifted column or
  // swapped rows. Colour 1 of the palette is 0x0107FE, so the 8-bit case expects 0xFF0107FE.
  const struct {
    const TPxBitmap *Bitmap;
    int32_t X, Y;
    uint32_t Expected;
  } cases[] = {{&bw, 9, 1, 0xFFFFFFFFu},   {&bw, 8, 1, 0xFF000000u},
               {&bw, 9, 0, 0xFF000000u},   {&four, 0, 0, 0xFF020EFDu},
               {&four, 2, 0, 0xFF000000u}, {&eight, 0, 0, 0xFF000000u | palette->GetRGBQuad(1)},
               {&rgb, 1, 0, 0xFF102030u},  {&rgb, 0, 0, 0xFF000000u}};
  for (const auto &c : cases) {
    const TBitmap32 out = PxDIBToBitmap32(*c.Bitmap->Handle());
    ASSERT_EQ(out.Width(), c.Bitmap->Width());
    ASSERT_EQ(out.Height(), c.Bitmap->Height());
    EXPECT_EQ(out.Pixel(c.X, c.Y), c.Expected) << c.Bitmap->BitsPerPixel() << " bits at " << c.X << "," << c.Y;
  }
  // Works on a copy, so rgb's own DIB keeps its values for the next check.
  TPxDIB odd = *rgb.Handle();
  odd.BitCount = 16;
  EXPECT_THROW(PxDIBToBitmap32(odd), Exception);
  // Copied afresh to restore the 24-bit depth; the missing byte is then the sole reason for the
  // second refusal.
  odd = *rgb.Handle();
  odd.Bits.pop_back();
  EXPECT_THROW(PxDIBToBitmap32(odd), Exception);
}

TEST(Bitmaps, ScaledCopyRepeatsValuesAndKeepsTheClass) {
  auto palette = MakePalette(4);
  TPxBitmap8 bitmap(2, 2, palette.get());
  bitmap.SetPixel(0, 0, 1);
  bitmap.SetPixel(1, 0, 2);
  bitmap.SetPixel(0, 1, 3);
  // The copy is returned through a base pointer, so the cast below is what shows that the 8-bit
  // class was kept.
  auto copy = bitmap.CreateScaledCopy(3, 2);
  ASSERT_NE(dynamic_cast<TPxBitmap8 *>(copy.get()), nullptr);
  EXPECT_EQ(copy->Width(), 6);
  EXPECT_EQ(copy->Height(), 4);
  EXPECT_EQ(copy->Palette().GetCount(), 4);
  // Each source pixel becomes a block 3 wide and 2 high: (4, 1) reads source (1, 0), value 2.
  // Source (1, 1) was never set and covers the zero case.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x)
      EXPECT_EQ(copy->GetPixel(x, y), bitmap.GetPixel(x / 3, y / 2)) << x << ", " << y;

  // The four-colour palette is passed in on purpose, to show that the copy comes back without one.
  TPxBitmap1 mono(2, 1, palette.get());
  auto monoCopy = mono.CreateSame(1, 1);
  ASSERT_NE(dynamic_cast<TPxBitmap1 *>(monoCopy.get()), nullptr);
  EXPECT_EQ(monoCopy->Palette().GetCount(), 0); // a one-bit copy has no palette
}

TEST(Bitmaps, AddFrameChoosesTheDepthByPaletteSize) {
  // The smallest of 1, 4 and 8 bits that holds the palette is chosen, with 24 beyond that, so the
  // pairs sit on both sides of each limit: 2 and 3, 16 and 17, 256 and 257. No palette means 24
  // bits, whereas an empty one means 1 bit.
  struct {
    int32_t Colors; // -1: no palette
    int32_t Bits;
  } cases[] = {{-1, 24}, {0, 1}, {2, 1}, {3, 4}, {16, 4}, {17, 8}, {256, 8}, {257, 24}};
  TPxBitmap24 bitmap(3, 2);
  // The frames pile up in one bitmap in the order of the cases, which is why the count is 8
  // afterwards and frame 3 is the three-colour one with 4 bits.
  for (auto c : cases) {
    auto palette = c.Colors >= 0 ? MakePalette(c.Colors) : nullptr;
    TPxBitmap &frame = bitmap.AddFrame(palette.get());
    EXPECT_EQ(frame.BitsPerPixel(), c.Bits) << c.Colors << " colours";
    EXPECT_EQ(frame.Width(), 3);
    EXPECT_EQ(frame.Height(), 2);
  }
  ASSERT_NE(bitmap.Frames(), nullptr);
  EXPECT_EQ(bitmap.Frames()->Count(), 8);
  // Hands the list to the caller; the bitmap then has no frames, and a second extraction gives
  // null.
  std::unique_ptr<TPxBitmapList> frames = bitmap.ExtractFrames();
  EXPECT_EQ(bitmap.Frames(), nullptr);
  EXPECT_EQ(frames->GetBitmap(3).BitsPerPixel(), 4);
  EXPECT_EQ(bitmap.ExtractFrames(), nullptr);
}

TEST(Bitmaps, DetachedPixelsOutliveTheBitmap) {
  std::unique_ptr<TPxDIB> dib;
  {
    // The inner scope destroys the bitmap before the pixels are checked, so the DIB must no longer
    // depend on it.
    TPxBitmap8 bitmap(4, 1);
    bitmap.SetPixel(3, 0, 0x77);
    dib = bitmap.DetachHandle();
    EXPECT_EQ(bitmap.Handle(), nullptr);
  }
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(dib->Bits.begin(), dib->Bits.end()), (std::vector<uint8_t>{0, 0, 0, 0x77}));
  EXPECT_EQ(dib->Width, 4);
  EXPECT_EQ(dib->Height, 1);
}

TEST(Bitmaps, TrueColourFromBitmap32DropsAlpha) {
  TBitmap32 source(2, 1);
  // A half-transparent source pixel keeps its colour bytes unchanged, neither blended nor scaled
  // by the alpha, and renders as fully opaque.
  source.SetPixel(0, 0, 0x80112233);
  source.SetPixel(1, 0, 0xFFABCDEF);
  TPxBitmap24 bitmap(source);
  EXPECT_EQ(bitmap.GetPixel(0, 0), 0x112233);
  EXPECT_EQ(bitmap.GetPixel(1, 0), 0xABCDEF);
  EXPECT_EQ(bitmap.ToBitmap32(1, 1).Pixel(0, 0), 0xFF112233u);
}

// A negative side, one overlong side and an excessive area are each refused. 40000 x 1 would need
// just 120000 bytes, so memory use alone does not decide; 30000 x 30000 is 900 million pixels, too
// many even at one bit each.
TEST(Bitmaps, AbsurdSizesAreRefused) {
  EXPECT_THROW(TPxBitmap8(-1, 5), Exception);
  EXPECT_THROW(TPxBitmap24(40000, 1), Exception);
  EXPECT_THROW(TPxBitmap1(30000, 30000), Exception);
}

TEST(BitmapLists, OwnAndIndexTheirBitmaps) {
  // Add takes ownership and returns the new index, counting from 0. An index equal to the count
  // raises EListError, and a null bitmap is refused.
  TPxBitmapList list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Add(std::make_unique<TPxBitmap1>(1, 1)), 0);
  EXPECT_EQ(list.Add(std::make_unique<TPxBitmap24>(2, 1)), 1);
  EXPECT_EQ(list.GetBitmap(1).Width(), 2);
  EXPECT_THROW(list.GetBitmap(2), EListError);
  EXPECT_THROW(list.Add(nullptr), Exception);

  // The list of 32-bit bitmaps follows the same index rules; here a negative index is tried.
  TPxBitmap32List list32;
  EXPECT_EQ(list32.Add(std::make_unique<TBitmap32>(3, 3)), 0);
  EXPECT_EQ(list32.GetBitmap(0).Width(), 3);
  EXPECT_THROW(list32.GetBitmap(-1), EListError);
}
