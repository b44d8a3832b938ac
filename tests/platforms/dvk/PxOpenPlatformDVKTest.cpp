#include "PxOpenPlatformDVK.h"

#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformDVK.h"
#include "PxSourceEngines.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A ".pic" of AWidth x AHeight with pixel values from a pattern and registers 63 - i.
std::vector<uint8_t> Pic(int32_t AWidth, int32_t AHeight) {
  std::vector<uint8_t> bytes(static_cast<size_t>(DvkFileSize(AWidth, AHeight)));
  bytes[0] = static_cast<uint8_t>(AWidth);
  bytes[1] = static_cast<uint8_t>(AWidth >> 8);
  bytes[2] = static_cast<uint8_t>(AHeight);
  for (size_t i = 4; i < bytes.size() - 16; ++i)
    bytes[i] = static_cast<uint8_t>(i * 13);
  for (int32_t i = 0; i < 16; ++i)
    bytes[bytes.size() - 16 + i] = static_cast<uint8_t>(63 - i);
  return bytes;
}

TEST(DvkReader, OffersAndRefusals) {
  std::vector<uint8_t> register64 = Pic(400, 240);
  register64[register64.size() - 3] = 64;
  std::vector<uint8_t> longer = Pic(8, 2);
  longer.push_back(0);
  const struct {
    const char *Name;
    std::vector<uint8_t> Bytes;
    std::vector<std::string> Expected;
  } cases[] = {
      {"a.pic", Pic(400, 240), {"TPxDVKEngine:11"}},
      {"a.dat", Pic(5, 1), {"TPxDVKEngine:9"}},
      {"a.pic", register64, {}},
      {"a.pic", longer, {}},
      {"a.pic", std::vector<uint8_t>(20), {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Offers(c.Name, c.Bytes), c.Expected) << c.Name << ", " << c.Bytes.size() << " bytes";
}

// Width 5 stores two words a line: the last three pixels of the second word are not drawn.  Rows come
// bottom up; the registers pick colours of the palette type in force.
TEST(DvkReader, WordsRowsAndRegisters) {
  std::vector<uint8_t> bytes = Pic(5, 2);
  // Bottom line (the file's first): pixels 1, 2, 3, 4 | 5, 6, 7, 8.
  bytes[4] = 0x34;
  bytes[5] = 0x12;
  bytes[6] = 0x78;
  bytes[7] = 0x56;
  std::string description;
  TPxMemoryLoadSource source("a.pic", bytes.data(), static_cast<int32_t>(bytes.size()), false);
  std::unique_ptr<TPxSourceEngineList> offers = source.MatchSourceEngines(RegisteredReaders());
  ASSERT_TRUE(offers && offers->Count() == 1);
  TPxSourceEngine &reader = offers->GetEngine(0);
  EXPECT_EQ(reader.Description, "DVK KCGD 5x2x4 image");
  EXPECT_EQ(reader.PaletteTypes, (std::vector<TPxPaletteType>{ptColoredLinear, ptColoredEMUStudio}));
  EXPECT_EQ(reader.PaletteType, ptColoredEMUStudio);
  std::unique_ptr<TPxBitmap> bitmap = reader.GetBitmap();
  ASSERT_TRUE(bitmap);
  ASSERT_EQ(bitmap->Width(), 5);
  for (int32_t x = 0; x < 5; ++x)
    EXPECT_EQ(bitmap->GetPixel(x, 1), x + 1) << x;
  EXPECT_EQ(bitmap->Palette().GetCount(), 16);
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(0), 0xFFFFFFu) << "register 0 holds 63";
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(1), 0xC0FFFFu) << "62: blue and green 3, red 2";
  reader.PaletteType = ptColoredLinear;
  bitmap = reader.GetBitmap();
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(1), 0xAAFFFFu);
}

} // namespace
