// The Commodore 64 readers: the palettes, recognition by size, load address and extension, the layouts of
// every format, the two run-length schemes, and files written by an independent program (gimp-cbmplugs).
#include "Classes.h"
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPicture.h"
#include "PxPlatformCommodore64.h"
#include "PxSourceEngines.h"
#include "ReaderTestSupport.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::vector<uint8_t> Dump(size_t ASize, uint16_t ALoad) {
  std::vector<uint8_t> file(ASize, 0);
  file[0] = static_cast<uint8_t>(ALoad);
  file[1] = static_cast<uint8_t>(ALoad >> 8);
  return file;
}

constexpr int32_t None = -1;

// The first cell's data at a format's offsets: background 5; screen byte 0x2A (high nibble 2, low 10); colour
// RAM 11; bitmap byte 0x1B, whose bit pairs 00 01 10 11 pick all four multicolour colours (in hires: 0 bits
// paper 10, 1 bits ink 2).
void FillFirstCell(std::vector<uint8_t> &AFile, int32_t ABackground, int32_t ABitmap, int32_t AScreen, int32_t AColor) {
  if (ABackground != None)
    AFile[static_cast<size_t>(ABackground)] = 0xF5;
  AFile[static_cast<size_t>(ABitmap)] = 0x1B;
  if (AScreen != None)
    AFile[static_cast<size_t>(AScreen)] = 0x2A;
  if (AColor != None)
    AFile[static_cast<size_t>(AColor)] = 0xFB;
}

// The first row of pixels the first cell gives.
std::vector<int32_t> FirstPixels(const TPxBitmap &ABitmap, int32_t ACount) {
  std::vector<int32_t> pixels;
  for (int32_t x = 0; x < ACount; ++x)
    pixels.push_back(ABitmap.GetPixel(x, 0));
  return pixels;
}

} // namespace

TEST(Commodore64Palettes, DarkLightAndOthers) {
  TPxPalette256 palette;
  FillCommodore64Palette(palette, ptCommandore64Dark);
  ASSERT_EQ(palette.GetCount(), 16);
  EXPECT_EQ(palette.GetRGBQuad(2), 0x68372Bu);
  EXPECT_EQ(palette.GetRGBQuad(15), 0x959595u);
  FillCommodore64Palette(palette, ptCommandore64Light);
  const std::vector<uint32_t> light = {0x000000, 0xFFFFFF, 0x880000, 0xAAFFEE, 0xCC44CC, 0x00CC55, 0x0000AA, 0xEEEE77,
                                       0xDD8855, 0x664400, 0xFF7777, 0x333333, 0x777777, 0xAAFF66, 0x0088FF, 0xBBBBBB};
  EXPECT_EQ(PaletteQuads(palette), light);
  EXPECT_THROW(FillCommodore64Palette(palette, ptBW), Exception);
  EXPECT_EQ(palette.GetCount(), 0);
}

