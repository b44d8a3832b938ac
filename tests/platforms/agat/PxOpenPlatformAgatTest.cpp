// The Agat readers: recognition of the full and the fixed forms, descriptions and palette types, the
// comment, the row orders and the band-palette pictures.
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPlatformAgat.h"
#include "PxSourceEngines.h"
#include "ReaderTestSupport.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

// A full-form file: header, ALength data bytes of AFill, trailer with mode AMode and palette APalette.
TBytes FullFile(int32_t ALength, uint8_t AMode, uint8_t APalette, uint8_t AFill = 0) {
  // The fill covers the whole buffer first, then the header and trailer overwrite their own parts.
  // The data start at AgatFilHeaderSize and the trailer follows them directly, so tests can patch
  // either by offset.
  TBytes file(static_cast<size_t>(ALength + AgatFilExtraSize), AFill);
  InitFilHeader(file.data(), static_cast<uint16_t>(ALength));
  InitFilTrailer(file.data() + AgatFilHeaderSize + ALength, AMode, APalette, "");
  return file;
}

// A fixed-form file: header and ALength data bytes of AFill.
TBytes FixedFile(int32_t ALength, uint8_t AFill = 0) {
  // There is no trailer here, so the size is the data plus the 44-byte header: 8192 gives 8236.
  TBytes file(static_cast<size_t>(ALength + AgatFilHeaderSize), AFill);
  InitFilHeader(file.data(), static_cast<uint16_t>(ALength));
  return file;
}

// Tries the registered readers by exact class name and returns nullptr when none of that class
// accepts the bytes. The source goes out through ASource because the engine is created from it;
// the caller keeps it for as long as it uses the engine.
std::unique_ptr<TPxSourceEngine> OpenAs(const std::string &AClass, const std::string &AName, const TBytes &ABytes,
                                        std::unique_ptr<TPxMemoryLoadSource> &ASource) {
  ASource = std::make_unique<TPxMemoryLoadSource>(AName, ABytes.data(), static_cast<int32_t>(ABytes.size()), false);
  for (const TPxSourceEngineClass *reader : RegisteredReaders())
    if (reader->ClassName() == AClass && reader->CanOpen(*ASource))
      return reader->Create(*ASource);
  return nullptr;
}

} // namespace

// The full form: which (length, mode, palette) it takes, and the answer by extension.
TEST(AgatReader, FullFormRecognition) {
  struct Row {
    int32_t Length;
    uint8_t Mode, Palette;
    bool Accepted;
  } rows[] = {{2048, 64, 0, true},    {2048, 64, 16, false},    {2048, 77, 0, false},    {4096, 77, 240, true},
              {8192, 16, 7, true},    {8192, 80, 128, true},    {8192, 80, 224, false},  {8960, 80, 224, true},
              {8960, 80, 0, false},   {16384, 96, 144, true},   {16384, 128, 16, false}, {16384, 112, 99, true},
              {32768, 109, 16, true}, {32768, 141, 144, false}, {32768, 125, 1, true},   {16384, 64, 0, false}};
  // Length, mode and palette must fit together. Mode 80 with palette 224 is refused at 8192 bytes
  // but taken at 8960, which leaves room for 32 band palettes of 24 bytes (8192 + 768). The number
  // after the colon is 11 for a.fil and 9 for a.bin below.
  for (const Row &r : rows) {
    const TBytes file = FullFile(r.Length, r.Mode, r.Palette);
    const std::vector<std::string> expected =
        r.Accepted ? std::vector<std::string>{"TPxAgatSourceEngine:11"} : std::vector<std::string>{};
    EXPECT_EQ(OffersOf("TPxAgatSourceEngine", "a.fil", file), expected)
        << r.Length << " " << int(r.Mode) << " " << int(r.Palette);
  }
  TBytes file = FullFile(2048, 64, 0);
  EXPECT_EQ(OffersOf("TPxAgatSourceEngine", "a.bin", file), (std::vector<std::string>{"TPxAgatSourceEngine:9"}));
  file[AgatFilHeaderSize + 2048] = 0xD7; // the marker
  EXPECT_TRUE(OffersOf("TPxAgatSourceEngine", "a.fil", file).empty());
  file = FullFile(2048, 64, 0);
  // One byte short, the file fits neither form. The shorter name "TPxAgat" takes in the fixed-form
  // readers too, so none of them may pick it up.
  file.pop_back();
  EXPECT_TRUE(OffersOf("TPxAgat", "a.fil", file).empty());
}

