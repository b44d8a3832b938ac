/*
 * Builds small KR-04 files in memory and passes them through the registered readers. A file starts
 * as a valid header with zeroed pixels; a test then sets header colours or pixel bytes from offset
 * 12 on and compares the decoded indices and palettes. The offers test covers the flag
 * combinations and files of the wrong length, while the other two fix the bit order, the frame
 * order and the colours.
 */
#include "PxOpenPlatformElektronikaKR04.h"

#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPlatformElektronikaKR04.h"
#include "PxSourceEngines.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The length is computed from the same flags and size that go into the header, so the result
// always has the exact length the reader demands. Tests that want a bad file must lengthen or cut
// it afterwards.
std::vector<uint8_t> Krs(uint8_t AFlags, uint16_t AWidth, uint16_t AHeight) {
  std::vector<uint8_t> bytes(static_cast<size_t>(Kr04FileSize(AFlags, AWidth, AHeight)));
  InitKr04Header(bytes.data(), AFlags, 0, AWidth, AHeight);
  return bytes;
}

TEST(Kr04Reader, OffersAndDescriptions) {
  std::vector<uint8_t> longer = Krs(1, 8, 8);
  longer.push_back(0);
  const std::vector<uint8_t> headerOnly = Krs(0, 8, 8);
  // The flags add up: 1 gives two bits a pixel, 2 the file's own colours, 4 a second frame. So 5
  // reads as a colour gigascreen of 2 + 2 bits. The last two rows are one byte too long and cut to
  // the bare 12-byte header, and neither gets an offer.
  const struct {
    const char *Name;
    std::vector<uint8_t> Bytes;
    std::vector<std::string> Offers;
    const char *Description;
  } rows[] = {
      {"a.krs", Krs(0, 480, 224), {"TPxKR04Engine:11"}, "Elektronika KR-04 480x224x1 B/W image"},
      {"a.krs", Krs(4, 480, 224), {"TPxKR04Engine:11"}, "Elektronika KR-04 480x224x2 B/W gigascreen image"},
      {"a.krs", Krs(2, 16, 2), {"TPxKR04Engine:11"}, "Elektronika KR-04 16x2x1 B/W EGA image"},
      {"a.krs", Krs(1, 240, 224), {"TPxKR04Engine:11"}, "Elektronika KR-04 240x224x2 color image"},
      {"a.krs", Krs(5, 240, 224), {"TPxKR04Engine:11"}, "Elektronika KR-04 240x224x4 color gigascreen image"},
      {"a.krs", Krs(3, 240, 224), {"TPxKR04Engine:11"}, "Elektronika KR-04 240x224x2 EGA image"},
      {"a.krs", Krs(7, 240, 224), {"TPxKR04Engine:11"}, "Elektronika KR-04 240x224x4 EGA gigascreen image"},
      {"a.scr", Krs(7, 5, 1), {"TPxKR04Engine:9"}, "Elektronika KR-04 5x1x4 EGA gigascreen image"},
      {"a.krs", longer, {}, ""},
      {"a.krs", std::vector<uint8_t>(headerOnly.begin(), headerOnly.begin() + 12), {}, ""},
  };
  for (const auto &row : rows) {
    EXPECT_EQ(Offers(row.Name, row.Bytes), row.Offers) << row.Description;
    if (row.Offers.empty())
      continue;
    std::string description;
    EXPECT_TRUE(DecodeFirst(row.Name, row.Bytes, &description)) << row.Description;
    EXPECT_EQ(description, row.Description);
  }
}