// One hand-built file per format: its offer, its description and the colours of the first cell.
TEST(Commodore64Reader, EveryTableFormat) {
  struct Row {
    size_t Size;
    uint16_t Load;
    const char *Name;
    const char *Offer;
    const char *Description;
    int32_t Background, Bitmap, Screen, Color;
  } rows[] = {
      // Multicolour: bit pairs 00 01 10 11 show background 5, 2, 10 and 11.
      {10003, 0x4000, "x.ipt", "TPxCommodore64LoResEngine:11", "Interpaint", 10002, 2, 8002, 9002},
      {10003, 0x6000, "x.kla", "TPxCommodore64LoResEngine:11", "Koala Painter", 10002, 2, 8002, 9002},
      {10003, 0x6000, "x.koa", "TPxCommodore64LoResEngine:11", "Koala Painter", 10002, 2, 8002, 9002},
      {10003, 0x6000, "x.gig", "TPxCommodore64LoResEngine:11", "Gigapaint", 10002, 2, 8002, 9002},
      {10003, 0x6000, "x.bin", "TPxCommodore64LoResEngine:9", "Koala Painter", 10002, 2, 8002, 9002},
      {10004, 0x4000, "x.fpt", "TPxCommodore64LoResEngine:11", "Face Painter", 10003, 2, 8002, 9002},
      {10006, 0x6000, "x.rpm", "TPxCommodore64LoResEngine:11", "Run Paint", 10002, 2, 8002, 9002},
      {10007, 0x8000, "x.cwg", "TPxCommodore64LoResEngine:11", "Create with Garfield", 10002, 2, 8002, 9002},
      {10018, 0x2000, "x.mpic", "TPxCommodore64LoResEngine:11", "Advanced Art Studio", 9003, 2, 8002, 9018},
      {10022, 0x18DC, "x.mil", "TPxCommodore64LoResEngine:11", "Micro Illustrator", 8, 2022, 22, 1022},
      {10050, 0x1800, "x.p64", "TPxCommodore64LoResEngine:11", "Picasso 64", 2049, 2050, 1026, 2},
      {10050, 0x5800, "x.vid", "TPxCommodore64LoResEngine:11", "Vidcom 64", 2026, 2050, 1026, 2},
      {10051, 0x5800, "x.drz", "TPxCommodore64LoResEngine:11", "Drazpaint", 10050, 2050, 1026, 2},
      {10218, 0x3C00, "x.ims", "TPxCommodore64LoResEngine:11", "Image System", 9217, 1026, 9218, 2},
      {10219, 0x7800, "x.sar", "TPxCommodore64LoResEngine:11", "Saracen Paint", 1010, 1026, 2, 9218},
      {10242, 0x4000, "x.a64", "TPxCommodore64LoResEngine:11", "Artist 64", 10241, 2, 8194, 9218},
      {10242, 0x5800, "x.dol", "TPxCommodore64LoResEngine:11", "Dolphin Ed", 2026, 2050, 1026, 2},
      {10242, 0x5C00, "x.rp", "TPxCommodore64LoResEngine:11", "Rainbow Painter", None, 1026, 2, 9218},
      {10242, 0xA000, "x.blp", "TPxCommodore64LoResEngine:11", "Blazing Paddles", 8066, 2, 8194, 9218},
      {10277, 0x7EEF, "x.cdu", "TPxCommodore64LoResEngine:11", "CDU-Paint", 10275, 275, 8275, 9275},
      {20482, 0x8000, "x.che", "TPxCommodore64LoResEngine:11", "Cheese", 20479, 2, 16898, 18434},
      // Hires: 0 bits paper 10, 1 bits ink 2.
      {9002, 0x2000, "x.art", "TPxCommodore64HiResEngine:11", "Interpaint", None, 2, 8002, None},
      {9002, 0x4000, "x.iph", "TPxCommodore64HiResEngine:11", "Interpaint", None, 2, 8002, None},
      {9002, 0x6000, "x.bin", "TPxCommodore64HiResEngine:9", "Interpaint", None, 2, 8002, None},
      {9003, 0x2000, "x.aas", "TPxCommodore64HiResEngine:11", "Art Studio", None, 2, 8002, None},
      {9009, 0x2000, "x.pic", "TPxCommodore64HiResEngine:11", "Art Studio", None, 2, 8002, None},
      {9009, 0x6000, "x.hpc", "TPxCommodore64HiResEngine:11", "", None, 2, 8002, None},
      {9194, 0x4000, "x.ish", "TPxCommodore64HiResEngine:11", "Image System", None, 2, 8194, None},
      {9217, 0x5C00, "x.het", "TPxCommodore64HiResEngine:11", "Hires", None, 1026, 2, None},
      {9218, 0x1C00, "x.dd", "TPxCommodore64HiResEngine:11", "Doodle", None, 1026, 2, None},
      {9218, 0x5C00, "x.ddl", "TPxCommodore64HiResEngine:11", "Doodle", None, 1026, 2, None},
      {9218, 0x2000, "x.hed", "TPxCommodore64HiResEngine:11", "Hi-Eddi", None, 2, 8194, None},
      // Monochrome: set bits 1.
      {8002, 0x2000, "x.hbm", "TPxCommodore64HiResBWEngine:11", "", None, 2, None, None},
      {8002, 0x2000, "x.hpi", "TPxCommodore64HiResBWEngine:11", "Art Studio", None, 2, None, None},
      {8002, 0x2000, "x.fgs", "TPxCommodore64HiResBWEngine:11", "Fun Graphics Machine", None, 2, None, None},
      {8002, 0x2000, "x.bin", "TPxCommodore64HiResBWEngine:9", "", None, 2, None, None},
      {8002, 0x6000, "x.gih", "TPxCommodore64HiResBWEngine:11", "Gigapaint", None, 2, None, None},
      {8194, 0x2000, "x.mon", "TPxCommodore64HiResBWEngine:11", "Mono Magic", None, 2, None, None},
      {8194, 0x2000, "x.gcd", "TPxCommodore64HiResBWEngine:11", "Gigacad", None, 2, None, None},
      // Paint Magic: the colour byte at 8119 serves every cell.
      {9332, 0x3F8E, "x.pmg", "TPxCommodore64LoResPmgEngine:11", "Paint Magic", 8116, 116, 8308, 8119},
      {9332, 0x3F8E, "x.bin", "TPxCommodore64LoResPmgEngine:9", "Paint Magic", 8116, 116, 8308, 8119},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.Name << " " << r.Size << " at " << std::hex << r.Load);
    std::vector<uint8_t> file = Dump(r.Size, r.Load);
    FillFirstCell(file, r.Background, r.Bitmap, r.Screen, r.Color);
    // Without any 0xFE byte, a Koala file at 0x6000 (a Doodle file at 0x5C00) unpacks to exactly the size of a
    // compressed one, which its reader then offers too, after the uncompressed one.
    std::vector<std::string> offers{r.Offer};
    if (r.Size == 10003 && r.Load == 0x6000)
      offers.push_back("TPxCommodore64LoResGgEngine:9");
    if (r.Size == 9218 && r.Load == 0x5C00)
      offers.push_back("TPxCommodore64HiResJJEngine:9");
    EXPECT_EQ(OffersOf("TPxCommodore64", r.Name, file), offers);
    std::string description;
    std::unique_ptr<TPxBitmap> bitmap = DecodeFirst(r.Name, file, &description);
    ASSERT_TRUE(bitmap);
    const bool mono = r.Screen == None, hires = r.Color == None;
    const std::string size = mono ? " 320x200x1" : hires ? " 320x200x4" : " 160x200x4";
    EXPECT_EQ(description, "Commodore 64" + size + (*r.Description ? " " : "") + r.Description + " image");
    if (mono) {
      EXPECT_EQ(FirstPixels(*bitmap, 8), (std::vector<int32_t>{0, 0, 0, 1, 1, 0, 1, 1}));
    } else if (hires) {
      EXPECT_EQ(FirstPixels(*bitmap, 8), (std::vector<int32_t>{10, 10, 10, 2, 2, 10, 2, 2}));
    } else {
      EXPECT_EQ(FirstPixels(*bitmap, 4), (std::vector<int32_t>{r.Background == None ? 0 : 5, 2, 10, 11}));
      // The next cell has no colours of its own: bit pairs 00 show the background there too.
      EXPECT_EQ(bitmap->GetPixel(4, 0), r.Background == None ? 0 : 5);
    }
    EXPECT_EQ(bitmap->Palette().GetCount(), mono ? 2 : 16);
  }
}

