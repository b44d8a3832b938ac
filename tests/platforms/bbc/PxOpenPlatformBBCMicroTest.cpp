// The BBC Micro screen readers: offers by size and extension, the character-cell order, the pixel bits of
// every mode and the fixed palettes.
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxSourceEngines.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

// Modes 0, 1 and 2 share the 20480-byte size and modes 4 and 5 share 10240, so size alone can't
// pick a mode. An extension naming a mode of that size, in either case, lifts it from 8 to 10 and
// puts it first; ".bb0" at 10240 bytes names neither candidate and leaves both at 8. One byte too
// few or too many gives no offer.
TEST(BBCMicroReader, Recognition) {
  struct Row {
    const char *Name;
    size_t Size;
    std::vector<std::string> Expected;
  } rows[] = {
      {"x.bb1", 20480, {"TPxBBCMicro1Engine:10", "TPxBBCMicro0Engine:8", "TPxBBCMicro2Engine:8"}},
      {"x.AS2", 20480, {"TPxBBCMicro2Engine:10", "TPxBBCMicro0Engine:8", "TPxBBCMicro1Engine:8"}},
      {"x.bin", 20480, {"TPxBBCMicro0Engine:8", "TPxBBCMicro1Engine:8", "TPxBBCMicro2Engine:8"}},
      {"x.bb4", 10240, {"TPxBBCMicro4Engine:10", "TPxBBCMicro5Engine:8"}},
      {"x.bb0", 10240, {"TPxBBCMicro4Engine:8", "TPxBBCMicro5Engine:8"}},
      {"x.bb1", 20479, {}},
      {"x.bb5", 10241, {}},
  };
  // The list is compared in order, so offers of equal score must stay in ascending mode order.
  for (const Row &r : rows)
    EXPECT_EQ(OffersOf("TPxBBCMicro", r.Name, std::vector<uint8_t>(r.Size, 0x5A)), r.Expected)
        << r.Name << " " << r.Size;
}

// Byte ((i x C) + j) x 8 + k holds byte column j of line 8i + k; each mode's pixels from bit 7 down.
TEST(BBCMicroReader, CellOrderPixelsAndPalettes) {
  struct Row {
    const char *Name;
    size_t Size;
    int32_t Byte;
    uint8_t Value;
    int32_t X, Y; // the byte's first pixel
    // With 4 pixels a byte, pixel p takes its high bit from bit 7 - p and its low bit from bit 3 -
    // p: 0x9C gives 3, 1, 0, 2. With 2 pixels, bits 5, 3, 1 form the left one and bits 4, 2, 0 the
    // right: 0x2D gives 6, 3.
    std::vector<int32_t> Pixels;
    const char *Description;
    uint8_t Aspect;
    std::vector<uint32_t> Palette;
  } rows[] = {
      {"x.bb0",
       20480,
       640 + 8 + 1,
       0xA5,
       8,
       9,
       {1, 0, 1, 0, 0, 1, 0, 1},
       "BBC Micro 640x256x1 Mode 0 image",
       1,
       {0x000000, 0xFFFFFF}},
      {"x.bb1",
       20480,
       8 * 2 + 3,
       0x9C,
       8,
       3,
       {3, 1, 0, 2},
       "BBC Micro 320x256x2 Mode 1 image",
       10,
       {0x000000, 0xFF0000, 0xFFFF00, 0xFFFFFF}},
      {"x.bb2",
       20480,
       31 * 640 + 79 * 8 + 7,
       0x2D,
       158,
       255,
       {6, 3},
       "BBC Micro 160x256x3 Mode 2 image",
       17,
       {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF}},
      // Bits 7 and 6 are no colour bits.
      {"x.bb2",
       20480,
       0,
       0xED,
       0,
       0,
       {6, 3},
       "BBC Micro 160x256x3 Mode 2 image",
       17,
       {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF}},
      {"x.bb4",
       10240,
       320 + 39 * 8,
       0x01,
       312,
       8,
       {0, 0, 0, 0, 0, 0, 0, 1},
       "BBC Micro 320x256x1 Mode 4 image",
       10,
       {0x000000, 0xFFFFFF}},
      {"x.bb5",
       10240,
       320 * 2 + 5,
       0x3A,
       0,
       21,
       {1, 0, 3, 2},
       "BBC Micro 160x256x2 Mode 5 image",
       17,
       {0x000000, 0xFF0000, 0xFFFF00, 0xFFFFFF}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.Name << " byte " << r.Byte);
    std::vector<uint8_t> file(r.Size, 0);
    // All other bytes stay 0, which decodes to index 0 in each mode, so a nonzero pixel can come
    // from this byte alone.
    file[static_cast<size_t>(r.Byte)] = r.Value;
    std::string description;
    std::unique_ptr<TPxBitmap> bitmap = DecodeFirst(r.Name, file, &description);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(description, r.Description);
    EXPECT_EQ(PaletteQuads(bitmap->Palette()), r.Palette);
    for (size_t i = 0; i < r.Pixels.size(); ++i)
      EXPECT_EQ(bitmap->GetPixel(r.X + static_cast<int32_t>(i), r.Y), r.Pixels[i]) << i;
    // Nothing else is set.
    int32_t set = 0;
    for (int32_t y = 0; y < bitmap->Height(); ++y)
      for (int32_t x = 0; x < bitmap->Width(); ++x)
        set += bitmap->GetPixel(x, y) != 0;
    // Pixels expected to be 0 don't count: 0x9C in mode 1 must leave 3 nonzero pixels in the whole
    // picture, not 4.
    EXPECT_EQ(set, static_cast<int32_t>(std::count_if(r.Pixels.begin(), r.Pixels.end(), [](int32_t p) { return p; })));
    // The pixel aspect is read from the offer, not the bitmap, so the bytes are matched again; the
    // extension's own mode is offer 0.
    TPxMemoryLoadSource source(r.Name, file.data(), static_cast<int32_t>(file.size()), false);
    std::unique_ptr<TPxSourceEngineList> offers = source.MatchSourceEngines(RegisteredReaders());
    ASSERT_TRUE(offers && offers->Count() > 0);
    EXPECT_EQ(offers->GetEngine(0).PixelAspect, r.Aspect);
  }
}
