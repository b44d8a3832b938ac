// The PMD 85 readers: every 16384-byte file offered to all seven, the attribute palettes and the ColorAce
// pairs of lines.
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The PMD 85 offers among those of the registry.
std::vector<std::string> Pmd85Offers(const std::string &AName, const std::vector<uint8_t> &ABytes) {
  std::vector<std::string> offers = Offers(AName, ABytes);
  std::erase_if(offers, [](const std::string &AOffer) { return AOffer.rfind("TPxPMD85", 0) != 0; });
  return offers;
}

} // namespace

TEST(PMD85Readers, EveryScreenFileIsOfferedToAllSeven) {
  const std::vector<uint8_t> screen(16384, 0);
  EXPECT_EQ(
      Pmd85Offers("x.85c", screen),
      (std::vector<std::string>{"TPxPMD85CEngine:10", "TPxPMD85AEngine:8", "TPxPMD85BEngine:8", "TPxPMD85DEngine:8",
                                "TPxPMD85EEngine:8", "TPxPMD85FEngine:8", "TPxPMD85HEngine:8"}));
  EXPECT_EQ(Offers("x.85c", screen).front(), "TPxPMD85CEngine:10");
  EXPECT_EQ(Pmd85Offers("X.85H", screen).front(), "TPxPMD85HEngine:10");
  // No reader claims the custom palette's ".85g": all answer 8.
  for (const std::string &offer : Pmd85Offers("x.85g", screen))
    EXPECT_EQ(offer.substr(offer.size() - 2), ":8") << offer;
  for (size_t size : {16383u, 16385u, 32768u})
    EXPECT_TRUE(Pmd85Offers("x.85a", std::vector<uint8_t>(size, 0)).empty()) << size;
}

// Attributes 0..3 show entries 1, 2, 1, 2 of "Standard" (bit 7 has no effect) and 1..4 of the others; the
// 16 bytes after each line's 48 are not shown.
TEST(PMD85Readers, AttributePalettes) {
  std::vector<uint8_t> file(16384, 0);
  for (int32_t a = 0; a < 4; ++a)
    file[a] = static_cast<uint8_t>(a << 6 | 0x21); // pixels 0 and 5 of byte a
  file[2 * 64 + 1] = 0x3F;                         // line 2, byte 1, attribute 0
  file[48] = 0xFF;                                 // beyond the line's pixels
  struct Row {
    const char *Name;
    const char *Description;
    int32_t Colors[4];
    int32_t Count;
  } rows[] = {
      {"x.85a", "PMD 85 288x256x2 Standard image", {1, 2, 1, 2}, 3},
      {"x.85b", "PMD 85 288x256x2 Gray (PMD 85-3) image", {1, 2, 3, 4}, 5},
      {"x.85e", "PMD 85 288x256x2 Color RGB (PMD 85-3) image", {1, 2, 3, 4}, 5},
  };
  for (const Row &r : rows) {
    std::string description;
    std::unique_ptr<TPxBitmap> bitmap = DecodeFirst(r.Name, file, &description);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(description, r.Description);
    EXPECT_EQ(bitmap->Width(), 288);
    EXPECT_EQ(bitmap->Palette().GetCount(), r.Count);
    for (int32_t a = 0; a < 4; ++a) {
      EXPECT_EQ(bitmap->GetPixel(6 * a, 0), r.Colors[a]) << r.Name << " attribute " << a;
      EXPECT_EQ(bitmap->GetPixel(6 * a + 5, 0), r.Colors[a]);
      for (int32_t k = 1; k < 5; ++k)
        EXPECT_EQ(bitmap->GetPixel(6 * a + k, 0), 0);
    }
    for (int32_t x = 6; x < 12; ++x)
      EXPECT_EQ(bitmap->GetPixel(x, 2), 1);
  }
  EXPECT_EQ(DecodeFirst("x.85a", file)->Palette().GetRGBQuad(2), 0xBFBFBFu);
}

// A pair of lines: the attributes of the two bytes at one column pick the colour of both.
TEST(PMD85Readers, ColorAcePairs) {
  std::vector<uint8_t> file(16384, 0);
  file[0] = 0x00 | 0x01;      // line 0, byte 0: attribute 0, pixel 0
  file[64] = 0x80 | 0x02;     // line 1, byte 0: attribute 2, pixel 1
  file[5] = 0xC0 | 0x3F;      // line 0, byte 5: attribute 3
  file[64 + 5] = 0x40 | 0x3F; // line 1, byte 5: attribute 1
  std::string description;
  std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.85h", file, &description);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(description, "PMD 85 288x256x3 ColorAce image");
  EXPECT_EQ(bitmap->Palette().GetCount(), 8);
  EXPECT_EQ(bitmap->GetPixel(0, 0), 5);
  EXPECT_EQ(bitmap->GetPixel(1, 1), 5);
  EXPECT_EQ(bitmap->GetPixel(0, 1), 0);
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(5), 0x50FFFFu);
  for (int32_t x = 30; x < 36; ++x) {
    EXPECT_EQ(bitmap->GetPixel(x, 0), 3);
    EXPECT_EQ(bitmap->GetPixel(x, 1), 3);
  }
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(3), 0xFF50FFu);
}
