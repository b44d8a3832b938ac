// The Profi ".grf" reader: the header check (sizes summed without wrapping), the header length, the
// monochrome and colour pictures and the header palette.
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPlatformProfi.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A header of AWidth x AHeight in AFormat with its minimal bytes per line, followed by the picture.
std::vector<uint8_t> Grf(int32_t AWidth, int32_t AHeight, uint8_t AFormat) {
  std::vector<uint8_t> file(128, 0);
  if (AFormat == 8)
    InitGrfHeaderMono(file.data(), AWidth, AHeight);
  else
    InitGrfHeaderColor(file.data(), AWidth, AHeight);
  const int32_t bytesPerLine = file[6] | file[7] << 8;
  file.resize(128 + static_cast<size_t>(bytesPerLine) * AHeight, 0);
  return file;
}

} // namespace

// Width and height not 0, reserved byte 0, format 4 or 8, bytes per line enough for the width, palette
// flag 0 or 19, and the file long enough for the header length and the lines.
TEST(ProfiReader, HeaderCheck) {
  const std::vector<uint8_t> good = Grf(509, 3, 4);
  ASSERT_TRUE(CheckProfiGrfHeader(good.data(), int64_t(good.size())));
  struct Row {
    const char *What;
    size_t At;
    uint8_t Value;
  } rows[] = {
      {"width 0", 0, 0},
      {"height 0", 2, 0},
      {"reserved byte", 5, 1},
      {"format 2", 4, 2},
      {"palette flag 1", 9, 1},
      {"palette flag 18", 9, 18},
      {"short bytes per line", 6, 127}, // 64 columns need 128
      {"header of 256 bytes", 8, 2},
  };
  for (const Row &r : rows) {
    std::vector<uint8_t> bytes = good;
    bytes[r.At] = r.Value;
    if (r.At == 0)
      bytes[1] = 0;
    EXPECT_FALSE(CheckProfiGrfHeader(bytes.data(), int64_t(bytes.size()))) << r.What;
  }
  std::vector<uint8_t> flagged = good;
  flagged[9] = 19;
  EXPECT_TRUE(CheckProfiGrfHeader(flagged.data(), int64_t(flagged.size())));
  EXPECT_FALSE(CheckProfiGrfHeader(good.data(), int64_t(good.size()) - 1));
  EXPECT_FALSE(CheckProfiGrfHeader(good.data(), 127));
  // 65535 lines of 65535 bytes: a sum in signed 32 bits wraps below any file's size.
  std::vector<uint8_t> huge = Grf(1, 1, 8);
  huge.resize(200, 0);
  huge[2] = huge[3] = huge[6] = huge[7] = 0xFF;
  EXPECT_FALSE(CheckProfiGrfHeader(huge.data(), int64_t(huge.size())));
  EXPECT_TRUE(Offers("x.grf", huge).empty());
}

TEST(ProfiReader, Recognition) {
  const std::vector<uint8_t> mono = Grf(16, 2, 8);
  EXPECT_EQ(Offers("x.grf", mono), (std::vector<std::string>{"TPxProfiEngine:11"}));
  EXPECT_EQ(Offers("x.bin", mono), (std::vector<std::string>{"TPxProfiEngine:9"}));
  // Exactly 128 bytes: refused before the header is read, even for a picture of no bytes.
  std::vector<uint8_t> empty(128, 0);
  InitGrfHeaderMono(empty.data(), 1, 1);
  empty[6] = 0;
  EXPECT_TRUE(Offers("x.grf", empty).empty());
}

// Byte 8 = 2: the pixels begin at 256 and the file must hold them there.
TEST(ProfiReader, HeaderLengthPlacesThePixels) {
  std::vector<uint8_t> file = Grf(16, 2, 8);
  file[8] = 2;
  EXPECT_TRUE(Offers("x.grf", file).empty());
  file.insert(file.begin() + 128, 128, 0xEE);
  file[256] = 0x81;
  file[256 + 3] = 0xFF;
  std::string description;
  std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.grf", file, &description);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(description, "Profi 16x2x1 B/W image");
  EXPECT_EQ(bitmap->GetPixel(0, 0), 1);
  EXPECT_EQ(bitmap->GetPixel(1, 0), 0);
  EXPECT_EQ(bitmap->GetPixel(7, 0), 1);
  EXPECT_EQ(bitmap->GetPixel(15, 1), 1);
  EXPECT_EQ(bitmap->GetPixel(0, 1), 0);
}

// A header palette of two colours gives 16 entries, the last 14 black; without the flag the ZX colours at
// level 205.  Attribute bits: ink 0-2 and 6, paper 3-5 and 7.
TEST(ProfiReader, ColourPicturesAndPalettes) {
  std::vector<uint8_t> file = Grf(509, 2, 4);
  file[9] = 19;
  file[10] = 0xF1; // G 7, R 4, B 1
  file[11] = 0xFF;
  file[128 + 0] = 0x80;          // pixel 0 ink
  file[128 + 1] = 0x08;          // paper 1, ink 0
  file[128 + 126] = 0xFF;        // the last column, all ink
  file[128 + 127] = 0x41 | 0x80; // ink 9, paper 8
  std::string description;
  std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.grf", file, &description);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(description, "Profi 509x2x4 palette image");
  EXPECT_EQ(bitmap->Width(), 509);
  ASSERT_EQ(bitmap->Palette().GetCount(), 16);
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(0), 0x92FF55u);
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(1), 0xFFFFFFu);
  for (int i = 2; i < 16; ++i)
    EXPECT_EQ(bitmap->Palette().GetRGBQuad(i), 0u) << i;
  EXPECT_EQ(bitmap->GetPixel(0, 0), 0);
  EXPECT_EQ(bitmap->GetPixel(1, 0), 1);
  EXPECT_EQ(bitmap->GetPixel(504, 0), 9);
  EXPECT_EQ(bitmap->GetPixel(508, 0), 9);

  file[9] = 0;
  bitmap = DecodeFirst("x.grf", file, &description);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(description, "Profi 509x2x4 color image");
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(1), 0x0000CDu);
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(9), 0x0000FFu);
}
