// The Vector-06C readers: the ".scr" and ".spr" unpackers and their refusals, a hand-built ".scr", the header
// and list checks, recognition, an ".rmb" cut short, the ".pals" companion and the pictures with palette
// changes per line.
#include "PxOpenPlatformVector.h"
#include "ExpectRaises.h"
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformVector.h"
#include "PxSourceEngines.h"
#include "ReaderExercise.h"
#include "ReaderTestSupport.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using TBytes = std::vector<uint8_t>;

// ---- ".scr" files made by hand ----

struct TScrCodes {
  uint8_t F = 0x77, E1 = 0xE1, E2 = 0xE2, E3 = 0xE3;
  std::vector<uint16_t> Patches[3];
};

// The codes of AScreenBytes zero bytes: runs of E3 when E3 is a code of its own, else literal zeros.
TBytes Zeros(const TScrCodes &ACodes, int32_t AScreenBytes) {
  TBytes production;
  const bool runs = ACodes.E3 != ACodes.E1 && ACodes.E3 != ACodes.E2;
  for (int32_t left = AScreenBytes; left > 0;) {
    const int32_t n = runs ? std::min(left, 255) : 1;
    if (runs)
      production.insert(production.end(), {ACodes.E3, static_cast<uint8_t>(n), 0});
    else
      production.push_back(0);
    left -= n;
  }
  return production;
}

// An ".scr" whose packed data, read backwards, gives AProduced first (its codes produce AProducedCount
// screen bytes from the end of the screen), then zeros for the rest of the screen, then ALeftover.
TBytes Scr(const TScrCodes &ACodes, const TBytes &AProduced, int32_t AProducedCount, const TBytes &ALeftover = {}) {
  TBytes production = AProduced;
  const TBytes zeros = Zeros(ACodes, VectorScreenSize - AProducedCount);
  production.insert(production.end(), zeros.begin(), zeros.end());
  production.insert(production.end(), ALeftover.begin(), ALeftover.end());
  TBytes file(VectorScrHeaderSize, 0);
  const size_t last = production.size() - 1;
  file[2] = static_cast<uint8_t>(last);
  file[3] = static_cast<uint8_t>(last >> 8);
  file[4] = ACodes.F;
  std::memcpy(file.data() + 5, "T.288-31-25", 11);
  const uint8_t codes[3] = {ACodes.E1, ACodes.E2, ACodes.E3};
  for (int list = 0; list < 3; ++list) {
    const size_t at = 16 + 16 * static_cast<size_t>(list);
    file[at] = codes[list];
    file[at + 1] = static_cast<uint8_t>(ACodes.Patches[list].size());
    for (size_t i = 0; i < ACodes.Patches[list].size(); ++i) {
      file[at + 2 + 2 * i] = static_cast<uint8_t>(ACodes.Patches[list][i]);
      file[at + 3 + 2 * i] = static_cast<uint8_t>(ACodes.Patches[list][i] >> 8);
    }
  }
  file.insert(file.end(), production.rbegin(), production.rend());
  return file;
}

