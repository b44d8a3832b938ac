// The Corvette readers: recognition of ".grf", ".pic" and ".win", the block unpacker and its faults, the
// plane roles of each file, what a file cut short says and the palette types.
#include "PxOpenPlatformCorvette.h"
#include "ExpectRaises.h"

#include "PxBitmaps.h"
#include "PxEngineRegistry.h"
#include "PxPalette.h"
#include "PxPlatformCorvette.h"
#include "PxSourceEngines.h"
#include "ReaderTestSupport.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace {

using TBytes = std::vector<uint8_t>;
using TNames = std::vector<std::string>;

TBytes WithMagic(const char *AMagic, TBytes ARest) {
  ARest.insert(ARest.begin(), AMagic, AMagic + std::strlen(AMagic));
  return ARest;
}

// A bit string ("0011 1...", blanks ignored) packed most significant first, the last byte padded with 0.
TBytes FromBits(const std::string &ABits) {
  TBytes bytes;
  int32_t count = 0;
  for (char c : ABits) {
    if (c == ' ')
      continue;
    if (count % 8 == 0)
      bytes.push_back(0);
    if (c == '1')
      bytes.back() |= static_cast<uint8_t>(0x80 >> (count % 8));
    ++count;
  }
  return bytes;
}

std::string Repeat(const std::string &AText, int32_t ACount) {
  std::string all;
  for (int32_t i = 0; i < ACount; ++i)
    all += AText;
  return all;
}

TBytes Cut(const TBytes &ABytes, size_t ALength) {
  return TBytes(ABytes.begin(), ABytes.begin() + static_cast<ptrdiff_t>(ALength));
}

TBytes WinFile(int32_t AWidth, int32_t AHeight, const TBytes &APlanes) {
  return WithMagic("WIN1.0", [&] {
    TBytes rest = {static_cast<uint8_t>(AWidth - 1), static_cast<uint8_t>((AWidth - 1) >> 8),
                   static_cast<uint8_t>(AHeight - 1)};
    rest.insert(rest.end(), APlanes.begin(), APlanes.end());
    return rest;
  }());
}

} // namespace

TEST(CorvetteReaders, Recognition) {
  struct Row {
    const char *Name;
    TBytes Bytes;
    TNames Expected;
  } rows[] = {
      {"x.grf", WithMagic("GRF1.0", {0}), {"TPxCorvetteGrfEngine:3"}},
      {"x.bin", WithMagic("GRF1.0", {0}), {"TPxCorvetteGrfEngine:1"}},
      {"x.grf", WithMagic("GRF1.0", {}), {}},
      {"x.grf", WithMagic("GRF1.1", {0}), {}},
      {"x.pic", TBytes(49152, 0), {"TPxCorvettePicEngine:10"}},
      {"x.bin", TBytes(49152, 0), {"TPxCorvettePicEngine:8"}},
      {"x.pic", TBytes(49151, 0), {}},
      {"x.win", WinFile(512, 256, {0}), {"TPxCorvetteWinEngine:3"}},
      {"x.bin", WinFile(1, 1, {0}), {"TPxCorvetteWinEngine:1"}},
      {"x.win", WinFile(513, 256, {0}), {}},
      {"x.win", WinFile(8, 8, {}), {}},
  };
  for (const Row &r : rows)
    EXPECT_EQ(OffersOf("TPxCorvette", r.Name, r.Bytes), r.Expected) << r.Name << ", " << r.Bytes.size() << " bytes";
  std::string description;
  ASSERT_TRUE(DecodeFirst("x.win", WinFile(17, 5, {0}), &description));
  EXPECT_EQ(description, "Corvette 17x5x3 image");
  ASSERT_TRUE(DecodeFirst("x.grf", WithMagic("GRF1.0", {0}), &description));
  EXPECT_EQ(description, "Corvette 512x256x3 image");
}