// Sizes and load addresses that no format has are not offered; 9003 and 9009 bytes at 0x4000 neither.
TEST(Commodore64Reader, UnknownPairs) {
  for (auto [size, load] : {std::pair{10003, 0x5000}, std::pair{9003, 0x4000}, std::pair{9009, 0x4000},
                            std::pair{10242, 0x2000}, std::pair{8002, 0x4000}, std::pair{9332, 0x3F8F},
                            std::pair{24578, 0x4000}, std::pair{4098, 0x2000}, std::pair{10005, 0x6000}})
    EXPECT_EQ(OffersOf("TPxCommodore64", "x.iph", Dump(static_cast<size_t>(size), static_cast<uint16_t>(load))),
              std::vector<std::string>{})
        << size << " at " << std::hex << load;
}

// A Koala Painter file that no reader takes says where such a picture loads and how long it is; a packed
// file that unpacks to the picture opens.
TEST(Commodore64Reader, KoalaRefusal) {
  const std::string takes = " picture loads at 0x6000 and has 10003 bytes (fewer when packed); this file ";
  const struct {
    std::string Name;
    std::vector<uint8_t> Bytes;
    std::string Message;
  } cases[] = {
      {"x.koa", Dump(10003, 0x5000), "A Koala Painter .koa" + takes + "loads at 0x5000 and has 10003"},
      {"x.KLA", Dump(9000, 0x6000), "A Koala Painter .kla" + takes + "loads at 0x6000 and has 9000"},
      {"x.koa", {0x60}, "A Koala Painter .koa" + takes + "has 1"},
      {"x.koa", Dump(10003, 0x6000), ""},
      {"x.gig", Dump(10003, 0x5000), "Unknown image type"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(RefusalMessage(c.Name, c.Bytes), c.Message) << c.Name << ", " << c.Bytes.size() << " bytes";
}

// "Light" decodes the same indices with the light colours; monochrome bitmaps offer black/white and white/black.
TEST(Commodore64Reader, PaletteTypes) {
  std::vector<uint8_t> koala = Dump(10003, 0x6000);
  FillFirstCell(koala, 10002, 2, 8002, 9002);
  TPxMemoryLoadSource source("x.kla", koala.data(), static_cast<int32_t>(koala.size()), false);
  std::unique_ptr<TPxSourceEngineList> offers = source.MatchSourceEngines(RegisteredReaders());
  ASSERT_TRUE(offers && offers->Count() == 2); // the Koala reader, then the compressed one
  TPxSourceEngine &reader = offers->GetEngine(0);
  EXPECT_EQ(reader.Description, "Commodore 64 160x200x4 Koala Painter image");
  EXPECT_EQ(reader.PaletteTypes, (std::vector<TPxPaletteType>{ptCommandore64Dark, ptCommandore64Light}));
  EXPECT_EQ(reader.PaletteType, ptCommandore64Dark);
  EXPECT_EQ(reader.PixelAspect, 17);
  reader.PaletteType = ptCommandore64Light;
  std::unique_ptr<TPxBitmap> light = reader.GetBitmap();
  EXPECT_EQ(FirstPixels(*light, 4), (std::vector<int32_t>{5, 2, 10, 11}));
  EXPECT_EQ(light->Palette().GetRGBQuad(2), 0x880000u);

  std::vector<uint8_t> mono = Dump(8002, 0x2000);
  mono[2] = 0x81;
  TPxMemoryLoadSource monoSource("x.hir", mono.data(), static_cast<int32_t>(mono.size()), false);
  offers = monoSource.MatchSourceEngines(RegisteredReaders());
  ASSERT_TRUE(offers && offers->Count() == 1);
  TPxSourceEngine &bw = offers->GetEngine(0);
  EXPECT_EQ(bw.Description, "Commodore 64 320x200x1 Art Studio image");
  EXPECT_EQ(bw.PaletteTypes, (std::vector<TPxPaletteType>{ptBW, ptWB}));
  EXPECT_EQ(PaletteQuads(bw.GetBitmap()->Palette()), (std::vector<uint32_t>{0x000000, 0xFFFFFF}));
  bw.PaletteType = ptWB;
  std::unique_ptr<TPxBitmap> inverted = bw.GetBitmap();
  EXPECT_EQ(PaletteQuads(inverted->Palette()), (std::vector<uint32_t>{0xFFFFFF, 0x000000}));
  EXPECT_EQ(FirstPixels(*inverted, 8), (std::vector<int32_t>{1, 0, 0, 0, 0, 0, 0, 1}));
}

// The schemes: an escape with its count and value (0xC2) or value and count (0xFE); a count of 0 or an
// escape cut at the end stops; counting goes on past the output and stops beyond the limit.
TEST(Commodore64Runs, BothSchemes) {
  struct Row {
    TPxC64RunScheme Scheme;
    std::vector<uint8_t> Packed;
    std::vector<uint8_t> Unpacked;
  } rows[] = {
      {TPxC64RunScheme::EscapeC2, {1, 0xC2, 3, 7, 2}, {1, 7, 7, 7, 2}},
      {TPxC64RunScheme::EscapeFE, {1, 0xFE, 3, 7, 2}, {1, 3, 3, 3, 3, 3, 3, 3, 2}},
      {TPxC64RunScheme::EscapeFE, {0xC2, 0xFE, 9, 0, 5}, {0xC2}},
      {TPxC64RunScheme::EscapeC2, {4, 0xC2, 2}, {4}},
      {TPxC64RunScheme::EscapeFE, {4, 5, 0xFE}, {4, 5}},
  };
  for (const Row &r : rows) {
    std::vector<uint8_t> out(16, 0xEE);
    const int64_t count = UnpackC64Runs(r.Scheme, r.Packed.data(), static_cast<int64_t>(r.Packed.size()), out.data(),
                                        static_cast<int64_t>(out.size()), 100);
    ASSERT_EQ(count, static_cast<int64_t>(r.Unpacked.size()));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + count), r.Unpacked);
    EXPECT_EQ(out[static_cast<size_t>(count)], 0xEE);
  }
  // Two bytes of room: the rest is counted, not written.
  const std::vector<uint8_t> packed = {0xFE, 1, 200};
  std::vector<uint8_t> out(3, 0xEE);
  EXPECT_EQ(UnpackC64Runs(TPxC64RunScheme::EscapeFE, packed.data(), 3, out.data(), 2, 20000), 200);
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 1, 0xEE}));
  // 1000 runs of 255: unpacking stops after the run that passes the limit.
  std::vector<uint8_t> big;
  for (int i = 0; i < 1000; ++i)
    big.insert(big.end(), {0xFE, 0, 255});
  const int64_t count =
      UnpackC64Runs(TPxC64RunScheme::EscapeFE, big.data(), static_cast<int64_t>(big.size()), nullptr, 0, 20000);
  EXPECT_GT(count, 20000);
  EXPECT_LE(count, 20255);
}

