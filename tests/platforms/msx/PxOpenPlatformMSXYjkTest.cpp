// The readers of the MSX2+ YJK screens and of G9B pictures: recognition, second pages, short files, the
// modes' decoding, palettes and damaged compressed data.
#include "MsxFileSet.h"
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPlatformG9B.h"
#include "PxPlatformMSX.h"
#include "PxSourceEngines.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using TFiles = std::vector<std::pair<std::string, std::vector<uint8_t>>>;
using TBytes = std::vector<uint8_t>;

// A BSAVE file of ASize bytes whose data byte i is AFill(i).
TBytes Bsave(int32_t ASize, const std::function<uint8_t(int32_t)> &AFill) {
  TBytes file(size_t(ASize), 0);
  WriteBsaveHeader(file.data(), ASize - 7, 0);
  for (int32_t i = 0; i < ASize - 7; ++i)
    file[size_t(7 + i)] = AFill(i);
  return file;
}

struct TOpened {
  std::string ClassName, Description;
  uint8_t Flags = 0;
  std::unique_ptr<TPxBitmap> Bitmap;
};

TOpened Open(TFiles AFiles) {
  TMsxFileSet source(std::move(AFiles));
  std::unique_ptr<TPxSourceEngineList> offers = source.MatchSourceEngines(RegisteredReaders());
  TOpened o;
  if (!offers || offers->Count() == 0)
    return o;
  TPxSourceEngine &reader = offers->GetEngine(0);
  o.ClassName = std::string(reader.Class().ClassName());
  o.Description = reader.Description;
  o.Flags = reader.MatchFlags;
  o.Bitmap = reader.GetBitmap();
  return o;
}

// Grey Y in a group of chroma 0: every byte Y x 8.
uint8_t Grey(int32_t AY) {
  return static_cast<uint8_t>(AY * 8);
}

} // namespace

TEST(MsxYjkReaders, ScreenFiles) {
  // Page 0 lines grey 10, page 1 lines grey 20: the interlaced picture alternates them.
  const TBytes sca = Bsave(64167, [](int32_t i) { return i < 212 * 256 ? Grey(10) : 0; });
  const TBytes s1a = Bsave(54279, [](int32_t) { return Grey(20); });
  const TOpened interlaced = Open({{"pic.sca", sca}, {"pic.s1a", s1a}});
  EXPECT_EQ(interlaced.ClassName, "TPxSCAEngine");
  EXPECT_EQ(interlaced.Description, "MSX2+ 256x424x14 screen 10/11 interlaced image");
  ASSERT_TRUE(interlaced.Bitmap);
  EXPECT_EQ(interlaced.Bitmap->Height(), 424);
  EXPECT_EQ(interlaced.Bitmap->GetPixel(7, 0), YjkToRgb(10, 0, 0));
  EXPECT_EQ(interlaced.Bitmap->GetPixel(7, 1), YjkToRgb(20, 0, 0));
  EXPECT_EQ(interlaced.Bitmap->GetPixel(255, 423), YjkToRgb(20, 0, 0));
  // The same file under another name: content and size only, no second page, no sprites.
  EXPECT_EQ(OffersOf("TPxSCA", "pic.bin", sca), std::vector<std::string>({"TPxSCAEngine:9"}));
  // SCREEN 12 of 192 lines; interlaced with its second page.
  const TOpened short12 = Open({{"pic.scc", Bsave(49159, [](int32_t) { return Grey(3); })}});
  EXPECT_EQ(short12.ClassName, "TPxSCCEngine");
  ASSERT_TRUE(short12.Bitmap);
  EXPECT_EQ(short12.Bitmap->Height(), 192);
  const TOpened scc = Open({{"pic.scc", Bsave(54279, [](int32_t) { return Grey(3); })},
                            {"PIC.S1C", Bsave(54279, [](int32_t) { return Grey(30); })}});
  EXPECT_EQ(scc.Description, "MSX2+ 256x424x15 screen 12 interlaced image");
  EXPECT_EQ(scc.Bitmap->GetPixel(0, 3), YjkToRgb(30, 0, 0));
  // Short of the whole file: offered as a screen saved short when the header says it ends there, not
  // when it claims the whole screen (ScreensSavedShort in PxOpenPlatformMSXTest); without the BSAVE id:
  // not offered.
  TBytes saved = Bsave(64000, [](int32_t) { return 0; });
  EXPECT_EQ(OffersOf("TPxSCA", "pic.sca", saved), std::vector<std::string>({"TPxSCAEngine:3"}));
  saved[3] = 0x9F, saved[4] = 0xFA;
  EXPECT_TRUE(OffersOf("TPxSCA", "pic.sca", saved).empty());
  TBytes noId = sca;
  noId[0] = 0;
  EXPECT_TRUE(OffersOf("TPxSCA", "pic.sca", noId).empty());
}

