// The PC8000 ".vm2" reader: size and magic, cell-by-cell bytes and the two palette types.
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxSourceEngines.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Builds the smallest valid file: 4 magic bytes, 6144 bitmap bytes and 6144 attribute bytes make
// 12292. The fourth magic byte stays 0, and the callers damage or fill a copy.
std::vector<uint8_t> Vm2() {
  std::vector<uint8_t> file(12292, 0);
  file[0] = 'P', file[1] = 'C', file[2] = '8';
  return file;
}

} // namespace

TEST(PC8000Reader, Recognition) {
  std::vector<uint8_t> noMagic = Vm2();
  // The zero after the letters belongs to the magic, so a space there must withdraw the offer
  // although the size is right.
  noMagic[3] = ' ';
  std::vector<uint8_t> longer = Vm2(), shorter = Vm2();
  longer.push_back(0);
  shorter.pop_back();
  struct Row {
    const char *Name;
    std::vector<uint8_t> Bytes;
    std::vector<std::string> Expected;
  } rows[] = {
      {"x.vm2", Vm2(), {"TPxPC8000SourceEngine:11"}},
      {"x.bin", Vm2(), {"TPxPC8000SourceEngine:9"}},
      {"x.vm2", noMagic, {}},
      {"x.vm2", longer, {}},
      {"x.vm2", shorter, {}},
  };
  // The extension only raises the offer from 9 to 11; magic and exact size decide whether there is
  // one.
  for (const Row &r : rows)
    EXPECT_EQ(Offers(r.Name, r.Bytes), r.Expected) << r.Name << " " << r.Bytes.size();
}

// Byte column 1 of line 9 lies in cell row 1: bitmap byte 4 + 256 + 8 + 1, its attribute 6144 further.
// The high nibble colours 0 bits, the low nibble 1 bits; "DDp" shows the stored colours.
TEST(PC8000Reader, CellsAndPaletteTypes) {
  std::vector<uint8_t> file = Vm2();
  // 0xF0 sets pixels 8 to 11, which take the low nibble of 0x2B, colour 11; pixels 12 to 15 are
  // clear and take the high nibble, colour 2.
  file[4 + 256 + 8 + 1] = 0xF0;
  file[6148 + 256 + 8 + 1] = 0x2B;
  TPxMemoryLoadSource source("x.vm2", file.data(), static_cast<int32_t>(file.size()), false);
  std::unique_ptr<TPxSourceEngineList> offers = source.MatchSourceEngines(RegisteredReaders());
  ASSERT_TRUE(offers && offers->Count() == 1);
  TPxSourceEngine &reader = offers->GetEngine(0);
  EXPECT_EQ(reader.Description, "PC8000 256x192x4 image");
  EXPECT_EQ(reader.PaletteTypes, (std::vector<TPxPaletteType>{ptColoredLinear, ptColoredDDp}));
  EXPECT_EQ(reader.PaletteType, ptColoredLinear);
  std::unique_ptr<TPxBitmap> linear = reader.GetBitmap();
  ASSERT_TRUE(linear);
  for (int32_t x = 0; x < 16; ++x)
    EXPECT_EQ(linear->GetPixel(x, 9), x < 8 ? 0 : x < 12 ? 11 : 2) << x;
  EXPECT_EQ(linear->GetPixel(8, 8), 0);
  EXPECT_EQ(linear->GetPixel(8, 10), 0);
  EXPECT_EQ(linear->Palette().GetRGBQuad(11), 0xFFFF00u);
  // The same reader decodes again: a changed palette type must alter the colours and leave the
  // pixel indices alone.
  reader.PaletteType = ptColoredDDp;
  std::unique_ptr<TPxBitmap> ddp = reader.GetBitmap();
  ASSERT_TRUE(ddp);
  for (int32_t x = 0; x < 16; ++x)
    EXPECT_EQ(ddp->GetPixel(x, 9), linear->GetPixel(x, 9)) << x;
  ASSERT_EQ(ddp->Palette().GetCount(), 16);
  EXPECT_EQ(ddp->Palette().GetRGBQuad(0), 0x080808u);
  EXPECT_EQ(ddp->Palette().GetRGBQuad(2), 0x08DF07u);
  EXPECT_EQ(ddp->Palette().GetRGBQuad(11), 0xF8F607u);
  EXPECT_EQ(ddp->Palette().GetRGBQuad(15), 0xF6F6F6u);
}