namespace {

// A packed file: the load address, then ARuns runs of (value 1, count 255) and AExtra plain bytes 2.
std::vector<uint8_t> Packed(uint16_t ALoad, uint8_t AEscape, int32_t ARuns, int32_t AExtra, bool ACountFirst) {
  std::vector<uint8_t> file = Dump(2, ALoad);
  for (int32_t i = 0; i < ARuns; ++i)
    if (ACountFirst)
      file.insert(file.end(), {AEscape, 255, 1});
    else
      file.insert(file.end(), {AEscape, 1, 255});
  file.insert(file.end(), static_cast<size_t>(AExtra), 2);
  return file;
}

} // namespace

// 39 x 255 + 56 = 10001 bytes unpacked: a compressed Koala picture with or without ".gg"; 10005 only with
// it.  Amica Paint only with ".ami"; Doodle compressed at 9216 bytes.  Nothing past 20000 bytes.
TEST(Commodore64Reader, PackedFormats) {
  struct Row {
    const char *Name;
    std::vector<uint8_t> Bytes;
    std::vector<std::string> Expected;
  } rows[] = {
      {"x.gg", Packed(0x6000, 0xFE, 39, 56, false), {"TPxCommodore64LoResGgEngine:11"}},
      {"x.bin", Packed(0x6000, 0xFE, 39, 56, false), {"TPxCommodore64LoResGgEngine:9"}},
      {"x.gg", Packed(0x6000, 0xFE, 39, 60, false), {"TPxCommodore64LoResGgEngine:3"}},
      {"x.bin", Packed(0x6000, 0xFE, 39, 60, false), {}},
      {"x.gg", Packed(0x6000, 0xFE, 39, 55, false), {}},
      {"x.gg", Packed(0x6000, 0xFE, 79, 0, false), {}}, // 20145 bytes
      {"x.ami", Packed(0x4000, 0xC2, 39, 56, true), {"TPxCommodore64LoResAmiEngine:3"}},
      {"x.ami", Packed(0x4000, 0xC2, 78, 0, true), {"TPxCommodore64LoResAmiEngine:3"}},
      {"x.bin", Packed(0x4000, 0xC2, 39, 56, true), {}},
      {"x.jj", Packed(0x5C00, 0xFE, 36, 36, false), {"TPxCommodore64HiResJJEngine:11"}},
      {"x.bin", Packed(0x5C00, 0xFE, 36, 36, false), {"TPxCommodore64HiResJJEngine:9"}},
      {"x.jj", Packed(0x5C00, 0xFE, 36, 0, false), {"TPxCommodore64HiResJJEngine:3"}}, // 9180 bytes
      {"x.jj", Packed(0x5C00, 0xFE, 35, 0, false), {}},                                // 8925 bytes
  };
  for (const Row &r : rows)
    EXPECT_EQ(OffersOf("TPxCommodore64", r.Name, r.Bytes), r.Expected) << r.Name << " " << r.Bytes.size();

  // Decoding: a compressed Koala picture whose background (its last byte) is 6; a picture that ends early
  // leaves the rest 0.
  std::vector<uint8_t> koala = Packed(0x6000, 0xFE, 39, 55, false);
  koala.push_back(6);
  std::string description;
  std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.gg", koala, &description);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(description, "Commodore 64 160x200x4 Koala Painter compressed image");
  // Bitmap bytes 1 (pairs 00 00 00 01); screen bytes 1 (low nibble 1... high nibble 0).
  EXPECT_EQ(FirstPixels(*bitmap, 4), (std::vector<int32_t>{6, 6, 6, 0}));
  bitmap = DecodeFirst("x.jj", Packed(0x5C00, 0xFE, 36, 36, false), &description);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(description, "Commodore 64 320x200x4 Doodle compressed image");
}