// Flags 0, 1 and 2 together: the header's own four colours and their sixteen pair mixes (entry 4 A + B);
// frame B follows frame A.
TEST(Kr04Reader, EgaTwoFramesUseTheFilesColours) {
  // Five pixels at four a byte take two bytes a row, so frame A lies at 12 and 13 and frame B
  // starts at 14.
  std::vector<uint8_t> bytes = Krs(7, 5, 1);
  SetKr04HeaderColor(bytes.data(), 1, 255, 0, 0);
  SetKr04HeaderColor(bytes.data(), 2, 0, 0, 170);
  SetKr04HeaderColor(bytes.data(), 3, 85, 255, 85);
  // A pixel's low bit is in the low half of the byte and its high bit in the high half. 0x21 sets
  // bit 0 (pixel 0, value 1) and bit 5 (pixel 1, value 2); 0x13 sets bits 0 and 4 (pixel 0, value
  // 3) and bit 1 (pixel 1, value 1).
  bytes[12] = 0x21;     // frame A: pixel 0 colour 1, pixel 1 colour 2
  bytes[12 + 2] = 0x13; // frame B: pixel 0 colour 3, pixel 1 colour 1
  TPxMemoryLoadSource source("a.krs", bytes.data(), static_cast<int32_t>(bytes.size()), false);
  std::unique_ptr<TPxSourceEngineList> offers = source.MatchSourceEngines(RegisteredReaders());
  ASSERT_TRUE(offers && offers->Count() == 1);
  // The engine is fetched by hand instead of through DecodeFirst because the test also reads its
  // PixelAspect and PaletteColumns.
  TPxSourceEngine &reader = offers->GetEngine(0);
  EXPECT_EQ(reader.PixelAspect, 15);
  std::unique_ptr<TPxBitmap> bitmap = reader.GetBitmap();
  ASSERT_TRUE(bitmap && bitmap->Frames());
  EXPECT_EQ(bitmap->GetPixel(0, 0), 4 * 1 + 3);
  EXPECT_EQ(bitmap->GetPixel(1, 0), 4 * 2 + 1);
  EXPECT_EQ(bitmap->GetPixel(2, 0), 0);
  ASSERT_EQ(bitmap->Palette().GetCount(), 16);
  EXPECT_EQ(bitmap->Frames()->GetBitmap(0).Palette().GetRGBQuad(3), 0x55FF55u);
  EXPECT_EQ(bitmap->Frames()->GetBitmap(1).GetPixel(0, 0), 3);
  EXPECT_EQ(reader.PaletteColumns, 4);
}

// Without the palette flag: black and white, or black, blue, green, red.  One bit: bit 0 leftmost.
TEST(Kr04Reader, FixedColoursAndBitOrder) {
  // Nine pixels spill into a second byte. 0x81 reads the same in both directions, so it is the
  // 0x01 there, landing on pixel 8, that proves bit 0 is leftmost.
  std::vector<uint8_t> mono = Krs(0, 9, 1);
  mono[12] = 0x81;
  mono[13] = 0x01;
  std::unique_ptr<TPxBitmap> bw = DecodeFirst("a.krs", mono);
  ASSERT_TRUE(bw);
  const int32_t expected[] = {1, 0, 0, 0, 0, 0, 0, 1, 1};
  for (int32_t x = 0; x < 9; ++x)
    EXPECT_EQ(bw->GetPixel(x, 0), expected[x]) << x;
  std::vector<uint8_t> colour = Krs(1, 4, 1);
  // The low half, 0110, gives pixels 1 and 2 their low bit; the high half, 1100, gives pixels 2
  // and 3 their high bit.
  colour[12] = 0xC6; // pixels 0..3: 0, 1, 3, 2
  std::unique_ptr<TPxBitmap> brgb = DecodeFirst("a.krs", colour);
  ASSERT_TRUE(brgb);
  EXPECT_EQ(
      (std::vector<int32_t>{brgb->GetPixel(0, 0), brgb->GetPixel(1, 0), brgb->GetPixel(2, 0), brgb->GetPixel(3, 0)}),
      (std::vector<int32_t>{0, 1, 3, 2}));
  EXPECT_EQ(brgb->Palette().GetRGBQuad(2), 0x00FF00u);
  EXPECT_EQ(brgb->Palette().GetRGBQuad(3), 0xFF0000u);
}

} // namespace