// Exactly 768 blocks are read; a fault keeps what came before it and raises "invalid data".
TEST(CorvetteReaders, Unpacker) {
  const std::string white = "0011", black = "0010";
  struct Row {
    const char *What;
    TBytes Stream;
    int32_t Ones;   // bytes 0xFF from the start
    uint32_t Error; // 0: none
  } rows[] = {
      {"768 white blocks", FromBits(Repeat(white, 768)), 49152, 0},
      {"more than 768 blocks", FromBits(Repeat(white, 768) + Repeat(black, 5) + "111"), 49152, 0},
      {"code 5 in block 10", FromBits(Repeat(white, 9) + "101" + Repeat(white, 20)), 576, 13},
      {"code 4 first", FromBits("100" + Repeat(white, 20)), 0, 13},
      {"a short stream", FromBits(Repeat(white, 100)), 6400, 13},
      {"cut inside a literal block", FromBits("000" + Repeat("11111111", 10)), 10, 13},
      {"cut inside a flag block", FromBits("011 00000000" + Repeat("1 11111111", 3)), 3, 13},
      {"nothing", {}, 0, 13},
  };
  for (const Row &r : rows) {
    TBytes screen(49152, 0);
    TPxCorvetteBitReader reader;
    reader.Init(r.Stream.data(), static_cast<int64_t>(r.Stream.size()));
    EXPECT_EQ(OSErrorCodeOf([&] { reader.Unpack(screen.data()); }), r.Error) << r.What;
    TBytes expected(49152, 0);
    std::fill_n(expected.begin(), r.Ones, 0xFF);
    EXPECT_EQ(screen, expected) << r.What;
  }
  // Blocks of every code, as the writer's packer lays them out.
  const TBytes stream = FromBits("001 0" + std::string(" 010 01011010") + " 011 10000000" + Repeat("0", 62) +
                                 "1 00000001 1 00000010" + " 000" + Repeat("00000011", 64) + Repeat(black, 764));
  TBytes screen(49152, 0xEE);
  TPxCorvetteBitReader reader;
  reader.Init(stream.data(), static_cast<int64_t>(stream.size()));
  reader.Unpack(screen.data());
  TBytes expected(49152, 0);
  std::fill_n(expected.begin() + 64, 64, 0x5A);
  std::fill_n(expected.begin() + 128, 62, 0x80);
  expected[190] = 1, expected[191] = 2;
  std::fill_n(expected.begin() + 192, 64, 3);
  EXPECT_EQ(screen, expected);
}

// A damaged stream shows what was unpacked before the fault: plane 0, the blue bit, in its first nine
// lines.
TEST(CorvetteReaders, DamagedGrfShowsWhatCameBefore) {
  const TBytes file = WithMagic("GRF1.0", FromBits(Repeat("0011", 9) + "101" + Repeat("0011", 700)));
  std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.grf", file);
  ASSERT_TRUE(bitmap);
  for (int32_t y = 0; y < 256; y += 1)
    for (int32_t x = 0; x < 512; x += 37)
      ASSERT_EQ(bitmap->GetPixel(x, y), y < 9 ? 1 : 0) << x << ", " << y;
}

// One screen as ".pic" (planes: colour bits 0, 2, 1) and as ".win" (bits 0, 1, 2) decodes alike.
TEST(CorvetteReaders, PicAndWinOfOneScreenDecodeAlike) {
  TBytes planes[3];
  for (int plane = 0; plane < 3; ++plane) {
    planes[plane].resize(16384);
    for (size_t i = 0; i < planes[plane].size(); ++i)
      planes[plane][i] = static_cast<uint8_t>(i * (plane + 3) + (i >> 7) * (5 + plane));
  }
  TBytes pic, winPlanes;
  for (int plane : {0, 1, 2})
    pic.insert(pic.end(), planes[plane].begin(), planes[plane].end());
  for (int plane : {0, 2, 1})
    winPlanes.insert(winPlanes.end(), planes[plane].begin(), planes[plane].end());
  std::unique_ptr<TPxBitmap> fromPic = DecodeFirst("x.pic", pic),
                             fromWin = DecodeFirst("x.win", WinFile(512, 256, winPlanes));
  ASSERT_TRUE(fromPic);
  ASSERT_TRUE(fromWin);
  EXPECT_EQ(CompareBitmaps(*fromPic, *fromWin), "");
  // Pixel (0, 0) of each plane alone: plane 1 of the screen is green (4), plane 2 red (2).
  for (auto [plane, value] : {std::pair{0, 1}, std::pair{1, 4}, std::pair{2, 2}}) {
    TBytes one(49152, 0);
    one[static_cast<size_t>(plane) * 16384] = 0x80;
    std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.pic", one);
    EXPECT_EQ(bitmap->GetPixel(0, 0), value) << plane;
    EXPECT_EQ(bitmap->GetPixel(1, 0), 0) << plane;
  }
  ASSERT_EQ(fromPic->Palette().GetCount(), 16);
  EXPECT_EQ(fromPic->Palette().GetRGBQuad(7), 0xBCBCBCu);
}