// The fixed forms go by the length alone: 8236 bytes are offered twice, 16428 three times.
TEST(AgatReader, FixedFormOffers) {
  EXPECT_EQ(OffersOf("TPxAgat", "a.fil", FixedFile(2048)), (std::vector<std::string>{"TPxAgatSource64x64x4Engine:11"}));
  // The length cannot tell these layouts apart: 128 * 128 * 4 / 8 and 256 * 256 / 8 are both 8192
  // bytes. In the same way 128x256x4, 256x256x2 and 512x256x1 all need 16384.
  EXPECT_EQ(OffersOf("TPxAgat", "a.fil", FixedFile(8192)),
            (std::vector<std::string>{"TPxAgatSource128x128x4Engine:11", "TPxAgatSource256x256x1Engine:11"}));
  EXPECT_EQ(OffersOf("TPxAgat", "a.scr", FixedFile(16384)),
            (std::vector<std::string>{"TPxAgatSource128x256x4Engine:9", "TPxAgatSource256x256x2Engine:9",
                                      "TPxAgatSource512x256x1Engine:9"}));
  TBytes wrong = FixedFile(8192);
  // The file size still fits, so the refusal can only come from the header.
  wrong[42] = 1; // the length word no longer says 8192
  EXPECT_TRUE(OffersOf("TPxAgat", "a.fil", wrong).empty());
}

// Descriptions, sizes and palette types by mode and palette byte, and by the colours the data use.
TEST(AgatReader, Descriptions) {
  // In the 64x64 rows a fill byte holds two four-bit pixels and so decides the depth. 0x77 uses no
  // colour above 7 and is described as x3, with a choice of 8 or 16 colours; 0x78 contains colour
  // 8, which makes it x4 with ptColored16 and no choice.
  struct Row {
    std::string Class;
    TBytes File;
    std::string Description;
    std::vector<TPxPaletteType> Types;
    TPxPaletteType Type;
    uint8_t Aspect;
  } rows[] = {
      {"TPxAgatSourceEngine", FullFile(8192, 16, 0), "Agat 256x256x1 B/W image", {}, TPxPaletteType{}, 13},
      {"TPxAgatSourceEngine", FullFile(32768, 125, 0), "Agat 512x256x2 B/W gigascreen image", {}, TPxPaletteType{}, 7},
      {"TPxAgatSourceEngine",
       FullFile(2048, 64, 0, 0x77),
       "Agat 64x64x3 color image",
       {ptColored8, ptColored16},
       ptColored8,
       13},
      {"TPxAgatSourceEngine", FullFile(2048, 64, 0, 0x78), "Agat 64x64x4 color image", {}, ptColored16, 13},
      {"TPxAgatSourceEngine",
       FullFile(2048, 64, 128, 0x11),
       "Agat 64x64x3 gray image",
       {ptGray8, ptGray16},
       ptGray8,
       13},
      {"TPxAgatSourceEngine",
       FullFile(16384, 93, 0, 0x80),
       "Agat 128x128x8 color gigascreen image",
       {},
       ptColored16,
       13},
      {"TPxAgatSourceEngine",
       FullFile(32768, 141, 240),
       "Agat 128x256x8 palette gigascreen image",
       {},
       ptColored4096,
       19},
      {"TPxAgatSourceEngine", FullFile(8960, 80, 224), "Agat 128x128x4 palette HAM image", {}, ptColored4096, 13},
      {"TPxAgatSourceEngine", FullFile(16384, 96, 16), "Agat 256x256x2 color image", {}, ptColoredWRGB, 13},
      {"TPxAgatSourceEngine", FullFile(32768, 109, 144), "Agat 256x256x4 gray gigascreen image", {}, ptGrayWRGB, 13},
      {"TPxAgatSource256x256x2Engine",
       FixedFile(16384),
       "Agat 256x256x2 image",
       {ptColoredBRGB, ptColoredWRGB, ptGrayBRGB, ptGrayWRGB},
       ptColoredBRGB,
       13},
      {"TPxAgatSource128x256x4Engine",
       FixedFile(16384),
       "Agat 128x256x3 image",
       {ptColored8, ptColored16, ptGray8, ptGray16},
       ptColored8,
       19},
      {"TPxAgatSource64x64x4Engine",
       FixedFile(2048, 0xF0),
       "Agat 64x64x4 image",
       {ptColored16, ptGray16},
       ptColored16,
       13},
      {"TPxAgatSource512x256x1Engine", FixedFile(16384), "Agat 512x256x1 B/W image", {}, TPxPaletteType{}, 7},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.Description);
    // Declared before the engine so that it is destroyed after it.
    std::unique_ptr<TPxMemoryLoadSource> source;
    auto engine = OpenAs(r.Class, "a.fil", r.File, source);
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->Description, r.Description);
    EXPECT_EQ(engine->PaletteTypes, r.Types);
    EXPECT_EQ(engine->PaletteType, r.Type);
    EXPECT_EQ(engine->PixelAspect, r.Aspect);
    std::unique_ptr<TPxBitmap> bitmap = engine->GetBitmap();
    ASSERT_TRUE(bitmap);
    // The size the engine announces before decoding must be the size of the decoded bitmap.
    EXPECT_EQ(bitmap->Width(), engine->Width);
    EXPECT_EQ(bitmap->Height(), engine->Height);
  }
}

