// The ZX Spectrum character-set, border-screen, ZX Evolution and ZX Spectrum Next readers: recognition,
// descriptions and palette choices, the decoded pixels of the fixtures against the values
// make-border-fixtures.py worked out from the layouts, and the colour tables.
#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformZxEvolution.h"
#include "PxPlatformZxSpectrum.h"
#include "PxSourceEngines.h"
#include "ReaderTestSupport.h"
#include "TBitmap32.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

using TBytes = std::vector<uint8_t>;
using TOffers = std::vector<std::string>;

// The offers for ABytes named AName, over a copy of the bytes that lives as long as they do.
struct TOpened {
  TBytes Bytes;
  TPxMemoryLoadSource Source;
  std::unique_ptr<TPxSourceEngineList> Offers;
  TOpened(const std::string &AName, TBytes ABytes)
      : Bytes(std::move(ABytes)), Source(AName, Bytes.data(), static_cast<int32_t>(Bytes.size()), false),
        Offers(Source.MatchSourceEngines(RegisteredReaders())) {}
  TPxSourceEngine *Engine() const { return Offers && Offers->Count() > 0 ? &Offers->GetEngine(0) : nullptr; }
};

TBytes Sxg(uint8_t AVersion, uint8_t AFormat, uint16_t AWidth, uint16_t AHeight, const std::vector<uint16_t> &APalette,
           size_t APixelBytes) {
  TBytes bytes(SxgHeaderSize);
  uint8_t(&header)[SxgHeaderSize] = *reinterpret_cast<uint8_t(*)[SxgHeaderSize]>(bytes.data());
  InitSxgHeader(header, AVersion, AWidth, AHeight, AFormat == 1 ? 4 : 8);
  bytes[12] = 2;
  bytes[14] = static_cast<uint8_t>(2 * APalette.size());
  bytes[15] = static_cast<uint8_t>((2 * APalette.size()) >> 8);
  for (uint16_t word : APalette)
    bytes.insert(bytes.end(), {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)});
  bytes.resize(bytes.size() + APixelBytes, 0x12);
  return bytes;
}

TBytes Chr(uint8_t AWidth, uint8_t AHeight, uint8_t AFormat, size_t ACellBytes) {
  TBytes bytes = {'c', 'h', 'r', '$', AWidth, AHeight, AFormat};
  bytes.resize(7 + ACellBytes, 0x0F);
  return bytes;
}

TBytes Bsp(const std::string &ATitle, const std::string &AAuthor) {
  TBytes bytes(ZxBspMinFileSize, 0);
  const uint8_t head[] = {'b', 's', 'p', 0xC0, 0};
  std::copy(std::begin(head), std::end(head), bytes.begin());
  std::copy(ATitle.begin(), ATitle.end(), bytes.begin() + 6);
  std::copy(AAuthor.begin(), AAuthor.end(), bytes.begin() + 38);
  return bytes;
}

