// The MSX2 screen, run-length and COPY readers and the MAG reader: recognition, palette sources and
// variants, second pages, sprites, the run-length stream, MAG geometry and palettes, and damaged files.
#include "MsxFileSet.h"
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformG9B.h"
#include "PxPlatformMAG.h"
#include "PxPlatformMSX.h"
#include "PxSourceEngines.h"
#include "PxTextCompare.h"
#include "ReaderTestSupport.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using TFiles = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// A BSAVE file of ASize bytes: id, start 0, end ASize - 8, execution 0; the data bytes AFill.
std::vector<uint8_t> Bsave(int32_t ASize, uint8_t AId = MsxBsaveId, uint8_t AFill = 0) {
  std::vector<uint8_t> file(static_cast<size_t>(ASize), AFill);
  WriteBsaveHeader(file.data(), ASize - 7, 0);
  file[0] = AId;
  return file;
}

// The registers of 16 distinct colours: entry i has red i & 7, green (i >> 1) & 7, blue 7 - (i & 7).
std::vector<uint8_t> Registers(int32_t ASeed = 0) {
  std::vector<uint8_t> r(32);
  for (int32_t i = 0; i < 16; ++i) {
    r[2 * i] = static_cast<uint8_t>((((i + ASeed) & 7) << 4) | (7 - (i & 7)));
    r[2 * i + 1] = static_cast<uint8_t>(((i + ASeed) >> 1) & 7);
  }
  return r;
}

struct TOpened {
  std::string ClassName, Description, Comment, EarlyEnd;
  uint8_t Aspect = 0;
  std::vector<std::string> Variants;
  std::vector<TPxPaletteType> Types;
  std::unique_ptr<TPxBitmap> Bitmap;
};

// The files of a file set, and beside them a companion that is there but cannot be loaded.
class TFilesBesideUnreadable final : public TPxLoadSource {
public:
  TFilesBesideUnreadable(TFiles AFiles, const std::string &AUnreadable) : FFiles(std::move(AFiles)) {
    FUnreadable.Name = AUnreadable;
    FUnreadable.Ext = PxLowerExtension(AUnreadable);
    FUnreadable.Unreadable = true;
    SetFile(FFiles.FileName(), FFiles.Data(), FFiles.Size());
  }
  const TPxLoadSourceRec *GetFile(std::string_view AName) const override {
    return PxSameText(AName, FUnreadable.Name) ? &FUnreadable : FFiles.GetFile(AName);
  }

private:
  TMsxFileSet FFiles;
  TPxLoadSourceRec FUnreadable;
};

// Opened by the first offer, or by the offer of class AReader when one is named.
TOpened OpenSource(TPxLoadSource &ASource, TPxPaletteType AType = ptMSX9938, const std::string &AVariant = {},
                   std::string_view AReader = {}) {
  std::unique_ptr<TPxSourceEngineList> offers = ASource.MatchSourceEngines(RegisteredReaders());
  TOpened o;
  int32_t pick = 0;
  while (offers && pick < offers->Count() && !AReader.empty() && offers->GetEngine(pick).Class().ClassName() != AReader)
    ++pick;
  if (!offers || pick >= offers->Count())
    return o;
  TPxSourceEngine &reader = offers->GetEngine(pick);
  if (std::find(reader.PaletteTypes.begin(), reader.PaletteTypes.end(), AType) != reader.PaletteTypes.end())
    reader.PaletteType = AType;
  reader.PaletteVariant = AVariant;
  o.ClassName = std::string(reader.Class().ClassName());
  o.Description = reader.Description;
  o.Comment = reader.Comment;
  o.Aspect = reader.PixelAspect;
  for (const auto &v : reader.PaletteVariants)
    o.Variants.push_back(v.Name);
  o.Types = reader.PaletteTypes;
  o.Bitmap = reader.GetBitmap();
  o.EarlyEnd = reader.EarlyEnd;
  return o;
}

TOpened Open(TFiles AFiles, TPxPaletteType AType = ptMSX9938, const std::string &AVariant = {},
             std::string_view AReader = {}) {
  TMsxFileSet source(std::move(AFiles));
  return OpenSource(source, AType, AVariant, AReader);
}

uint32_t Quad(const TPxBitmap &ABitmap, int32_t AIndex) {
  return ABitmap.Palette().GetRGBQuad(AIndex);
}

} // namespace

TEST(MsxReaders, Recognition) {
  std::vector<uint8_t> gl5(27140, 0);
  gl5[1] = 0x01, gl5[2] = 0xD4;
  std::vector<uint8_t> gl5Long = gl5;
  gl5Long.push_back(0);
  std::vector<uint8_t> sr5 = Bsave(1000, MsxBsaveRunLengthId);
  struct TRow {
    const char *Name;
    std::vector<uint8_t> Bytes;
    std::vector<std::string> Expected;
  } rows[] = {
      {"x.sc5", Bsave(30375), {"TPxSC5Engine:11", "TPxSC6Engine:9"}},
      {"x.dat", Bsave(30375), {"TPxSC5Engine:9", "TPxSC6Engine:9"}},
      {"x.sc5", Bsave(27143), {"TPxSC5Engine:11", "TPxSC6Engine:9"}},
      {"x.sc5", Bsave(28000), {"TPxSC5Engine:3"}},
      {"x.sc5", Bsave(20000), {"TPxSC5Engine:3"}},
      {"x.sc6", Bsave(30351), {"TPxSC6Engine:11"}},
      {"x.sc7", Bsave(64167), {"TPxSC7Engine:11", "TPxSCAEngine:9", "TPxSCCEngine:9"}},
      {"x.bin", Bsave(54279), {"TPxSC7Engine:9", "TPxSC8Engine:9", "TPxSCCEngine:9"}},
      {"x.pic", Bsave(64135), {"TPxSC8Engine:11"}},
      {"x.gl5", gl5, {"TPxGL5Engine:11", "TPxGL7Engine:9"}},
      {"x.gl7", gl5, {"TPxGL7Engine:11", "TPxGL5Engine:9"}},
      {"x.gl5", gl5Long, {}},
      // One name, told apart by the id byte.
      {"x.sr5", sr5, {"TPxSR5Engine:11", "TPxSR7Engine:9", "TPxSR8Engine:9"}},
      {"x.sr5", Bsave(30375), {"TPxSC5Engine:11", "TPxSC6Engine:9"}},
      {"x.sr8", sr5, {"TPxSR8Engine:11", "TPxSR5Engine:9", "TPxSR7Engine:9"}},
  };
  for (const TRow &r : rows)
    EXPECT_EQ(Offers(r.Name, r.Bytes), r.Expected) << r.Name << " " << r.Bytes.size();
}