TEST(AgatReader, Comment) {
  TBytes file = FullFile(2048, 64, 0);
  std::unique_ptr<TPxMemoryLoadSource> source;
  EXPECT_EQ(OpenAs("TPxAgatSourceEngine", "a.fil", file, source)->Comment, "");
  // Only the trailer is rewritten, over the same data. The blanks at both ends must be trimmed,
  // the one inside kept, and the Cyrillic letters must come back unchanged.
  InitFilTrailer(file.data() + AgatFilHeaderSize + 2048, 64, 0, "  Привет, pic  ");
  EXPECT_EQ(OpenAs("TPxAgatSourceEngine", "a.fil", file, source)->Comment, "Привет, pic");
}

// Split rows: data row 128 is screen line 1; the file's own colours for palette byte 240.
TEST(AgatReader, RowOrderAndFileColours) {
  TBytes file = FullFile(16384, 96, 240);
  uint8_t *data = file.data() + AgatFilHeaderSize;
  // A row takes 256 * 2 / 8 = 64 bytes, so data row 128 starts at byte 8192, the second half. 0x1B
  // is 00 01 10 11 in binary, with the leftmost pixel in the high bits.
  data[128 * 64] = 0x1B; // line 1: pixels 0, 1, 2, 3
  uint8_t *trailer = data + 16384;
  // Each byte holds one channel of two colours, the high nibble for the first. A nibble is widened
  // by repeating it: 0xF gives 0xFF, 8 gives 0x88 and 5 gives 0x55, as in the palette expected
  // below.
  trailer[4] = 0x0F;  // red of colours 0 and 1
  trailer[5] = 0x80;  // red of colour 2
  trailer[21] = 0x05; // green of colour 3
  std::unique_ptr<TPxMemoryLoadSource> source;
  auto engine = OpenAs("TPxAgatSourceEngine", "a.fil", file, source);
  ASSERT_TRUE(engine);
  std::unique_ptr<TPxBitmap> bitmap = engine->GetBitmap();
  for (int32_t x = 0; x < 4; ++x)
    EXPECT_EQ(bitmap->GetPixel(x, 1), x) << x;
  EXPECT_EQ(bitmap->GetPixel(0, 2), 0);
  EXPECT_EQ(PaletteQuads(bitmap->Palette()), (std::vector<uint32_t>{0x000000, 0xFF0000, 0x880000, 0x005500}));
}

// Band pictures: each band's 8 colours, pixels of odd bands stored as 8..15.
TEST(AgatReader, BandPalettes) {
  TBytes file = FullFile(8960, 80, 224);
  uint8_t *data = file.data() + AgatFilHeaderSize;
  // The 32 palettes of 8 * 3 = 24 bytes follow the 8192 pixel bytes. Red tells the colours of a
  // band apart; green and blue together tell the bands apart.
  for (int32_t band = 0; band < 32; ++band)
    for (int32_t i = 0; i < 8; ++i) {
      uint8_t *c = data + 8192 + band * 24 + i * 3;
      c[0] = static_cast<uint8_t>(i * 2);
      c[1] = static_cast<uint8_t>(band % 16);
      c[2] = static_cast<uint8_t>(0xF0 | (band / 16)); // only the low nibble counts
    }
  data[0] = 0x12;      // line 0: band 0 colours 1 and 2
  // Rows are 64 bytes and a band is 4 lines high. In band 1 the nibbles 9 and 15 stand for colours
  // 1 and 7, with red 2 and 14 and green 1, hence 0x221100 and 0xEE1100 below.
  data[4 * 64] = 0x9F; // line 4: band 1 colours 1 and 7
  std::unique_ptr<TPxMemoryLoadSource> source;
  auto engine = OpenAs("TPxAgatSourceEngine", "a.fil", file, source);
  ASSERT_TRUE(engine);
  std::unique_ptr<TPxBitmap> bitmap = engine->GetBitmap();
  EXPECT_EQ(bitmap->BitsPerPixel(), 8);
  // 32 bands of 8 colours fill the 256 entries exactly.
  EXPECT_EQ(bitmap->Palette().GetCount(), 256);
  const auto shown = [&](int32_t X, int32_t Y) {
    const TPxStdRGBColor c = ShownColor(*bitmap, X, Y);
    return (uint32_t(c.R) << 16) | (uint32_t(c.G) << 8) | c.B;
  };
  EXPECT_EQ(shown(0, 0), 0x220000u);
  EXPECT_EQ(shown(1, 0), 0x440000u);
  EXPECT_EQ(shown(2, 0), 0x000000u);
  EXPECT_EQ(shown(0, 4), 0x221100u);
  EXPECT_EQ(shown(1, 4), 0xEE1100u);
  EXPECT_EQ(shown(0, 127), 0x00FF11u);
}