// The two frames of a hires interlace picture and their mixes A x 16 + B.
TEST(Commodore64Reader, HiresInterlace) {
  std::vector<uint8_t> file = Dump(24578, 0x2000);
  file[2] = 0xF0;     // frame 1 bitmap
  file[10242] = 0x21; // frame 1: ink 2, paper 1
  file[16386] = 0x3C; // frame 2 bitmap
  file[9218] = 0x4B;  // frame 2: ink 4, paper 11
  EXPECT_EQ(OffersOf("TPxCommodore64", "x.hlf", file),
            std::vector<std::string>{"TPxCommodore64HiResGigascreenEngine:11"});
  std::string description;
  std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.hlf", file, &description);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(description, "Commodore 64 320x200x8 Hires interlace image");
  EXPECT_EQ(bitmap->Palette().GetCount(), 256);
  const std::vector<int32_t> a = {2, 2, 2, 2, 1, 1, 1, 1}, b = {11, 11, 4, 4, 4, 4, 11, 11};
  ASSERT_TRUE(bitmap->Frames());
  ASSERT_EQ(bitmap->Frames()->Count(), 2);
  for (int32_t x = 0; x < 8; ++x) {
    EXPECT_EQ(bitmap->GetPixel(x, 0), a[x] * 16 + b[x]) << x;
    EXPECT_EQ(bitmap->Frames()->GetBitmap(0).GetPixel(x, 0), a[x]) << x;
    EXPECT_EQ(bitmap->Frames()->GetBitmap(1).GetPixel(x, 0), b[x]) << x;
  }
}