// The palette in the screen, its fallbacks, the palette file variants and the BSAVE palette file.
TEST(MsxReaders, PaletteSources) {
  std::vector<uint8_t> screen = Bsave(30375);
  const std::vector<uint8_t> registers = Registers();
  std::copy(registers.begin(), registers.end(), screen.begin() + 7 + MsxScreen5PaletteAddress);
  screen[7] = 0x1F;
  TOpened o = Open({{"pic.sc5", screen}});
  ASSERT_TRUE(o.Bitmap);
  EXPECT_EQ(o.Description, "MSX2 256x212x4 screen 5 image");
  EXPECT_EQ(o.Aspect, 12);
  EXPECT_EQ(o.Types, (std::vector<TPxPaletteType>{ptMSX9938, ptMSX9958}));
  EXPECT_EQ(o.Bitmap->GetPixel(0, 0), 1);
  EXPECT_EQ(o.Bitmap->GetPixel(1, 0), 15);
  // Entry 3: red 3, green 1, blue 4; directly 109, 36, 146, through the V9958's scale 107, 33, 148.
  EXPECT_EQ(Quad(*o.Bitmap, 3), 0x6D2492u);
  EXPECT_EQ(Quad(*Open({{"pic.sc5", screen}}, ptMSX9958).Bitmap, 3), 0x6B2194u);
  // No palette area, or an all-zero one: the default palette (entry 2: 11 06).
  for (const int32_t size : {27143, 30375}) {
    TOpened d = Open({{"pic.sc5", Bsave(size)}});
    ASSERT_TRUE(d.Bitmap) << size;
    EXPECT_EQ(Quad(*d.Bitmap, 2), 0x24DB24u) << size;
  }
  // Palette files beside a run-length file: eight equal blocks give one variant; blocks 1 and 3
  // different give three; 32 bytes are used without variants; 31 bytes are ignored.
  std::vector<uint8_t> equal, different;
  for (int32_t b = 0; b < 8; ++b) {
    equal.insert(equal.end(), registers.begin(), registers.end());
    const std::vector<uint8_t> block = Registers(b == 1 ? 1 : b == 3 ? 3 : 0);
    different.insert(different.end(), block.begin(), block.end());
  }
  const std::vector<uint8_t> sr = Bsave(100, MsxBsaveRunLengthId, 0x33);
  EXPECT_EQ(Open({{"p.sr5", sr}, {"p.pl5", equal}}).Variants, (std::vector<std::string>{"Variant 1"}));
  EXPECT_EQ(Open({{"p.sr5", sr}, {"p.pl5", different}}).Variants,
            (std::vector<std::string>{"Variant 1", "Variant 2", "Variant 4"}));
  TOpened v4 = Open({{"p.sr5", sr}, {"p.pl5", different}}, ptMSX9938, "Variant 4");
  ASSERT_TRUE(v4.Bitmap);
  EXPECT_EQ(v4.Bitmap->GetPixel(0, 0), 3);
  EXPECT_EQ(Quad(*v4.Bitmap, 0), 0x6D24FFu); // block 3's entry 0: red 3, green 1, blue 7
  TOpened small = Open({{"p.sr5", sr}, {"p.pl5", registers}});
  EXPECT_TRUE(small.Variants.empty());
  EXPECT_EQ(Quad(*small.Bitmap, 3), 0x6D2492u);
  TOpened tooSmall = Open({{"p.sr5", sr}, {"p.pl5", std::vector<uint8_t>(registers.begin(), registers.end() - 1)}});
  EXPECT_EQ(Quad(*tooSmall.Bitmap, 2), 0x24DB24u);
  EXPECT_THROW(Open({{"p.sr5", sr}, {"p.pl5", different}}, ptMSX9938, "Variant 3"), Exception);

  // A BSAVE palette file beside a ".s05": used as it stands, ignored with one loader byte changed.
  std::vector<uint8_t> pal(89, 0);
  WriteBsaveHeader(pal.data(), 82, 0xC000);
  pal[5] = 0x00, pal[6] = 0xC0;
  const uint8_t loader[34] = {0x06, 0x10, 0x16, 0x00, 0x21, 0x22, 0xC0, 0x7E, 0xCB, 0x27, 0xCB, 0x27,
                              0xCB, 0x27, 0xCB, 0x27, 0x4F, 0x23, 0x5E, 0x23, 0x7E, 0x81, 0xDD, 0x21,
                              0x4D, 0x01, 0xCD, 0x5F, 0x01, 0x14, 0x23, 0x10, 0xE6, 0xC9};
  std::memcpy(pal.data() + 7, loader, 34);
  pal[41 + 3] = 7, pal[41 + 4] = 0, pal[41 + 5] = 7; // entry 1: magenta
  ASSERT_TRUE(CheckMsxPaletteBsave(pal.data(), pal.size()));
  EXPECT_EQ(Quad(*Open({{"pic.s05", screen}, {"pic.pal", pal}}).Bitmap, 1), 0xFF00FFu);
  pal[20] ^= 1;
  EXPECT_EQ(Quad(*Open({{"pic.s05", screen}, {"pic.pal", pal}}).Bitmap, 1), Quad(*o.Bitmap, 1));
}

// Second pages: ".s15" beside ".sc5" and "name1.s05" beside "name0.s05" interleave their lines.
TEST(MsxReaders, InterlacedPages) {
  std::vector<uint8_t> page0 = Bsave(30375, MsxBsaveId, 0x11), page1 = Bsave(27143, MsxBsaveId, 0x22);
  TOpened o = Open({{"pic.sc5", page0}, {"pic.s15", page1}});
  ASSERT_TRUE(o.Bitmap);
  EXPECT_EQ(o.Description, "MSX2 256x424x4 screen 5 interlaced image");
  EXPECT_EQ(o.Aspect, 18);
  for (int32_t y : {0, 1, 2, 423})
    EXPECT_EQ(o.Bitmap->GetPixel(5, y), y % 2 ? 2 : 1) << y;
  TOpened byDigit = Open({{"pic0.s05", page0}, {"pic1.s05", page1}});
  EXPECT_EQ(byDigit.Description, "MSX2 256x424x4 screen 5 interlaced image");
  TOpened wrongSize = Open({{"pic0.s05", page0}, {"pic1.s05", Bsave(27144)}});
  EXPECT_EQ(wrongSize.Description, "MSX2 256x212x4 screen 5 image");
  TOpened eight = Open({{"pic.sc8", Bsave(54279, MsxBsaveId, 0x40)}, {"pic.s18", Bsave(54279, MsxBsaveId, 0x41)}});
  EXPECT_EQ(eight.Description, "MSX2 256x424x8 screen 8 interlaced image");
  EXPECT_EQ(eight.Bitmap->GetPixel(0, 3), 0x41);
}

// The run-length stream: literals, short runs, long runs and a cut triple.
TEST(MsxReaders, RunLengthStream) {
  std::vector<uint8_t> sr8 = Bsave(7 + 9, MsxBsaveRunLengthId);
  const uint8_t stream[9] = {0x05, 0x20, 0x40, 0x00, 0x00, 0x30, 0x00, 0x02, 0x50};
  std::memcpy(sr8.data() + 7, stream, 9);
  TOpened o = Open({{"x.sr8", sr8}});
  ASSERT_TRUE(o.Bitmap);
  EXPECT_EQ(o.Description, "MSX2 256x212x8 screen 8 image");
  for (int32_t x = 0; x < 5; ++x)
    EXPECT_EQ(o.Bitmap->GetPixel(x, 0), 0x20);
  EXPECT_EQ(o.Bitmap->GetPixel(5, 0), 0x40);
  EXPECT_EQ(o.Bitmap->GetPixel(6, 0), 0x30);
  EXPECT_EQ(o.Bitmap->GetPixel(5, 1), 0x30); // 256 of them reach into row 1
  EXPECT_EQ(o.Bitmap->GetPixel(6, 1), 0x50);
  EXPECT_EQ(o.Bitmap->GetPixel(8, 1), 0);
  std::vector<uint8_t> cut = Bsave(7 + 2, MsxBsaveRunLengthId);
  cut[7] = 0x00, cut[8] = 0x05;
  TOpened c = Open({{"x.sr8", cut}});
  ASSERT_TRUE(c.Bitmap);
  EXPECT_EQ(c.Bitmap->GetPixel(0, 0), 0);
}

// Sprite mode 1 and 2 rules on one screen line, through the shared helper.
TEST(MsxReaders, SpriteLines) {
  std::vector<uint8_t> vram(0x8000, 0);
  const int32_t attributes = 0x7600, patterns = 0x7800;
  std::memset(vram.data() + patterns, 0xFF, 32); // pattern 0: all set
  const auto sprite = [&](int32_t AK, int32_t AY, int32_t AX, uint8_t AColor) {
    uint8_t *e = vram.data() + attributes + 4 * AK;
    e[0] = static_cast<uint8_t>(AY), e[1] = static_cast<uint8_t>(AX), e[2] = 0, e[3] = AColor;
    std::memset(vram.data() + attributes - 512 + 16 * AK, AColor, 16);
  };
  // Nine sprites side by side on line 10 (Y 9): mode 2 draws eight, mode 1 four.
  for (int32_t k = 0; k < 9; ++k)
    sprite(k, 9, 20 * k, static_cast<uint8_t>(k + 1));
  for (int32_t k = 9; k < 32; ++k)
    sprite(k, 230, 0, 1);
  int32_t colors[256];
  GatherMsxSpriteLine(vram.data(), vram.size(), true, attributes, patterns, 10, colors);
  EXPECT_EQ(colors[7 * 20], 0x18);
  EXPECT_EQ(colors[8 * 20], -1);
  EXPECT_EQ(colors[16], -1);
  GatherMsxSpriteLine(vram.data(), vram.size(), false, attributes, patterns, 10, colors);
  EXPECT_EQ(colors[3 * 20], 4);
  EXPECT_EQ(colors[4 * 20], -1);
  // End marks: 208 ends mode 1's list, 216 mode 2's.
  vram[attributes + 4 * 2] = 208;
  GatherMsxSpriteLine(vram.data(), vram.size(), false, attributes, patterns, 10, colors);
  EXPECT_EQ(colors[20], 2);
  EXPECT_EQ(colors[40], -1);
  GatherMsxSpriteLine(vram.data(), vram.size(), true, attributes, patterns, 10, colors);
  EXPECT_EQ(colors[60], 0x14);
  vram[attributes + 4 * 2] = 216;
  GatherMsxSpriteLine(vram.data(), vram.size(), true, attributes, patterns, 10, colors);
  EXPECT_EQ(colors[60], -1);
  // Early clock: 32 pixels to the left.  Colour combining: ORed into the sprite before it.
  std::vector<uint8_t> two(0x8000, 0);
  vram.swap(two);
  std::memset(vram.data() + patterns, 0xFF, 32);
  sprite(0, 9, 40, 0x82);
  sprite(1, 9, 8, 0x44);
  sprite(2, 216, 0, 0);
  GatherMsxSpriteLine(vram.data(), vram.size(), true, attributes, patterns, 10, colors);
  EXPECT_EQ(colors[8] & 0x0F, 6);
  EXPECT_EQ(colors[23] & 0x0F, 6);
  EXPECT_EQ(colors[24], -1);
  EXPECT_EQ(colors[7], -1);
  // A combining sprite with no plain one before it is not drawn.
  sprite(0, 9, 100, 0x44);
  GatherMsxSpriteLine(vram.data(), vram.size(), true, attributes, patterns, 10, colors);
  EXPECT_EQ(colors[8], -1);
}

