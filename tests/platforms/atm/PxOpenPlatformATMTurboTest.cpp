// The ATM Turbo ".grf" reader: the header check, the attribute runs that decide the answer, the palette
// digits and the column-major planes.
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPlatformATMTurbo.h"
#include "PxSourceEngines.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A 16 x 4 picture (2 byte columns of 4 lines) with its header, pixel bytes 0..7 and the runs given.
std::vector<uint8_t> Grf(std::vector<uint8_t> ARuns) {
  std::vector<uint8_t> file(AtmGrfHeaderSize);
  InitAtmGrfHeader(file.data(), 16, 4);
  for (uint8_t b : {0x80, 0x01, 0xFF, 0x00, 0x0F, 0xF0, 0x55, 0xAA})
    file.push_back(b);
  file.insert(file.end(), ARuns.begin(), ARuns.end());
  return file;
}

} // namespace

// 3 with ".grf", else 1; 8 more when the last run ends with the last attribute.  Short runs, a run of length
// 0 and a bad header are refused; bytes after the last run are ignored.
TEST(ATMTurboReader, Recognition) {
  std::vector<uint8_t> badDigit = Grf({8, 0x07});
  badDigit[20] = '4';
  std::vector<uint8_t> wide = Grf({8, 0x07});
  wide[130] = 129;
  std::vector<uint8_t> flat = Grf({8, 0x07});
  flat[131] = 0;
  struct Row {
    const char *Case, *Name;
    std::vector<uint8_t> Bytes;
    std::vector<std::string> Expected;
  } rows[] = {
      {"one exact run", "x.grf", Grf({8, 0x07}), {"TPxATMTurboMultiColorEngine:11"}},
      {"other extension", "x.bin", Grf({8, 0x07}), {"TPxATMTurboMultiColorEngine:9"}},
      {"three runs", "x.grf", Grf({3, 1, 4, 2, 1, 3}), {"TPxATMTurboMultiColorEngine:11"}},
      {"bytes after the runs", "x.grf", Grf({8, 0x07, 0, 0, 9}), {"TPxATMTurboMultiColorEngine:11"}},
      {"last run too long", "x.grf", Grf({3, 1, 9, 2}), {"TPxATMTurboMultiColorEngine:3"}},
      {"last run too long, .bin", "x.bin", Grf({200, 1}), {"TPxATMTurboMultiColorEngine:1"}},
      {"one attribute short", "x.grf", Grf({7, 0x07}), {}},
      {"a run of 0", "x.grf", Grf({0, 1, 8, 1}), {}},
      {"half a run", "x.grf", Grf({4, 1, 4}), {}},
      {"no runs", "x.grf", Grf({}), {}},
      {"a 4 among the digits", "x.grf", badDigit, {}},
      {"129 bytes per row", "x.grf", wide, {}},
      {"height 0", "x.grf", flat, {}},
  };
  for (const Row &r : rows)
    EXPECT_EQ(OffersOf("TPxATM", r.Name, r.Bytes), r.Expected) << r.Case;
}

// Digits green, red, blue; ink from bits 0-2 and 6, paper from bits 3-5 and 7; bytes column by column.
TEST(ATMTurboReader, PaletteAndPlanes) {
  std::vector<uint8_t> file = Grf({2, 0x0A, 1, 0xC7, 5, 0x78});
  std::memcpy(file.data(), "123", 3);      // entry 0: red AA, green 55, blue FF
  std::memcpy(file.data() + 45, "302", 3); // entry 15: red 00, green FF, blue AA
  std::string description;
  std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.grf", file, &description);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(description, "ATM Turbo 16x4x4 multicolor image");
  ASSERT_EQ(bitmap->Palette().GetCount(), 16);
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(0), 0xAA55FFu);
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(1), 0xFFFFFFu);
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(2), 0x000000u);
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(15), 0x00FFAAu);
  // Attributes in column order: lines 0, 1 of column 0 take 0x0A (ink 2, paper 1), line 2 takes 0xC7 (ink 15,
  // paper 8), line 3 and all of column 1 take 0x78 (ink 8, paper 7).
  const std::vector<std::vector<int32_t>> expected = {
      {2, 1, 1, 1, 1, 1, 1, 1, 7, 7, 7, 7, 8, 8, 8, 8},
      {1, 1, 1, 1, 1, 1, 1, 2, 8, 8, 8, 8, 7, 7, 7, 7},
      {15, 15, 15, 15, 15, 15, 15, 15, 7, 8, 7, 8, 7, 8, 7, 8},
      {7, 7, 7, 7, 7, 7, 7, 7, 8, 7, 8, 7, 8, 7, 8, 7},
  };
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 16; ++x)
      ASSERT_EQ(bitmap->GetPixel(x, y), expected[y][x]) << x << ", " << y;
  TPxMemoryLoadSource source("x.grf", file.data(), static_cast<int32_t>(file.size()), false);
  std::unique_ptr<TPxSourceEngineList> offers = source.MatchSourceEngines(RegisteredReaders());
  ASSERT_TRUE(offers && offers->Count() == 1);
  EXPECT_EQ(offers->GetEngine(0).PixelAspect, 1);
}

// Runs of 255 and more: the reader keeps its place across runs.
TEST(ATMTurboReader, RunReader) {
  const std::vector<uint8_t> runs = {255, 1, 2, 2, 0, 9};
  TPxAtmRunReader reader;
  reader.Init(runs.data(), static_cast<int64_t>(runs.size()));
  bool exact = false;
  EXPECT_TRUE(reader.Covers(257, exact));
  EXPECT_TRUE(exact);
  reader.Init(runs.data(), static_cast<int64_t>(runs.size()));
  EXPECT_TRUE(reader.Covers(256, exact));
  EXPECT_FALSE(exact);
  reader.Init(runs.data(), static_cast<int64_t>(runs.size()));
  EXPECT_FALSE(reader.Covers(258, exact)); // the third run has length 0
  reader.Init(runs.data(), 4);
  for (int i = 0; i < 255; ++i)
    ASSERT_EQ(reader.Next(), 1);
  EXPECT_EQ(reader.Next(), 2);
  EXPECT_EQ(reader.Next(), 2);
  EXPECT_EQ(reader.Next(), 0); // past the runs: attribute 0
}
