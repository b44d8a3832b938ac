/*
 * Checks the Spectrum palette builders and the file header helpers against tables of literal
 * values. The palette tests build on one another: the 16-colour models and the two-screen mixing
 * levels are fixed first, then serve as the reference for the 256-entry pair palettes, where entry
 * i * 16 + j stands for colours i and j. Pair palettes are also checked for their Excluded flags.
 * The header tests feed short byte vectors to each checker, with rows that each break one
 * condition.
 */
#include "PxPlatformZxSpectrum.h"
#include "ExpectRaises.h"

#include "PxColor.h"
#include "PxDestEngineOptions.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using C = TPxStdRGBColor;

} // namespace

// A colour index holds blue in bit 0, red in bit 1, green in bit 2 and bright in bit 3, so 14 = 8
// + 4 + 2 is bright yellow. For the orthodox model white shows the scaling: dark level 205 gives
// red 205 * 208 / 255 = 167 and green 205 * 228 / 255 = 183.
TEST(ZxPlatformPalettes, ModelColors) {
  // Each colour bit takes L0 when clear and L2 (dark) or L4 (bright) when set; the matrix scales channels.
  struct Row {
    TPxPaletteType Type;
    int Index;
    C Expected;
  } rows[] = {
      {ptColoredLinear, 0, {0, 0, 0}},      {ptColoredLinear, 1, {0, 0, 188}},     {ptColoredLinear, 2, {188, 0, 0}},
      {ptColoredLinear, 4, {0, 188, 0}},    {ptColoredLinear, 7, {188, 188, 188}}, {ptColoredLinear, 9, {0, 0, 255}},
      {ptColoredLinear, 14, {255, 255, 0}}, {ptPulsar, 5, {0, 205, 205}},          {ptAlone, 3, {160, 0, 160}},
      {ptStdRGBMiddle, 7, {128, 128, 128}}, {ptOrthodox, 15, {208, 228, 255}},     {ptOrthodox, 7, {167, 183, 205}},
      {ptRGB888, 7, {188, 188, 188}}, // any other type reads as the linear model
      {ptRGB888, 9, {0, 0, 255}},
  };
  for (const Row &r : rows) {
    TPxPalette256 palette;
    palette.AddRGB(1, 2, 3); // cleared first
    FillZxSpectrumPalette(palette, r.Type);
    // The count would be 17 if the entry added beforehand survived.
    ASSERT_EQ(palette.GetCount(), 16);
    EXPECT_EQ(palette.GetStdRGB(r.Index), r.Expected) << "type " << int(r.Type) << " colour " << r.Index;
  }
}

// The same model is built in two places, by FillZxSpectrumPalette and by the options object; a
// change to one must be made to the other. Type and mode are set first because BuildZxModelPalette
// takes no arguments and works from the options.
TEST(ZxPlatformPalettes, ModelTableEqualsTheOptionsCopy) {
  for (TPxPaletteType type : {ptPulsar, ptColoredLinear, ptAlone, ptStdRGBMiddle, ptOrthodox, ptRGB888}) {
    auto options = PxCreateOptions<TPxDestEngineOptions>();
    options->SetPaletteType(type);
    options->SetPaletteMode(TPxPaletteMode::Color);
    options->BuildZxModelPalette();
    TPxPalette256 palette;
    FillZxSpectrumPalette(palette, type);
    ASSERT_EQ(options->GetPalette().GetCount(), 16);
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(palette.GetStdRGB(i), options->GetPalette().GetStdRGB(i)) << "type " << int(type) << " colour " << i;
  }
}