// Full screens with sprite tables: SCREEN 5 draws colour indices, SCREEN 6 and 7 two 512-wide pixels,
// SCREEN 8 its own sprite colours into a true-colour picture.
TEST(MsxReaders, SpritesOnFullScreens) {
  struct TRow {
    const char *Name;
    int32_t Size, Attributes, Patterns;
  } const rows[] = {{"s.sc5", 32775, 0x7600, 0x7800},
                    {"s.sc6", 32775, 0x7600, 0x7800},
                    {"s.sc7", 64167, 0xFA00, 0xF000},
                    {"s.sc8", 64135, 0xFA00, 0xF000}};
  for (const TRow &r : rows) {
    std::vector<uint8_t> file = Bsave(r.Size);
    uint8_t *vram = file.data() + 7;
    std::memset(vram + r.Patterns, 0x80, 16); // the left column of pattern 0
    vram[r.Attributes] = 19, vram[r.Attributes + 1] = 10, vram[r.Attributes + 4] = 216;
    std::memset(vram + r.Attributes - 512, 0x09, 16);
    TOpened o = Open({{r.Name, file}});
    ASSERT_TRUE(o.Bitmap) << r.Name;
    if (std::string(r.Name) == "s.sc8") {
      EXPECT_EQ(o.Bitmap->BitsPerPixel(), 24);
      EXPECT_EQ(o.Bitmap->GetPixel(10, 20), 0x0000FF);
      EXPECT_EQ(o.Bitmap->GetPixel(11, 20), 0);
    } else if (std::string(r.Name) == "s.sc5") {
      EXPECT_EQ(o.Bitmap->GetPixel(10, 20), 9);
      EXPECT_EQ(o.Bitmap->GetPixel(10, 19), 0);
      // With a second page, rows 40 and 41 both show screen line 20, where the machine shows the sprite.
      TOpened pair = Open({{r.Name, file}, {"s.s15", Bsave(27143)}});
      ASSERT_EQ(pair.Bitmap->Height(), 424);
      EXPECT_EQ(pair.Bitmap->GetPixel(10, 39), 0);
      EXPECT_EQ(pair.Bitmap->GetPixel(10, 40), 9);
      EXPECT_EQ(pair.Bitmap->GetPixel(10, 41), 9);
      EXPECT_EQ(pair.Bitmap->GetPixel(10, 42), 9);
    } else {
      const bool two = std::string(r.Name) == "s.sc6";
      EXPECT_EQ(o.Bitmap->GetPixel(20, 20), two ? 2 : 9) << r.Name;
      EXPECT_EQ(o.Bitmap->GetPixel(21, 20), two ? 1 : 9) << r.Name;
      EXPECT_EQ(o.Bitmap->GetPixel(22, 20), 0) << r.Name;
    }
  }
}

// Screens saved by another program (openMSX on a C-BIOS MSX2+ with its own save_msx_screen,
// tests/data/msx/make-fixtures.sh, which says what each screen's tables hold).  Every file carries the palette
// registers entry i red i & 7, green 5i & 7, blue i >> 1 and sprites; the expected pixels follow from the
// script's tables by the VDP's rules (V9938/V9958 data books), sprites as the machine shows them.
namespace {

// 3-bit levels as 8-bit sRGB, and SCREEN 8's 2-bit blue and sprite colours (V9938 data book; the same in
// openMSX's picture of these screens).
constexpr int32_t Level[8] = {0, 36, 73, 109, 146, 182, 219, 255};
constexpr int32_t Blue8[4] = {0, 2, 4, 7};
constexpr int32_t SpriteLevels8[16][3] = {{0, 0, 0}, {0, 0, 2}, {3, 0, 0}, {3, 0, 2}, {0, 3, 0}, {0, 3, 2},
                                          {3, 3, 0}, {3, 3, 2}, {7, 4, 2}, {0, 0, 7}, {7, 0, 0}, {7, 0, 7},
                                          {0, 7, 0}, {0, 7, 7}, {7, 7, 0}, {7, 7, 7}};

int32_t Rgb3(int32_t R, int32_t G, int32_t B) {
  return (Level[R] << 16) | (Level[G] << 8) | Level[B];
}

// The V9958 shows 5-bit levels; its palette widens 3-bit levels to 5 bits by repeating the top bits.
int32_t Level5(int32_t AValue) {
  const int32_t v = std::clamp(AValue, 0, 31);
  return static_cast<int32_t>(std::lround(v * 255.0 / 31));
}
int32_t Rgb5(int32_t R, int32_t G, int32_t B) {
  return (Level5(R) << 16) | (Level5(G) << 8) | Level5(B);
}
int32_t PaletteRgb5(int32_t AIndex) {
  const auto widen = [](int32_t L) { return (L << 2) | (L >> 1); };
  return Rgb5(widen(AIndex & 7), widen((5 * AIndex) & 7), widen(AIndex >> 1));
}

// The sprite colour number at screen pixel (X, ALine) of the bitmap and YJK screens, -1 where none is:
// sprite 0 on lines 50-65 from x 100, columns 0-3 and 12-15, line r in colour (r & 7) + 1; sprite 1 on lines
// 100-115 at x 168-183 (200 with the early clock) in colour 12.
int32_t BitmapSprite(int32_t X, int32_t ALine) {
  if (ALine >= 50 && ALine < 66 && X >= 100 && X < 116 && (X - 100 < 4 || X - 100 >= 12))
    return ((ALine - 50) & 7) + 1;
  if (ALine >= 100 && ALine < 116 && X >= 168 && X < 184)
    return 12;
  return -1;
}

// The same for SCREEN 2 and 4: sprite 0 as above (colour 9 in SCREEN 2's sprite mode 1) over sprite 1, a
// block on lines 58-73 at x 104-119 in colour 5; sprite 2 as sprite 1 above; sprite 4, past the end mark,
// never.
int32_t PatternSprite(int32_t AScreen, int32_t X, int32_t ALine) {
  if (ALine >= 50 && ALine < 66 && X >= 100 && X < 116 && (X - 100 < 4 || X - 100 >= 12))
    return AScreen == 2 ? 9 : ((ALine - 50) & 7) + 1;
  if (ALine >= 58 && ALine < 74 && X >= 104 && X < 120)
    return 5;
  if (ALine >= 100 && ALine < 116 && X >= 168 && X < 184)
    return 12;
  return -1;
}

// SCREEN 2 and 4: name (5c + 3r + 1) & 255, pattern line (13n + 29k + 71b) & 255, colour byte
// ((n + k + b) & 15) << 4 | ((3n + k + 5) & 15) in bank b.
int32_t PatternPixel(int32_t AScreen, int32_t X, int32_t ALine, bool ASprites) {
  const int32_t s = ASprites ? PatternSprite(AScreen, X, ALine) : -1;
  if (s >= 0)
    return s;
  const int32_t r = ALine / 8, c = X / 8, k = ALine % 8, b = r / 8;
  const int32_t n = (5 * c + 3 * r + 1) & 255;
  const int32_t bits = (13 * n + 29 * k + 71 * b) & 255;
  const int32_t color = ((n + k + b) & 15) << 4 | ((3 * n + k + 5) & 15);
  return (bits >> (7 - X % 8)) & 1 ? color >> 4 : color & 15;
}

// SCREEN 3: block (X, AY) lies in character row AY div 2, column X div 2, whose name is 32 (row div 4) +
// column; byte 2 (row mod 4) + AY mod 2 of that pattern, (37a + 11) & 255 at address a, high nibble left.
int32_t MulticolorPixel(int32_t X, int32_t AY) {
  const int32_t row = AY / 2, name = 32 * (row / 4) + X / 2;
  const int32_t byte = (37 * (8 * name + 2 * (row % 4) + AY % 2) + 11) & 255;
  return X % 2 == 0 ? byte >> 4 : byte & 15;
}

// SCREEN 5 to 8: (x + 3y + 7p) & (colours - 1); SCREEN 6 sprites give each of the two pixels of a sprite
// pixel two bits of its colour, SCREEN 8 sprites have their own colours.
int32_t BitmapPixel(int32_t AScreen, int32_t X, int32_t ALine, int32_t APage, bool ASprites) {
  const int32_t wide = AScreen == 6 || AScreen == 7;
  const int32_t s = ASprites ? BitmapSprite(wide ? X / 2 : X, ALine) : -1;
  if (AScreen == 8) {
    if (s >= 0)
      return Rgb3(SpriteLevels8[s][0], SpriteLevels8[s][1], SpriteLevels8[s][2]);
    const int32_t b = (X + 3 * ALine + 7 * APage) & 255;
    return Rgb3((b >> 2) & 7, b >> 5, Blue8[b & 3]);
  }
  if (s >= 0)
    return AScreen == 6 ? (X % 2 == 0 ? (s >> 2) & 3 : s & 3) : s;
  return (X + 3 * ALine + 7 * APage) & (AScreen == 6 ? 3 : 15);
}

// SCREEN 11 and 12: K, J and Y of the script (5Y - 2J - K a multiple of 4), shown as R = Y + J,
// G = Y + K, B = (5Y - 2J - K) / 4, each clamped to 0..31; SCREEN 11's palette pixels and the sprites in
// the palette's colours.
int32_t YjkPixel(int32_t AScreen, int32_t X, int32_t ALine, int32_t APage, bool ASprites) {
  const int32_t s = ASprites ? BitmapSprite(X, ALine) : -1;
  if (s >= 0)
    return PaletteRgb5(s);
  const int32_t g = X / 4, i = X % 4, t = i + g + ALine + APage;
  if (AScreen == 11 && t % 3 == 0)
    return PaletteRgb5((4 * g + i + ALine + APage) & 15);
  const int32_t k = AScreen == 11 ? 2 * ((g + ALine + 5 * APage) & 31) - 32 : ((g + ALine + 5 * APage) & 63) - 32;
  const int32_t j = ((3 * g + 2 * ALine + APage) & 63) - 32;
  const int32_t y = ((2 * j + k) & 3) + 4 * (t & 7);
  return Rgb5(y + j, y + k, (5 * y - 2 * j - k) / 4);
}

int32_t ScreenPixel(int32_t AScreen, int32_t X, int32_t ALine, int32_t APage, bool ASprites) {
  switch (AScreen) {
  case 2:
  case 4: return PatternPixel(AScreen, X, ALine, ASprites);
  case 3: return MulticolorPixel(X, ALine);
  case 11:
  case 12: return YjkPixel(AScreen, X, ALine, APage, ASprites);
  default: return BitmapPixel(AScreen, X, ALine, APage, ASprites);
  }
}

} // namespace