TBytes Concat(TBytes A, const TBytes &B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// ---- ".spr" files made by hand ----

// An ".spr" with the register colour numbers ANumbers whose packed data is APacked.
TBytes Spr(const TBytes &APacked, const TBytes &ANumbers = TBytes(16, 0)) {
  TBytes file = ANumbers;
  file.resize(VectorSprHeaderSize, 0);
  file.insert(file.end(), APacked.begin(), APacked.end());
  return file;
}

// The packed form of 32768 bytes of AByte: runs of 127 and one of 2 literals, as the writer makes it.
TBytes PackedFill(uint8_t AByte) {
  TBytes packed;
  for (int i = 0; i < 258; ++i)
    packed.insert(packed.end(), {AByte, 255});
  packed.insert(packed.end(), {AByte, AByte, 2});
  return packed;
}

// ---- Decoding through the registered readers, with companions ----

struct TOpened {
  std::string ClassName, Description, EarlyEnd;
  std::unique_ptr<TPxBitmap> Bitmap;
};

TOpened Open(const std::string &AName, const TBytes &ABytes, const std::vector<std::pair<std::string, TBytes>> &AFiles,
             TPxPaletteType AType = ptColoredLinear) {
  std::vector<TPxLoadSourceRec> recs;
  for (const auto &[name, bytes] : AFiles)
    recs.push_back({name, PxLowerExtension(name), bytes.data(), static_cast<int32_t>(bytes.size())});
  TPxCompanionLoadSource source(AName, ABytes.data(), static_cast<int32_t>(ABytes.size()), recs);
  std::unique_ptr<TPxSourceEngineList> offers = source.MatchSourceEngines(RegisteredReaders());
  TOpened opened;
  if (!offers || offers->Count() == 0)
    return opened;
  TPxSourceEngine &reader = offers->GetEngine(0);
  reader.PaletteType = AType;
  opened.ClassName = std::string(reader.Class().ClassName());
  opened.Description = reader.Description;
  opened.Bitmap = reader.GetBitmap();
  opened.EarlyEnd = reader.EarlyEnd;
  return opened;
}

TPxStdRGBColor Color(TPxPaletteType AType, int32_t ANumber) {
  TPxPalette256 colors;
  FillVectorPalette(AType, colors);
  return colors.GetStdRGB(ANumber);
}

// A ".pals" list of AChanges pairs per line, each line's pairs from AMake(line, k).
TBytes Pals(int32_t AChanges, const std::function<std::pair<uint8_t, uint8_t>(int32_t, int32_t)> &AMake) {
  TBytes pals{static_cast<uint8_t>(AChanges)};
  for (int32_t y = 1; y < 256; ++y)
    for (int32_t k = 0; k < AChanges; ++k) {
      const auto [reg, number] = AMake(y, k);
      pals.insert(pals.end(), {reg, number});
    }
  return pals;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// ".scr"

// Read backwards: E1 is two copies of F, E2 three of the byte before it, E3 n copies (here 1) of the byte
// after the count; other bytes stand for themselves.  The patch lists then write their codes, list 1 first.
TEST(VectorScr, HandBuiltCodesAndPatches) {
  TScrCodes codes;
  codes.Patches[0] = {5, 32761};
  codes.Patches[1] = {6, 5};
  codes.Patches[2] = {7};
  const TBytes file = Scr(codes, {codes.E1, codes.E2, 0x42, codes.E3, 1, 0x55, 0x10}, 7);
  ASSERT_TRUE(CheckVectorScrHeader(file.data(), static_cast<int64_t>(file.size())));
  TBytes screen;
  UnpackVectorScr(file.data(), static_cast<int64_t>(file.size()), screen);
  ASSERT_EQ(screen.size(), 32768u);
  EXPECT_EQ(TBytes(screen.end() - 7, screen.end()), (TBytes{codes.E1, 0x55, 0x42, 0x42, 0x42, 0x77, 0x77}));
  EXPECT_EQ(TBytes(screen.begin(), screen.begin() + 9), (TBytes{0, 0, 0, 0, 0, codes.E2, codes.E2, codes.E3, 0}));
}

// The escapes are compared in the order E1, E2, E3: a byte that is two codes at once stands for the first.
TEST(VectorScr, EscapeOrder) {
  struct Row {
    const char *What;
    TScrCodes Codes;
    TBytes Produced;
    int32_t Count;
    TBytes Tail;
  } rows[] = {
      {"E1 = E2", {0x77, 0xEE, 0xEE, 0xE3, {}}, {0xEE, 0x10}, 3, {0x10, 0x77, 0x77}},
      {"E2 = E3", {0x77, 0xE1, 0xEE, 0xEE, {}}, {0xEE, 0x21, 0x10}, 4, {0x10, 0x21, 0x21, 0x21}},
      {"E1 = E3", {0x77, 0xEE, 0xE2, 0xEE, {}}, {0xEE, 0x10}, 3, {0x10, 0x77, 0x77}},
  };
  for (const Row &r : rows) {
    const TBytes file = Scr(r.Codes, r.Produced, r.Count);
    TBytes screen;
    UnpackVectorScr(file.data(), static_cast<int64_t>(file.size()), screen);
    EXPECT_EQ(TBytes(screen.end() - r.Count, screen.end()), r.Tail) << r.What;
  }
}

// A run longer than the screen still needs is cut off (only packed bytes count); packed bytes left over
// are refused with 86, broken codes and data that ends early with 87.
TEST(VectorScr, EndsAndRefusals) {
  const TScrCodes codes;
  TBytes screen;
  const TBytes longRun = Scr(codes, Concat(Zeros(codes, 32640), {codes.E3, 200, 0x33}), VectorScreenSize);
  EXPECT_EQ(OSErrorCodeOf([&] { UnpackVectorScr(longRun.data(), static_cast<int64_t>(longRun.size()), screen); }), 0u);
  EXPECT_EQ(screen[0], 0x33);
  EXPECT_EQ(screen[127], 0x33);
  EXPECT_EQ(screen[128], 0);
  struct Row {
    const char *What;
    TBytes File;
    uint32_t Error;
  } rows[] = {
      {"leftover bytes", Scr(codes, {}, 0, {0x10}), 86},
      {"a count of 0", Scr(codes, {codes.E3, 0, 0x33}, 0), 87},
      {"E2 without its byte", Scr(codes, Concat(Zeros(codes, 32767), {codes.E2}), VectorScreenSize), 87},
      {"E3 with its count only", Scr(codes, Concat(Zeros(codes, 32767), {codes.E3, 5}), VectorScreenSize), 87},
      {"data that ends early", Scr(codes, Zeros(codes, 32765), VectorScreenSize), 87},
  };
  for (const Row &r : rows)
    EXPECT_EQ(OSErrorCodeOf([&] { UnpackVectorScr(r.File.data(), static_cast<int64_t>(r.File.size()), screen); }),
              r.Error)
        << r.What;
  // Recognition answers 0 for a file that fails to unpack, whatever the error.
  EXPECT_EQ(Offers("x.scr", rows[0].File), (std::vector<std::string>{}));
}

TEST(VectorScr, HeaderCheck) {
  const TBytes good = Scr(TScrCodes{}, {}, 0);
  ASSERT_TRUE(CheckVectorScrHeader(good.data(), static_cast<int64_t>(good.size())));
  struct Row {
    const char *What;
    size_t Offset;
    TBytes Bytes;
  } rows[] = {
      {"word 0 at 0x8000", 0, {0x00, 0x80}},
      {"a wrong signature", 7, {'9'}},
      {"8 entries in list 1", 17, {8}},
      {"8 entries in list 3", 49, {8}},
      {"offset 0x8000 in list 2", 33, {1, 0x00, 0x80}},
  };
  for (const Row &r : rows) {
    TBytes header = good;
    std::copy(r.Bytes.begin(), r.Bytes.end(), header.begin() + static_cast<ptrdiff_t>(r.Offset));
    EXPECT_FALSE(CheckVectorScrHeader(header.data(), static_cast<int64_t>(header.size()))) << r.What;
  }
  // An offset beyond the list's count is not looked at; the packed data must lie inside the file.
  TBytes unused = good;
  unused[20] = 0xFF, unused[21] = 0xFF;
  EXPECT_TRUE(CheckVectorScrHeader(unused.data(), static_cast<int64_t>(unused.size())));
  EXPECT_FALSE(CheckVectorScrHeader(good.data(), static_cast<int64_t>(good.size()) - 1));
  EXPECT_FALSE(CheckVectorScrHeader(good.data(), 63));
  EXPECT_FALSE(CheckVectorScrHeader(nullptr, 0));
}

// ---------------------------------------------------------------------------------------------------------
// ".spr"

TEST(VectorSpr, UnpackingAndRefusals) {
  TBytes screen;
  // A literal block, a run of 3 and one of 124 at the end of the screen; the zero fill after the data is
  // skipped.
  TBytes packed = PackedFill(0);
  packed.resize(packed.size() - 5); // one run of 127 and the closing literal block
  packed.insert(packed.end(), {0, 252, 9, 131, 1, 2, 2});
  const TBytes spr = Spr(packed);
  TBytes padded = spr;
  padded.resize(640, 0);
  for (const TBytes *file : {&spr, static_cast<const TBytes *>(&padded)}) {
    UnpackVectorSpr(file->data(), static_cast<int64_t>(file->size()), screen);
    EXPECT_EQ(TBytes(screen.end() - 8, screen.end()), (TBytes{0, 0, 0, 9, 9, 9, 1, 2}));
  }
  TBytes leftover = PackedFill(0), longRun = PackedFill(0);
  leftover.insert(leftover.begin(), {7, 1});
  longRun.insert(longRun.end() - 3, {5, 140});
  struct Row {
    const char *What;
    TBytes File;
  } rows[] = {
      {"a count of 0", Spr({7, 0, 9, 1})},
      {"nothing but zero fill", Spr(TBytes(100, 0))},
      {"a literal block reaching into the header", Spr({5, 4})},
      {"a run without its byte", Spr({200})},
      {"leftover bytes", Spr(leftover)},
      {"a run longer than the screen needs", Spr(longRun)},
      {"a file of the header alone", TBytes(18, 1)},
  };
  for (const Row &r : rows)
    EXPECT_EQ(OSErrorCodeOf([&] { UnpackVectorSpr(r.File.data(), static_cast<int64_t>(r.File.size()), screen); }), 87u)
        << r.What;
}

// ---------------------------------------------------------------------------------------------------------
// Checks

TEST(VectorRmb, HeaderCheckCountsSectors) {
  struct Row {
    uint8_t RowBytes, Height;
    int64_t Size;
    bool Accepted;
  } rows[] = {
      {1, 1, 23, true},       {1, 1, 20, true},       {1, 1, 256, true},      {1, 1, 257, false},
      {25, 100, 10019, true}, {25, 100, 10240, true}, {25, 100, 9984, false}, {25, 100, 10241, false},
      {32, 0, 32787, true},   {32, 0, 33024, true},   {32, 0, 32768, false},  {0, 1, 256, false},
      {33, 1, 256, false},
  };
  for (const Row &r : rows) {
    TBytes header(19, 0);
    header[16] = r.RowBytes;
    header[17] = r.Height;
    header[18] = 15;
    EXPECT_EQ(CheckVectorRmbHeader(header.data(), r.Size), r.Accepted)
        << int(r.RowBytes) << " x " << int(r.Height) << ", " << r.Size << " bytes";
  }
  TBytes header(19, 0);
  header[16] = 1, header[17] = 1, header[18] = 14;
  EXPECT_FALSE(CheckVectorRmbHeader(header.data(), 256));
  EXPECT_FALSE(CheckVectorRmbHeader(header.data(), 18));
}

TEST(VectorPals, ListCheck) {
  struct Row {
    const char *What;
    TBytes List;
    bool Accepted;
  } rows[] = {
      {"K = 0", {0}, true},
      {"empty", {}, false},
      {"K = 1", Pals(1, [](int32_t y, int32_t) { return std::pair<uint8_t, uint8_t>(15, uint8_t(y)); }), true},
      {"K = 16", Pals(16, [](int32_t, int32_t k) { return std::pair<uint8_t, uint8_t>(uint8_t(k), 255); }), true},
      {"register 16", Pals(1, [](int32_t y, int32_t) { return std::pair<uint8_t, uint8_t>(y == 200 ? 16 : 0, 0); }),
       false},
      {"K = 17", Pals(17, [](int32_t, int32_t) { return std::pair<uint8_t, uint8_t>(0, 0); }), false},
      {"one byte short",
       [] {
         TBytes p = Pals(2, [](int32_t, int32_t) { return std::pair<uint8_t, uint8_t>(1, 2); });
         p.pop_back();
         return p;
       }(),
       false},
  };
  for (const Row &r : rows)
    EXPECT_EQ(CheckVectorPalsList(r.List.data(), static_cast<int64_t>(r.List.size())), r.Accepted) << r.What;
}

// ---------------------------------------------------------------------------------------------------------
// Recognition and pictures

TEST(VectorReaders, Recognition) {
  const TBytes scr = Scr(TScrCodes{}, {}, 0);
  const TBytes spr = Spr(PackedFill(0x5A));
  TBytes rmb(19 + 4 * 2 * 3, 0);
  rmb[16] = 2, rmb[17] = 3, rmb[18] = 15;
  struct Row {
    const char *Name;
    TBytes Bytes;
    std::vector<std::string> Expected;
  } rows[] = {
      {"x.scr", scr, {"TPxVectorSCREngine:11"}}, {"x.bin", scr, {"TPxVectorSCREngine:9"}},
      {"x.spr", spr, {"TPxVectorSPREngine:9"}},  {"x.bin", spr, {}},
      {"x.rmb", rmb, {"TPxVectorRMBEngine:11"}}, {"x.RBR", rmb, {"TPxVectorRMBEngine:11"}},
      {"x.dat", rmb, {"TPxVectorRMBEngine:9"}},  {"x.spr", TBytes(spr.begin(), spr.begin() + 19), {}},
  };
  for (const Row &r : rows)
    EXPECT_EQ(Offers(r.Name, r.Bytes), r.Expected) << r.Name << " " << r.Bytes.size();
}

// The ".scr" colours are fixed colour numbers, shown in the chosen palette type; the pixel values come
// from the four column planes.
TEST(VectorReaders, ScrPictureAndPaletteTypes) {
  TScrCodes codes;
  // The last byte of the screen: plane of bit 0, column 31, line 0 (byte 31 * 256 + 255).
  const TBytes file = Scr(codes, {0x81}, 1);
  for (TPxPaletteType type : {ptColoredLinear, ptColoredEMU, ptColoredVirtualVector}) {
    TOpened opened = Open("x.scr", file, {}, type);
    ASSERT_TRUE(opened.Bitmap) << int(type);
    EXPECT_EQ(opened.Description, "Vector-06C 256x256x4 image");
    EXPECT_EQ(opened.Bitmap->GetPixel(248, 0), 1);
    EXPECT_EQ(opened.Bitmap->GetPixel(255, 0), 1);
    EXPECT_EQ(opened.Bitmap->GetPixel(249, 0), 0);
    EXPECT_EQ(opened.Bitmap->GetPixel(248, 1), 0);
    ASSERT_EQ(opened.Bitmap->Palette().GetCount(), 16);
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(opened.Bitmap->Palette().GetStdRGB(i), Color(type, VectorScrColorNumbers[i])) << i;
  }
  EXPECT_EQ(Color(ptColoredVirtualVector, 64), (TPxStdRGBColor{0, 0, 0x58}));
}

const std::string RmbPlanesEnd = "RMB data that ends early: the picture lacks some of its colour";

// A last sector that the file holds only in part: the missing plane bytes read as 0, and the reader says so.
TEST(VectorReaders, RmbShortLastSector) {
  TBytes rmb(21, 0);
  rmb[15] = 200; // register 0
  rmb[14] = 7;   // register 1
  rmb[16] = 1, rmb[17] = 1, rmb[18] = 15;
  rmb[19] = 0xF0; // bit 0 of pixels 0..3
  rmb[20] = 0x0F; // bit 1 of pixels 4..7; bits 2 and 3 missing
  TOpened opened = Open("x.rmb", rmb, {});
  ASSERT_TRUE(opened.Bitmap);
  EXPECT_EQ(opened.Description, "Vector-06C 8x1x4 image");
  EXPECT_EQ(opened.EarlyEnd, RmbPlanesEnd);
  for (int32_t x = 0; x < 8; ++x)
    EXPECT_EQ(opened.Bitmap->GetPixel(x, 0), x < 4 ? 1 : 2) << x;
  EXPECT_EQ(opened.Bitmap->Palette().GetStdRGB(0), Color(ptColoredLinear, 200));
  EXPECT_EQ(opened.Bitmap->Palette().GetStdRGB(1), Color(ptColoredLinear, 7));
}

// An ".rmb" cut inside its planes says so; one cut inside the padding after them is the whole picture.
TEST(VectorReaders, RmbCutShort) {
  const TBytes whole = ReadTestFile("vector06c/small.rmb");
  const size_t planesEnd = 19 + 4 * 8 * 32; // 64 x 32: 8 bytes per plane row
  ASSERT_EQ(whole.size(), 1280u);
  ASSERT_EQ(whole[16], 8);
  ASSERT_EQ(whole[17], 32);
  const TOpened full = Open("small.rmb", whole, {});
  ASSERT_TRUE(full.Bitmap);
  EXPECT_EQ(full.EarlyEnd, "");
  for (const size_t length : {size_t{1279}, planesEnd, planesEnd - 1, size_t{1028}, size_t{1025}}) {
    const TOpened cut = Open("small.rmb", TBytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length)), {});
    ASSERT_TRUE(cut.Bitmap) << length;
    EXPECT_EQ(cut.EarlyEnd, length < planesEnd ? RmbPlanesEnd : "") << length;
    if (length >= planesEnd) {
      EXPECT_EQ(CompareBitmaps(*cut.Bitmap, *full.Bitmap), "") << length;
    }
  }
}