// One colour bit is seen in two alternating screens. Lit in one screen only, it gives 118 when
// that screen is dark and 159 when it is bright; lit in both, it gives 205, 233 or 255 for no, one
// or two bright screens. The bright flag of a screen whose bit is clear has no effect, as the row
// 1, 0, false, true with 118 shows.
TEST(ZxPlatformPalettes, GigascreenLevels) {
  // Pulsar levels: L0 0, L1 118, L2 205, L3 233, L4 255, L5 159.
  struct Row {
    int Bit1, Bit2;
    bool Bright1, Bright2;
    int32_t Expected;
  } rows[] = {
      {0, 0, false, false, 0},  {0, 0, true, true, 0},    {1, 0, false, true, 118},  {0, 1, true, false, 118},
      {1, 0, true, false, 159}, {0, 1, false, true, 159}, {1, 1, false, false, 205}, {1, 1, true, false, 233},
      {1, 1, false, true, 233}, {1, 1, true, true, 255},
  };
  for (const Row &r : rows)
    EXPECT_EQ(GetZxGigascreenLevel(ptPulsar, r.Bit1, r.Bit2, r.Bright1, r.Bright2), r.Expected)
        << r.Bit1 << r.Bit2 << r.Bright1 << r.Bright2;
  // Only 0 and 1 are valid bits. A value outside that range in either position, negative included,
  // must raise error 87 rather than yield a level.
  for (const std::pair<int, int> &bits : {std::pair{2, 0}, std::pair{0, -1}, std::pair{1, 2}}) {
    ExpectOSError([&] { GetZxGigascreenLevel(ptPulsar, bits.first, bits.second, false, false); }, 87u, nullptr,
                  "bits " + std::to_string(bits.first) + ", " + std::to_string(bits.second));
  }
}

// Each channel is mixed separately from its own two bits. For linear colours 2 and 6, red is lit
// in both dark screens and gives 188, while green is lit in one and gives 150. The order of the
// two colours doesn't matter, as the pair 0 and 9 shows.
TEST(ZxPlatformPalettes, GigascreenColors) {
  struct Row {
    TPxPaletteType Type;
    int A, B;
    C Expected;
  } rows[] = {
      {ptPulsar, 0, 9, {0, 0, 159}},         {ptPulsar, 9, 0, {0, 0, 159}},
      {ptPulsar, 0, 1, {0, 0, 118}},         {ptPulsar, 7, 15, {233, 233, 233}},
      {ptPulsar, 15, 15, {255, 255, 255}},   {ptColoredLinear, 2, 6, {188, 150, 0}},
      {ptOrthodox, 15, 15, {208, 228, 255}}, {ptOrthodox, 0, 15, {130, 142, 159}},
  };
  for (const Row &r : rows)
    EXPECT_EQ(GetZxGigascreenColor(r.Type, r.A, r.B), r.Expected) << int(r.Type) << ": " << r.A << "/" << r.B;
}

// Entries stay in the table but may be flagged Excluded. An entry whose low half is smaller than
// its high half, such as 0x10 or 0x87, repeats a pair in reverse order and is always flagged. The
// safe option additionally flags 0x09, a dark colour with a bright one, while 0x07, both dark, and
// 0x8F, both bright, stay usable.
TEST(ZxPlatformPalettes, GigascreenPairPalette) {
  struct Row {
    int Entry;
    bool Safe;
    bool Excluded;
  } rows[] = {
      {0x10, false, true},  {0x01, false, false}, {0x8F, false, false}, {0x8F, true, false},
      {0x09, false, false}, {0x09, true, true},   {0x07, false, false}, {0x07, true, false},
      {0x87, false, true},  {0x87, true, true},   {0x00, true, false},  {0xFF, true, false},
  };
  for (const Row &r : rows) {
    TPxPalette256 palette;
    FillZxGigascreenPalette(palette, ptPulsar, false, r.Safe);
    ASSERT_EQ(palette.GetCount(), 256);
    EXPECT_EQ(palette.GetPColor(r.Entry)->Excluded, r.Excluded) << std::hex << r.Entry << " safe " << r.Safe;
  }

  // The third argument selects how a pair is coloured: false uses the level mixing of
  // GetZxGigascreenColor, true averages the two model colours as linear RGB. The choice must not
  // affect which entries are excluded.
  TPxPalette256 mixed, averaged, model;
  FillZxGigascreenPalette(mixed, ptPulsar, false, false);
  FillZxGigascreenPalette(averaged, ptPulsar, true, false);
  FillZxSpectrumPalette(model, ptPulsar);
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 16; ++j) {
      EXPECT_EQ(mixed.GetStdRGB(i * 16 + j), GetZxGigascreenColor(ptPulsar, j, i));
      EXPECT_EQ(averaged.GetLinRGB(i * 16 + j), AverageLinRGB(model.GetLinRGB(i), model.GetLinRGB(j)));
      EXPECT_EQ(averaged.GetPColor(i * 16 + j)->Excluded, mixed.GetPColor(i * 16 + j)->Excluded);
    }
}

