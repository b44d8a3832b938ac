// The SXG header of the ZX Evolution helper: the header the writer starts from, the checks the reader
// relies on (overflowing sizes and palette offsets included), line sizes, and the level tables that the
// writer's level palettes and the reader share.
#include "PxPlatformZxEvolution.h"
#include "PxPaletteRGB.h"
#include "PxPaletteType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

// A new header holds the signature, the version, the format and the size; the two offset words at
// bytes 12 to 15 stay zero for the caller to fill in.
TEST(ZxEvolutionHeader, InitSxgHeader) {
  uint8_t header[SxgHeaderSize];
  // Filling with 0xEE first makes a byte that InitSxgHeader leaves unwritten fail the comparison,
  // the reserved zeros included.
  std::fill(std::begin(header), std::end(header), 0xEE);
  // Words are stored low byte first: 0x1234 becomes 0x34, 0x12.
  InitSxgHeader(header, 3, 0x1234, 0x0102, 4);
  EXPECT_EQ(TBytes(header, header + SxgHeaderSize),
            (TBytes{0x7F, 'S', 'X', 'G', 3, 0, 0, 1, 0x34, 0x12, 0x02, 0x01, 0, 0, 0, 0}));
  InitSxgHeader(header, 2, 1, 1, 8);
  EXPECT_EQ(header[4], 2);
  EXPECT_EQ(header[7], 2);
  // Byte 7 codes the depth: 4 bits give 1, 8 bits give 2, and another depth such as 1 gives 0, a
  // format that CheckSxgHeader refuses.
  InitSxgHeader(header, 3, 1, 1, 1);
  EXPECT_EQ(header[7], 0);
}

// Version 3 rounds each line up to an even number of bytes, version 2 only to a whole byte. Five
// pixels of 4 bits need 3 bytes, so 4 in version 3 and 3 in version 2. The widest line, 65535
// pixels of 8 bits, pads to 65536, which no longer fits 16 bits.
TEST(ZxEvolutionHeader, LineBytes) {
  struct {
    uint8_t Version;
    int32_t Bits;
    int64_t Width, Expected;
  } const rows[] = {
      {3, 4, 5, 4}, {2, 4, 5, 3}, {3, 4, 257, 130}, {3, 8, 255, 256},     {2, 8, 255, 255},
      {3, 4, 4, 2}, {3, 8, 1, 2}, {2, 8, 1, 1},     {3, 8, 65535, 65536},
  };
  for (const auto &r : rows)
    EXPECT_EQ(SxgLineBytes(r.Version, r.Bits, r.Width), r.Expected)
        << "v" << int(r.Version) << " " << r.Bits << " bits " << r.Width;
}

// A header followed by AFileSize - 16 bytes; P and B the offset words.
TBytes File(uint8_t AVersion, uint8_t APacking, uint8_t AFormat, uint16_t AWidth, uint16_t AHeight, uint16_t P,
            uint16_t B, size_t AFileSize) {
  // The buffer is never smaller than the header, so the 16-byte copy below stays in bounds even
  // when a file of 15 bytes is asked for; the later resize cuts it to length.
  TBytes bytes(std::max<size_t>(AFileSize, SxgHeaderSize), 0);
  const uint8_t head[] = {0x7F,
                          'S',
                          'X',
                          'G',
                          AVersion,
                          0,
                          APacking,
                          AFormat,
                          uint8_t(AWidth),
                          uint8_t(AWidth >> 8),
                          uint8_t(AHeight),
                          uint8_t(AHeight >> 8),
                          uint8_t(P),
                          uint8_t(P >> 8),
                          uint8_t(B),
                          uint8_t(B >> 8)};
  std::copy(std::begin(head), std::end(head), bytes.begin());
  bytes.resize(AFileSize);
  return bytes;
}

