#include "PxOpenPlatformElectronikaMS0515.h"

#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxSourceEngines.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every 16000-byte file is both screens, the colour reading first.
TEST(Ms0515Readers, EverySixteenThousandByteFileIsBothScreens) {
  EXPECT_EQ(Offers("a.scr", std::vector<uint8_t>(16000, 0x47)),
            (std::vector<std::string>{"TPxMS0515Engine:10", "TPxMS0515BWEngine:10"}));
  EXPECT_EQ(Offers("a.bin", std::vector<uint8_t>(16000)),
            (std::vector<std::string>{"TPxMS0515Engine:8", "TPxMS0515BWEngine:8"}));
  EXPECT_TRUE(Offers("a.scr", std::vector<uint8_t>(16001)).empty());
  EXPECT_TRUE(Offers("a.scr", std::vector<uint8_t>(15999)).empty());
}

// Colour: set bits show bits 0-2 of the attribute, clear bits bits 3-5, both plus 8 with bit 6; the
// leftmost pixel is bit 7.  Black and white: the 80 bytes of a line as they are.
TEST(Ms0515Readers, AttributeCellsAndBitmapLines) {
  std::vector<uint8_t> screen(16000);
  screen[0] = 0x81;                     // pixels 0 and 7 set
  screen[1] = (2 << 3) | 5;             // clear bits red, set bits cyan, dark
  screen[80 + 2] = 0x40;                // line 1, column 1: pixel 9 set
  screen[80 + 3] = 0x40 | (1 << 3) | 6; // bright: clear blue, set yellow
  std::string description;
  std::unique_ptr<TPxBitmap> colour = DecodeFirst("a.scr", screen, &description);
  ASSERT_TRUE(colour);
  EXPECT_EQ(description, "Elektronika MC 0515 320x200x4 image");
  const int32_t line0[] = {5, 2, 2, 2, 2, 2, 2, 5};
  for (int32_t x = 0; x < 8; ++x)
    EXPECT_EQ(colour->GetPixel(x, 0), line0[x]) << x;
  EXPECT_EQ(colour->GetPixel(8, 1), 9);
  EXPECT_EQ(colour->GetPixel(9, 1), 14);
  EXPECT_EQ(colour->Palette().GetRGBQuad(5), 0x00BCBCu);
  EXPECT_EQ(colour->Palette().GetRGBQuad(14), 0xFFFF00u);

  TPxMemoryLoadSource source("a.scr", screen.data(), 16000, false);
  std::unique_ptr<TPxSourceEngineList> offers = source.MatchSourceEngines(RegisteredReaders());
  ASSERT_TRUE(offers && offers->Count() == 2);
  TPxSourceEngine &bw = offers->GetEngine(1);
  EXPECT_EQ(bw.Description, "Elektronika MC 0515 640x200x1 B/W image");
  EXPECT_EQ(bw.PixelAspect, 1);
  std::unique_ptr<TPxBitmap> mono = bw.GetBitmap();
  ASSERT_TRUE(mono);
  EXPECT_EQ(mono->Width(), 640);
  EXPECT_EQ(mono->GetPixel(0, 0), 1);
  EXPECT_EQ(mono->GetPixel(7, 0), 1);
  EXPECT_EQ(mono->GetPixel(8 + 3, 0), 1) << "the attribute byte read as pixels";
  EXPECT_EQ(mono->GetPixel(16 + 1, 1), 1);
}

} // namespace