TEST(ZxBorderReaders, Offers) {
  TBytes chrShort = Chr(2, 1, 9, 18);
  chrShort.pop_back();
  TBytes bspBadMark = Bsp("", "");
  bspBadMark[3] = 0xC1;
  TBytes bspShort = Bsp("", "");
  bspShort.pop_back();
  struct TCase {
    const char *Name;
    TBytes Bytes;
    TOffers Expected;
  } cases[] = {
      // "chr$": 2 x 1 cells of format 9 need 7 + 18 bytes; formats other than 8, 9 and 18 are refused.
      {"x.ch$", Chr(2, 1, 9, 18), {"TPxZxSpectrumChrEngine:11"}},
      {"x.bin", Chr(2, 1, 9, 18), {"TPxZxSpectrumChrEngine:9"}},
      {"x.ch$", chrShort, {}},
      {"x.ch$", Chr(2, 1, 10, 20), {}},
      {"x.ch$", Chr(0, 1, 8, 8), {}},
      {"x.sxg", Sxg(3, 1, 5, 1, {0}, 4), {"TPxZxSpectrumSxgEngine:11"}},
      {"x.bin", Sxg(3, 1, 5, 1, {0}, 4), {"TPxZxSpectrumSxgEngine:9"}},
      {"x.sxg", Sxg(3, 1, 5, 1, {0}, 3), {}},
      {"x.sxg", Sxg(2, 1, 5, 1, {0}, 3), {"TPxZxSpectrumSxgEngine:11"}},
      {"x.bsc", TBytes(11136, 0x3F), {"TPxZxSpectrumBscEngine:10"}},
      {"x.scr", TBytes(11136, 0x3F), {"TPxZxSpectrumBscEngine:8"}},
      {"x.bmc4", TBytes(11904, 0x3F), {"TPxZxSpectrumBmc4Engine:10"}},
      {"x.bsc", TBytes(11904, 0x3F), {"TPxZxSpectrumBmc4Engine:8"}},
      {"x.bsp", Bsp("", ""), {"TPxZxSpectrumBspEngine:11"}},
      {"x.bin", Bsp("", ""), {"TPxZxSpectrumBspEngine:9"}},
      {"x.bsp", bspBadMark, {}},
      {"x.bsp", bspShort, {}},
      {"x.nxi", TBytes(49664, 0), {"TPxZxSpectrumNextNxiEngine:10"}},
      {"x.sl2", TBytes(49664, 0), {"TPxZxSpectrumNextSl2Engine:10", "TPxZxSpectrumNextNxiEngine:8"}},
      {"x.sl2", TBytes(49152, 0), {"TPxZxSpectrumNextSl2Engine:10"}},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(OffersOf("TPxZxSpectrum", c.Name, c.Bytes), c.Expected) << c.Name << ", " << c.Bytes.size() << " bytes";
}

// An ".nxi" of another size (the 320 x 256 and 640 x 256 layer-2 pictures: 81920 pixel bytes after the
// palette) says what the reader takes.
TEST(ZxBorderReaders, NxiRefusal) {
  const std::string takes = "A ZX Spectrum Next .nxi picture has 49664 bytes: a 512-byte palette and 256 x 192 "
                            "pixels (pictures of 320 x 256 and 640 x 256 are not read); this file has ";
  const struct {
    std::string Name;
    size_t Size;
    std::string Message;
  } cases[] = {
      {"x.nxi", 512 + 81920, takes + "82432"},
      {"x.NXI", 49663, takes + "49663"},
      {"x.nxi", 49664, ""},
      {"x.nxj", 512 + 81920, "Unknown image type"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(RefusalMessage(c.Name, TBytes(c.Size, 0x11)), c.Message) << c.Name << ", " << c.Size << " bytes";
}

TEST(ZxBorderReaders, DescriptionsAndChoices) {
  struct TCase {
    const char *File;
    const char *Description;
    size_t PaletteTypes;
    uint8_t ColorModels;
  } cases[] = {
      {"zxspectrum/chars-bw.ch$", "ZX Spectrum 24x16x1 B/W image", 0, 0},
      {"zxspectrum/chars.ch$", "ZX Spectrum 24x16x4 image", 3, 0},
      {"zxspectrum/chars-giga.ch$", "ZX Spectrum 24x16x8 gigascreen image", 3, 3},
      {"zxspectrum/border.bsc", "ZX Spectrum 384x304x4 image", 3, 0},
      {"zxspectrum/attributes4.bmc4", "ZX Spectrum 384x304x4 image", 3, 0},
      {"zxspectrum/twoframe.bsp", "ZX Spectrum 384x304x8 gigascreen image", 3, 3},
      {"zxevolution/pixels-v3.sxg", "ZX Evolution 5x3x4 image", 3, 0},
      {"zxevolution/dac.sxg", "ZX Evolution 3x2x8 image", 3, 0},
      {"zxspectrum/next/written.nxi", "ZX Spectrum Next 256x192x8 image", 0, 0},
      {"zxspectrum/next/written.sl2", "ZX Spectrum Next 256x192x8 image", 0, 0},
  };
  for (const TCase &c : cases) {
    TOpened opened(c.File, ReadTestFile(c.File));
    const TPxSourceEngine *engine = opened.Engine();
    ASSERT_TRUE(engine) << c.File;
    EXPECT_EQ(engine->Description, c.Description) << c.File;
    EXPECT_EQ(engine->PixelAspect, 10) << c.File;
    EXPECT_EQ(engine->PaletteTypes.size(), c.PaletteTypes) << c.File;
    EXPECT_EQ(engine->ColorModels, c.ColorModels) << c.File;
  }
}

// The decoded pixels at the sample positions of border-expected.txt ("file x y value").
TEST(ZxBorderReaders, FixturesDecodeAsTheirLayoutsSay) {
  std::ifstream in(std::string(PX_TEST_DATA) + "/zxspectrum/border-expected.txt");
  ASSERT_TRUE(in.good());
  std::map<std::string, std::unique_ptr<TPxBitmap>> decoded;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string file;
    int32_t x, y, value;
    fields >> file >> x >> y >> value;
    std::unique_ptr<TPxBitmap> &bitmap = decoded[file];
    if (!bitmap) {
      bitmap = DecodeFirst(file, ReadTestFile(file));
      ASSERT_TRUE(bitmap) << file;
    }
    ASSERT_LT(x, bitmap->Width()) << line;
    ASSERT_LT(y, bitmap->Height()) << line;
    EXPECT_EQ(bitmap->GetPixel(x, y), value) << line;
  }
  EXPECT_EQ(decoded.size(), 9u);
}

// Two-frame pictures carry both frames; a character set of format 8 shows set bits white.
TEST(ZxBorderReaders, FramesAndPalettes) {
  for (const char *file : {"zxspectrum/chars-giga.ch$", "zxspectrum/twoframe.bsp"}) {
    std::unique_ptr<TPxBitmap> bitmap = DecodeFirst(file, ReadTestFile(file));
    ASSERT_TRUE(bitmap && bitmap->Frames() && bitmap->Frames()->Count() == 2) << file;
    const TPxBitmap &first = bitmap->Frames()->GetBitmap(0), &second = bitmap->Frames()->GetBitmap(1);
    for (int32_t y = 0; y < bitmap->Height(); y += 7)
      for (int32_t x = 0; x < bitmap->Width(); x += 5)
        ASSERT_EQ(bitmap->GetPixel(x, y), 16 * first.GetPixel(x, y) + second.GetPixel(x, y))
            << file << " " << x << "," << y;
  }
  std::unique_ptr<TPxBitmap> bw = DecodeFirst("chars-bw.ch$", ReadTestFile("zxspectrum/chars-bw.ch$"));
  ASSERT_TRUE(bw);
  EXPECT_EQ(PaletteQuads(bw->Palette()), (std::vector<uint32_t>{0x000000, 0xFFFFFF}));
}

// A border of bytes 0x3F shows colour 7 in both blocks of every byte: white at normal level.
TEST(ZxBorderReaders, BorderColours) {
  TBytes bsc(11136, 0);
  std::fill(bsc.begin() + ZxScreenSize, bsc.end(), 0x3F);
  std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.bsc", bsc);
  ASSERT_TRUE(bitmap);
  TPxPalette256 zx;
  FillZxSpectrumPalette(zx, ptColoredLinear);
  for (int32_t y = 0; y < 304; ++y)
    for (int32_t x = 0; x < 384; ++x) {
      const bool screen = x >= 64 && x < 320 && y >= 64 && y < 256;
      ASSERT_EQ(bitmap->GetPixel(x, y), screen ? 0 : 7) << x << "," << y;
    }
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(7), zx.GetRGBQuad(7));
  EXPECT_NE(bitmap->Palette().GetRGBQuad(7), 0xFFFFFFu);
}

TEST(ZxBorderReaders, BspComments) {
  struct TCase {
    std::string Title, Author, Comment;
  } cases[] = {
      {"", "X", "X"},
      {"", "", ""},
      {"  T  ", "", "T"},
      {"Title\xE9", " Author\t", "Title\xC3\xA9 / Author"},
      {std::string(32, 'a'), "b", std::string(32, 'a') + " / b"},
  };
  for (const TCase &c : cases) {
    TOpened opened("x.bsp", Bsp(c.Title, c.Author));
    ASSERT_TRUE(opened.Engine()) << c.Title;
    EXPECT_EQ(opened.Engine()->Comment, c.Comment) << c.Title << " / " << c.Author;
  }
  TOpened fixture("twoframe.bsp", ReadTestFile("zxspectrum/twoframe.bsp"));
  ASSERT_TRUE(fixture.Engine());
  EXPECT_EQ(fixture.Engine()->Comment, "Title\xC3\xA9 / Author");
}

// The component tables of the ZX Evolution pictures as the machine's DACs show them.
TEST(ZxEvolutionReader, ComponentTables) {
  const uint8_t ega[25] = {0,   28,  42,  52,  60,  67,  74,  80,  85,  101, 114, 126, 136,
                           146, 154, 162, 170, 184, 196, 207, 218, 228, 237, 246, 255};
  const uint8_t pentevo[25] = {0,   31,  46,  57,  66,  74,  81,  87,  93,  105, 115, 125, 133,
                               141, 149, 155, 162, 177, 191, 204, 215, 226, 236, 246, 255};
  for (uint32_t v = 0; v < 32; ++v) {
    EXPECT_EQ(SxgComponentByte(ptEvoEGA, v), v < 25 ? ega[v] : 255) << v;
    EXPECT_EQ(SxgComponentByte(ptPentevo, v), v < 25 ? pentevo[v] : 255) << v;
    EXPECT_EQ(SxgComponentByte(ptVideoDAC, v), static_cast<uint8_t>(v * 255.0 / 31 + 0.5)) << v;
  }
}

// A component above 24 opens with "Video DAC"; the EGA and Pentevo tables still show it, at 255.
TEST(ZxEvolutionReader, PaletteTypeChoice) {
  TOpened dac("dac.sxg", ReadTestFile("zxevolution/dac.sxg"));
  TOpened ega("pixels-v3.sxg", ReadTestFile("zxevolution/pixels-v3.sxg"));
  ASSERT_TRUE(dac.Engine() && ega.Engine());
  EXPECT_EQ(dac.Engine()->PaletteTypes, (std::vector<TPxPaletteType>{ptEvoEGA, ptPentevo, ptVideoDAC}));
  EXPECT_EQ(dac.Engine()->PaletteType, ptVideoDAC);
  EXPECT_EQ(ega.Engine()->PaletteType, ptEvoEGA);
  struct TCase {
    TPxPaletteType Type;
    std::vector<uint32_t> Colors;
  } cases[] = {
      {ptVideoDAC, {0xFF0000, 0x00CE00, 0x081019}},
      {ptEvoEGA, {0xFF0000, 0x00FF00, 0x1C2A34}},
      {ptPentevo, {0xFF0000, 0x00FF00, 0x1F2E39}},
  };
  for (const TCase &c : cases) {
    dac.Engine()->PaletteType = c.Type;
    std::unique_ptr<TPxBitmap> bitmap = dac.Engine()->GetBitmap();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(PaletteQuads(bitmap->Palette()), c.Colors) << PaletteTypeName(c.Type);
  }
  std::unique_ptr<TPxBitmap> bitmap = ega.Engine()->GetBitmap();
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(PaletteQuads(bitmap->Palette()), (std::vector<uint32_t>{0x000000, 0xFF55AA, 0x3CDA88}));
}

// The offsets may leave fewer palette entries than the pixels name: the palette grows to the highest pixel
// with black entries, so every pixel shows a colour (and the picture can be saved); a picture whose
// pixels stay within the stored entries keeps exactly those.  Every pixel byte is 0x12.
TEST(ZxEvolutionReader, PixelsPastThePaletteShowBlack) {
  struct TCase {
    uint8_t Format;
    std::vector<uint16_t> Palette;
    int32_t Colors;
  } cases[] = {
      {1, {0x7C00, 0x03E0}, 3},                     // 4 bits: pixels 1 and 2, two entries stored
      {1, {0x7C00, 0x03E0, 0x001F}, 3},             // the same pixels within three entries
      {2, {0x7C00}, 19},                            // 8 bits: pixel 18, one entry stored
      {2, std::vector<uint16_t>(256, 0x7C00), 256}, // every entry stored
  };
  for (const TCase &c : cases) {
    TOpened opened("x.sxg", Sxg(3, c.Format, 4, 2, c.Palette, c.Format == 1 ? 4 : 8));
    ASSERT_TRUE(opened.Engine());
    std::unique_ptr<TPxBitmap> bitmap = opened.Engine()->GetBitmap();
    ASSERT_TRUE(bitmap);
    const std::vector<uint32_t> colors = PaletteQuads(bitmap->Palette());
    ASSERT_EQ(static_cast<int32_t>(colors.size()), c.Colors) << c.Palette.size();
    EXPECT_EQ(colors.front(), 0xFF0000u);
    for (size_t i = c.Palette.size(); i < colors.size(); ++i)
      EXPECT_EQ(colors[i], 0u) << i;
    EXPECT_EQ(bitmap->GetPixel(0, 1), c.Format == 1 ? 1 : 0x12);
    EXPECT_EQ(bitmap->GetPixel(3, 1), c.Format == 1 ? 2 : 0x12);
    EXPECT_EQ(static_cast<int32_t>(bitmap->Handle()->ColorTable.size()), c.Colors);
  }
}

// ".nxi": red bits 5-7, green 2-4, blue bits 0-1 with bit 8 below them; ".sl2" names its colours itself.
TEST(ZxNextReaders, Palettes) {
  TBytes nxi(ZxNextNxiSize, 0);
  const uint16_t words[] = {0x0000, 0x01FF, 0x00E0, 0x001C, 0x0003, 0x0100, 0x0092};
  for (size_t i = 0; i < std::size(words); ++i) {
    nxi[2 * i] = static_cast<uint8_t>(words[i]);
    nxi[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
  }
  nxi[ZxNextPaletteSize + 256 * 191 + 255] = 6;
  std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.nxi", nxi);
  ASSERT_TRUE(bitmap);
  ASSERT_EQ(bitmap->Palette().GetCount(), 256);
  const std::vector<uint32_t> colors = PaletteQuads(bitmap->Palette());
  EXPECT_EQ(std::vector<uint32_t>(colors.begin(), colors.begin() + 7),
            (std::vector<uint32_t>{0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000DB, 0x000024, 0x929292}));
  EXPECT_EQ(bitmap->GetPixel(255, 191), 6);

  TBytes sl2(ZxNextPixelsSize, 0);
  sl2[256 + 3] = 0xB6;
  bitmap = DecodeFirst("x.sl2", sl2);
  ASSERT_TRUE(bitmap);
  ASSERT_EQ(bitmap->Palette().GetCount(), 256);
  // 0xB6: red 5, green 5, blue 2 (level 5).
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(0xB6), 0xB6B6B6u);
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(0x03), 0x0000FFu);
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(0xE0), 0xFF0000u);
  EXPECT_EQ(bitmap->GetPixel(3, 1), 0xB6);
}