// An engine made for bytes the recognition refuses never reads past the data it has.
TEST(AgatReader, EngineRefusesDataOfAnotherLength) {
  // Each file pairs a mode with a length it does not go with: the rows above take mode 141 at
  // 32768 bytes and mode 16 at 8192, and palette 224 needs the 768 band bytes missing here.
  for (const TBytes &file : {FullFile(2048, 141, 0), FullFile(8192, 80, 224), FullFile(16384, 16, 0)}) {
    TPxMemoryLoadSource source("a.fil", file.data(), static_cast<int32_t>(file.size()), false);
    for (const TPxSourceEngineClass *reader : RegisteredReaders())
      if (reader->ClassName() == "TPxAgatSourceEngine") {
        EXPECT_EQ(reader->CanOpen(source), 0);
        // Create has to check for itself, since a caller may not have asked CanOpen first.
        EXPECT_THROW(reader->Create(source), Exception);
      }
  }
}

// The written fixtures: their offers, the comment, and a two-frame file whose frames are its companions.
TEST(AgatReader, Fixtures) {
  struct Row {
    const char *Name;
    std::vector<std::string> Offers;
  } rows[] = {
      {"palette64.fil", {"TPxAgatSourceEngine:11"}},
      {"giga64.fil", {"TPxAgatSourceEngine:11"}},
      {"ham.fil", {"TPxAgatSourceEngine:11"}},
      {"fixed64.fil", {"TPxAgatSource64x64x4Engine:11"}},
      {"fixed128.fil", {"TPxAgatSource128x128x4Engine:11", "TPxAgatSource256x256x1Engine:11"}},
      {"fixed256.fil",
       {"TPxAgatSource128x256x4Engine:11", "TPxAgatSource256x256x2Engine:11", "TPxAgatSource512x256x1Engine:11"}},
  };
  for (const Row &r : rows)
    EXPECT_EQ(OffersOf("TPxAgat", r.Name, ReadTestFile(std::string("agat/") + r.Name)), r.Offers) << r.Name;

  const TBytes palette = ReadTestFile("agat/palette64.fil");
  std::unique_ptr<TPxMemoryLoadSource> source;
  auto engine = OpenAs("TPxAgatSourceEngine", "palette64.fil", palette, source);
  ASSERT_TRUE(engine);
  EXPECT_EQ(engine->Comment, "fixture");
  EXPECT_EQ(engine->Description, "Agat 64x64x4 palette image");

  std::string description;
  std::unique_ptr<TPxBitmap> giga = DecodeFirst("giga64.fil", ReadTestFile("agat/giga64.fil"), &description);
  // The null test comes first, so a failed decode is reported instead of dereferenced.
  ASSERT_TRUE(giga && giga->Frames());
  ASSERT_EQ(giga->Frames()->Count(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    // The companions are numbered from 0 like the frames: giga64.0.fil holds frame 0.
    const std::string name = "giga64." + std::to_string(i) + ".fil";
    std::unique_ptr<TPxBitmap> frame = DecodeFirst(name, ReadTestFile("agat/" + name));
    ASSERT_TRUE(frame);
    // Stored pixel values are compared, not shown colours. ASSERT_EQ ends the test at the first
    // difference, which avoids up to 4096 messages a frame.
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x)
        ASSERT_EQ(giga->Frames()->GetBitmap(i).GetPixel(x, y), frame->GetPixel(x, y)) << i << " " << x << "," << y;
  }
}
