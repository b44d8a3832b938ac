#include "PxSavePlatformZxSpectrumCommon.h"
#include "ExpectRaises.h"

#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxSavePlatformZxSpectrum.h"
#include "PxSavePlatformZxSpectrumCommonGiga.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iostream>
#include <set>
#include <utility>
#include <vector>

namespace {

// The 16 colours of the linear model, as the options build them for the ZX modes.
std::unique_ptr<TPxDestEngineOptions> ZxColorOptions() {
  auto options = PxCreateOptions<TPxZxSpectrumColorEngineOptions>();
  options->GetPalette().PrepareCaches();
  return options;
}

struct TBit {
  int32_t Byte;
  int32_t Bit;
};

// The single set bit of a buffer that was all zeros.
TBit OnlySetBit(const std::vector<uint8_t> &ABytes) {
  TBit result{-1, -1};
  for (size_t i = 0; i < ABytes.size(); ++i)
    for (int bit = 0; bit < 8; ++bit)
      if (ABytes[i] & (1 << bit)) {
        EXPECT_EQ(result.Byte, -1) << "more than one bit set";
        result = {static_cast<int32_t>(i), bit};
      }
  return result;
}

} // namespace

TEST(ZxScreens, PixelAndAttributeAddresses) {
  // The ZX line order: bits 0-2 of y pick the 256-byte line within a character row, bits 3-5 the row
  // (32 bytes apart), bits 6-7 the third (2048 bytes apart).
  struct Row {
    int32_t X, Y;
    bool Mirror;
    TBit Expected;
  } rows[] = {
      {0, 0, false, {0, 7}},        {0, 1, false, {256, 7}},     {0, 8, false, {32, 7}},      {0, 64, false, {2048, 7}},
      {255, 191, false, {6143, 0}}, {9, 0, false, {1, 6}},       {100, 77, false, {3372, 3}}, {0, 0, true, {31, 0}},
      {0, 5, true, {1311, 0}},      {255, 191, true, {6112, 7}}, {9, 0, true, {30, 1}},
  };
  for (const Row &r : rows) {
    std::vector<uint8_t> memory(ZxScreenSize);
    TPxZxSpectrumColorScreen screen(memory.data());
    screen.SetMirror(r.Mirror);
    screen.SetPixel(r.X, r.Y, 1);
    const TBit bit = OnlySetBit(memory);
    EXPECT_EQ(bit.Byte, r.Expected.Byte) << r.X << "," << r.Y << " mirror " << r.Mirror;
    EXPECT_EQ(bit.Bit, r.Expected.Bit) << r.X << "," << r.Y << " mirror " << r.Mirror;
    EXPECT_EQ(screen.GetPixel(r.X, r.Y), 1);
    screen.SetPixel(r.X, r.Y, 0);
    EXPECT_EQ(std::count(memory.begin(), memory.end(), 0), ZxScreenSize);
  }

  struct AttrRow {
    int32_t Column, Row;
    bool Mirror;
    int32_t Byte;
  } attrs[] = {
      {0, 0, false, 6144}, {31, 23, false, 6911}, {5, 1, false, 6181}, {0, 0, true, 6175}, {31, 23, true, 6880},
  };
  for (const AttrRow &a : attrs) {
    std::vector<uint8_t> memory(ZxScreenSize);
    TPxZxSpectrumColorScreen screen(memory.data());
    screen.SetMirror(a.Mirror);
    screen.SetAttr(a.Column, a.Row, 0x4E);
    EXPECT_EQ(memory[a.Byte], 0x4E) << a.Column << "," << a.Row << " mirror " << a.Mirror;
    EXPECT_EQ(screen.GetAttr(a.Column, a.Row), 0x4E);
  }

  // 8x2 attributes: the attribute of lines 2 and 3 of column 5 is one row down.
  std::vector<uint8_t> ifl(9216);
  TPxZxSpectrumColorScreen screen(ifl.data());
  screen.SetAttr(5, 1, 0x38);
  EXPECT_EQ(ifl[6144 + 32 + 5], 0x38);
  screen.SetAttr(31, 95, 0x07);
  EXPECT_EQ(ifl[9215], 0x07);
  EXPECT_EQ(screen.GetScanline(65), ifl.data() + 2048 + 256);
}