TEST(MsxReaders, ScreensSavedByOpenMsx) {
  // One opening: the fixtures with the names they are opened under, the reader taken (the first offer
  // unless it is named), what it shows.  Rows of a picture with two pages alternate them.
  struct TRow {
    int32_t Screen;
    std::vector<std::pair<std::string, std::string>> Files; // fixture, name opened under
    const char *Reader;
    bool First; // the reader is the first offer
    std::string Description;
    int32_t Width, Height, Pages, FirstPage;
    bool Sprites;
  } const rows[] = {
      {2,
       {{"openmsx2.SC2", "openmsx2.SC2"}},
       "TPxSC2Engine",
       true,
       "MSX2 256x192x4 screen 2 image",
       256,
       192,
       1,
       0,
       true},
      {3, {{"openmsx3.SC3", "openmsx3.SC3"}}, "TPxSC3Engine", true, "MSX2 64x48x4 screen 3 image", 64, 48, 1, 0, false},
      {4,
       {{"openmsx4.SC4", "openmsx4.SC4"}},
       "TPxSC4Engine",
       true,
       "MSX2 256x192x4 screen 4 image",
       256,
       192,
       1,
       0,
       true},
      {5,
       {{"openmsx5.SC5", "openmsx5.SC5"}},
       "TPxSC5Engine",
       true,
       "MSX2 256x212x4 screen 5 image",
       256,
       212,
       1,
       0,
       true},
      {5,
       {{"openmsx5.SC5", "openmsx5.SC5"}, {"openmsx5.S15", "openmsx5.S15"}},
       "TPxSC5Engine",
       true,
       "MSX2 256x424x4 screen 5 interlaced image",
       256,
       424,
       2,
       0,
       true},
      {6,
       {{"openmsx6.SC6", "openmsx6.SC6"}},
       "TPxSC6Engine",
       true,
       "MSX2 512x212x2 screen 6 image",
       512,
       212,
       1,
       0,
       true},
      {6,
       {{"openmsx6.SC6", "openmsx6.SC6"}, {"openmsx6.S16", "openmsx6.S16"}},
       "TPxSC6Engine",
       true,
       "MSX2 512x424x2 screen 6 interlaced image",
       512,
       424,
       2,
       0,
       true},
      {7,
       {{"openmsx7.SC7", "openmsx7.SC7"}},
       "TPxSC7Engine",
       true,
       "MSX2 512x212x4 screen 7 image",
       512,
       212,
       1,
       0,
       true},
      {7,
       {{"openmsx7.SC7", "openmsx7.SC7"}, {"openmsx7.S17", "openmsx7.S17"}},
       "TPxSC7Engine",
       true,
       "MSX2 512x424x4 screen 7 interlaced image",
       512,
       424,
       2,
       0,
       true},
      {8,
       {{"openmsx8.SC8", "openmsx8.SC8"}},
       "TPxSC8Engine",
       true,
       "MSX2 256x212x8 screen 8 image",
       256,
       212,
       1,
       0,
       true},
      {8,
       {{"openmsx8.SC8", "openmsx8.SC8"}, {"openmsx8.S18", "openmsx8.S18"}},
       "TPxSC8Engine",
       true,
       "MSX2 256x424x8 screen 8 interlaced image",
       256,
       424,
       2,
       0,
       true},
      {12,
       {{"openmsx12.SCC", "openmsx12.SCC"}},
       "TPxSCCEngine",
       true,
       "MSX2+ 256x212x15 screen 12 image",
       256,
       212,
       1,
       0,
       true},
      {12,
       {{"openmsx12.SCC", "openmsx12.SCC"}, {"openmsx12.S1C", "openmsx12.S1C"}},
       "TPxSCCEngine",
       true,
       "MSX2+ 256x424x15 screen 12 interlaced image",
       256,
       424,
       2,
       0,
       true},
      // openMSX names SCREEN 10/11 files .SCB, no extension of the SCREEN 10 reader: each page opens alone
      // (an exact size under another extension), without sprites; named .sca and .s1a they pair.
      {11,
       {{"openmsx11.SCB", "openmsx11.SCB"}, {"openmsx11.S1B", "openmsx11.S1B"}},
       "TPxSCAEngine",
       false,
       "MSX2+ 256x212x14 screen 10/11 image",
       256,
       212,
       1,
       0,
       false},
      {11,
       {{"openmsx11.S1B", "openmsx11.S1B"}},
       "TPxSCAEngine",
       false,
       "MSX2+ 256x212x14 screen 10/11 image",
       256,
       212,
       1,
       1,
       false},
      {11,
       {{"openmsx11.SCB", "openmsx11.sca"}},
       "TPxSCAEngine",
       true,
       "MSX2+ 256x212x14 screen 10/11 image",
       256,
       212,
       1,
       0,
       true},
      {11,
       {{"openmsx11.SCB", "openmsx11.sca"}, {"openmsx11.S1B", "openmsx11.s1a"}},
       "TPxSCAEngine",
       true,
       "MSX2+ 256x424x14 screen 10/11 interlaced image",
       256,
       424,
       2,
       0,
       true},
  };
  for (const TRow &r : rows) {
    const std::string &name = r.Files[0].second;
    TFiles files;
    for (const auto &[fixture, openAs] : r.Files)
      files.emplace_back(openAs, ReadTestFile("msx/" + fixture));
    ASSERT_EQ(files[0].second.size(), r.Screen < 5 ? 16391u : r.Screen < 7 ? 32775u : 64167u) << name;
    const std::vector<std::string> offers = Offers(name, files[0].second);
    ASSERT_FALSE(offers.empty()) << name;
    if (r.First)
      EXPECT_EQ(offers[0].substr(0, offers[0].find(':')), r.Reader) << name;
    else
      EXPECT_NE(std::find(offers.begin(), offers.end(), std::string(r.Reader) + ":9"), offers.end()) << name;

    TOpened o = Open(files, ptMSX9938, {}, r.Reader);
    ASSERT_TRUE(o.Bitmap) << name;
    EXPECT_EQ(o.ClassName, r.Reader) << name;
    EXPECT_EQ(o.Description, r.Description) << name;
    ASSERT_EQ(o.Bitmap->Width(), r.Width) << name;
    ASSERT_EQ(o.Bitmap->Height(), r.Height) << name;
    int32_t wrong = 0;
    for (int32_t y = 0; y < r.Height; ++y)
      for (int32_t x = 0; x < r.Width; ++x) {
        const int32_t expected = ScreenPixel(r.Screen, x, y / r.Pages, r.FirstPage + y % r.Pages, r.Sprites);
        if (o.Bitmap->GetPixel(x, y) != expected && ++wrong <= 5)
          ADD_FAILURE() << name << " " << r.Files.size() << " files, at " << x << ", " << y << ": "
                        << o.Bitmap->GetPixel(x, y) << " instead of " << expected;
      }
    EXPECT_EQ(wrong, 0) << name << " " << r.Files.size() << " files";
    if (r.Screen != 8 && r.Screen < 10) {
      const int32_t colors = r.Screen == 6 ? 4 : 16;
      for (int32_t i = 0; i < colors; ++i)
        EXPECT_EQ(Quad(*o.Bitmap, i), static_cast<uint32_t>(Rgb3(i & 7, (5 * i) & 7, i >> 1))) << name << " " << i;
    }
  }
}