// Every pixel shows register 1; the list gives it a new colour on every line.  The picture's palette holds
// the distinct colours by luminance; a list that fails its check is ignored, and an ".rmb" of another size
// never looks for one.
TEST(VectorReaders, PerLineList) {
  TBytes numbers(16, 0);
  numbers[1] = 7;
  TBytes packed = PackedFill(0);
  // Plane of bit 0 (the last 8192 bytes) all ones: every value 1.
  TBytes screen(32768, 0);
  std::fill(screen.begin() + 24576, screen.end(), 0xFF);
  // Packed by hand: the first 24576 zeros, then the ones, both in runs of 127 and a literal tail.
  packed.clear();
  const auto fill = [&](uint8_t AByte, int32_t ACount) {
    for (; ACount >= 127; ACount -= 127)
      packed.insert(packed.end(), {AByte, 255});
    for (int32_t i = 0; i < ACount; ++i)
      packed.push_back(AByte);
    if (ACount > 0)
      packed.push_back(static_cast<uint8_t>(ACount));
  };
  fill(0, 24576);
  fill(0xFF, 8192);
  const TBytes spr = Spr(packed, numbers);
  const TBytes pals = Pals(1, [](int32_t y, int32_t) { return std::pair<uint8_t, uint8_t>(1, uint8_t(y)); });
  TOpened opened = Open("pic.spr", spr, {{"PIC.PALS", pals}}, ptColoredEMU);
  ASSERT_TRUE(opened.Bitmap);
  EXPECT_EQ(opened.Description, "Vector-06C 256x256x4 HAM1 image");
  EXPECT_EQ(opened.Bitmap->BitsPerPixel(), 8);
  EXPECT_EQ(opened.Bitmap->Palette().GetCount(), 256); // black (registers 0, 2..15), colour 7, colours 1..255
  for (int32_t i = 1; i < 256; ++i)
    EXPECT_LE(opened.Bitmap->Palette().GetLinGray(i - 1), opened.Bitmap->Palette().GetLinGray(i));
  for (int32_t y : {0, 1, 100, 255})
    EXPECT_EQ(ShownColor(*opened.Bitmap, 17, y), Color(ptColoredEMU, y == 0 ? 7 : y)) << y;

  TOpened zero = Open("pic.spr", spr, {{"pic.pals", {0}}});
  ASSERT_TRUE(zero.Bitmap);
  EXPECT_EQ(zero.Description, "Vector-06C 256x256x4 HAM0 image");
  EXPECT_EQ(ShownColor(*zero.Bitmap, 3, 200), Color(ptColoredLinear, 7));

  TBytes broken = pals;
  broken[1] = 16;
  TOpened plain = Open("pic.spr", spr, {{"pic.pals", broken}});
  ASSERT_TRUE(plain.Bitmap);
  EXPECT_EQ(plain.Description, "Vector-06C 256x256x4 image");
  EXPECT_EQ(plain.Bitmap->BitsPerPixel(), 4);
  EXPECT_NE(plain.EarlyEnd, "");

  TBytes rmb(19 + 4 * 31 * 256, 0);
  rmb[16] = 31, rmb[18] = 15;
  rmb.resize((rmb.size() + 255) / 256 * 256, 0);
  EXPECT_EQ(Open("pic.rmb", rmb, {{"pic.pals", pals}}).Description, "Vector-06C 248x256x4 image");
}