TEST(ZxScreens, BlackWhiteScreenSetsDarkPixels) {
  std::vector<uint8_t> memory(ZxBitmapSize, 0);
  TPxZxSpectrumBWScreen screen(memory.data());
  screen.SetPixel(0, 1, 0); // dark
  EXPECT_EQ(memory[256], 0x80);
  EXPECT_EQ(screen.GetPixel(0, 1), 0);
  EXPECT_EQ(screen.GetPixel(1, 1), 1);
  screen.SetPixel(0, 1, 1); // light
  EXPECT_EQ(memory[256], 0);
  screen.SetAttr(0, 0, 0xFF);
  EXPECT_EQ(screen.GetAttr(0, 0), 0);
  EXPECT_EQ(std::count(memory.begin(), memory.end(), 0), ZxBitmapSize);
}

TEST(ZxScreens, LinearMulticolourCopy) {
  std::vector<uint8_t> mlt(12288), mc(12288, 0xEE);
  for (size_t i = 0; i < mlt.size(); ++i)
    mlt[i] = static_cast<uint8_t>(i * 7 + i / 256);
  TPxZxSpectrumColorScreen source(mlt.data());
  source.SetMirror(true);
  TPxZxSpectrumMulticolor1Screen linear(mc.data());
  linear.CopyLinear(source);
  for (int line = 0; line < 192; ++line)
    ASSERT_TRUE(std::equal(mc.begin() + line * 32, mc.begin() + line * 32 + 32, mlt.begin() + ZxLineAddress(line)))
        << "line " << line;
  EXPECT_TRUE(std::equal(mc.begin() + 32, mc.begin() + 64, mlt.begin() + 256)) << "line 1 is at 256 in .mlt";
  EXPECT_TRUE(std::equal(mc.begin() + 6144, mc.end(), mlt.begin() + 6144));
}

TEST(ZxScreens, InterlacedMulticolourAddresses) {
  struct Row {
    int32_t X, Y;
    bool Mirror;
    TBit Expected;
  } rows[] = {
      {0, 0, false, {0, 7}},
      {0, 1, false, {12288, 7}},
      {0, 2, false, {256, 7}},
      {0, 3, false, {12544, 7}},
      {255, 383, false, {12288 + 6143, 0}},
      {0, 2, true, {287, 0}},
  };
  for (const Row &r : rows) {
    std::vector<uint8_t> memory(24576);
    TPxZxSpectrumMultiColor1InterlacedScreen screen(256, 384, memory.data());
    screen.SetMirror(r.Mirror);
    screen.SetPixel(r.X, r.Y, 1);
    const TBit bit = OnlySetBit(memory);
    EXPECT_EQ(bit.Byte, r.Expected.Byte) << r.X << "," << r.Y;
    EXPECT_EQ(bit.Bit, r.Expected.Bit) << r.X << "," << r.Y;
    EXPECT_EQ(screen.GetPixel(r.X, r.Y), 0) << "write-only";
  }
  struct AttrRow {
    int32_t Column, Row;
    bool Mirror;
    int32_t Byte;
  } attrs[] = {
      {0, 0, false, 6144},           {0, 1, false, 12288 + 6144}, {0, 2, false, 6144 + 256},
      {3, 16, false, 6144 + 32 + 3}, {0, 0, true, 6144 + 31},
  };
  for (const AttrRow &a : attrs) {
    std::vector<uint8_t> memory(24576);
    TPxZxSpectrumMultiColor1InterlacedScreen screen(256, 384, memory.data());
    screen.SetMirror(a.Mirror);
    screen.SetAttr(a.Column, a.Row, 0x45);
    EXPECT_EQ(memory[a.Byte], 0x45) << a.Column << "," << a.Row;
    EXPECT_EQ(screen.GetAttr(a.Column, a.Row), 0);
  }
}