// Both offsets count from just behind their own word: the palette starts at 14 + P and the pixels
// at 16 + B. The palette thus has (B + 2 - P) / 2 colours: P 2 and B 4 give two, P 4 and B 4 one,
// P 6 and B 4 none, which is refused. The 65535 x 65535 rows need 64-bit sizes: 65536 x 65535 is
// 4294901760, negative in a signed 32-bit integer.
TEST(ZxEvolutionHeader, CheckSxgHeader) {
  // 5 x 3 pixels of 4 bits, 2 colours: 16 + 4 + 4 x 3 bytes in version 3, 16 + 4 + 3 x 3 in version 2.
  struct {
    const char *What;
    TBytes Bytes;
    bool Accepted;
  } const rows[] = {
      {"version 3", File(3, 0, 1, 5, 3, 2, 4, 32), true},
      {"version 3, a byte short", File(3, 0, 1, 5, 3, 2, 4, 31), false},
      {"version 2: lines without padding", File(2, 0, 1, 5, 3, 2, 4, 29), true},
      {"version 2, a byte short", File(2, 0, 1, 5, 3, 2, 4, 28), false},
      {"version 1", File(1, 0, 1, 5, 3, 2, 4, 32), false},
      {"version 4", File(4, 0, 1, 5, 3, 2, 4, 32), false},
      {"packed", File(3, 1, 1, 5, 3, 2, 4, 32), false},
      {"format 3", File(3, 0, 3, 5, 3, 2, 4, 32), false},
      {"format 0", File(3, 0, 0, 5, 3, 2, 4, 32), false},
      {"width 0", File(3, 0, 1, 0, 3, 2, 4, 32), false},
      {"height 0", File(3, 0, 1, 5, 0, 2, 4, 32), false},
      {"palette offset 1", File(3, 0, 1, 5, 3, 1, 4, 32), false},
      {"data offset 1", File(3, 0, 1, 5, 3, 2, 1, 32), false},
      {"palette offset = data offset: one colour", File(3, 0, 1, 5, 3, 4, 4, 32), true},
      {"palette offset = data offset + 2: no colour", File(3, 0, 1, 5, 3, 6, 4, 32), false},
      {"palette offset far above the data offset", File(3, 0, 1, 5, 3, 0xFFFF, 4, 32), false},
      {"8 bits, 65535 x 65535", File(3, 0, 2, 0xFFFF, 0xFFFF, 2, 4, 64), false},
      {"4 bits, 65535 x 65535", File(3, 0, 1, 0xFFFF, 0xFFFF, 2, 4, 64), false},
      {"data offset 65535, small file", File(3, 0, 2, 1, 1, 2, 0xFFFF, 64), false},
      {"header alone", File(3, 0, 1, 5, 3, 2, 4, 16), false},
      {"shorter than a header", File(3, 0, 1, 5, 3, 2, 4, 15), false},
  };
  for (const auto &r : rows)
    EXPECT_EQ(CheckSxgHeader(r.Bytes.data(), r.Bytes.size()), r.Accepted) << r.What;
  // A null pointer is refused even when the size given would be enough.
  EXPECT_FALSE(CheckSxgHeader(nullptr, 100));
  TBytes signature = File(3, 0, 1, 5, 3, 2, 4, 32);
  signature[3] = 'g';
  EXPECT_FALSE(CheckSxgHeader(signature.data(), signature.size()));
}

// Capping the colour count does not move the pixels: they still start at 16 + 600 = 616, behind
// all 300 stored entries.
TEST(ZxEvolutionHeader, Layout) {
  // 300 colours named, 256 used: the palette is measured with the used entries.
  TBytes bytes = File(3, 0, 2, 3, 2, 2, 600, 16 + 600 + 4 * 2);
  TSxgLayout layout;
  ASSERT_TRUE(CheckSxgHeader(bytes.data(), bytes.size(), &layout));
  EXPECT_EQ(layout.Version, 3);
  EXPECT_EQ(layout.Bits, 8);
  EXPECT_EQ(layout.Width, 3);
  EXPECT_EQ(layout.Height, 2);
  EXPECT_EQ(layout.ColorCount, 256);
  EXPECT_EQ(layout.PaletteStart, 16);
  EXPECT_EQ(layout.DataStart, 616);
  EXPECT_EQ(layout.LineBytes, 4);
  // 100 palette bytes name 50 colours, capped at the 16 that 4 bits can address. The same layout
  // object is passed again, so the call has to overwrite the earlier values.
  bytes = File(2, 0, 1, 3, 2, 2, 100, 16 + 100 + 2 * 2);
  ASSERT_TRUE(CheckSxgHeader(bytes.data(), bytes.size(), &layout));
  EXPECT_EQ(layout.ColorCount, 16);
  EXPECT_EQ(layout.LineBytes, 2);
}

// The writer's level palettes keep every 8th, 4th, 2nd or every one of the 25 levels the reader decodes
// with; the video DAC's are v x 255 / 31.
TEST(ZxEvolutionLevels, WriterLevelsAreTheReaderTables) {
  struct {
    TPxPaletteType Type;
    bool Ega;
    int Step;
  } const rows[] = {
      {ptEvoEGA, true, 8},   {ptEvoEGAPWM1, true, 4},   {ptEvoEGAPWM2, true, 2},   {ptEvoEGAPWM3, true, 1},
      {ptPentevo, false, 8}, {ptPentevoPWM1, false, 4}, {ptPentevoPWM2, false, 2}, {ptPentEvoPWM3, false, 1},
  };
  for (const auto &r : rows) {
    const std::unique_ptr<TPxPaletteRGB> palette = TPxPaletteRGB::CreateEvoPWM(r.Type, false);
    const TPxChannelLevels &levels = palette->RedLevels();
    // Step 8 leaves 24 / 8 + 1 = 4 levels, entries 0, 8, 16 and 24 of the table; step 1 leaves all
    // 25. Asserting the count first keeps i * Step at 24 or below in the loop.
    ASSERT_EQ(levels.Count, 24 / r.Step + 1) << PaletteTypeName(r.Type);
    for (int i = 0; i < levels.Count; ++i)
      EXPECT_EQ(levels.StdLevels[i], EvoPwmLevelBytes(r.Ega)[i * r.Step]) << PaletteTypeName(r.Type) << " " << i;
  }
  const std::unique_ptr<TPxPaletteRGB> dac = TPxPaletteRGB::CreateEvoPWM(ptVideoDAC, false);
  ASSERT_EQ(dac->RedLevels().Count, EvoVideoDacLevelCount);
  for (int v = 0; v < EvoVideoDacLevelCount; ++v)
    EXPECT_EQ(dac->RedLevels().StdLevels[v], SxgComponentByte(ptVideoDAC, v)) << v;
}

} // namespace