// The palette registers at 0xFA80 give the palette pixels' colours; sprites show in them.
TEST(MsxYjkReaders, PalettePixelsAndSprites) {
  TBytes sca = Bsave(64167, [](int32_t) { return 0; });
  uint8_t *data = sca.data() + 7;
  // Colour 3: red level 7; byte (3 x 2 + 1) x 8 = palette colour 3.
  data[0xFA80 + 6] = 0x70;
  data[0] = (3 * 2 + 1) * 8;
  // Sprite 0 at (100, 50), pattern 0 filled, colour 3; the rest hidden by Y 216.
  data[0xFA00] = 49;
  data[0xFA01] = 100;
  data[0xFA02] = 0;
  for (int32_t i = 0; i < 16; ++i)
    data[0xF800 + i] = 3; // the colour lines of sprite 0, 512 bytes before the attributes
  data[0xFA04] = 216;
  for (int32_t i = 0; i < 32; ++i)
    data[0xF000 + i] = 0xFF;
  const TOpened o = Open({{"pic.sca", sca}});
  ASSERT_TRUE(o.Bitmap);
  EXPECT_EQ(o.Bitmap->GetPixel(0, 0), 0xFF0000);
  EXPECT_EQ(o.Bitmap->GetPixel(1, 0), 0x000000);
  EXPECT_EQ(o.Bitmap->GetPixel(100, 50), 0xFF0000);
  EXPECT_EQ(o.Bitmap->GetPixel(115, 65), 0xFF0000);
  EXPECT_EQ(o.Bitmap->GetPixel(116, 65), 0x000000);
}

TEST(MsxYjkReaders, CopyPictures) {
  // 6 x 2: each line 6 bytes, two groups, the second 2 pixels wide.
  TBytes glc = {6, 0, 2, 0};
  for (int32_t i = 0; i < 12; ++i)
    glc.push_back(Grey(i));
  const TOpened o = Open({{"pic.glc", glc}});
  EXPECT_EQ(o.ClassName, "TPxGLCEngine");
  EXPECT_EQ(o.Flags, 11);
  ASSERT_TRUE(o.Bitmap);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 6; ++x)
      EXPECT_EQ(o.Bitmap->GetPixel(x, y), YjkToRgb(6 * y + x, 0, 0)) << x << "," << y;
  // A wrong size is not a COPY picture.
  glc.push_back(0);
  EXPECT_TRUE(OffersOf("TPxGLC", "pic.glc", glc).empty());
}

// ---- G9B ----

namespace {

TBytes G9b(uint8_t ABits, uint8_t AType, int32_t AWidth, int32_t AHeight, const TBytes &APalette, const TBytes &AData,
           uint8_t ACompression = 0) {
  TBytes f(G9bHeaderSize);
  f[0] = 'G', f[1] = '9', f[2] = 'B', f[3] = 11;
  f[5] = ABits, f[6] = AType, f[7] = uint8_t(APalette.size() / 3);
  f[8] = uint8_t(AWidth), f[9] = uint8_t(AWidth >> 8), f[10] = uint8_t(AHeight), f[11] = uint8_t(AHeight >> 8);
  f[12] = ACompression;
  SetG9bDataSize(f.data(), int64_t(AData.size()));
  f.insert(f.end(), APalette.begin(), APalette.end());
  f.insert(f.end(), AData.begin(), AData.end());
  return f;
}

} // namespace

TEST(G9bReader, Modes) {
  // BP2 of width 6: 2 bytes per line, pixels 0..5.
  const TOpened bp2 = Open({{"a.g9b", G9b(2, 0, 6, 1, {0, 0, 0, 31, 0, 0, 0, 31, 0, 0, 0, 31}, {0x1B, 0xE4})}});
  EXPECT_EQ(bp2.Description, "MSX V9990 VDP 6x1x2 BP2 image");
  ASSERT_TRUE(bp2.Bitmap);
  std::vector<int32_t> bp2Pixels;
  for (int32_t x = 0; x < 6; ++x)
    bp2Pixels.push_back(bp2.Bitmap->GetPixel(x, 0));
  EXPECT_EQ(bp2Pixels, std::vector<int32_t>({0, 1, 2, 3, 3, 2}));
  EXPECT_EQ(PaletteQuads(bp2.Bitmap->Palette()), std::vector<uint32_t>({0, 0xFF0000, 0xFF00, 0xFF}));
  // BD16 words.
  const TOpened bd16 = Open({{"a.g9b", G9b(16, 0, 4, 1, {}, {0xFF, 0x7F, 0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C})}});
  ASSERT_TRUE(bd16.Bitmap);
  EXPECT_EQ(bd16.Bitmap->GetPixel(0, 0), 0xFFFFFF);
  EXPECT_EQ(bd16.Bitmap->GetPixel(1, 0), 0x0000FF);
  EXPECT_EQ(bd16.Bitmap->GetPixel(2, 0), 0xFF0000);
  EXPECT_EQ(bd16.Bitmap->GetPixel(3, 0), 0x00FF00);
  // BYUV: a grey group.
  const TOpened yuv = Open({{"a.g9b", G9b(8, 192, 4, 1, {}, {Grey(9), Grey(9), Grey(9), Grey(9)})}});
  EXPECT_EQ(yuv.Description, "MSX V9990 VDP 4x1x8 BYUV image");
  EXPECT_EQ(yuv.Bitmap->GetPixel(3, 0), YuvToRgb(9, 0, 0));
  // Compression byte 2 is read as raw data; a short file leaves the rest black.
  const TOpened raw = Open({{"a.g9b", G9b(8, 64, 4, 2, {}, {255, 255, 255, 255, 255}, 2)}});
  EXPECT_EQ(raw.Bitmap->GetPixel(0, 1), 255);
  EXPECT_EQ(raw.Bitmap->GetPixel(1, 1), 0);
}