TEST(ZxScreens, GigascreenFrames) {
  std::vector<uint8_t> memory(13824);
  TPxZxSpectrumGigascreenScreen screen(memory.data());
  screen.SetPixel2(0, 1, 1);
  EXPECT_EQ(memory[6912 + 256], 0x80);
  screen.SetAttr2(31, 23, 0x47);
  EXPECT_EQ(memory[13823], 0x47);
  screen.SetAttr(0, 0, 0x38);
  EXPECT_EQ(memory[6144], 0x38);
  screen.SetMirror(true);
  screen.SetPixel(0, 0, 1);
  EXPECT_EQ(memory[31], 0x01);
  screen.SetAttr2(0, 0, 0x11);
  EXPECT_EQ(memory[13056 + 31], 0x11);
  EXPECT_EQ(screen.GetPixel2(255, 1), 1);
  EXPECT_EQ(screen.GetAttr2(31, 23), 0);
  EXPECT_EQ(screen.GetAttr2(0, 0), 0x11);
  EXPECT_EQ(screen.GetPixel(0, 0), 1);
  EXPECT_EQ(screen.GetPixel2(0, 0), 0);
}

TEST(ZxCandidateLists, Counts) {
  auto options = ZxColorOptions();
  TPxPalette256 &palette = options->GetPalette();
  using U = TPxColorUsage;
  struct Row {
    const char *Name;
    std::function<std::unique_ptr<TPxCellPaletteList>(bool)> Make;
    int32_t V1, V2;
  } rows[] = {
      // 16 one-colour cells + 28 dark pairs + 28 bright pairs.
      {"colour, dark and bright",
       [&](bool s) { return std::make_unique<TPxZxSpectrumColorPaletteList>(U::DarkAndBright, palette, s); }, 72, 56},
      {"colour, dark only",
       [&](bool s) { return std::make_unique<TPxZxSpectrumColorPaletteList>(U::DarkOnly, palette, s); }, 36, 28},
      {"colour, dark forced bright",
       [&](bool s) { return std::make_unique<TPxZxSpectrumColorPaletteList>(U::DarkOnlyForceBright, palette, s); }, 36,
       28},
      {"colour, bright only",
       [&](bool s) { return std::make_unique<TPxZxSpectrumColorPaletteList>(U::BrightOnly, palette, s); }, 36, 28},
      {"colour, any pair", [&](bool s) { return std::make_unique<TPxZxSpectrumColorNoFlashPaletteList>(palette, s); },
       136, 120},
      {"grey", [&](bool s) { return std::make_unique<TPxZxSpectrumGrayPaletteList>(U::DarkAndBright, palette, s); }, 5,
       2},
      {"grey, any pair", [&](bool s) { return std::make_unique<TPxZxSpectrumGrayNoFlashPaletteList>(palette, s); }, 6,
       3},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(r.Make(false)->Count(), r.V1) << r.Name << " V1";
    EXPECT_EQ(r.Make(true)->Count(), r.V2) << r.Name << " V2";
  }
}

TEST(ZxCandidateLists, OrderAndColours) {
  auto options = ZxColorOptions();
  TPxPalette256 &palette = options->GetPalette();
  const auto pairs = [](const TPxCellPaletteList &AList) {
    std::vector<std::pair<int, int>> result;
    for (int i = 0; i < AList.Count(); ++i) {
      auto &cell = static_cast<TPxCellPaperIncPalette &>(AList.GetPalette(i));
      result.emplace_back(cell.Index1, cell.Index2);
    }
    return result;
  };
  using P = std::vector<std::pair<int, int>>;
  EXPECT_EQ(pairs(TPxZxSpectrumGrayPaletteList(TPxColorUsage::DarkOnly, palette, false)),
            (P{{0, 0}, {7, 7}, {15, 15}, {0, 7}, {8, 15}}));
  EXPECT_EQ(pairs(TPxZxSpectrumGrayNoFlashPaletteList(palette, true)), (P{{0, 7}, {7, 15}, {0, 15}}));

  const P full = pairs(TPxZxSpectrumColorPaletteList(TPxColorUsage::DarkAndBright, palette, false));
  EXPECT_EQ(P(full.begin(), full.begin() + 3), (P{{0, 0}, {1, 1}, {2, 2}}));
  EXPECT_EQ(full[15], (std::pair{15, 15}));
  EXPECT_EQ(P(full.begin() + 16, full.begin() + 19), (P{{0, 1}, {0, 2}, {0, 3}}));
  EXPECT_EQ(full[43], (std::pair{6, 7}));
  EXPECT_EQ(full[44], (std::pair{8, 9}));
  EXPECT_EQ(full.back(), (std::pair{14, 15}));

  // V2 with dark colours only: the 28 pairs of colours 0-7, paper first, each a copy of its entries.
  TPxZxSpectrumColorPaletteList dark(TPxColorUsage::DarkOnly, palette, true);
  ASSERT_EQ(dark.Count(), 28);
  for (int i = 0; i < dark.Count(); ++i) {
    auto &cell = static_cast<TPxCellPaperIncPalette &>(dark.GetPalette(i));
    EXPECT_LT(cell.Index1, cell.Index2);
    EXPECT_LE(cell.Index2, 7);
    EXPECT_EQ(cell.Palette().GetStdRGB(0), palette.GetStdRGB(cell.Index1));
    EXPECT_EQ(cell.Palette().GetStdRGB(1), palette.GetStdRGB(cell.Index2));
  }
}