// A ".pals" that is there but cannot be used (cut short, unreadable, of another form) is left out: the
// picture shows the colours its file stores on every line, as it does without one, and says which file it
// does without.  An ".rmb" cut short itself says that too.
TEST(VectorReaders, PerLineListThatCannotBeUsed) {
  const TBytes spr = Spr(PackedFill(0));
  const TBytes pals = Pals(1, [](int32_t y, int32_t) { return std::pair<uint8_t, uint8_t>(1, uint8_t(y)); });
  const TBytes pals2 =
      Pals(2, [](int32_t y, int32_t k) { return std::pair<uint8_t, uint8_t>(uint8_t(k), uint8_t(y)); });
  TBytes manyChanges = pals;
  manyChanges[0] = 17;
  TBytes noRegister = pals;
  noRegister[1] = 16;
  TBytes longer = pals;
  longer.push_back(0);
  TBytes rmb(19 + 4 * 32 * 256, 0);
  rmb[16] = 32, rmb[18] = 15;
  rmb.resize((rmb.size() + 255) / 256 * 256, 0);
  const TBytes rmbCut(rmb.begin(), rmb.begin() + 32780); // inside the last plane row, in its last sector
  const std::string leftOut = " without its per-line palette file \"pic.pals\", which ";
  const std::string ownColours = ": every line shows the file's own 16 colours";
  const struct {
    const char *What;
    std::string Name;
    const TBytes &File, &List;
    int32_t Length; // of the list; -1: unreadable
    const char *Description;
    std::string Said;
  } rows[] = {
      {"whole", "pic.spr", spr, pals, 511, "Vector-06C 256x256x4 HAM1 image", ""},
      {"empty", "pic.spr", spr, pals, 0, "Vector-06C 256x256x4 image",
       "pic.spr" + leftOut + "is not of that form" + ownColours},
      {"cut", "pic.spr", spr, pals, 100, "Vector-06C 256x256x4 image",
       "pic.spr" + leftOut + "ends early (100 of its 511 bytes)" + ownColours},
      {"one byte short", "pic.spr", spr, pals, 510, "Vector-06C 256x256x4 image",
       "pic.spr" + leftOut + "ends early (510 of its 511 bytes)" + ownColours},
      {"two changes a line, cut", "pic.spr", spr, pals2, 1000, "Vector-06C 256x256x4 image",
       "pic.spr" + leftOut + "ends early (1000 of its 1021 bytes)" + ownColours},
      {"unreadable", "pic.spr", spr, pals, -1, "Vector-06C 256x256x4 image",
       "pic.spr" + leftOut + "cannot be read" + ownColours},
      {"one byte long", "pic.spr", spr, longer, 512, "Vector-06C 256x256x4 image",
       "pic.spr" + leftOut + "has 512 bytes, not 511" + ownColours},
      {"17 changes a line", "pic.spr", spr, manyChanges, 511, "Vector-06C 256x256x4 image",
       "pic.spr" + leftOut + "is not of that form" + ownColours},
      {"register 16", "pic.spr", spr, noRegister, 511, "Vector-06C 256x256x4 image",
       "pic.spr" + leftOut + "is not of that form" + ownColours},
      {".rmb", "pic.rmb", rmb, pals, 510, "Vector-06C 256x256x4 image",
       "pic.rmb" + leftOut + "ends early (510 of its 511 bytes)" + ownColours},
      {".rmb cut short too", "pic.rmb", rmbCut, pals, -1, "Vector-06C 256x256x4 image",
       RmbPlanesEnd + "; pic.rmb" + leftOut + "cannot be read" + ownColours},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.What);
    std::vector<TPxLoadSourceRec> list{{"pic.pals", ".pals", row.List.data(), row.Length}};
    if (row.Length < 0)
      list[0] = {"pic.pals", ".pals", nullptr, 0, true};
    TPxCompanionLoadSource source(row.Name, row.File.data(), static_cast<int32_t>(row.File.size()), list);
    std::unique_ptr<TPxSourceEngineList> offers = source.MatchSourceEngines(RegisteredReaders());
    ASSERT_TRUE(offers && offers->Count() > 0);
    TPxSourceEngine &reader = offers->GetEngine(0);
    ASSERT_TRUE(reader.GetBitmap());
    EXPECT_EQ(reader.Description, row.Description);
    EXPECT_EQ(reader.EarlyEnd, row.Said);
  }
}

// Sixteen registers of one colour and 255 changes to 255 other colours: 256 distinct colours, which an
// 8-bit picture holds, though the registers and changes name 271.
TEST(VectorReaders, PerLineColoursAreDistinct) {
  const TBytes spr = Spr(PackedFill(0));
  const TBytes pals = Pals(1, [](int32_t y, int32_t) { return std::pair<uint8_t, uint8_t>(0, uint8_t(y)); });
  TOpened opened = Open("pic.spr", spr, {{"pic.pals", pals}});
  ASSERT_TRUE(opened.Bitmap);
  EXPECT_EQ(opened.Bitmap->Palette().GetCount(), 256);
  for (int32_t y : {0, 1, 128, 255})
    EXPECT_EQ(ShownColor(*opened.Bitmap, 0, y), Color(ptColoredLinear, y)) << y;
}