// Screens saved only as far as their pictures go (the BSAVE header ends after 192 or 64 lines), cut from
// the openMSX files: named as their reader's own, they open at the screen's size with the lines the header
// holds, above the readers that take other files of that size by their size alone; the lines after them
// are blank.  The reference is the whole file with every byte after those lines cleared.  SCREEN 12 shows
// the lines its data holds, as for its 192-line files.
TEST(MsxReaders, ScreensSavedShort) {
  struct TRow {
    const char *Fixture, *Name;
    int32_t LineBytes, Lines;
    const char *Reader;
    int32_t Height; // of the picture
  } const rows[] = {
      {"openmsx5.SC5", "pic.sc5", 128, 192, "TPxSC5Engine", 212},
      {"openmsx5.SC5", "pic.ge5", 128, 64, "TPxSC5Engine", 212},
      {"openmsx6.SC6", "pic.sc6", 128, 192, "TPxSC6Engine", 212},
      {"openmsx6.SC6", "pic.sc6", 128, 64, "TPxSC6Engine", 212},
      {"openmsx7.SC7", "pic.sc7", 256, 192, "TPxSC7Engine", 212},
      {"openmsx7.SC7", "pic.sc7", 256, 64, "TPxSC7Engine", 212},
      {"openmsx8.SC8", "pic.sc8", 256, 192, "TPxSC8Engine", 212},
      {"openmsx8.SC8", "pic.sc8", 256, 64, "TPxSC8Engine", 212},
      {"openmsx8.SC8", "pic.pic", 256, 100, "TPxSC8Engine", 212},
      {"openmsx11.SCB", "pic.sca", 256, 192, "TPxSCAEngine", 212},
      {"openmsx11.SCB", "pic.sca", 256, 64, "TPxSCAEngine", 212},
      {"openmsx12.SCC", "pic.scc", 256, 64, "TPxSCCEngine", 64},
  };
  for (const TRow &r : rows) {
    SCOPED_TRACE(std::string(r.Name) + ", " + std::to_string(r.Lines) + " lines");
    const std::vector<uint8_t> whole = ReadTestFile(std::string("msx/") + r.Fixture);
    const size_t bytes = static_cast<size_t>(r.LineBytes) * r.Lines;
    ASSERT_GT(whole.size(), 7 + bytes);
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + 7 + static_cast<std::ptrdiff_t>(bytes));
    WriteBsaveHeader(cut.data(), static_cast<int32_t>(bytes), 0);
    std::vector<uint8_t> cleared = whole;
    std::fill(cleared.begin() + 7 + static_cast<std::ptrdiff_t>(bytes), cleared.end(), 0);

    const std::vector<std::string> offers = Offers(r.Name, cut);
    ASSERT_FALSE(offers.empty());
    EXPECT_EQ(offers[0], std::string(r.Reader) + ":3");
    TOpened o = Open({{r.Name, cut}});
    ASSERT_TRUE(o.Bitmap);
    ASSERT_EQ(o.Bitmap->Height(), r.Height);
    TOpened reference = Open({{r.Name, cleared}}, ptMSX9938, {}, r.Reader);
    ASSERT_TRUE(reference.Bitmap);
    int32_t differ = 0;
    for (int32_t y = 0; y < r.Height; ++y)
      for (int32_t x = 0; x < o.Bitmap->Width(); ++x)
        differ += ShownColor(*reference.Bitmap, x, y) != ShownColor(*o.Bitmap, x, y);
    EXPECT_EQ(differ, 0);
    if (r.Height > r.Lines) {
      int32_t shown = 0;
      for (int32_t x = 0; x < o.Bitmap->Width(); ++x) {
        shown += ShownColor(*o.Bitmap, x, r.Lines - 1) != ShownColor(*o.Bitmap, x, r.Lines);
        EXPECT_EQ(o.Bitmap->GetPixel(x, r.Lines), 0) << x;
      }
      EXPECT_GT(shown, 0) << "the last line saved is blank too";
    }
  }

  // What a header must say: it starts at 0, ends inside the file (its last byte may be missing) and holds
  // at least one whole line; the execution address is not looked at, bytes after its end are not read.
  const auto screen5 = [](int32_t AFileSize, int32_t AEnd, int32_t AStart = 0, int32_t AExecution = 0) {
    std::vector<uint8_t> file(static_cast<size_t>(AFileSize), 0x57);
    file[0] = MsxBsaveId;
    file[1] = static_cast<uint8_t>(AStart), file[2] = static_cast<uint8_t>(AStart >> 8);
    file[3] = static_cast<uint8_t>(AEnd), file[4] = static_cast<uint8_t>(AEnd >> 8);
    file[5] = static_cast<uint8_t>(AExecution), file[6] = static_cast<uint8_t>(AExecution >> 8);
    return file;
  };
  struct TCase {
    const char *What;
    std::vector<uint8_t> File;
    int32_t Lines; // whole lines shown; -1: refused
    bool HalfLine; // and the left half of the next
  } const cases[] = {
      {"10 lines", screen5(7 + 1280, 1279), 10, false},
      {"the last byte missing", screen5(7 + 1279, 1279), 9, true},
      {"two bytes missing", screen5(7 + 1278, 1279), -1, false},
      {"a line and a half", screen5(7 + 192, 191), 1, true},
      {"less than a line", screen5(7 + 127, 126), -1, false},
      {"bytes after the end", screen5(7 + 1400, 1279), 10, false},
      {"start 0x100", screen5(7 + 1280, 1279 + 256, 256), -1, false},
      {"execution 0x8000", screen5(7 + 1280, 1279, 0, 0x8000), 10, false},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.What);
    const std::vector<std::string> offers = OffersOf("TPxSC5", "x.sc5", c.File);
    if (c.Lines < 0) {
      EXPECT_TRUE(offers.empty());
      continue;
    }
    EXPECT_EQ(offers, (std::vector<std::string>{"TPxSC5Engine:3"}));
    TOpened o = Open({{"x.sc5", c.File}});
    ASSERT_TRUE(o.Bitmap);
    EXPECT_EQ(o.Bitmap->GetPixel(0, c.Lines - 1), 5);
    EXPECT_EQ(o.Bitmap->GetPixel(255, c.Lines - 1), 7);
    EXPECT_EQ(o.Bitmap->GetPixel(0, c.Lines), c.HalfLine ? 5 : 0);
    EXPECT_EQ(o.Bitmap->GetPixel(255, c.Lines), 0);
    EXPECT_EQ(o.Bitmap->GetPixel(0, c.Lines + 1), 0);
  }
}

// ---- MAG ----

namespace {

std::vector<uint8_t> Mag(const std::vector<uint8_t> &APlane, int32_t AWidth, int32_t AUnitsPerLine, int32_t AHeight,
                         uint8_t AFlag, uint8_t AMode, TPxPalette256 *APalette = nullptr, int32_t ACount = 0,
                         std::string_view AName = "MSX2", uint8_t ACode = 3) {
  TMemoryStream stream;
  EncodeMag(AName, ACode, AFlag, AMode, APlane.data(), AWidth, AUnitsPerLine, AHeight, APalette, ACount, "", stream);
  return stream.Bytes();
}

// The header's first byte in a file.
uint8_t *Header(std::vector<uint8_t> &AFile) {
  int64_t size = static_cast<int64_t>(AFile.size());
  return const_cast<uint8_t *>(FindMagHeader(AFile.data(), size));
}

} // namespace