// A window shorter than its planes passes recognition; the missing bytes read as 0.
TEST(CorvetteReaders, ShortWindowReadsZeros) {
  // 16 x 2: 2 bytes per plane line, 4 per plane.  Present: plane 0 whole, one byte of the file's plane 1.
  const TBytes file = WinFile(16, 2, {0xFF, 0xFF, 0xFF, 0xFF, 0x80});
  std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.win", file);
  ASSERT_TRUE(bitmap);
  ASSERT_EQ(bitmap->Width(), 16);
  ASSERT_EQ(bitmap->Height(), 2);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 16; ++x)
      EXPECT_EQ(bitmap->GetPixel(x, y), x == 0 && y == 0 ? 3 : 1) << x << ", " << y;
}

// A stream or window that ends before its planes are whole is said, with what the picture lacks; a whole
// file is not, nor a stream that stops at an invalid block code (damaged, not cut).
TEST(CorvetteReaders, CutShortIsSaid) {
  const std::string grf = "GRF data that ends early: the picture lacks some of its colour",
                    win = "WIN data that ends early: the picture lacks some of its colour";
  const TBytes coffee = ReadTestFile("corvette/coffee.grf"), small = ReadTestFile("corvette/small.win");
  struct Row {
    const char *What;
    const char *Name;
    TBytes Bytes;
    std::string EarlyEnd;
  } rows[] = {
      {"the whole stream", "x.grf", coffee, ""},
      {"the stream less its last byte", "x.grf", Cut(coffee, coffee.size() - 1), grf},
      {"the stream cut in the middle", "x.grf", Cut(coffee, 5000), grf},
      {"one byte of stream", "x.grf", Cut(coffee, 7), grf},
      {"a stream of 768 blocks and more", "x.grf", WithMagic("GRF1.0", FromBits(Repeat("0011", 769))), ""},
      {"code 5 in block 10", "x.grf", WithMagic("GRF1.0", FromBits(Repeat("0011", 9) + "101" + Repeat("0011", 9))), ""},
      {"the whole window", "x.win", small, ""},
      {"a window with a byte after its planes", "x.win", WinFile(8, 1, {1, 2, 3, 4}), ""},
      {"the window less its last byte", "x.win", Cut(small, small.size() - 1), win},
      {"one byte of planes", "x.win", Cut(small, 10), win},
  };
  for (const Row &r : rows) {
    std::string earlyEnd;
    const std::unique_ptr<TPxBitmap> bitmap = DecodeFirst(r.Name, r.Bytes, nullptr, nullptr, &earlyEnd);
    ASSERT_TRUE(bitmap) << r.What;
    EXPECT_EQ(earlyEnd, r.EarlyEnd) << r.What;
  }
}

// Both palette types are offered, "Linear" in force; "EMU" shows its own levels.
TEST(CorvetteReaders, PaletteTypes) {
  const TBytes file(49152, 0xFF);
  TPxMemoryLoadSource source("x.pic", file.data(), static_cast<int32_t>(file.size()), false);
  std::unique_ptr<TPxSourceEngineList> offers = source.MatchSourceEngines(PxSourceEngineRegistry());
  ASSERT_TRUE(offers);
  // A ZX Spectrum Next ".sl2" has the same size; the ".pic" comes first.
  ASSERT_EQ(offers->Count(), 2);
  TPxSourceEngine &engine = offers->GetEngine(0);
  EXPECT_EQ(engine.Class().ClassName(), "TPxCorvettePicEngine");
  EXPECT_EQ(engine.PaletteTypes, (std::vector<TPxPaletteType>{ptColoredLinear, ptColoredEMU}));
  EXPECT_EQ(engine.PaletteType, ptColoredLinear);
  EXPECT_EQ(engine.PixelAspect, 7);
  EXPECT_EQ(engine.BitsPerPixel, 3);
  engine.PaletteType = ptColoredEMU;
  std::unique_ptr<TPxBitmap> bitmap = engine.GetBitmap();
  EXPECT_EQ(bitmap->GetPixel(100, 100), 7);
  EXPECT_EQ(bitmap->GetStdRGBPixel(100, 100), (TPxStdRGBColor{180, 180, 180}));
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(15), 0xFFFFFFu);
  EXPECT_EQ(bitmap->Palette().GetRGBQuad(8), 0x4B4B4Bu);
}