// Logo-Painter: character codes pick character lines; the short file uses the colours 0, 10, 2, 1, the long
// one its own.
TEST(Commodore64Reader, LogoPainter) {
  for (size_t size : {4098u, 4174u}) {
    std::vector<uint8_t> file = Dump(size, 0x1800);
    file[2 + 40 + 1] = 7;          // character row 1, column 1: code 7
    file[2050 + 7 * 8 + 3] = 0x1B; // its line 3: pairs 00 01 10 11
    if (size == 4174) {
      file[2045] = 0xF3, file[2046] = 0x0D, file[2047] = 0x04, file[2048] = 0x09;
    }
    EXPECT_EQ(OffersOf("TPxCommodore64", "x.gfx", file), std::vector<std::string>{"TPxCommodore64Lp3Engine:11"});
    EXPECT_EQ(OffersOf("TPxCommodore64", "x.bin", file), std::vector<std::string>{"TPxCommodore64Lp3Engine:9"});
    std::string description;
    std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.lp3", file, &description);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(description, "Commodore 64 160x400x4 Logo-Painter image");
    std::vector<int32_t> row;
    for (int32_t x = 4; x < 8; ++x)
      row.push_back(bitmap->GetPixel(x, 8 + 3));
    EXPECT_EQ(row, size == 4098 ? (std::vector<int32_t>{0, 10, 2, 1}) : (std::vector<int32_t>{3, 4, 9, 5}));
    EXPECT_EQ(bitmap->GetPixel(4, 8 + 2), size == 4098 ? 0 : 3);
  }
}