// ".sl2" as other tools save it: the pixels, then the ".nxi" palette words (RRRGGGBB, then the low blue
// bit).  Named ".sl2" it is that reader's first, showing what the same pixels and palette show as ".nxi";
// under another name the size is the ".nxi" reader's alone.
TEST(ZxNextReaders, Sl2WithItsPalette) {
  const TBytes nxi = ReadTestFile("zxspectrum/next/written-9bit.nxi");
  ASSERT_EQ(nxi.size(), size_t(ZxNextNxiSize));
  TBytes sl2(nxi.begin() + ZxNextPaletteSize, nxi.end());
  sl2.insert(sl2.end(), nxi.begin(), nxi.begin() + ZxNextPaletteSize);
  std::unique_ptr<TPxBitmap> expected = DecodeFirst("x.nxi", nxi);
  ASSERT_TRUE(expected);
  struct TCase {
    const char *Name;
    std::vector<std::string> Offers;
  } const cases[] = {
      {"x.sl2", {"TPxZxSpectrumNextSl2Engine:10", "TPxZxSpectrumNextNxiEngine:8"}},
      {"x.bin", {"TPxZxSpectrumNextNxiEngine:8"}},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(OffersOf("TPxZxSpectrum", c.Name, sl2), c.Offers) << c.Name;
  std::string className;
  std::unique_ptr<TPxBitmap> read = DecodeFirst("x.sl2", sl2, nullptr, &className);
  ASSERT_TRUE(read);
  EXPECT_EQ(className, "TPxZxSpectrumNextSl2Engine");
  EXPECT_EQ(CompareBitmaps(*expected, *read), "");
  // The low blue bit counts: the written palette has entries that differ in it alone.
  int32_t lowBlue = 0;
  for (int32_t i = 0; i < 256; ++i)
    lowBlue += (nxi[size_t(2 * i + 1)] & 1) != 0;
  EXPECT_GT(lowBlue, 0);
}

// The Next writer's files of both palette types (".nxi", and ".sl2" with the 8-bit palette) reopen with the
// preview's indices and palette.
TEST(ZxNextReaders, WrittenFilesReopenWithThePreviewedPicture) {
  TBitmap32 picture(256, 192);
  for (int32_t y = 0; y < 192; ++y)
    for (int32_t x = 0; x < 256; ++x) {
      const uint32_t r = (x * 3 + y) & 0xFF, g = (y * 5 + (x >> 2)) & 0xFF, b = ((x ^ y) * 7) & 0xFF;
      picture.SetPixel(x, y, 0xFF000000u | (r << 16) | (g << 8) | b);
    }
  const TPxDestEngineClass *engine = PxDestEngineRegistry().FindEngine("ZX Spectrum Next", "256x192x8");
  ASSERT_TRUE(engine);
  for (TPxPaletteType type : {ptRGB333, ptRGB332})
    EXPECT_EQ(WriterRoundTripProblem(
                  *engine, picture, [&](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteType(type); }, true),
              "")
        << PaletteTypeName(type);
}

} // namespace
