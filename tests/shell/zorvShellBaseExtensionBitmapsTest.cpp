/*
 * Checks the bitmap helpers against values worked out by hand: row strides, colour tables, pixel
 * decoding, the alpha test, the monochrome mask and nearest-neighbour resizing. Bitmaps come from
 * NewDibSection, are filled through Bits, ScanLine or Palette, and are then read back through the
 * helper under test. The expected numbers rest on one layout: rows run top-down, are padded to
 * four bytes, hold their leftmost pixel in the highest bits, and store colours as blue, green,
 * red. The tests share no state, so they can run in any order.
 */
#include <cstring>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "ExpectRaises.h"
#include "ShellBaseTestSupport.h"
#include "zorvShellBaseExtensionBitmaps.h"
#include "zorvShellBaseExtensionErrors.h"

namespace {

using TBytes = std::vector<uint8_t>;

// A 32-bit bitmap whose bytes count up.
std::unique_ptr<TzorvBitmap> Pattern32(int32_t width, int32_t height) {
  auto bitmap = NewDibSection(width, height, 32);
  // The cast wraps the values at 256. Since 7 is odd, a value recurs only after 256 bytes, so in a
  // small bitmap a misplaced byte shows up.
  for (size_t i = 0; i < bitmap->Bits().size(); ++i)
    bitmap->Bits()[i] = static_cast<uint8_t>(i * 7 + 1);
  return bitmap;
}

// ---- bitmap helpers ----

TEST(DibHelpers, StrideColourCountAndMask) {
  // A row takes its bits rounded up to a multiple of 32: 33 pixels of 1 bit need 5 bytes and get
  // 8, 3 pixels of 24 bits need 9 and get 12.
  struct TCase {
    int32_t Width, Bits, Stride;
  } strides[] = {{1, 1, 4}, {32, 1, 4}, {33, 1, 8}, {3, 24, 12}, {10, 15, 20}, {10, 16, 20}, {7, 4, 4}, {5, 32, 20}};
  for (const TCase &c : strides)
    EXPECT_EQ(DibStride(c.Width, c.Bits), c.Stride) << c.Width << " x " << c.Bits;
  // Up to 8 bits the count is two to the power of the depth; 16 bits and the invalid depth 0 have
  // no table.
  EXPECT_EQ(DibColorCount(1), 2);
  EXPECT_EQ(DibColorCount(8), 256);
  EXPECT_EQ(DibColorCount(16), 0);
  EXPECT_EQ(DibColorCount(0), 0);
  // The mask has as many low bits set as the depth says, and is 0 outside 1 to 8.
  EXPECT_EQ(BitMask(1), 1u);
  EXPECT_EQ(BitMask(4), 15u);
  EXPECT_EQ(BitMask(8), 255u);
  EXPECT_EQ(BitMask(0), 0u);
  EXPECT_EQ(BitMask(9), 0u);
}

TEST(DibHelpers, SectionsInfoAndRows) {
  auto bitmap = NewDibSection(10, 3, 4);
  // Ten 4-bit pixels fill 5 bytes, padded to 8; three such rows give the 24 bytes.
  EXPECT_EQ(GetBitmapDim(*bitmap), (TzorvBitmapDim{10, 3, 4, 24}));
  EXPECT_EQ(GetBitmapSize(*bitmap), (TSize{10, 3}));
  EXPECT_EQ(bitmap->Palette()[0], 0u);
  EXPECT_EQ(bitmap->Palette()[1], 0x00FFFFFFu);
  TzorvBitmapInfo info;
  FillBitmapInfo(*bitmap, info);
  EXPECT_EQ(info.Header.Size, 40u);
  EXPECT_EQ(info.Header.Height, -3); // top-down
  EXPECT_EQ(info.Header.BitCount, 4);
  EXPECT_EQ(info.Header.SizeImage, 24u);
  EXPECT_EQ(info.Header.ClrUsed, 16u);

  // The rows become 0x11, 0x22 and 0x33 throughout, so one byte tells which row was copied.
  for (int y = 0; y < 3; ++y)
    std::memset(bitmap->ScanLine(y), 0x11 * (y + 1), 8);
  bitmap->Palette()[5] = 0x123456;
  // Room for exactly two rows of 8 bytes.
  TBytes rows(16);
  std::array<uint32_t, 256> palette{};
  // Start row 1 with count -1 means all rows from there to the end; the result is the number of
  // rows copied.
  EXPECT_EQ(ReadDibBits(*bitmap, rows, &palette, 1, -1), 2); // rows 1 and 2
  EXPECT_EQ(rows[0], 0x22);
  EXPECT_EQ(rows[8], 0x33);
  EXPECT_EQ(palette[5], 0x123456u);
  // One byte less than a single row, which must raise and not copy a part.
  TBytes small(7);
  EXPECT_THROW(ReadDibBits(*bitmap, small, nullptr, 0, 1), EOutOfResources);
  EXPECT_THROW(ReadDibBits(*bitmap, rows, nullptr, 3, 1), EOutOfResources); // no row to copy

  // Either side being 0 or negative is refused, and so are depths 15 and 2, though DibStride
  // accepts 15. The last case would need 70000 * 70000 * 4 bytes, about 19.6 billion, far beyond
  // 32-bit arithmetic.
  for (auto [w, h, bits] : {std::tuple{0, 1, 8}, {1, 0, 8}, {-1, 1, 8}, {1, 1, 15}, {1, 1, 2}, {70000, 70000, 32}})
    EXPECT_THROW(NewDibSection(w, h, bits), EOutOfResources) << w << " x " << h << " x " << bits;
}

TEST(DibHelpers, ReadPixelsOfEveryDepth) {
  std::array<uint32_t, 256> palette{};
  palette[1] = 0x00102030;
  palette[0xA] = 0x7F405060; // the table's fourth byte is not alpha
  palette[0xB] = 0x00708090;
  // Row holds the raw bytes and Pixels the values of successive reads. For example 0x40 is
  // 01000000 in binary, giving table entries 0, 1, 0, and the bytes 0xFF, 0x7F form 0x7FFF, whose
  // 5-bit parts of 31 become 31 * 8 = 0xF8.
  struct TCase {
    const char *Name;
    int32_t Bits;
    TBytes Row;
    std::vector<uint32_t> Pixels;
  } cases[] = {
      {"1 bit, most significant first", 1, {0x40}, {0xFF000000, 0xFF102030, 0xFF000000}},
      {"4 bits, high nibble first", 4, {0xAB, 0x10}, {0xFF405060, 0xFF708090, 0xFF102030, 0xFF000000}},
      {"8 bits", 8, {0x0B, 0x01}, {0xFF708090, 0xFF102030}},
      {"16 bits 5-5-5, shifted not scaled", 16, {0xFF, 0x7F, 0x1F, 0x00}, {0xFFF8F8F8, 0xFF0000F8}},
      {"24 bits blue green red", 24, {1, 2, 3, 4, 5, 6}, {0xFF030201, 0xFF060504}},
      {"32 bits keep alpha", 32, {1, 2, 3, 0, 4, 5, 6, 7}, {0x00030201, 0x07060504}},
  };
  for (const TCase &c : cases) {
    // ReadDibPixel moves both cursor and offset on, so they are set once for a row and the reads
    // must follow in order.
    const uint8_t *cursor = c.Row.data();
    int32_t offset = 0;
    for (uint32_t expected : c.Pixels)
      EXPECT_EQ(ReadDibPixel(cursor, offset, c.Bits, palette), expected) << c.Name;
  }
  const uint8_t byte = 0;
  const uint8_t *cursor = &byte;
  int32_t offset = 0;
  ExpectRaises<Exception>([&] { ReadDibPixel(cursor, offset, 2, palette); }, "Not supported yet", "2 bits read");
}

TEST(DibHelpers, AlphaTestAndMonochromeMask) {
  auto rgb = NewDibSection(2, 1, 24);
  std::memset(rgb->Bits().data(), 0xFF, rgb->Bits().size());
  EXPECT_FALSE(BitmapHasAlpha(*rgb)); // 24 bits never have alpha
  auto argb = NewDibSection(3, 2, 32);
  EXPECT_FALSE(BitmapHasAlpha(*argb));
  // The fourth byte of the last pixel in the last row: a single non-zero alpha byte is enough, and
  // the search must reach the very end.
  argb->ScanLine(1)[4 * 2 + 3] = 1;
  EXPECT_TRUE(BitmapHasAlpha(*argb));

  // Luminance above 127 is light: mid-grey 128 gives 1, 127 gives 0; pure green is light, pure blue dark.
  const uint8_t pixels[] = {128, 128, 128, 127, 127, 127, 0, 255, 0, 255, 0, 0};
  auto colours = NewDibSection(4, 1, 24);
  std::memcpy(colours->ScanLine(0), pixels, sizeof pixels);
  auto mask = CreateMonochromeMask(*colours);
  EXPECT_EQ(mask->BitsPerPixel(), 1);
  EXPECT_EQ(mask->ScanLine(0)[0], 0xA0); // 1 0 1 0
}

TEST(DibHelpers, NearestNeighbourResize) {
  // 1 bit, 32 x 32 to 16 x 16: every second pixel of every second row, starting with the first.
  auto mono = NewDibSection(32, 32, 1);
  // The odd columns are all set and the odd rows are clear in their even columns. Sampling a wrong
  // column or row would therefore break the diagonal pattern that the even positions carry.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if ((x % 2 == 0 && y % 2 == 0 && (x / 2 + y / 2) % 3 == 0) || (x % 2 == 1))
        mono->ScanLine(y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  auto half = ResizeBitmap(*mono, TSize{16, 16});
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(MaskAt(*half, x, y), (x + y) % 3 == 0) << x << ", " << y;

  // 4 bits up from 2 x 2 to 5 x 3 keeps the table; the same size copies every byte.
  auto nibbles = NewDibSection(2, 2, 4);
  nibbles->Palette()[7] = 0xABCDEF;
  // Two pixels, 1 in the high nibble and 7 in the low one.
  nibbles->ScanLine(0)[0] = 0x17;
  nibbles->ScanLine(1)[0] = 0x23;
  auto wide = ResizeBitmap(*nibbles, TSize{5, 3});
  EXPECT_EQ(wide->Palette()[7], 0xABCDEFu);
  // Columns 0 to 4 map to 0, 0.4, 0.8, 1.2 and 1.6, cut to 0, 0, 0, 1, 1; rows 0 to 2 map to 0,
  // 0.67 and 1.33, cut to 0, 0, 1.
  const int expected[3][5] = {{1, 1, 1, 7, 7}, {1, 1, 1, 7, 7}, {2, 2, 2, 3, 3}}; // column Trunc(x * 0.4)
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ((wide->ScanLine(y)[x / 2] >> (x % 2 ? 0 : 4)) & 15, expected[y][x]) << x << ", " << y;
  auto source = Pattern32(3, 3);
  EXPECT_EQ(ResizeBitmap(*source, TSize{3, 3})->Bits(), source->Bits());
}

} // namespace