// Files saved by gimp-cbmplugs from lores.png and hires.png: each size and load address as the tables give
// them, and the decoded indices those of the picture (multicolour pixels are two picture pixels wide).  Its
// Drazpaint file has one byte more than the table's (a padding byte at the end): without it, it decodes the
// same.  Its Advanced Art Studio background sits at offset 9002, the table reads 9003: the picture's
// background is colour 0, as both bytes hold.  The packed files hold the same bytes as the files they pack.
TEST(Commodore64Reader, IndependentFiles) {
  TPxPicture lores, hires;
  for (auto [name, picture] : {std::pair{"lores.png", &lores}, std::pair{"hires.png", &hires}}) {
    TMemoryStream stream(ReadTestFile(std::string("c64/source/") + name));
    LoadPicture(stream, *picture);
  }
  std::vector<uint8_t> draz = ReadTestFile("c64/source/draz.drz");
  ASSERT_EQ(draz.size(), 10052u);
  EXPECT_EQ(OffersOf("TPxCommodore64", "draz.drz", draz), std::vector<std::string>{});
  draz.pop_back();
  struct Row {
    const char *File;
    std::vector<uint8_t> Bytes;
    size_t Size;
    uint16_t Load;
    const char *Offer;
  } rows[] = {
      {"koala.kla", {}, 10003, 0x6000, "TPxCommodore64LoResEngine:11"},
      {"interpaint.ipt", {}, 10003, 0x4000, "TPxCommodore64LoResEngine:11"},
      {"interpaint.iph", {}, 9002, 0x4000, "TPxCommodore64HiResEngine:11"},
      {"artist.a64", {}, 10242, 0x4000, "TPxCommodore64LoResEngine:11"},
      {"paddles.pi", {}, 10242, 0xA000, "TPxCommodore64LoResEngine:11"},
      {"draz.drz", draz, 10051, 0x5800, "TPxCommodore64LoResEngine:11"},
      {"system.ism", {}, 10218, 0x3C00, "TPxCommodore64LoResEngine:11"},
      {"vidcom.vid", {}, 10050, 0x5800, "TPxCommodore64LoResEngine:11"},
      {"studio.art", {}, 9002, 0x2000, "TPxCommodore64HiResEngine:11"},
      {"advanced.ocp", {}, 10018, 0x2000, "TPxCommodore64LoResEngine:11"},
      {"koala.gg", {}, 0, 0x6000, "TPxCommodore64LoResGgEngine:11"},
      {"koala.ami", {}, 0, 0x4000, "TPxCommodore64LoResAmiEngine:3"},
      {"studio.jj", {}, 0, 0x5C00, "TPxCommodore64HiResJJEngine:11"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.File);
    const std::vector<uint8_t> file = r.Bytes.empty() ? ReadTestFile(std::string("c64/") + r.File) : r.Bytes;
    if (r.Size != 0) {
      ASSERT_EQ(file.size(), r.Size);
    }
    EXPECT_EQ(file[0] | file[1] << 8, r.Load);
    EXPECT_EQ(OffersOf("TPxCommodore64", r.File, file), std::vector<std::string>{r.Offer});
    std::unique_ptr<TPxBitmap> bitmap = DecodeFirst(r.File, file);
    ASSERT_TRUE(bitmap);
    const bool multicolor = bitmap->Width() == 160;
    const TPxPicture &picture = multicolor ? lores : hires;
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < bitmap->Width(); ++x)
        ASSERT_EQ(bitmap->GetPixel(x, y), picture.PixelIndex(multicolor ? 2 * x : x, y)) << x << ", " << y;
  }
}