namespace {

// The pair palette of the two-frame modes: standard mixes, nothing excluded by flicker.
std::unique_ptr<TPxDestEngineOptions> GigaOptions(TPxColorUsage AUsage) {
  auto options = PxCreateOptions<TPxZxSpectrumEngineOptions>();
  options->SetPaletteType(ptPulsar);
  options->SetPaletteMode(TPxPaletteMode::Color);
  options->SetColorUsage(AUsage);
  options->BuildZxGigaMixPalette(false);
  options->GetPalette().PrepareCaches();
  return options;
}

uint32_t Code(TPxStdRGBColor C) {
  return (uint32_t(C.R) << 16) | (uint32_t(C.G) << 8) | C.B;
}

} // namespace

TEST(ZxGigascreenCells, CellColours) {
  auto options = GigaOptions(TPxColorUsage::DarkAndBright);
  TPxPalette256 &pairs = options->GetPalette();
  TPxZxSpectrumGigascreenPalette cell(pairs);

  cell.SetColors(3, 3, 3, 3);
  EXPECT_EQ(cell.ColorCount(), 1);
  EXPECT_EQ(cell.Palette().GetCount(), 1);
  EXPECT_EQ(cell.Combination(0), 0);

  cell.SetColors(0, 7, 0, 7);
  ASSERT_EQ(cell.ColorCount(), 3);
  EXPECT_EQ(cell.Palette().GetStdRGB(0), (TPxStdRGBColor{0, 0, 0}));
  EXPECT_EQ(cell.Palette().GetStdRGB(1), pairs.GetStdRGB(0x07));
  EXPECT_EQ(cell.Palette().GetStdRGB(2), (TPxStdRGBColor{205, 205, 205}));
  // The (7, 0) mix shows the same colour as (0, 7) and keeps combination 1.
  EXPECT_EQ(pairs.GetStdRGB(0x70), pairs.GetStdRGB(0x07));
  EXPECT_EQ(cell.Combination(0), 0);
  EXPECT_EQ(cell.Combination(1), 1);
  EXPECT_EQ(cell.Combination(2), 3);
  EXPECT_EQ(cell.Palette().GetPColor(1)->UseCount, 1) << "met once more";
  const std::vector<uint32_t> codes(cell.Codes().begin(), cell.Codes().begin() + 3);
  EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
  EXPECT_EQ(codes.front(), 0u);
  EXPECT_EQ(codes.back(), 0xCDCDCDu);
  EXPECT_DOUBLE_EQ(cell.PureLuminance(1), pairs.GetLinGray(7 * 17));

  // A bright frame-0 colour with a dark frame-1 colour is excluded from the pair palette.
  cell.SetColors(9, 9, 1, 1);
  EXPECT_EQ(cell.ColorCount(), 0);
}