// Exclusion depends here on order alone, which leaves 16 * 17 / 2 = 136 usable entries, one for
// each unordered pair. Excluded entries must still carry the right colour, so the loop compares
// the colours of all 256.
TEST(ZxPlatformPalettes, AveragePairPalette) {
  TPxPalette256 palette, model;
  FillZxGigascreenAveragePalette(palette, ptAlone);
  FillZxSpectrumPalette(model, ptAlone);
  ASSERT_EQ(palette.GetCount(), 256);
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 16; ++j) {
      EXPECT_EQ(palette.GetPColor(i * 16 + j)->Excluded, j < i) << i << "/" << j;
      EXPECT_EQ(palette.GetLinRGB(i * 16 + j), AverageLinRGB(model.GetLinRGB(i), model.GetLinRGB(j)));
    }
  // A bright colour with a dark one is a valid mix here, unlike in the two-frame screen palette.
  EXPECT_FALSE(palette.GetPColor(0x8F)->Excluded);
  EXPECT_FALSE(palette.GetPColor(0x09)->Excluded);
}

TEST(ZxPlatformHeaders, MghHeader) {
  uint8_t header[ZxMghHeaderSize];
  // The non-zero fill exposes every byte that InitMghHeader fails to write, since the bytes up to
  // 254 must come out as 0.
  std::memset(header, 0xAA, sizeof header);
  InitMghHeader(header, 4, 5);
  // The first argument lands in byte 4 and the second in both bytes 5 and 6; byte 3 is the
  // version, 1.
  EXPECT_EQ(std::memcmp(header, "MGH\x01\x04\x05\x05", 7), 0);
  for (size_t i = 7; i < 255; ++i)
    ASSERT_EQ(header[i], 0) << i;
  EXPECT_EQ(header[255], 0xFF);

  // The checker asks for less than the writer produces: signature, version 1 and the wanted mode
  // in byte 4. Five bytes therefore suffice, and four must be refused.
  struct Row {
    const char *Name;
    std::vector<uint8_t> Bytes;
    uint8_t Mode;
    bool Accepted;
  } rows[] = {
      {"written header", std::vector<uint8_t>(header, header + sizeof header), 4, true},
      {"five bytes are enough", {'M', 'G', 'H', 1, 2}, 2, true},
      {"bytes 5, 6, 255 unchecked", {'M', 'G', 'H', 1, 8, 99, 42}, 8, true},
      {"other mode", {'M', 'G', 'H', 1, 8}, 1, false},
      {"version 2", {'M', 'G', 'H', 2, 8}, 8, false},
      {"lower case", {'m', 'g', 'h', 1, 8}, 8, false},
      {"four bytes", {'M', 'G', 'H', 1}, 8, false},
      {"empty", {}, 8, false},
  };
  for (const Row &r : rows)
    EXPECT_EQ(CheckMghHeader(r.Bytes.data(), r.Bytes.size(), r.Mode), r.Accepted) << r.Name;
}

// The check compares the start of the data with a fixed block of code, so the block alone passes
// and so does a longer file that begins with it.
TEST(ZxPlatformHeaders, HlrViewerCode) {
  const uint8_t code[] = {0x76, 0xAF, 0xD3, 0xFE, 0x21, 0x00, 0x58, 0x11, 0x01, 0x58, 0x01, 0xFF, 0x02, 0x75,
                          0xED, 0xB0, 0x21, 0x00, 0x40, 0xCD, 0x43, 0x80, 0x21, 0x00, 0x48, 0xCD, 0x43, 0x80,
                          0x21, 0x00, 0x50, 0xCD, 0x43, 0x80, 0x76, 0x21, 0x5C, 0x80, 0x11, 0x00, 0x58, 0x01,
                          0x00, 0x03, 0xED, 0xB0, 0x76, 0x21, 0x5C, 0x83, 0x11, 0x00, 0x58, 0x01, 0x00, 0x03,
                          0xED, 0xB0, 0xAF, 0xDB, 0xFE, 0xF6, 0xE0, 0x3C, 0x28, 0xE0, 0xC9, 0x11, 0x54, 0x80,
                          0x06, 0x08, 0x4C, 0x1A, 0x77, 0x13, 0x24, 0x10, 0xFA, 0x61, 0x2C, 0x20, 0xF0, 0xC9};
  static_assert(sizeof code == ZxHlrViewerCodeSize);
  std::vector<uint8_t> file(code, code + sizeof code);
  file.resize(6912 * 2 + sizeof code, 0x55);
  EXPECT_TRUE(CheckHlrViewerCode(file.data(), file.size()));
  EXPECT_TRUE(CheckHlrViewerCode(code, sizeof code));
  // The array still holds the missing byte, so the refusal must come from the length passed in.
  EXPECT_FALSE(CheckHlrViewerCode(code, sizeof code - 1)) << "one byte short";
  EXPECT_FALSE(CheckHlrViewerCode(nullptr, 0));
  // Flipping one bit at the start, in the middle and at the end shows that the comparison runs
  // over the whole block.
  for (size_t at : {size_t(0), size_t(40), sizeof code - 1}) {
    std::vector<uint8_t> changed(code, code + sizeof code);
    changed[at] ^= 1;
    EXPECT_FALSE(CheckHlrViewerCode(changed.data(), changed.size())) << "byte " << at << " changed";
  }
}