TEST(MagReader, MachinesModesAndPalettes) {
  TPxPalette256 palette;
  palette.AddRGB(0x20, 0xE0, 0x00);
  palette.AddRGB(0xFF, 0xFF, 0xFF);
  std::vector<uint8_t> plane(8 * 2, 0x01);
  const std::vector<uint8_t> screen5 = Mag(plane, 16, 4, 2, 0x54, 0, &palette, 16);
  EXPECT_EQ(Offers("x.mag", screen5), (std::vector<std::string>{"TPxMAGv2Engine:3"}));
  EXPECT_EQ(Offers("x.bin", screen5), (std::vector<std::string>{"TPxMAGv2Engine:1"}));
  TOpened o = Open({{"x.mag", screen5}});
  ASSERT_TRUE(o.Bitmap);
  EXPECT_EQ(o.Description, "MSX2 16x2x4 screen 5 image");
  EXPECT_EQ(o.Types, (std::vector<TPxPaletteType>{ptRGB888, ptRGB555, ptRGB444, ptRGB333, ptMSX9938, ptMSX9958}));
  EXPECT_EQ(o.Bitmap->GetPixel(1, 1), 1);
  EXPECT_EQ(Quad(*o.Bitmap, 0), 0x24FF00u);
  EXPECT_EQ(Quad(*Open({{"x.mag", screen5}}, ptMSX9958).Bitmap, 0), 0x21FF00u);
  EXPECT_EQ(Quad(*Open({{"x.mag", screen5}}, ptRGB444).Bitmap, 0), 0x22EE00u);

  // SCREEN 6: stored 8 wide, shown 16 wide with 2 bits per pixel.
  TOpened six = Open({{"x.mag", Mag(std::vector<uint8_t>(8, 0x1B), 8, 2, 2, 0x64, 0, &palette, 4)}});
  EXPECT_EQ(six.Description, "MSX2 16x2x2 screen 6 image");
  EXPECT_EQ(six.Aspect, 2);
  EXPECT_EQ(six.Bitmap->GetPixel(0, 0), 0);
  EXPECT_EQ(six.Bitmap->GetPixel(3, 1), 3);

  // SCREEN 10 and 12 from hand-made planes: x end 511 in 16-colour mode is 256 pixels of YJK groups.
  std::vector<uint8_t> yjk(512 / 2, 0);
  for (size_t i = 0; i < yjk.size(); i += 4)
    yjk[i] = 0x18, yjk[i + 1] = 0x80, yjk[i + 2] = 0x10, yjk[i + 3] = 0x10; // Y 3 (odd), 16, 2, 2
  TOpened ten = Open({{"x.mag", Mag(yjk, 512, 128, 1, 0x24, 0, &palette, 16)}});
  EXPECT_EQ(ten.Description, "MSX2+ 256x1x12 screen 10 image");
  EXPECT_EQ(ten.Aspect, 12);
  EXPECT_TRUE(ten.Types.empty());
  ASSERT_TRUE(ten.Bitmap);
  EXPECT_EQ(ten.Bitmap->GetPixel(0, 0), 0xFFFFFF); // odd Y 3: palette entry 1
  EXPECT_EQ(ten.Bitmap->GetPixel(1, 0), static_cast<int32_t>(YjkToRgb(16, 0, 0)));
  TOpened twelve = Open({{"x.mag", Mag(yjk, 512, 128, 1, 0x44, 0)}});
  EXPECT_EQ(twelve.Description, "MSX2+ 256x1x15 screen 12 image");
  EXPECT_EQ(twelve.Bitmap->GetPixel(0, 0), static_cast<int32_t>(YjkToRgb(3, 0, 0)));

  // Another machine: screen mode 1 is "1:2"; machine code 0 named "MSX2" is read as MSX with "1.138:1".
  TOpened pc = Open({{"x.mag", Mag(plane, 16, 4, 2, 0, 1, &palette, 16, "PC98", 0x00)}});
  EXPECT_EQ(pc.Aspect, 1);
  EXPECT_EQ(pc.Types, (std::vector<TPxPaletteType>{ptRGB888, ptRGB555, ptRGB444, ptRGB333}));
  std::vector<uint8_t> named = Mag(plane, 16, 4, 2, 0, 0, &palette, 16, "MSX2", 0x00);
  TOpened msx = Open({{"x.mag", named}});
  EXPECT_EQ(msx.Aspect, 12);
  EXPECT_EQ(msx.Types.back(), ptMSX9958);

  // The comment, from code page 932, trimmed.
  TMemoryStream commented;
  EncodeMag("MSX2", 3, 0x54, 0, plane.data(), 16, 4, 2, &palette, 16, " \u30C6\u30B9\u30C8 ", commented);
  EXPECT_EQ(Open({{"x.mag", commented.Bytes()}}).Comment, "\u30C6\u30B9\u30C8");
  EXPECT_EQ(Open({{"x.mag", screen5}}).Comment, "");
}

TEST(MagReader, GeometryTruncationAndAbsurdSizes) {
  // x start 5 in 16-colour mode: decoding starts at byte 0 and skips 5 pixels of every line.
  std::vector<uint8_t> plane(8, 0);
  for (size_t i = 0; i < plane.size(); ++i)
    plane[i] = static_cast<uint8_t>(((2 * i) << 4) | (2 * i + 1));
  std::vector<uint8_t> file = Mag(plane, 16, 4, 1, 0x54, 0);
  uint8_t *header = Header(file);
  header[MagXStart] = 5;
  TOpened o = Open({{"x.mag", file}});
  ASSERT_TRUE(o.Bitmap);
  EXPECT_EQ(o.Bitmap->Width(), 11);
  EXPECT_EQ(o.Bitmap->GetPixel(0, 0), 5);
  EXPECT_EQ(o.Bitmap->GetPixel(10, 0), 15);

  // A pixel stream cut short reads as 0: the one stored unit lacks a byte, so it and every copy of it are 0.
  std::vector<uint8_t> full = Mag(std::vector<uint8_t>(64, 0x77), 16, 4, 8, 0x54, 0);
  EXPECT_EQ(Open({{"x.mag", full}}).Bitmap->GetPixel(15, 7), 7);
  std::vector<uint8_t> cut(full.begin(), full.end() - 1);
  TOpened c = Open({{"x.mag", cut}});
  ASSERT_TRUE(c.Bitmap);
  EXPECT_EQ(c.Bitmap->GetPixel(15, 7), 0);

  // 65535 x 65535 is refused before anything large is made.
  std::vector<uint8_t> huge = Mag(plane, 16, 4, 1, 0x54, 0);
  header = Header(huge);
  header[MagXEnd] = header[MagXEnd + 1] = header[MagYEnd] = header[MagYEnd + 1] = 0xFF;
  EXPECT_TRUE(Offers("x.mag", huge).empty());
}

// ---- Data that ends early ----