// Two-frame cells keep their colours as a few entries, not a full palette each; the entries are the
// records a full palette collects (the four mixes added with AddUniqueColor, excluded pair entries left
// out, caches filled), so the conversion sees the same colours.
TEST(ZxGigascreenCells, CompactCellsHoldTheColoursOfAFullPalette) {
  auto options = GigaOptions(TPxColorUsage::DarkAndBright);
  TPxPalette256 &pairs = options->GetPalette();
  for (bool samePair : {false, true}) {
    TPxZxSpectrumGigascreenPaletteList list(TPxColorUsage::DarkAndBright, pairs, samePair);
    for (int32_t n = 0; n < list.Count(); ++n) {
      const TPxZxSpectrumGigascreenPalette &cell = list.GetGigaPalette(n);
      TPxPalette256 full;
      const int32_t mixes[4][2] = {{cell.ColorA(), cell.ColorC()},
                                   {cell.ColorA(), cell.ColorD()},
                                   {cell.ColorB(), cell.ColorC()},
                                   {cell.ColorB(), cell.ColorD()}};
      for (const auto &m : mixes)
        if (!std::as_const(pairs).GetPColor(m[0] * 16 + m[1])->Excluded)
          full.AddUniqueColor(*pairs.GetPColor(m[0] * 16 + m[1]));
      full.PrepareCaches();
      ASSERT_EQ(cell.EntryCount(), full.GetCount()) << "cell " << n;
      // The first cells' palettes are made from the entries too.
      TPxPalette256 *made = n < 3 ? &cell.Palette() : nullptr;
      for (int32_t k = 0; k < full.GetCount(); ++k) {
        TPxColor &e = cell.Entry(k), &f = *full.GetPColor(k);
        const TPxLinRGBColor a = e.GetLinRGB(), b = f.GetLinRGB();
        const double la = e.GetLuminance(), lb = f.GetLuminance();
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "cell " << n << " colour " << k;
        EXPECT_EQ(std::memcmp(&la, &lb, sizeof la), 0) << "cell " << n << " colour " << k;
        EXPECT_EQ(e.GetStdRGB(), f.GetStdRGB());
        EXPECT_EQ(e.UseCount, f.UseCount);
        if (made) {
          EXPECT_EQ(made->GetStdRGB(k), f.GetStdRGB());
        }
      }
    }
  }
}

TEST(ZxGigascreenCells, CandidateLists) {
  using U = TPxColorUsage;
  struct Row {
    U Usage;
    bool SamePair;
    int32_t MinColour;
    int32_t MaxColour;
  } rows[] = {
      {U::DarkAndBright, false, 0, 15}, {U::DarkOnly, false, 0, 7}, {U::BrightOnly, false, 8, 15},
      {U::DarkAndBright, true, 0, 15},  {U::DarkOnly, true, 0, 7},  {U::BrightOnly, true, 8, 15},
  };
  for (const Row &r : rows) {
    auto options = GigaOptions(r.Usage);
    TPxZxSpectrumGigascreenPaletteList list(r.Usage, options->GetPalette(), r.SamePair);
    SCOPED_TRACE(testing::Message() << "usage " << int(r.Usage) << " same pair " << r.SamePair);
    ASSERT_GT(list.Count(), 0);
    std::set<uint32_t> unionCodes;
    for (int n = 0; n < list.Count(); ++n) {
      const TPxZxSpectrumGigascreenPalette &cell = list.GetGigaPalette(n);
      for (int32_t c : {cell.ColorA(), cell.ColorB(), cell.ColorC(), cell.ColorD()}) {
        EXPECT_GE(c, r.MinColour);
        EXPECT_LE(c, r.MaxColour);
      }
      if (r.SamePair) {
        EXPECT_EQ(cell.ColorA(), cell.ColorC());
        EXPECT_EQ(cell.ColorB(), cell.ColorD());
      }
      if (n > 0) {
        EXPECT_GE(list.GetGigaPalette(n - 1).ColorCount(), cell.ColorCount()) << "sorted by colour count";
      }
      for (int k = 0; k < cell.ColorCount(); ++k)
        unionCodes.insert(Code(cell.Palette().GetStdRGB(k)));
      // No duplicate, and nothing held by an earlier larger entry.
      for (int m = 0; m < n; ++m) {
        const TPxZxSpectrumGigascreenPalette &earlier = list.GetGigaPalette(m);
        const auto first = earlier.Codes().begin(), mine = cell.Codes().begin();
        EXPECT_FALSE(std::includes(first, first + earlier.ColorCount(), mine, mine + cell.ColorCount()))
            << "entry " << n << " within entry " << m;
      }
    }
    std::cout << "usage " << int(r.Usage) << (r.SamePair ? " same pair: " : ": ") << list.Count() << " cells, "
              << list.UnionPalette().GetCount() << " colours\n";
    TPxPalette256 &unionPalette = list.UnionPalette();
    EXPECT_EQ(unionPalette.GetCount(), static_cast<int>(unionCodes.size()));
    for (int k = 1; k < unionPalette.GetCount(); ++k)
      EXPECT_LE(unionPalette.GetLinGray(k - 1), unionPalette.GetLinGray(k));
  }

  // Same pair, dark only: (i, i) is one colour inside every (i, j), so the 28 three-colour pairs remain;
  // with bright too the (0, 8) group repeats the dark one and the bright group adds 28 more.
  auto dark = GigaOptions(U::DarkOnly);
  EXPECT_EQ(TPxZxSpectrumGigascreenPaletteList(U::DarkOnly, dark->GetPalette(), true).Count(), 28);
  auto all = GigaOptions(U::DarkAndBright);
  EXPECT_EQ(TPxZxSpectrumGigascreenPaletteList(U::DarkAndBright, all->GetPalette(), true).Count(), 56);
}