// A file must hold the 7-byte header plus width * height * cell height bytes: 32 * 24 * 8 + 7 =
// 6151, and 2 * 3 * 18 + 7 = 115. Cell heights 8, 9 and 18 pass, 16 doesn't. Most refused rows
// claim 1000 bytes, more than their cells need, so that size can't be the cause.
TEST(ZxPlatformHeaders, ChrHeader) {
  struct Row {
    const char *Name;
    std::vector<uint8_t> Bytes;
    // Passed separately from the bytes, so the largest header can be tested with seven bytes in
    // memory.
    int64_t FileSize;
    bool Accepted;
  } rows[] = {
      {"32 x 24 cells of 8 in 6151 bytes", {'c', 'h', 'r', '$', 32, 24, 8}, 6151, true},
      {"one byte short of the cell data", {'c', 'h', 'r', '$', 32, 24, 8}, 6150, false},
      {"cell height 9", {'c', 'h', 'r', '$', 1, 1, 9}, 16, true},
      {"cell height 18", {'c', 'h', 'r', '$', 2, 3, 18}, 115, true},
      {"largest header", {'c', 'h', 'r', '$', 255, 255, 18}, 255 * 255 * 18 + 7, true},
      {"cell height 16", {'c', 'h', 'r', '$', 1, 1, 16}, 1000, false},
      {"zero width", {'c', 'h', 'r', '$', 0, 1, 8}, 1000, false},
      {"zero height", {'c', 'h', 'r', '$', 1, 0, 8}, 1000, false},
      {"other signature", {'c', 'h', 'r', '#', 1, 1, 8}, 1000, false},
      {"upper case", {'C', 'H', 'R', '$', 1, 1, 8}, 1000, false},
      {"six bytes", {'c', 'h', 'r', '$', 1, 1}, 1000, false},
      {"empty", {}, 1000, false},
  };
  for (const Row &r : rows)
    EXPECT_EQ(CheckChrHeader(r.Bytes.data(), r.Bytes.size(), r.FileSize), r.Accepted) << r.Name;
}

// The signature, the two bytes after it and a minimum file size of 13896 must all hold. Bytes
// beyond the fifth are ignored, as the larger file shows, and fewer than five are refused even
// when the stated file size is sufficient.
TEST(ZxPlatformHeaders, BspHeader) {
  struct Row {
    const char *Name;
    std::vector<uint8_t> Bytes;
    int64_t FileSize;
    bool Accepted;
  } rows[] = {
      {"smallest file", {'b', 's', 'p', 0xC0, 0}, 13896, true},
      {"larger file", {'b', 's', 'p', 0xC0, 0, 7, 7}, 20000, true},
      {"13895 bytes", {'b', 's', 'p', 0xC0, 0}, 13895, false},
      {"upper case", {'B', 'S', 'P', 0xC0, 0}, 13896, false},
      {"byte 3 not 0xC0", {'b', 's', 'p', 0xC1, 0}, 13896, false},
      {"byte 4 not 0", {'b', 's', 'p', 0xC0, 1}, 13896, false},
      {"four bytes", {'b', 's', 'p', 0xC0}, 13896, false},
      {"empty", {}, 13896, false},
  };
  for (const Row &r : rows)
    EXPECT_EQ(CheckBspHeader(r.Bytes.data(), r.Bytes.size(), r.FileSize), r.Accepted) << r.Name;
}