// A header listing fewer entries than the mode's registers: the file's own entries, and black entries up
// to the highest register a pixel names, none when every pixel names a stored entry.  A BP6 register
// number is a byte's low 6 bits.
TEST(G9bReader, PaletteKeepsItsEntriesUnlessAPixelNamesMore) {
  const auto white = [](int32_t ACount) {
    TBytes palette;
    for (int32_t i = 0; i < ACount; ++i)
      palette.insert(palette.end(), {31, 31, 31});
    return palette;
  };
  const struct {
    const char *What;
    TBytes File;
    std::vector<int32_t> Pixels;
    int32_t Entries;
  } cases[] = {
      {"BP6, 16 entries, a pixel names 40", G9b(8, 0, 3, 1, white(16), {15, 40, 0xCF}), {15, 40, 15}, 41},
      {"BP6, 16 entries, every pixel within", G9b(8, 0, 3, 1, white(16), {15, 3, 0xC0}), {15, 3, 0}, 16},
      {"BP4, 3 entries, every pixel within", G9b(4, 0, 2, 1, white(3), {0x12}), {1, 2}, 3},
      {"BP2, 2 entries, pixels 0 to 3", G9b(2, 0, 4, 1, white(2), {0x1B}), {0, 1, 2, 3}, 4},
      {"BP2, no entry", G9b(2, 0, 4, 1, {}, {0x00}), {0, 0, 0, 0}, 1},
      {"BP2, all 4 entries", G9b(2, 0, 4, 1, white(4), {0x00}), {0, 0, 0, 0}, 4},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    const TOpened o = Open({{"a.g9b", c.File}});
    ASSERT_TRUE(o.Bitmap);
    ASSERT_EQ(o.Bitmap->Palette().GetCount(), c.Entries);
    for (int32_t x = 0; x < int32_t(c.Pixels.size()); ++x) {
      EXPECT_EQ(o.Bitmap->GetPixel(x, 0), c.Pixels[size_t(x)]) << x;
      const bool stored = c.Pixels[size_t(x)] < int32_t(c.File[7]);
      EXPECT_EQ(ShownColor(*o.Bitmap, x, 0), stored ? MakeStdRGBColor(255, 255, 255) : MakeStdRGBColor(0, 0, 0)) << x;
    }
  }
}

TEST(G9bReader, DamagedCompressedData) {
  const TBytes plane(64, 0x42);
  TBytes packed(200);
  packed.resize(CompressG9bData(plane.data(), plane.size(), packed.data(), packed.size()));
  ASSERT_FALSE(packed.empty());
  const auto shown = [](const TBytes &AData) {
    const TOpened o = Open({{"a.g9b", G9b(8, 64, 8, 8, {}, AData, 1)}});
    return o.Bitmap ? o.Bitmap->GetPixel(7, 7) : -1;
  };
  EXPECT_EQ(shown(packed), 0x42);
  // The last pixel: written, or black where unpacking stopped first.
  struct TRow {
    const char *Case;
    std::function<void(TBytes &)> Edit;
    int32_t Shown;
  } const rows[] = {
      {"block count 0", [](TBytes &d) { d[0] = 0; }, 0},
      {"block length 0", [](TBytes &d) { d[1] = 0, d[2] = 0; }, 0},
      {"one byte of the block length", [](TBytes &d) { d.resize(2); }, 0},
      {"block length past the end, the end marker cut", [](TBytes &d) { d.resize(d.size() - 2); }, 0x42},
      {"block length past the end, the copy cut", [](TBytes &d) { d.resize(6); }, 0},
      {"distance before the block", [](TBytes &d) { d[6] = 9; }, 0},
  };
  for (const TRow &row : rows) {
    TBytes d = packed;
    row.Edit(d);
    EXPECT_EQ(shown(d), row.Shown) << row.Case;
  }
}
