// The SymbOS ".sgx" reader: files it accepts and refuses (tile rows of equal width, tiles of a row of
// equal height, the end marker optional), the grey and colour decoding, the offered palette types and pixel
// aspects.
#include "PxOpenPlatformSymbOS.h"
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxSourceEngines.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

namespace {

using TBytes = std::vector<uint8_t>;

// A 2-bit tile of AWidth x AHeight, every byte AFill.
TBytes Tile2(int AWidth, int AHeight, uint8_t AFill = 0) {
  // The header is bytes per line, width, height, one byte each. Four pixels share a byte, rounded
  // up: width 5 gives (5 + 3) / 4 = 2. Sizes above 255 would wrap in the casts, so 256 would be
  // stored as 0.
  TBytes tile = {uint8_t((AWidth + 3) / 4), uint8_t(AWidth), uint8_t(AHeight)};
  // The division comes before the multiplication, so lines are padded one by one: 5 x 3 takes 2 *
  // 3 = 6 bytes.
  tile.insert(tile.end(), size_t((AWidth + 3) / 4 * AHeight), AFill);
  return tile;
}

// A 4-bit tile of AWidth x AHeight.
TBytes Tile4(int AWidth, int AHeight, uint8_t AFill = 0) {
  const int perLine = (AWidth + 1) / 2;
  // After the two fixed bytes come three 16-bit fields, low byte first, so pixel data starts at
  // index 8. Width 512 gives 256 bytes per line, stored as 0, 1, which puts the high bytes to use.
  TBytes tile = {0x40,
                 5,
                 uint8_t(perLine),
                 uint8_t(perLine >> 8),
                 uint8_t(AWidth),
                 uint8_t(AWidth >> 8),
                 uint8_t(AHeight),
                 uint8_t(AHeight >> 8)};
  tile.insert(tile.end(), size_t(perLine * AHeight), AFill);
  return tile;
}

// Adds no markers of its own: each case spells out its separators and end marker, or leaves them
// out on purpose.
TBytes Join(std::initializer_list<TBytes> AParts) {
  TBytes out;
  for (const TBytes &part : AParts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The first byte decides: it stands where a 2-bit tile has its bytes per line, so neither 0xFF nor
// 0 can begin a tile.
const TBytes Separator = {0xFF, 0, 0};
const TBytes End = {0, 0, 0};

} // namespace

TEST(SymbOSReader, AcceptsAndRefuses) {
  struct Row {
    const char *What;
    // The hand-written files each break one rule. Width 9 needs 3 bytes per line but declares 2;
    // the tile cut short needs 2 * 2 = 4 data bytes and has 3.
    TBytes File;
    // Row widths are sums over tiles: 5 + 3 matches the 8 below it, while 5 + 1 does not match 5.
    // Heights need to agree only within a row.
    bool Accepted;
  } rows[] = {
      {"one tile", Join({Tile2(5, 3), End}), true},
      {"two rows", Join({Tile2(5, 3), Tile2(3, 3), Separator, Tile2(8, 2), End}), true},
      {"no end marker", Join({Tile2(5, 3), Separator, Tile2(5, 1)}), true},
      {"bytes after the end marker", Join({Tile2(5, 3), End, {0x99, 0x40}}), true},
      {"separator cut short at the end", Join({Tile2(5, 3), {0xFF, 0}}), true},
      {"second row narrower", Join({Tile2(5, 3), Separator, Tile2(4, 3), End}), false},
      {"second row wider", Join({Tile2(5, 3), Separator, Tile2(5, 3), Tile2(1, 3), End}), false},
      {"tiles of a row differ in height", Join({Tile2(5, 3), Tile2(5, 2), End}), false},
      {"bytes per line do not fit the width", Join({{2, 9, 1, 0, 0}, End}), false},
      {"height 0", Join({{1, 4, 0}, End}), false},
      {"tile cut short", TBytes{2, 8, 2, 0, 0, 0}, false},
      {"starts with FF", Join({Separator, Tile2(5, 3), End}), false},
      {"starts with 00", Join({End, Tile2(5, 3)}), false},
      {"starts with 41", TBytes{0x41, 5, 1, 0, 2, 0, 1, 0, 0}, false},
      {"4-level file with a 4-bit tile", Join({Tile2(4, 1), Tile4(4, 1), End}), false},
      {"separator before any tile of a row", Join({Tile2(4, 1), Separator, Separator, Tile2(4, 1)}), false},
      {"16 colours", Join({Tile4(509, 2), Tile4(3, 2), Separator, Tile4(512, 1), End}), true},
      {"16 colours, no end marker", Join({Tile4(6, 2)}), true},
      {"16 colours, kind not 5", TBytes{0x40, 4, 1, 0, 2, 0, 1, 0, 0, 0, 0, 0}, false},
      {"16 colours, width field does not fit", TBytes{0x40, 5, 1, 0, 3, 0, 1, 0, 0, 0, 0, 0}, false},
      {"16 colours of width 0", TBytes{0x40, 5, 0, 0, 0, 0, 1, 0, 0, 0, 0}, false},
      {"16 colours with a 2-bit tile", Join({Tile4(4, 1), Tile2(4, 1), End}), false},
  };
  for (const Row &r : rows) {
    // Both branches name the vector type because a bare braced list cannot be an operand of the
    // conditional operator.
    EXPECT_EQ(Offers("x.sgx", r.File),
              r.Accepted ? std::vector<std::string>{"TPxSymbOS4Engine:3"} : std::vector<std::string>{})
        << r.What;
    // A new reader for each row keeps the result independent of the file parsed before.
    TPxSgxReader reader;
    EXPECT_EQ(reader.Parse(r.File.data(), int64_t(r.File.size()), nullptr), r.Accepted) << r.What;
  }
  // Only with its extension.
  EXPECT_TRUE(Offers("x.bin", Join({Tile2(5, 3), End})).empty());
  EXPECT_EQ(Offers("x.SGX", Join({Tile2(5, 3), End})), (std::vector<std::string>{"TPxSymbOS4Engine:3"}));
  TPxSgxReader reader;
  EXPECT_FALSE(reader.Parse(nullptr, 0, nullptr));
}

// Grey: tiles placed side by side and below each other, the pixel codes decoded; no palette types.
TEST(SymbOSReader, GrayPictures) {
  TBytes right = Tile2(3, 2);
  // Index 3 is the first byte after the header. Pixel n takes bit 7 - n and bit 3 - n: 0xC6 is
  // 1100 0110, giving high only, both, low only. The fourth pair lies beyond width 3.
  right[3] = 0xC6; // values 0, 1, 2
  const TBytes file = Join({Tile2(5, 2, 0x00), right, Separator, Tile2(8, 1, 0x88), End});
  TPxMemoryLoadSource source("x.sgx", file.data(), int32_t(file.size()), false);
  auto offers = source.MatchSourceEngines(RegisteredReaders());
  // The assertion ends the test here, since GetEngine(0) below needs a list with an entry.
  ASSERT_TRUE(offers && offers->Count() == 1);
  TPxSourceEngine &engine = offers->GetEngine(0);
  EXPECT_EQ(engine.Description, "SymbOS 8x3x2 gray image");
  EXPECT_TRUE(engine.PaletteTypes.empty());
  // Square pixels, with "1:2" and "2:1" to choose from (grey and colour alike).
  EXPECT_EQ(engine.PixelAspect, 10);
  // Each aspect number is a bit position in the mask, so the value in force, 10, has its bit set
  // too.
  EXPECT_EQ(engine.PixelAspects, (1u << 1) | (1u << 10) | (1u << 17));
  auto bitmap = engine.GetBitmap();
  ASSERT_TRUE(bitmap);
  // The extra parentheses stop the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(PaletteQuads(bitmap->Palette()), (std::vector<uint32_t>{0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF}));
  EXPECT_EQ(bitmap->GetPixel(0, 0), 3);
  // x = 5 is the first pixel of the right tile, just past the left tile's width.
  EXPECT_EQ(bitmap->GetPixel(5, 0), 0);
  EXPECT_EQ(bitmap->GetPixel(6, 0), 1);
  EXPECT_EQ(bitmap->GetPixel(7, 0), 2);
  // The right tile's second line kept its fill of 0, and two clear bits mean value 3.
  EXPECT_EQ(bitmap->GetPixel(7, 1), 3);
  EXPECT_EQ(bitmap->GetPixel(0, 2), 1); // 0x88: both bits of pixels 0 and 4
  EXPECT_EQ(bitmap->GetPixel(1, 2), 3);
  EXPECT_EQ(bitmap->GetPixel(4, 2), 1);
}

// Colour: two pixels a byte, the high nibble first; the three palette types, linear in force.
TEST(SymbOSReader, ColourPictures) {
  TBytes tile = Tile4(4, 1);
  // The nibbles of 0x1A and 0xF7 give the values 1, 10, 15 and 7 expected below.
  tile[8] = 0x1A;
  tile[9] = 0xF7;
  const TBytes file = Join({tile, End});
  TPxMemoryLoadSource source("x.sgx", file.data(), int32_t(file.size()), false);
  auto offers = source.MatchSourceEngines(RegisteredReaders());
  ASSERT_TRUE(offers && offers->Count() == 1);
  TPxSourceEngine &engine = offers->GetEngine(0);
  EXPECT_EQ(engine.Description, "SymbOS 4x1x4 color image");
  // The comparison includes the order of the types, not just their presence.
  EXPECT_EQ(engine.PaletteTypes, (std::vector<TPxPaletteType>{ptColoredLinear, ptColoredMSX, ptColoredCPC}));
  EXPECT_EQ(engine.PaletteType, ptColoredLinear);
  EXPECT_EQ(engine.PixelAspect, 10);
  EXPECT_EQ(engine.PixelAspects, (1u << 1) | (1u << 10) | (1u << 17));
  // Set before GetBitmap so that the bitmap is built with this palette type instead of the linear
  // one.
  engine.PaletteType = ptColoredCPC;
  auto bitmap = engine.GetBitmap();
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->GetPixel(0, 0), 1);
  EXPECT_EQ(bitmap->GetPixel(1, 0), 10);
  EXPECT_EQ(bitmap->GetPixel(2, 0), 15);
  EXPECT_EQ(bitmap->GetPixel(3, 0), 7);
  // No pixel uses entry 14; it is read directly to show that the chosen palette type took effect.
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(14), 0xFF8888u);
}