// ---- Re-encoding of two-frame cells ----

namespace {

// What a dithered cell showed, as pure colour numbers per frame and pair-palette mixes.
struct TShown {
  std::vector<int32_t> Frame0, Frame1;
  std::vector<int32_t> Mixes; // pair entries
};

struct TReencodeCase {
  const char *Name;
  TShown Shown;
  // The four colours (A, B, C, D), or empty when the cell stays as dithered.
  std::vector<int32_t> Code;
};

TPxZxGigaCellColors Recorded(TPxPalette256 &APairs, const TShown &AShown) {
  TPxZxGigaCellColors colors;
  const size_t n = std::max({AShown.Frame0.size(), AShown.Frame1.size(), AShown.Mixes.size()});
  for (size_t i = 0; i < n; ++i) {
    const auto at = [&](const std::vector<int32_t> &AList) { return AList[std::min(i, AList.size() - 1)]; };
    colors.Add(ZxColorCode(APairs.GetStdRGB(at(AShown.Frame0) * 17)),
               ZxColorCode(APairs.GetStdRGB(at(AShown.Frame1) * 17)), ZxColorCode(APairs.GetStdRGB(at(AShown.Mixes))));
  }
  return colors;
}

std::vector<int32_t> Reencoded(TPxDestEngineOptions &AOptions, const TShown &AShown) {
  std::array<uint32_t, 16> pure;
  for (int32_t i = 0; i < 16; ++i)
    pure[static_cast<size_t>(i)] = ZxColorCode(AOptions.GetPalette().GetStdRGB(i * 17));
  TPxZxGigaReencodeSettings settings;
  settings.Pure = &pure;
  settings.PairPalette = &AOptions.GetPalette();
  settings.ColorUsage = AOptions.ColorUsage();
  TPxZxGigaCellCode code;
  if (!PxZxGigaReencoding(Recorded(AOptions.GetPalette(), AShown), settings, code))
    return {};
  return {code.A, code.B, code.C, code.D};
}

} // namespace

// The decision for the cases a cell can show, on the standard mixes of the "Pulsar" model (its mix of black
// and bright white is no pure colour).
TEST(ZxGigascreenReencoding, DecisionTable) {
  const TReencodeCase cases[] = {
      {"uniform black/white mix", {{0}, {7}, {0x07}}, {0, 7, 0, 7}},
      {"the same mix either way round", {{0, 7}, {7, 0}, {0x07}}, {0, 7, 0, 7}},
      {"uniform pure colour", {{3}, {3}, {0x33}}, {}},
      {"pure 1 against pure 2", {{1}, {2}, {0x12}}, {1, 2, 1, 2}},
      {"pure 2 against pure 1", {{2}, {1}, {0x12}}, {1, 2, 1, 2}},
      {"1 against 9: two halves", {{1}, {9}, {0x19}}, {}},
      {"black against 11 takes the bright black", {{0}, {11}, {0x0B}}, {8, 11, 8, 11}},
      {"black against bright white mix", {{0}, {15}, {0x0F}}, {8, 15, 8, 15}},
      {"one frame colour, the other two: the same pair", {{5}, {5, 2}, {0x55, 0x52}}, {2, 5, 2, 5}},
      {"the other frame's pair without the colour", {{4}, {2, 5}, {0x42, 0x45}}, {}},
      {"two colours against one are exchanged first", {{5, 2}, {5}, {0x55, 0x25}}, {2, 5, 2, 5}},
      {"both frames the same two colours", {{6, 3}, {3, 6}, {0x63, 0x36}}, {3, 6, 3, 6}},
      {"both frames the same two colours with black", {{0, 12}, {12, 0}, {0x0C, 0xC0}}, {8, 12, 8, 12}},
      {"both frames two colours, not the same", {{3, 6}, {3, 5}, {0x33, 0x65}}, {}},
  };
  auto options = GigaOptions(TPxColorUsage::DarkAndBright);
  for (const TReencodeCase &c : cases)
    EXPECT_EQ(Reencoded(*options, c.Shown), c.Code) << c.Name;
}