// What the readers say of a file whose data ends before its picture is whole, cut from the fixtures (the
// cut sweep, ReaderCutShortTest, holds every reader of packed data to saying it or refusing): the packed
// pictures show their data and the rest of the picture in one colour, a BSAVE screen that ends before its
// header's end address names what it lacks.  Whole files, a screen saved short and a screen one byte short
// of its end address (a whole file's form) say nothing.
TEST(MsxReaders, DataThatEndsEarly) {
  const auto cut = [](const std::string &AFixture, size_t ALength) {
    std::vector<uint8_t> bytes = ReadTestFile("msx/" + AFixture);
    bytes.resize(std::min(bytes.size(), ALength));
    return bytes;
  };
  const auto whole = [&](const std::string &AFixture) { return cut(AFixture, SIZE_MAX); };
  // A SCREEN 12 MAG of 8 x 4 pixels, every unit in the pixel stream; a BD16 picture of 4 x 1.
  std::vector<uint8_t> plane(32);
  for (size_t i = 0; i < plane.size(); ++i)
    plane[i] = static_cast<uint8_t>(37 * i + 1);
  std::vector<uint8_t> yjkMag = Mag(plane, 16, 4, 4, 0x44, 0);
  std::vector<uint8_t> bd16(G9bHeaderSize + 8, 0x21);
  BuildG9bHeader(bd16.data(), 16, 0, 4, 1);

  const std::string firstColour = " data that ends early: the rest of the picture is its first colour";
  const std::string screen5 = "SCREEN 5 data that ends early: ";
  struct TRow {
    const char *What;
    TFiles Files;         // the file opened, then its companions
    std::string EarlyEnd; // "refused": no offer
  } const rows[] = {
      {"MAG whole", {{"x.mag", whole("msx6.mag")}}, ""},
      {"MAG cut in its pixels", {{"x.mag", cut("msx6.mag", 200)}}, "MAG" + firstColour},
      {"MAG cut by a byte", {{"x.mag", cut("msx6.mag", 322)}}, "MAG" + firstColour},
      {"MAG cut before its pixels", {{"x.mag", cut("msx6.mag", 60)}}, "refused"},
      {"YJK MAG whole", {{"x.mag", yjkMag}}, ""},
      {"YJK MAG cut",
       {{"x.mag", std::vector<uint8_t>(yjkMag.begin(), yjkMag.end() - 2)}},
       "MAG data that ends early: the rest of the picture is black"},
      {"G9B compressed whole", {{"x.g9b", whole("v9990bp4.g9b")}}, ""},
      {"G9B compressed cut", {{"x.g9b", cut("v9990bp4.g9b", 300)}}, "G9B" + firstColour},
      {"G9B cut in a block length", {{"x.g9b", cut("v9990bp4.g9b", 66)}}, "G9B" + firstColour},
      {"G9B cut in its palette", {{"x.g9b", cut("v9990bp4.g9b", 40)}}, "refused"},
      {"G9B raw cut", {{"x.g9b", cut("v9990bd8raw.g9b", 47)}}, "G9B" + firstColour},
      {"G9B BD16 whole", {{"x.g9b", bd16}}, ""},
      {"G9B BD16 cut",
       {{"x.g9b", std::vector<uint8_t>(bd16.begin(), bd16.end() - 4)}},
       "G9B data that ends early: the rest of the picture is black"},
      {"publisher page whole", {{"x.pct", whole("msxp.pct")}}, ""},
      {"publisher page cut",
       {{"x.pct", cut("msxp.pct", 1000)}},
       "Dynamic Publisher data that ends early: the rest of the picture is white"},
      {"SCREEN 5 whole", {{"pic.sc5", whole("openmsx5.SC5")}}, ""},
      {"SCREEN 5 before its palette",
       {{"pic.sc5", cut("openmsx5.SC5", 27298)}},
       screen5 + "its palette and its sprites are missing, so the default palette is shown"},
      {"SCREEN 5 before its sprites", {{"pic.sc5", cut("openmsx5.SC5", 30400)}}, screen5 + "its sprites are missing"},
      {"SCREEN 5 before its sprites, named .ge5", {{"pic.ge5", cut("openmsx5.SC5", 30400)}}, ""},
      {"SCREEN 5 one byte short", {{"pic.sc5", cut("openmsx5.SC5", 32774)}}, ""},
      {"SCREEN 5 saved short", {{"pic.sc5", whole("msx5i.s15")}}, ""},
      {"SCREEN 5 cut in its lines", {{"pic.sc5", cut("openmsx5.SC5", 20000)}}, "refused"},
      {"SCREEN 2 before its sprites",
       {{"pic.sc2", cut("openmsx2.SC2", 15000)}},
       "SCREEN 2 data that ends early: its sprites are missing"},
      {"SCREEN 3 before its palette",
       {{"pic.sc3", cut("openmsx3.SC3", 1707)}},
       "SCREEN 3 data that ends early: its palette is missing, so the default palette is shown"},
      {"SCREEN 8 before its sprites",
       {{"pic.sc8", cut("openmsx8.SC8", 60000)}},
       "SCREEN 8 data that ends early: its sprites are missing"},
      {"SCREEN 12 in its last lines",
       {{"pic.scc", cut("openmsx12.SCC", 49462)}},
       "SCREEN 12 data that ends early: its last 19 lines and its sprites are missing"},
      {"SCREEN 12 interlaced in its last lines",
       {{"pic.scc", cut("openmsx12.SCC", 49462)}, {"pic.s1c", whole("openmsx12.S1C")}},
       "SCREEN 12 data that ends early: its last 38 lines and its sprites are missing"},
  };
  for (const TRow &r : rows) {
    SCOPED_TRACE(r.What);
    const TOpened o = Open(r.Files);
    if (r.EarlyEnd == "refused") {
      EXPECT_EQ(o.Bitmap, nullptr) << o.ClassName;
      continue;
    }
    ASSERT_TRUE(o.Bitmap);
    EXPECT_EQ(o.EarlyEnd, r.EarlyEnd) << o.ClassName;
  }

  // A SCREEN 2 file of the whole 16 KB without registers is an MSX2 screen by its length; cut before its
  // sprite patterns, by the length its header states.
  std::vector<uint8_t> sc2 = whole("msx2s.sc2");
  std::fill_n(sc2.begin() + 7 + 0x1B80, 32, uint8_t{0});
  EXPECT_EQ(Open({{"pic.sc2", sc2}}).Description, "MSX2 256x192x4 screen 2 image");
  sc2.resize(15000);
  const TOpened sc2Cut = Open({{"pic.sc2", sc2}});
  EXPECT_EQ(sc2Cut.Description, "MSX2 256x192x4 screen 2 image");
  EXPECT_EQ(sc2Cut.EarlyEnd, "SCREEN 2 data that ends early: its sprites are missing");
}

// A second page or palette file beside a whole screen that is cut short, cannot be read or is not of its
// form: the screen opens as it does without that file, and EarlyEnd names the file, what is wrong with it
// and what is shown instead.  Whole files, a palette file whose first block is whole and a numbered file
// that is a picture of its own say nothing.
TEST(MsxReaders, CompanionsThatCannotBeUsed) {
  const auto cut = [](const std::string &AFixture, size_t ALength) {
    std::vector<uint8_t> bytes = ReadTestFile("msx/" + AFixture);
    bytes.resize(std::min(bytes.size(), ALength));
    return bytes;
  };
  const auto whole = [&](const std::string &AFixture) { return cut(AFixture, SIZE_MAX); };
  const auto changed = [](std::vector<uint8_t> ABytes, size_t AAt, uint8_t AValue) {
    ABytes[AAt] = AValue;
    return ABytes;
  };
  std::vector<uint8_t> page1 = Bsave(27143, MsxBsaveId, 0x22), pal90 = whole("msx5p.pal");
  pal90.push_back(0);
  const std::vector<uint8_t> zeros(256, 0);

  const std::string page5 = "pic.sc5 without its second page \"pic.s15\", which ";
  const std::string alone5 = ": the picture shows the 212 lines of pic.sc5 alone";
  const std::string digit = "pic0.s05 without its second page \"pic1.s05\", which ";
  const std::string alone0 = ": the picture shows the 212 lines of pic0.s05 alone";
  const std::string pal5 = "pic.s05 without its palette file \"pic.pal\", which ";
  const std::string stored = ": the picture shows the palette its screen stores";
  const std::string byDefault = ": the picture shows the default palette";
  const std::string screen5 = "MSX2 256x212x4 screen 5 image", interlaced5 = "MSX2 256x424x4 screen 5 interlaced image";
  struct TRow {
    const char *What;
    TFiles Files;            // the file opened, then its companions
    std::string Unreadable;  // a companion there that cannot be read
    std::string Left;        // the companion the picture is shown without ("": none)
    std::string Description; // of the first offer
    std::string EarlyEnd;
  } const rows[] = {
      {"page whole", {{"pic.sc5", whole("openmsx5.SC5")}, {"pic.s15", whole("openmsx5.S15")}}, "", "", interlaced5, ""},
      {"page empty",
       {{"pic.sc5", whole("openmsx5.SC5")}, {"pic.s15", {}}},
       "",
       "pic.s15",
       screen5,
       page5 + "ends early (0 of its 27143 bytes)" + alone5},
      {"page cut in its header",
       {{"pic.sc5", whole("openmsx5.SC5")}, {"pic.s15", cut("openmsx5.S15", 5)}},
       "",
       "pic.s15",
       screen5,
       page5 + "ends early (5 of its 27143 bytes)" + alone5},
      {"page one byte short",
       {{"pic.sc5", whole("openmsx5.SC5")}, {"pic.s15", cut("openmsx5.S15", 27142)}},
       "",
       "pic.s15",
       screen5,
       page5 + "ends early (27142 of its 27143 bytes)" + alone5},
      {"page unreadable",
       {{"pic.sc5", whole("openmsx5.SC5")}},
       "pic.s15",
       "pic.s15",
       screen5,
       page5 + "cannot be read" + alone5},
      {"page without its BSAVE id",
       {{"pic.sc5", whole("openmsx5.SC5")}, {"pic.s15", changed(whole("openmsx5.S15"), 0, 0xFD)}},
       "",
       "pic.s15",
       screen5,
       page5 + "is not of that form" + alone5},
      {"page cut beside a screen cut before its palette",
       {{"pic.sc5", cut("openmsx5.SC5", 27298)}, {"pic.s15", {}}},
       "",
       "pic.s15",
       screen5,
       "SCREEN 5 data that ends early: its palette and its sprites are missing, so the default palette is shown, "
       "and from " +
           page5 + "ends early (0 of its 27143 bytes)" + alone5},
      {"SCREEN 8 page one byte short",
       {{"pic.sc8", whole("openmsx8.SC8")}, {"pic.s18", cut("openmsx8.S18", 54278)}},
       "",
       "pic.s18",
       "MSX2 256x212x8 screen 8 image",
       "pic.sc8 without its second page \"pic.s18\", which ends early (54278 of its 54279 bytes): the picture "
       "shows the 212 lines of pic.sc8 alone"},
      {"SCREEN 10 page cut",
       {{"pic.sca", whole("openmsx11.SCB")}, {"pic.s1a", cut("openmsx11.S1B", 100)}},
       "",
       "pic.s1a",
       "MSX2+ 256x212x14 screen 10/11 image",
       "pic.sca without its second page \"pic.s1a\", which ends early (100 of its 54279 bytes): the picture "
       "shows the 212 lines of pic.sca alone"},
      {"SCREEN 12 page without its BSAVE id",
       {{"pic.scc", whole("openmsx12.SCC")}, {"pic.s1c", changed(whole("openmsx12.S1C"), 0, 0)}},
       "",
       "pic.s1c",
       "MSX2+ 256x212x15 screen 12 image",
       "pic.scc without its second page \"pic.s1c\", which is not of that form: the picture shows the 212 lines "
       "of pic.scc alone"},
      {"numbered page whole", {{"pic0.s05", Bsave(30375)}, {"pic1.s05", page1}}, "", "", interlaced5, ""},
      {"numbered page one byte short",
       {{"pic0.s05", Bsave(30375)}, {"pic1.s05", std::vector<uint8_t>(page1.begin(), page1.end() - 1)}},
       "",
       "pic1.s05",
       screen5,
       digit + "ends early (27142 of its 27143 bytes)" + alone0},
      {"numbered page cut in its header",
       {{"pic0.s05", Bsave(30375)}, {"pic1.s05", std::vector<uint8_t>(page1.begin(), page1.begin() + 3)}},
       "",
       "pic1.s05",
       screen5,
       digit + "ends early (3 of its 27143 bytes)" + alone0},
      {"numbered page unreadable",
       {{"pic0.s05", Bsave(30375)}},
       "pic1.s05",
       "pic1.s05",
       screen5,
       digit + "cannot be read" + alone0},
      {"numbered page of its size with another header",
       {{"pic0.s05", Bsave(30375)}, {"pic1.s05", changed(page1, 5, 0xC0)}},
       "",
       "pic1.s05",
       screen5,
       digit + "is not of that form" + alone0},
      {"numbered picture of its own, shorter",
       {{"pic0.s05", Bsave(30375)}, {"pic1.s05", Bsave(16391)}},
       "",
       "",
       screen5,
       ""},
      {"numbered picture of its own, longer",
       {{"pic0.s05", Bsave(30375)}, {"pic1.s05", Bsave(30375)}},
       "",
       "",
       screen5,
       ""},
      {"palette file whole", {{"pic.s05", whole("msx5p.s05")}, {"pic.pal", whole("msx5p.pal")}}, "", "", screen5, ""},
      {"palette file empty",
       {{"pic.s05", whole("msx5p.s05")}, {"pic.pal", {}}},
       "",
       "pic.pal",
       screen5,
       pal5 + "ends early (0 of its 89 bytes)" + stored},
      {"palette file one byte short",
       {{"pic.s05", whole("msx5p.s05")}, {"pic.pal", cut("msx5p.pal", 88)}},
       "",
       "pic.pal",
       screen5,
       pal5 + "ends early (88 of its 89 bytes)" + stored},
      {"palette file unreadable",
       {{"pic.s05", whole("msx5p.s05")}},
       "pic.pal",
       "pic.pal",
       screen5,
       pal5 + "cannot be read" + stored},
      {"palette file with a loader byte changed",
       {{"pic.s05", whole("msx5p.s05")}, {"pic.pal", changed(whole("msx5p.pal"), 20, 0)}},
       "",
       "pic.pal",
       screen5,
       pal5 + "is not of that form" + stored},
      {"palette file one byte long",
       {{"pic.s05", whole("msx5p.s05")}, {"pic.pal", pal90}},
       "",
       "pic.pal",
       screen5,
       pal5 + "has 90 bytes, not 89" + stored},
      {"numbered palette file cut, the pair's palette file whole",
       {{"pic0.s05", Bsave(30375)},
        {"pic1.s05", page1},
        {"pic0.pal", cut("msx5p.pal", 40)},
        {"pic.pal", whole("msx5p.pal")}},
       "",
       "pic0.pal",
       interlaced5,
       "pic0.s05 without its palette file \"pic0.pal\", which ends early (40 of its 89 bytes): the picture shows "
       "the palette of \"pic.pal\""},
      {"SCREEN 2 palette file whole",
       {{"pic.s02", whole("msx2p.s02")}, {"pic.pal", whole("msx2p.pal")}},
       "",
       "",
       "MSX2 256x192x4 screen 2 image",
       ""},
      {"SCREEN 2 palette file cut in its header",
       {{"pic.s02", whole("msx2p.s02")}, {"pic.pal", cut("msx2p.pal", 7)}},
       "",
       "pic.pal",
       "MSX 256x192x4 screen 2 image",
       "pic.s02 without its palette file \"pic.pal\", which ends early (7 of its 89 bytes)" + byDefault},
      {"SCREEN 3 palette file unreadable",
       {{"pic.s03", whole("msx3p.s03")}},
       "pic.pal",
       "pic.pal",
       "MSX 64x48x4 screen 3 image",
       "pic.s03 without its palette file \"pic.pal\", which cannot be read" + byDefault},
      {"COPY palette file one byte short of a block",
       {{"pic.gl6", whole("msx6.gl6")}, {"pic.pl6", cut("msx6.pl6", 31)}},
       "",
       "pic.pl6",
       "MSX2 64x16x2 screen 6 image",
       "pic.gl6 without its palette file \"pic.pl6\", which ends early (31 of its 32 bytes)" + byDefault},
      {"COPY palette file unreadable",
       {{"pic.gl6", whole("msx6.gl6")}},
       "pic.pl6",
       "pic.pl6",
       "MSX2 64x16x2 screen 6 image",
       "pic.gl6 without its palette file \"pic.pl6\", which cannot be read" + byDefault},
      {"COPY palette file with a bad register",
       {{"pic.gl6", whole("msx6.gl6")}, {"pic.pl6", changed(whole("msx6.pl6"), 0, 0x80)}},
       "",
       "pic.pl6",
       "MSX2 64x16x2 screen 6 image",
       "pic.gl6 without its palette file \"pic.pl6\", which is not of that form" + byDefault},
      {"COPY palette file cut after its first block",
       {{"pic.gl6", whole("msx6.gl6")}, {"pic.pl6", cut("msx6.pl6", 100)}},
       "",
       "",
       "MSX2 64x16x2 screen 6 image",
       ""},
      {"COPY palette file of zeros",
       {{"pic.gl6", whole("msx6.gl6")}, {"pic.pl6", zeros}},
       "",
       "",
       "MSX2 64x16x2 screen 6 image",
       ""},
      {"screen's palette file empty",
       {{"pic.sr5", whole("msx5s.sr5")}, {"pic.pl5", {}}},
       "",
       "pic.pl5",
       screen5,
       "pic.sr5 without its palette file \"pic.pl5\", which ends early (0 of its 32 bytes)" + stored},
      {"run-length palette file cut",
       {{"pic.sr5", whole("msx5r.sr5")}, {"pic.pl5", cut("msx5r.pl5", 1)}},
       "",
       "pic.pl5",
       screen5,
       "pic.sr5 without its palette file \"pic.pl5\", which ends early (1 of its 32 bytes)" + byDefault},
      {"SCREEN 10 COPY palette file unreadable",
       {{"pic.glb", whole("yjk10s.gla")}},
       "pic.plb",
       "pic.plb",
       "MSX2 40x12x12 screen 10/11 image",
       "pic.glb without its palette file \"pic.plb\", which cannot be read" + byDefault},
  };
  const auto pixels = [](const TOpened &AOpened) {
    const TBitmap32 picture = AOpened.Bitmap->ToBitmap32(1, 1);
    return std::vector<uint32_t>(picture.Bits(), picture.Bits() + size_t(picture.Width()) * picture.Height());
  };
  for (const TRow &r : rows) {
    SCOPED_TRACE(r.What);
    TFilesBesideUnreadable source(r.Files, r.Unreadable.empty() ? "none" : r.Unreadable);
    const TOpened o = OpenSource(source);
    ASSERT_TRUE(o.Bitmap);
    EXPECT_EQ(o.Description, r.Description) << o.ClassName;
    EXPECT_EQ(o.EarlyEnd, r.EarlyEnd) << o.ClassName;
    if (r.Left.empty())
      continue;
    TFiles without = r.Files;
    without.erase(
        std::remove_if(without.begin(), without.end(), [&](const auto &AFile) { return AFile.first == r.Left; }),
        without.end());
    const TOpened alone = Open(without);
    ASSERT_TRUE(alone.Bitmap);
    EXPECT_EQ(o.ClassName, alone.ClassName);
    EXPECT_EQ(pixels(o), pixels(alone));
  }
}