// The cases of a single mix of black with white or bright white depend on the colour usage, the model
// and what the pair palette excludes.
TEST(ZxGigascreenReencoding, BlackAndWhiteMixes) {
  const TShown brightWhiteMix{{0}, {15}, {0x0F}};
  // "Alone" mixes black and bright white to the level of white: the mix is shown with white.
  auto alone = GigaOptions(TPxColorUsage::DarkAndBright);
  alone->SetPaletteType(ptAlone);
  alone->BuildZxGigaMixPalette(false);
  EXPECT_EQ(Reencoded(*alone, brightWhiteMix), (std::vector<int32_t>{0, 7, 0, 7}));
  // Under "Bright only" the same mix keeps its bright colours.
  alone->SetColorUsage(TPxColorUsage::BrightOnly);
  EXPECT_EQ(Reencoded(*alone, brightWhiteMix), (std::vector<int32_t>{8, 15, 8, 15}));
  // A bright-only mix under "Dark only" is a state the candidate lists never make.
  auto dark = GigaOptions(TPxColorUsage::DarkOnly);
  ExpectOSError([&] { Reencoded(*dark, brightWhiteMix); }, 13u);
  // With the pair (8, 15) excluded the frames' own colours decide: black takes the half of bright white,
  // and a pair across the halves is refused.
  auto limited = GigaOptions(TPxColorUsage::DarkAndBright);
  limited->SetMaxFlickering(50);
  limited->BuildZxGigaMixPalette(false);
  ASSERT_TRUE(limited->GetPalette().GetPColor(143)->Excluded);
  EXPECT_EQ(Reencoded(*limited, brightWhiteMix), (std::vector<int32_t>{8, 15, 8, 15}));
  EXPECT_THROW(Reencoded(*limited, {{3}, {12}, {0x0F}}), EOSError);
  // With the black/white pair excluded its mix is decided by the frames' colours, which agree here.
  EXPECT_TRUE(limited->GetPalette().GetPColor(7)->Excluded);
  EXPECT_EQ(Reencoded(*limited, {{0, 7}, {7, 0}, {0x07}}), (std::vector<int32_t>{0, 7, 0, 7}));
}

TEST(ZxGigascreenReencoding, PixelBits) {
  struct Row {
    uint8_t Combination;
    bool Identical, Odd;
    int32_t Bit0, Bit1;
  } rows[] = {
      {0, false, false, 0, 0}, {1, false, true, 0, 1}, {2, false, false, 1, 0}, {3, false, true, 1, 1},
      {0, true, true, 0, 0},   {3, true, false, 1, 1}, {1, true, false, 1, 0},  {1, true, true, 0, 1},
  };
  for (const Row &r : rows) {
    int32_t bit0 = -1, bit1 = -1;
    PxZxGigaReencodedBits(r.Combination, r.Identical, r.Odd, bit0, bit1);
    EXPECT_EQ(std::make_pair(bit0, bit1), std::make_pair(r.Bit0, r.Bit1))
        << int(r.Combination) << " identical " << r.Identical << " odd " << r.Odd;
  }
  int32_t bit0, bit1;
  EXPECT_THROW(PxZxGigaReencodedBits(2, true, false, bit0, bit1), EOSError);
}
