// The eLeMeNt ZX writer: palettes, candidate lists, screen layouts, the twelve modes' files and settings,
// and every file reopened through the registered readers.
#include "PxSavePlatformElementZX.h"

#include "ProcessorCountGuard.h"
#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "PxPlatformElementZX.h"
#include "PxPlatformZxSpectrum.h"
#include "PxPlatformZxSpectrumUlaPlus.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

// Registry key of the platform under test: mode lookups, the registry's IndexOf and the picture
// conversions go through this one string, so it must match the registered name exactly.
constexpr std::string_view Platform = "eLeMeNt ZX";

// Red is widened to 32 bits and lands in bits 16 to 23, green in 8 to 15, blue in 0 to 7, so
// {0x5B, 0, 0x5B} becomes 0x5B005B and compares directly with the $RRGGBB literals of the tests.
uint32_t Code(const TPxStdRGBColor &AColor) {
  return (uint32_t{AColor.R} << 16) | (uint32_t{AColor.G} << 8) | AColor.B;
}

// The colours of a cell palette as $RRGGBB codes, distinct, sorted.
std::set<uint32_t> ColorSet(const TPxCellPalette &APalette) {
  // The set merges equal colours, so its size is the number of colours a viewer can tell apart,
  // not the number of entries: a cell holding black and bright black counts one. Its sorted order
  // is also what std::includes needs in the Giga list test.
  std::set<uint32_t> codes;
  for (int32_t i = 0; i < APalette.EntryCount(); ++i)
    codes.insert(Code(APalette.Entry(i).GetStdRGB()));
  return codes;
}

using TPalette = std::unique_ptr<TPxPalette256>;

TPalette BasePalette() {
  auto palette = std::make_unique<TPxPalette256>();
  FillElementZxPalette(*palette);
  return palette;
}

TPalette GigaPalette() {
  auto palette = std::make_unique<TPxPalette256>();
  FillElementZxGigaPalette(*palette);
  return palette;
}

// A palette of the given $RRGGBB colours.
TPalette PaletteOf(const std::vector<uint32_t> &ACodes) {
  auto palette = std::make_unique<TPxPalette256>();
  for (uint32_t code : ACodes)
    palette->AddRGB(uint8_t(code >> 16), uint8_t(code >> 8), uint8_t(code));
  return palette;
}

// The HRXC working palette of AColors (32 entries, or 64 with the overlays AOverlays at 32..).
TPalette HrxcWorking(const std::vector<uint32_t> &AColors, const std::vector<uint32_t> &AOverlays, bool ALayer) {
  TPalette colors = PaletteOf(AColors), working = std::make_unique<TPxPalette256>();
  // The split sizes the working palette: 32 entries are inks 0..15 and papers 16..31, and 64 add
  // the overlay half from 32 on. Overlays may therefore be passed only together with ALayer, or
  // the loop below would address entries that were not created.
  SplitElementZxHrxcPalette(*colors, *working, ALayer ? 64 : 32);
  for (size_t k = 0; k < AOverlays.size(); ++k) {
    const uint32_t c = AOverlays[k];
    working->GetPColor(32 + int32_t(k))->SetStdRGB({uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
  }
  return working;
}

// Every unordered pair of different colours among ACodes that no candidate of AList holds.
int32_t MissingPairs(const TPxCellPaletteList &AList, const std::vector<uint32_t> &ACodes) {
  // Returns a count, so 0 means full coverage. The codes should be distinct: a colour listed twice
  // would form a "pair" that one candidate with that single colour already satisfies.
  int32_t missing = 0;
  for (size_t a = 0; a < ACodes.size(); ++a)
    for (size_t b = a + 1; b < ACodes.size(); ++b) {
      bool found = false;
      for (int32_t i = 0; i < AList.Count() && !found; ++i) {
        const std::set<uint32_t> colors = ColorSet(AList.GetPalette(i));
        found = colors.count(ACodes[a]) && colors.count(ACodes[b]);
      }
      missing += found ? 0 : 1;
    }
  return missing;
}

const TPxDestEngineClass &Mode(std::string_view AMode) {
  return RegisteredMode(Platform, AMode);
}

void SetMode(TPxDestEngineOptions &AOptions, TPxPaletteMode AMode) {
  AOptions.SetPaletteMode(AMode);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Palettes

TEST(ElementZxPalettes, BaseAndGigaColours) {
  TPalette basePalette = BasePalette();
  TPxPalette256 &base = *basePalette;
  ASSERT_EQ(base.GetCount(), 16);
  // Within each half of eight, the index adds 1 for blue, 2 for red and 4 for green, with B6h per
  // lit channel in the dark half and FFh in the bright one. Index 6 is red plus green, 0xB6B600.
  // Indices 0 and 8 are both black, which is why later tests treat bright black apart.
  const std::vector<uint32_t> expected = {0x000000, 0x0000B6, 0xB60000, 0xB600B6, 0x00B600, 0x00B6B6,
                                          0xB6B600, 0xB6B6B6, 0x000000, 0x0000FF, 0xFF0000, 0xFF00FF,
                                          0x00FF00, 0x00FFFF, 0xFFFF00, 0xFFFFFF};
  EXPECT_EQ(PaletteQuads(base), expected);

  TPalette gigaPalette = GigaPalette();
  TPxPalette256 &giga = *gigaPalette;
  ASSERT_EQ(giga.GetCount(), 256);
  int32_t excluded = 0;
  // Entry i * 16 + j is the mix of base colours i and j. Mixing is symmetric, so the entries with
  // j < i repeat a colour found above the diagonal and are marked excluded, which makes 16 * 15 /
  // 2 = 120 of them. They still carry their colour, so a lookup with the frames swapped gives the
  // right result.
  for (int32_t i = 0; i < 16; ++i)
    for (int32_t j = 0; j < 16; ++j) {
      const TPxColor &entry = *std::as_const(giga).GetPColor(i * 16 + j);
      excluded += entry.Excluded ? 1 : 0;
      EXPECT_EQ(entry.Excluded, j < i) << i << ", " << j;
      EXPECT_EQ(giga.GetStdRGB(i * 16 + j), giga.GetStdRGB(j * 16 + i));
    }
  EXPECT_EQ(excluded, 120);
  // Each channel is the mean of the two colours, rounded down: B6h with 0 gives 182 / 2 = 91 =
  // 5Bh, FFh with 0 gives 127 = 7Fh, and B6h with FFh gives 437 / 2 = 218 = DAh. A colour mixed
  // with itself stays as it is.
  struct TMix {
    int32_t A, B;
    uint32_t Color;
  } mixes[] = {{1, 2, 0x5B005B}, {0, 15, 0x7F7F7F}, {7, 8, 0x5B5B5B},
               {0, 7, 0x5B5B5B}, {7, 15, 0xDADADA}, {9, 9, 0x0000FF}};
  for (const TMix &m : mixes)
    EXPECT_EQ(Code(giga.GetStdRGB(m.A * 16 + m.B)), m.Color) << m.A << ", " << m.B;
}

// ---------------------------------------------------------------------------------------------------------
// Candidate lists

TEST(ElementZxGigaList, CountsOrderAndContainment) {
  // One frame's paper and ink come from the eight colours of a half with paper <= ink, which is 8
  // * 9 / 2 = 36 pairs, so two frames give 36 * 36 = 1296 combinations. The single-half usages
  // examine three times that, 3888, and dark with bright 11664. Examined counts combinations
  // tried, not those kept. DarkOnlyForceBright still names indices 0..7 in its candidates.
  struct TCase {
    TPxColorUsage Usage;
    bool Gray;
    int32_t Examined;
    int32_t Lowest, Highest;
  } cases[] = {
      {TPxColorUsage::DarkAndBright, false, 3 * 3 * 36 * 36, 0, 15},
      {TPxColorUsage::DarkOnly, false, 3 * 36 * 36, 0, 7},
      {TPxColorUsage::DarkOnlyForceBright, false, 3 * 36 * 36, 0, 7},
      {TPxColorUsage::BrightOnly, false, 3 * 36 * 36, 8, 15},
      {TPxColorUsage::DarkAndBright, true, 3 * 3 * 16, 0, 15},
  };
  TPalette gigaPalette = GigaPalette();
  TPxPalette256 &giga = *gigaPalette;
  for (const TCase &c : cases) {
    const std::string name = std::to_string(int(c.Usage)) + (c.Gray ? " grey" : "");
    TPxElementZXGigaPaletteList list(c.Usage, c.Gray, giga);
    EXPECT_EQ(list.Examined(), c.Examined) << name;
    ASSERT_GT(list.Count(), 0) << name;
    std::vector<std::set<uint32_t>> sets;
    // Two frames of two colours each give at most four mixes, so four is the ceiling for the first
    // candidate; after that the number of distinct colours may only stay equal or fall.
    size_t last = 4;
    for (int32_t i = 0; i < list.Count(); ++i) {
      const auto &cell = static_cast<const TPxElementZXGigaCellPalette &>(list.GetPalette(i));
      for (int32_t index : {cell.P1, cell.I1, cell.P2, cell.I2}) {
        EXPECT_GE(index, c.Lowest) << name;
        EXPECT_LE(index, c.Highest) << name;
      }
      // In grey only the black and white of either half are allowed, indices 0, 7, 8 and 15. The
      // paper <= ink order is checked for the colour lists alone.
      if (c.Gray) {
        for (int32_t index : {cell.P1, cell.I1, cell.P2, cell.I2})
          EXPECT_TRUE(index % 8 == 0 || index % 8 == 7) << name;
      } else {
        EXPECT_TRUE(cell.P1 <= cell.I1 && cell.P2 <= cell.I2) << name;
      }
      // Colour c shows the mix of frame-1 colour (c div 2) with frame-2 colour (c mod 2).
      const int32_t first[2] = {cell.P1, cell.I1}, second[2] = {cell.P2, cell.I2};
      // The entry number holds the frame-1 choice in its high bit and the frame-2 choice in its
      // low bit. Entry 2, for example, is first[1] with second[0], that is I1 * 16 + P2 in the
      // Giga palette.
      ASSERT_EQ(cell.EntryCount(), 4);
      for (int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(cell.Entry(k).GetStdRGB(), giga.GetStdRGB(first[k / 2] * 16 + second[k % 2])) << name;
      std::set<uint32_t> colors = ColorSet(cell);
      // Four mixes first, then three, then two; never one.
      ASSERT_GE(colors.size(), 2u) << name;
      EXPECT_LE(colors.size(), last) << name << " candidate " << i;
      last = colors.size();
      // Looking back at earlier candidates is enough because sizes never rise: a set that contains
      // this one is at least as large and so stands before it or equals it. Equal sets count as
      // included, so duplicates fail here too. The scan grows with the square of the list length,
      // which is why the assertion stops at the first hit.
      for (const std::set<uint32_t> &earlier : sets)
        ASSERT_FALSE(std::includes(earlier.begin(), earlier.end(), colors.begin(), colors.end()))
            << name << " candidate " << i << " lies in an earlier one";
      sets.push_back(std::move(colors));
    }
  }
}

TEST(ElementZxLayerList, OrderAndRules) {
  TPalette basePalette = BasePalette();
  TPxPalette256 &base = *basePalette;
  // In grey the layer list collapses to one candidate, paper 0, ink 7 and overlay 15. The KLayer
  // grey file test relies on the same triple when it expects 07h and 47h attributes.
  TPxElementZXLayerPaletteList gray(base, true, TPxCellMethod::V2);
  ASSERT_EQ(gray.Count(), 1);
  const auto &only = static_cast<const TPxCellPaperIncIncPalette &>(gray.GetPalette(0));
  EXPECT_EQ(std::vector<int32_t>({only.Index1, only.Index2, only.Index3}), std::vector<int32_t>({0, 7, 15}));

  // Both cell methods share the same triples in the same order; V1 merely puts single-colour cells
  // in front of them. The cursor `at` skips those singles, so the checks after it serve both
  // methods. An overlay index of -1 means the candidate has no overlay.
  for (TPxCellMethod method : {TPxCellMethod::V1, TPxCellMethod::V2}) {
    TPxElementZXLayerPaletteList list(base, false, method);
    std::vector<std::vector<int32_t>> cells;
    for (int32_t i = 0; i < list.Count(); ++i) {
      const auto &cell = static_cast<const TPxCellPaperIncIncPalette &>(list.GetPalette(i));
      cells.push_back({cell.Index1, cell.Index2, cell.Index3});
    }
    size_t at = 0;
    if (method == TPxCellMethod::V1) {
      // The singles of every colour but bright black come first.
      for (int32_t i = 0; i < 16; ++i)
        if (i != 8) {
          ASSERT_EQ(cells[at], std::vector<int32_t>({i, i, -1}));
          ++at;
        }
    }
    // The first paper 0, ink 1: overlays 2..7, then 9..15.
    const std::vector<std::vector<int32_t>> start = {{0, 1, 2}, {0, 1, 3}, {0, 1, 4}, {0, 1, 5},
                                                     {0, 1, 6}, {0, 1, 7}, {0, 1, 9}, {0, 1, 10}};
    for (const auto &expected : start)
      EXPECT_EQ(cells[at++], expected);
    // The pair of the half's white stands alone before its bright overlays.
    const auto pair = std::find(cells.begin(), cells.end(), std::vector<int32_t>({0, 7, -1}));
    ASSERT_NE(pair, cells.end());
    EXPECT_EQ(*(pair + 1), std::vector<int32_t>({0, 7, 9}));
    // Rules for a two-colour cell: paper below ink, both from the same half because one attribute
    // has one bright bit, and an overlay that is neither of the two blacks. A missing overlay (-1)
    // is accepted only when the ink is the white of its half, index 7 or 15. Singles have paper
    // equal to ink and are left out here.
    for (const auto &cell : cells) {
      if (cell[0] == cell[1])
        continue;
      EXPECT_LT(cell[0], cell[1]);
      EXPECT_EQ(cell[0] / 8, cell[1] / 8);
      EXPECT_TRUE(cell[2] != 0 && cell[2] != 8);
      if (cell[2] < 0) {
        EXPECT_EQ(cell[1] % 8, 7);
      }
    }
    // V1 lists 15 singles, one for each of the 16 colours except bright black, which would look
    // the same as black. V2 lists none.
    EXPECT_EQ(std::count_if(cells.begin(), cells.end(), [](const auto &c) { return c[0] == c[1]; }),
              method == TPxCellMethod::V1 ? 15 : 0);
  }
}

TEST(ElementZxHrxcList, SplitAndEveryPair) {
  // Builds 17 different colours: the blue byte of the first 16 steps by 11h, and the last one,
  // where 11h * 16 = 110h carries into green, ends in 10h. Entry 5, for example, is 0F0000h +
  // 003300h + 55h = 0F3355h. Distinct colours matter because the pair count below assumes no
  // duplicates.
  std::vector<uint32_t> seventeen;
  for (uint32_t i = 0; i < 17; ++i)
    seventeen.push_back(0x0F0000u * (i % 4) + 0x003300u * (i / 4) + 0x11u * i);
  TPalette workingPalette = HrxcWorking(seventeen, {}, false);
  TPxPalette256 &working = *workingPalette;
  // With 17 colours the inks take colours 0..15 and the papers colours 1..16. For any two colours
  // a < b, a is then available as ink and b as paper, so each pair can share a cell. The three
  // probes below check the last ink and both ends of the papers.
  ASSERT_EQ(working.GetCount(), 32);
  EXPECT_EQ(Code(working.GetStdRGB(15)), seventeen[15]);
  EXPECT_EQ(Code(working.GetStdRGB(16)), seventeen[1]);
  EXPECT_EQ(Code(working.GetStdRGB(31)), seventeen[16]);
  for (TPxCellMethod method : {TPxCellMethod::V1, TPxCellMethod::V2}) {
    TPxElementZXHRXCPaletteList list(working, false, method);
    EXPECT_EQ(MissingPairs(list, seventeen), 0);
    // 17 colours make 17 * 16 / 2 = 136 unordered pairs. V1 adds one single per colour, 153 in
    // total. An exact count also shows that no pair is listed twice with ink and paper exchanged.
    EXPECT_EQ(list.Count(), (method == TPxCellMethod::V1 ? 17 : 0) + 17 * 16 / 2);
  }
  // Split of one and two colours: one stands at ink 0 and paper 16; everything else stays black.
  struct TSplit {
    std::vector<uint32_t> Colors;
    uint32_t Ink0, Ink1, Paper16, Paper17;
  } splits[] = {{{0xFF0000}, 0xFF0000, 0, 0xFF0000, 0}, {{0x102030, 0xFFFFFF}, 0x102030, 0, 0xFFFFFF, 0}};
  for (const TSplit &s : splits) {
    // No overlays are passed, so the count of 64 shows that the split itself creates the overlay
    // half when asked for it.
    TPalette split = HrxcWorking(s.Colors, {}, true);
    ASSERT_EQ(split->GetCount(), 64);
    EXPECT_EQ(std::vector<uint32_t>({Code(split->GetStdRGB(0)), Code(split->GetStdRGB(1)), Code(split->GetStdRGB(16)),
                                     Code(split->GetStdRGB(17))}),
              std::vector<uint32_t>({s.Ink0, s.Ink1, s.Paper16, s.Paper17}));
  }
  // The limit goes by entries, not by different colours: 18 copies of one colour are refused,
  // while the 17 entries used above pass.
  TPalette tooMany = PaletteOf(std::vector<uint32_t>(18, 0x123456)), out = std::make_unique<TPxPalette256>();
  EXPECT_THROW(SplitElementZxHrxcPalette(*tooMany, *out, 32), Exception);
}

// Pictures of one colour, or black and white, still have candidates whatever the cell method.
TEST(ElementZxHrxcList, FewColoursStillListCandidates) {
  // MostColours is the largest number of distinct colours found in one candidate. "red layer"
  // expects 2 although the picture has one colour, because unused entries of the working palette
  // stay black and may be combined with red; a black picture cannot gain a colour that way and
  // stays at 1.
  struct TCase {
    const char *Name;
    std::vector<uint32_t> Colors, Overlays;
    bool Layer;
    size_t MostColours;
  } cases[] = {
      {"black", {0x000000}, {}, false, 1},
      {"black layer", {0x000000}, {0x000000}, true, 1},
      {"black and white layer", {0x000000, 0xFFFFFF}, {0x000000, 0xFFFFFF}, true, 2},
      {"red layer", {0xFF0000}, {0xFF0000}, true, 2},
  };
  for (const TCase &c : cases)
    for (TPxCellMethod method : {TPxCellMethod::V1, TPxCellMethod::V2}) {
      TPalette working = HrxcWorking(c.Colors, c.Overlays, c.Layer);
      TPxElementZXHRXCPaletteList list(*working, c.Layer, method);
      ASSERT_GT(list.Count(), 0) << c.Name;
      // Two demands are made of the list: its richest candidate has exactly the expected number of
      // colours, and each picture colour occurs in at least one candidate. Without the second, a
      // non-empty list could still leave pixels with no matching colour.
      size_t most = 0;
      for (int32_t i = 0; i < list.Count(); ++i)
        most = std::max(most, ColorSet(list.GetPalette(i)).size());
      EXPECT_EQ(most, c.MostColours) << c.Name;
      for (uint32_t color : c.Colors) {
        bool held = false;
        for (int32_t i = 0; i < list.Count(); ++i)
          held = held || ColorSet(list.GetPalette(i)).count(color);
        EXPECT_TRUE(held) << c.Name;
      }
    }
}

// With enough colours to choose from, V2 keeps only cells of three different colours, so the red
// overlay must not be combined with a red paper or ink. This contrasts with the few-colour
// palettes above, where poorer cells have to stay in the list.
TEST(ElementZxHrxcList, LayerTriplesOfThreeColours) {
  TPalette working = HrxcWorking({0x000000, 0xFF0000, 0x00FF00, 0xFFFFFF}, {0x0000FF, 0xFF0000}, true);
  TPxElementZXHRXCPaletteList list(*working, true, TPxCellMethod::V2);
  ASSERT_GT(list.Count(), 0);
  for (int32_t i = 0; i < list.Count(); ++i) {
    const auto &cell = static_cast<const TPxCellPaperIncIncPalette &>(list.GetPalette(i));
    EXPECT_EQ(ColorSet(cell).size(), 3u);
    // The cell stores paper, ink, overlay in that order, although inks come first in the working
    // palette. Each index therefore falls in its own range: paper 16..31, ink 0..15, overlay from
    // 32 up.
    EXPECT_GE(cell.Index1, 16);
    EXPECT_LT(cell.Index1, 32);
    EXPECT_LT(cell.Index2, 16);
    EXPECT_GE(cell.Index3, 32);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Screens

TEST(ElementZxScreens, PixelAndAttributeAddresses) {
  std::vector<uint8_t> hrc(ElementZxHrcSize, 0);
  TPxElementZXHRCScreen screen(hrc.data());
  // HRC lines are stored one after the other, 64 bytes each, with the leftmost pixel in bit 7.
  // Pixel (9, 5) is in byte 5 * 64 + 1, bit 6, hence 40h. Attributes follow the 12288 bitmap bytes
  // as 64 by 48 cells, so cell (63, 47) is at 12288 + 47 * 64 + 63 = 15359, the last byte.
  screen.SetPixel(9, 5, 1);
  screen.SetAttr(63, 47, 0x45);
  EXPECT_EQ(hrc[5 * 64 + 1], 0x40);
  EXPECT_EQ(hrc[15359], 0x45);
  // Mirroring reverses the byte column and also the bits within the byte: x = 0 goes to column 63,
  // bit 0. Attributes only change column and keep their value. Reads apply the same mapping, so a
  // caller gets back what it wrote at the same coordinates.
  screen.SetMirror(true);
  screen.SetPixel(0, 191, 1);
  screen.SetAttr(0, 0, 0x12);
  EXPECT_EQ(hrc[191 * 64 + 63], 0x01);
  EXPECT_EQ(hrc[12288 + 63], 0x12);
  EXPECT_EQ(screen.GetPixel(0, 191), 1);
  EXPECT_EQ(screen.GetAttr(0, 0), 0x12);

  struct TPair {
    // First and Second are the byte offsets of the two screens. Giga files hold the frames in
    // order, but layer files start with the overlay, so the paper and ink screen, reached by
    // SetPixel and SetAttr, lies behind it and the overlay, reached by the calls ending in 2, is
    // at 0. Writing through both and checking absolute offsets catches an exchange of the two.
    int32_t First, Second, Size;
  } pairs[] = {{0, ElementZxHrcSize, ElementZxHrcGigaSize},
               {ElementZxHrcSize, 0, ElementZxHrcLayerSize},
               {ElementZxHrxcSize, 0, ElementZxHrxcLayerSize}};
  for (const TPair &p : pairs) {
    std::vector<uint8_t> bytes(size_t(p.Size), 0);
    TPxElementZXHRCPairScreen pair(bytes.data(), p.First, p.Second);
    pair.SetPixel(511, 0, 1);
    pair.SetAttr(2, 3, 0x21);
    pair.SetPixel2(8, 1, 1);
    pair.SetAttr2(63, 47, 0x7E);
    EXPECT_EQ(bytes[size_t(p.First + 63)], 0x01);
    EXPECT_EQ(bytes[size_t(p.First + 12288 + 3 * 64 + 2)], 0x21);
    EXPECT_EQ(bytes[size_t(p.Second + 64 + 1)], 0x80);
    EXPECT_EQ(bytes[size_t(p.Second + 15359)], 0x7E);
  }

  std::vector<uint8_t> skl(ElementZxScrLayerSize, 0);
  TPxElementZXSCRLayerScreen layer(skl.data());
  layer.SetPixel(0, 1, 1);
  layer.SetAttr(31, 23, 0x07);
  layer.SetPixel2(7, 8, 1);
  layer.SetAttr2(0, 0, 0x47);
  EXPECT_EQ(skl[size_t(6912 + ZxLineAddress(1))], 0x80);
  EXPECT_EQ(skl[13056 + 23 * 32 + 31], 0x07);
  EXPECT_EQ(skl[size_t(ZxLineAddress(8))], 0x01);
  EXPECT_EQ(skl[6144], 0x47);
}

// ---------------------------------------------------------------------------------------------------------
// Modes

TEST(ElementZxWriter, ModesFilesAndSizes) {
  // The standard sizes: a 256x192 bitmap is 6144 bytes, plus 768 attributes 6912. Giga doubles
  // that to 13824, and KLayer adds one closing byte. ULA+ appends 64 palette bytes, 6976. Timex
  // HiColor is two blocks of 6144; HiRes is the same plus a mode byte. Radastan packs two pixels
  // per byte, 6144, and appends 16 palette bytes.
  struct TCase {
    std::string_view Mode;
    // The 512-wide sizes: an HRC bitmap is 12288 bytes, plus 64 * 48 = 3072 attributes 15360. HRXC
    // appends 32 palette entries of three bytes, 15456. The two-screen forms double these, and
    // KLayer adds a closing byte: 30721 and 2 * 15456 + 1 = 30913. Black and white writes the
    // bitmap alone, which is why 256x192x4 and HRC appear with two sizes.
    int32_t Width, Height;
    TPxPaletteMode PaletteMode;
    const char *Extension;
    size_t Size;
  } cases[] = {
      {"256x192x4", 256, 192, TPxPaletteMode::BlackWhite, "scr", 6144},
      {"256x192x4", 256, 192, TPxPaletteMode::Gray, "scr", 6912},
      {"256x192x4", 256, 192, TPxPaletteMode::Color, "scr", 6912},
      {"256x192x4 Giga", 256, 192, TPxPaletteMode::Color, "sgs", 13824},
      {"256x192x4 KLayer", 256, 192, TPxPaletteMode::Color, "skl", 13825},
      {"256x192x4 ULA+", 256, 192, TPxPaletteMode::Color17, "scr", 6976},
      {"256x192x4 Timex HiColor", 256, 192, TPxPaletteMode::Color, "thc", 12288},
      {"512x192x1 Timex HiRes", 512, 192, TPxPaletteMode::Color, "thr", 12289},
      {"128x96x4 Radastan", 128, 96, TPxPaletteMode::Color, "rds", 6160},
      {"512x192x4 HRC", 512, 192, TPxPaletteMode::BlackWhite, "hrc", 12288},
      {"512x192x4 HRC", 512, 192, TPxPaletteMode::Color, "hrc", 15360},
      {"512x192x4 HRC Giga", 512, 192, TPxPaletteMode::Gray, "hgs", 30720},
      {"512x192x4 HRC KLayer", 512, 192, TPxPaletteMode::Gray, "hkl", 30721},
      {"512x192x4 HRXC", 512, 192, TPxPaletteMode::Color, "hrx", 15456},
      {"512x192x4 HRXC KLayer", 512, 192, TPxPaletteMode::Color, "xkl", 30913},
  };
  const TPxDestEngineList &list = PxDestEngineRegistry();
  const TPxDestSubTypes &subTypes = list.GetSubTypes(list.IndexOf(Platform));
  std::vector<std::string> modes;
  for (int32_t i = 0; i < subTypes.Count(); ++i)
    modes.push_back(subTypes.GetModeName(i));
  // Compared as a vector, so the order of registration counts as well as the names: inserting or
  // moving a mode changes this list.
  EXPECT_EQ(modes, std::vector<std::string>({"256x192x4", "256x192x4 Giga", "256x192x4 KLayer", "256x192x4 ULA+",
                                             "256x192x4 Timex HiColor", "512x192x1 Timex HiRes", "128x96x4 Radastan",
                                             "512x192x4 HRC", "512x192x4 HRC Giga", "512x192x4 HRC KLayer",
                                             "512x192x4 HRXC", "512x192x4 HRXC KLayer"}));
  for (const TCase &c : cases) {
    const std::string name = std::string(c.Mode) + " " + std::to_string(int(c.PaletteMode));
    TConversion result = ConvertWithMode(Mode(c.Mode), TestPattern(c.Width, c.Height),
                                         [&](TPxDestEngineOptions &AOptions) { SetMode(AOptions, c.PaletteMode); });
    ASSERT_TRUE(result.Preview) << name;
    EXPECT_EQ(result.Preview->Width(), c.Width) << name;
    // The extension list must hold exactly one item, so a conversion that writes an additional
    // file fails even when the expected one is right.
    EXPECT_EQ(StreamExtensions(*result.Streams), std::vector<std::string>({c.Extension})) << name;
    EXPECT_EQ(StreamBytes(*result.Streams, c.Extension).size(), c.Size) << name;
  }
}

TEST(ElementZxWriter, DefaultsAndRefusedPaletteModes) {
  struct TCase {
    std::string_view Mode;
    TPxPaletteMode Default;
    TPxCellMethod Method;
    uint8_t Aspect;
    std::vector<TPxPaletteMode> Refused;
  } cases[] = {
      {"256x192x4", TPxPaletteMode::Color, TPxCellMethod::V1, 10, {TPxPaletteMode::Color17}},
      {"256x192x4 Giga", TPxPaletteMode::Color, TPxCellMethod::V2, 10, {TPxPaletteMode::BlackWhite}},
      {"256x192x4 KLayer", TPxPaletteMode::Color, TPxCellMethod::V2, 10, {TPxPaletteMode::Custom}},
      {"512x192x4 HRC", TPxPaletteMode::Color, TPxCellMethod::V1, 1, {TPxPaletteMode::Custom}},
      {"512x192x4 HRXC", TPxPaletteMode::Color, TPxCellMethod::V2, 1, {TPxPaletteMode::BlackWhite}},
      {"512x192x4 HRXC KLayer", TPxPaletteMode::Color, TPxCellMethod::V2, 1, {TPxPaletteMode::Color17}},
      {"128x96x4 Radastan", TPxPaletteMode::Color, TPxCellMethod::V1, 10, {TPxPaletteMode::Color17}},
      {"256x192x4 ULA+", TPxPaletteMode::Color17, TPxCellMethod::V1, 10, {}},
  };
  for (const TCase &c : cases) {
    const TPxDestEngineClass &engine = Mode(c.Mode);
    auto options = engine.CreateOptions();
    EXPECT_EQ(options->PaletteMode(), c.Default) << c.Mode;
    EXPECT_EQ(options->CellMethod(), c.Method) << c.Mode;
    EXPECT_EQ(options->PixelAspect(), c.Aspect) << c.Mode;
    // The picture is made at the mode's native size and only the palette mode departs from the
    // defaults, so the expected exception can be put down to the refused palette mode. An empty
    // Refused list, as for ULA+, checks the defaults alone.
    const TPxSize64 size = options->GetNativeSize();
    for (TPxPaletteMode refused : c.Refused)
      EXPECT_THROW(ConvertWithMode(engine, TestPattern(PxSizeWidth(size), PxSizeHeight(size)),
                                   [&](TPxDestEngineOptions &AOptions) { SetMode(AOptions, refused); }),
                   Exception)
          << c.Mode;
  }
  // Radastan's 128x96 picture at scale 2 covers the same 256x192 area as the standard screen.
  EXPECT_EQ(Mode("128x96x4 Radastan").PixelScale(), 2);
  EXPECT_EQ(Mode("128x96x4 Radastan").CreateOptions()->DitherMethod(), TPxDitherMethod::None);
  EXPECT_EQ(Mode("256x192x4 ULA+").CreateOptions()->PaletteType(), ptV11);
}

// "Gray" KLayer: paper black, ink white and overlay bright white everywhere; the last byte stays 0.
TEST(ElementZxWriter, KLayerGrayAttributes) {
  TConversion result = ConvertWithMode(Mode("256x192x4 KLayer"), TestPattern(256, 192),
                                       [](TPxDestEngineOptions &AOptions) { SetMode(AOptions, TPxPaletteMode::Gray); });
  const std::vector<uint8_t> bytes = StreamBytes(*result.Streams, "skl");
  ASSERT_EQ(bytes.size(), 13825u);
  // Counts the cells whose overlay attribute is bright white. The loop alone would accept 07h in
  // all 768 cells; the check after it demands that the test pattern really used the overlay at
  // least once.
  int32_t overlays = 0;
  for (int32_t cell = 0; cell < 768; ++cell) {
    EXPECT_EQ(bytes[size_t(13056 + cell)], 0x07) << cell;
    // A cell with overlay pixels names bright white; one without names 7.
    const uint8_t overlay = bytes[size_t(6144 + cell)];
    EXPECT_TRUE(overlay == 0x47 || overlay == 0x07) << cell;
    overlays += overlay == 0x47;
  }
  EXPECT_GT(overlays, 0);
  EXPECT_EQ(bytes.back(), 0);

  // A black picture: no overlay pixel, an all-zero overlay bitmap.
  TConversion black = ConvertWithMode(Mode("512x192x4 HRC KLayer"), FilledPicture(512, 192, 0xFF000000));
  const std::vector<uint8_t> hkl = StreamBytes(*black.Streams, "hkl");
  // The size is asserted before the ranges below are formed, since they reach byte 15360. The
  // overlay screen leads the file: bitmap in bytes 0..12287, attributes in 12288..15359. Mask 38h
  // picks the three paper bits of an attribute.
  ASSERT_EQ(hkl.size(), 30721u);
  EXPECT_TRUE(std::all_of(hkl.begin(), hkl.begin() + 12288, [](uint8_t b) { return b == 0; }));
  // Overlay attributes name an ink of their own over paper 0.
  EXPECT_TRUE(std::all_of(hkl.begin() + 12288, hkl.begin() + 15360, [](uint8_t b) { return (b & 0x38) == 0; }));
}

// The HRC screen in colour: the attribute of the last cell is the file's last byte.
TEST(ElementZxWriter, HrcAttributesAndGigaFrames) {
  TBitmap32 picture = FilledPicture(512, 192, 0xFF000000);
  // Paints exactly one 8x4 cell red, column 63 and row 47, on black. Its attribute is the last
  // byte of the file and its bottom pixel row is the last bitmap byte, 191 * 64 + 63, so a wrong
  // cell height or table offset shows up at once.
  for (int32_t y = 188; y < 192; ++y)
    for (int32_t x = 504; x < 512; ++x)
      picture.SetPixel(x, y, 0xFFFF0000);
  TConversion result = ConvertWithMode(Mode("512x192x4 HRC"), picture);
  const std::vector<uint8_t> hrc = StreamBytes(*result.Streams, "hrc");
  ASSERT_EQ(hrc.size(), 15360u);
  int32_t paper, ink;
  ZxAttributeColors(hrc[15359], paper, ink);
  // A solid cell may be written with its bits set or clear, and either is valid. If the bits are
  // set the red must be the ink, otherwise the paper. Taking the index modulo 8 accepts dark and
  // bright red alike, as both have the value 2 within their half.
  EXPECT_TRUE((hrc[191 * 64 + 63] == 0xFF ? ink : paper) % 8 == 2) << int(hrc[15359]);

  // Both attribute tables of a colour ".sgs" are written: a grey cell takes two frames of different colours.
  TConversion giga = ConvertWithMode(Mode("256x192x4 Giga"), FilledPicture(256, 192, 0xFF5B5B5B));
  const std::vector<uint8_t> sgs = StreamBytes(*giga.Streams, "sgs");
  ASSERT_EQ(sgs.size(), 13824u);
  // A step of 97 = 3 * 32 + 1 moves three rows down and one column right each time, so eight cells
  // spread over the screen are sampled, such as cell 97 at pixel (8, 24). The grey 5Bh is the mean
  // of 0 and B6h, so it needs black in one frame and dark white in the other. The attributes
  // compared lie at 6144 and at 6912 + 6144 = 13056.
  for (int32_t cell = 0; cell < 768; cell += 97) {
    const TPxStdRGBColor shown =
        giga.Preview->Palette().GetStdRGB(giga.Preview->GetPixel(cell % 32 * 8, cell / 32 * 8));
    EXPECT_EQ(shown, (TPxStdRGBColor{0x5B, 0x5B, 0x5B})) << cell;
    EXPECT_NE(sgs[size_t(6144 + cell)] | sgs[size_t(13056 + cell)], 0) << cell;
  }
}

TEST(ElementZxWriter, RadastanPaletteBytes) {
  // Black and white without fixed colours: indices 0 and 1, palette bytes 00h and FFh.
  TConversion bw = ConvertWithMode(Mode("128x96x4 Radastan"), TestPattern(128, 96), [](TPxDestEngineOptions &AOptions) {
    SetMode(AOptions, TPxPaletteMode::BlackWhite);
  });
  const std::vector<uint8_t> rds = StreamBytes(*bw.Streams, "rds");
  ASSERT_EQ(rds.size(), 6160u);
  std::set<int32_t> values;
  // Each of the 6144 bitmap bytes holds two pixels, one per nibble, so both halves are collected.
  // Exactly {0, 1} means that both entries are used and that no pixel points at one of the 14
  // unused zero bytes of the palette.
  for (int32_t i = 0; i < 6144; ++i) {
    values.insert(rds[size_t(i)] >> 4);
    values.insert(rds[size_t(i)] & 15);
  }
  EXPECT_EQ(values, std::set<int32_t>({0, 1}));
  EXPECT_EQ(std::vector<uint8_t>(rds.begin() + 6144, rds.end()),
            std::vector<uint8_t>({0x00, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  // In colour every palette byte is the code of the preview's colour.
  TConversion color = ConvertWithMode(Mode("128x96x4 Radastan"), TestPattern(128, 96));
  const std::vector<uint8_t> colored = StreamBytes(*color.Streams, "rds");
  // The options returned with the result hold the palette the conversion settled on. Its count
  // limits the comparison, since the file always has 16 palette bytes but the preview may show
  // fewer colours.
  const TPxPalette256 &palette = color.Options->GetPalette();
  ASSERT_LE(palette.GetCount(), 16);
  for (int32_t i = 0; i < palette.GetCount(); ++i)
    EXPECT_EQ(UlaPlusColorToRgb(colored[size_t(6144 + i)], ptV11), color.Preview->Palette().GetStdRGB(i)) << i;
}

// "Gray" with fixed colours: the file's pixels name the fixed palette's entries the preview shows, also
// when only two greys are left (the file showed entries 0 and 1 before).
TEST(ElementZxWriter, RadastanGrayWithFixedColours) {
  // Of the 16 palette entries, 14 or 15 are taken by fixed colours, which leaves two or one free
  // for greys. This is where pixel values and palette positions are easiest to mix up.
  for (int32_t fixedCount : {14, 15}) {
    TConversion result =
        ConvertWithMode(Mode("128x96x4 Radastan"), TestPattern(128, 96), [&](TPxDestEngineOptions &AOptions) {
          SetMode(AOptions, TPxPaletteMode::Gray);
          TPxPalette256 fixed, full;
          FillUlaPlusPalette(full, ptV11);
          // Takes every seventh colour starting at index 3, so the fixed palette consists of
          // entries 3, 10, 17 and on to 94 or 101 of the full palette. Its order differs from the
          // full palette's numbering, so an index used in the wrong palette gives another colour.
          for (int32_t i = 0; i < fixedCount; ++i)
            fixed.AddStdRGB(full.GetStdRGB(3 + 7 * i));
          AOptions.SetFixedPalette(&fixed);
        });
    std::string reader;
    auto read = ReopenFirst("x.rds", StreamBytes(*result.Streams, "rds"), ptV11, &reader);
    ASSERT_TRUE(read) << fixedCount;
    EXPECT_EQ(reader, "TPxElementZXRadastanEngine");
    EXPECT_EQ(CompareReopened(*result.Preview, *read, {.StoredValues = true, .Values = true}), "") << fixedCount;
    // Matching pictures could both be flat, so the reopened one must also use at least two
    // different values.
    std::set<int32_t> values;
    for (int32_t y = 0; y < 96; ++y)
      for (int32_t x = 0; x < 128; ++x)
        values.insert(read->GetPixel(x, y));
    EXPECT_GE(values.size(), 2u);
  }
}

TEST(ElementZxWriter, HrxcPaletteBytes) {
  // Two colours: ink entry 0, paper entry 16; the other palette bytes 0.
  TBitmap32 picture = FilledPicture(512, 192, 0xFF2040C0);
  // Recolours every third column. A cell is eight pixels wide, so each one contains two or three
  // of these columns and has to hold both colours; this makes one attribute value correct for the
  // whole screen.
  for (int32_t y = 0; y < 192; ++y)
    for (int32_t x = 0; x < 512; x += 3)
      picture.SetPixel(x, y, 0xFFF0E010);
  TConversion result = ConvertWithMode(Mode("512x192x4 HRXC"), picture);
  const std::vector<uint8_t> hrx = StreamBytes(*result.Streams, "hrx");
  ASSERT_EQ(hrx.size(), 15456u);
  std::set<uint32_t> used;
  // Each entry is three bytes with blue first: the colour 2040C0h is stored as C0 40 20 and so
  // read here as C04020h. Collecting entries 0 and 16 in a set leaves open which of the two
  // colours becomes ink, while the remaining 30 entries must be zero.
  for (int32_t i = 0; i < 32; ++i) {
    const uint32_t bgr =
        (uint32_t{hrx[size_t(15360 + 3 * i)]} << 16) | (hrx[size_t(15361 + 3 * i)] << 8) | hrx[size_t(15362 + 3 * i)];
    if (i == 0 || i == 16)
      used.insert(bgr);
    else
      EXPECT_EQ(bgr, 0u) << i;
  }
  EXPECT_EQ(used, std::set<uint32_t>({0xC04020, 0x10E0F0}));
  // Every cell: ink entry 0 in the low nibble, paper entry 16 as 0 in the high nibble.
  EXPECT_TRUE(std::all_of(hrx.begin() + 12288, hrx.begin() + 15360, [](uint8_t b) { return b == 0; }));

  TConversion layer = ConvertWithMode(Mode("512x192x4 HRXC KLayer"), TestPattern(512, 192));
  // The overlay screen comes first here too, with its own palette at 15360. Overlay pixels need
  // only the 16 ink entries, 48 bytes, so the 48 bytes of paper entries up to 15456 stay zero.
  const std::vector<uint8_t> xkl = StreamBytes(*layer.Streams, "xkl");
  ASSERT_EQ(xkl.size(), 30913u);
  EXPECT_EQ(xkl.back(), 0x1F);
  EXPECT_TRUE(std::all_of(xkl.begin() + 15360 + 48, xkl.begin() + 15456, [](uint8_t b) { return b == 0; }));
  // Overlay attributes keep 15 in their high nibble.
  EXPECT_TRUE(std::all_of(xkl.begin() + 12288, xkl.begin() + 15360, [](uint8_t b) { return (b >> 4) == 15; }));
}

// Solid black, solid red and black-and-white pictures convert in both HRXC modes under both cell methods
// and reopen as previewed.
TEST(ElementZxWriter, HrxcFewColourPictures) {
  TBitmap32 blackWhite = FilledPicture(512, 192, 0xFF000000);
  for (int32_t y = 0; y < 192; ++y)
    for (int32_t x = (y / 3) % 2; x < 512; x += 2)
      blackWhite.SetPixel(x, y, 0xFFFFFFFF);
  const std::pair<const char *, TBitmap32> pictures[] = {{"black", FilledPicture(512, 192, 0xFF000000)},
                                                         {"red", FilledPicture(512, 192, 0xFFFF0000)},
                                                         {"black and white", blackWhite}};
  for (const char *mode : {"512x192x4 HRXC", "512x192x4 HRXC KLayer"})
    for (const auto &[name, picture] : pictures)
      for (TPxCellMethod method : {TPxCellMethod::V1, TPxCellMethod::V2}) {
        const std::string label = std::string(mode) + ", " + name + ", V" + std::to_string(int(method) + 1);
        // Declared outside the assertion because the macro runs its statement in a scope of its
        // own, and the result is needed afterwards.
        TConversion result;
        ASSERT_NO_THROW(result =
                            ConvertWithMode(Mode(mode), picture,
                                            [&](TPxDestEngineOptions &AOptions) { AOptions.SetCellMethod(method); }))
            << label;
        const std::string extension = StreamExtensions(*result.Streams).front();
        auto read = ReopenFirst("x." + extension, StreamBytes(*result.Streams, extension), ptRGB888);
        ASSERT_TRUE(read) << label;
        EXPECT_EQ(CompareReopened(*result.Preview, *read, {.StoredValues = true}), "") << label;
        EXPECT_EQ(CompareColors(*result.Preview, *read), "") << label;
        // The comparisons above only show that file and preview agree. The corner pixel ties both
        // to the source picture, so a conversion that turned red into black in both places would
        // still fail.
        const TPxStdRGBColor corner = read->Palette().GetStdRGB(read->GetPixel(0, 0));
        // The name is a character pointer; building a std::string on one side makes this compare
        // the text and not the addresses.
        const uint32_t expected = name == std::string("red")     ? 0xFF0000u
                                  : name == std::string("black") ? 0u
                                                                 : 0xFFFFFFu;
        EXPECT_EQ(Code(corner), expected) << label;
      }
}

// Every mode's file opens again in the registered readers with the preview's picture: the same indices
// where the reader numbers colours as the writer does, else the same colours.
TEST(ElementZxWriter, RoundTripThroughReaders) {
  // Reader is the engine class expected to claim the file, or null where just the width is
  // checked. Indices tells whether the reader must return the preview's own pixel values; where it
  // is false, equal colours are enough. Type is the palette type handed to the reader.
  struct TCase {
    std::string_view Mode;
    TPxPaletteMode PaletteMode;
    const char *Reader;
    bool Indices;
    TPxPaletteType Type;
  } cases[] = {
      {"256x192x4", TPxPaletteMode::Color, "TPxZxSpectrumColorEngine", true, ptColoredLinear},
      {"256x192x4", TPxPaletteMode::BlackWhite, nullptr, false, ptColoredLinear},
      {"256x192x4 Giga", TPxPaletteMode::Color, "TPxElementZXSCRGigaEngine", false, ptRGB888},
      {"256x192x4 Giga", TPxPaletteMode::Gray, "TPxElementZXSCRGigaEngine", false, ptRGB888},
      {"256x192x4 KLayer", TPxPaletteMode::Color, "TPxElementZXSCRLayerEngine", true, ptRGB888},
      {"256x192x4 KLayer", TPxPaletteMode::Gray, "TPxElementZXSCRLayerEngine", true, ptRGB888},
      {"256x192x4 ULA+", TPxPaletteMode::Color17, "TPxZxSpectrumUlaPlusEngine", true, ptV11},
      {"256x192x4 ULA+", TPxPaletteMode::Gray, "TPxZxSpectrumUlaPlusEngine", true, ptV11},
      {"256x192x4 ULA+", TPxPaletteMode::Color64, "TPxZxSpectrumUlaPlusEngine", true, ptV11},
      {"256x192x4 ULA+", TPxPaletteMode::Custom, "TPxZxSpectrumUlaPlusEngine", true, ptV11},
      {"256x192x4 Timex HiColor", TPxPaletteMode::Color, "TPxElementZXTimexHiColorEngine", true, ptRGB888},
      {"256x192x4 Timex HiColor", TPxPaletteMode::Gray, "TPxElementZXTimexHiColorEngine", false, ptRGB888},
      {"512x192x1 Timex HiRes", TPxPaletteMode::Color, "TPxElementZXTimexHiResEngine", false, ptRGB888},
      {"128x96x4 Radastan", TPxPaletteMode::Color, "TPxElementZXRadastanEngine", true, ptV11},
      {"128x96x4 Radastan", TPxPaletteMode::Gray, "TPxElementZXRadastanEngine", true, ptV11},
      {"512x192x4 HRC", TPxPaletteMode::Color, "TPxElementZXHRCEngine", true, ptRGB888},
      {"512x192x4 HRC", TPxPaletteMode::BlackWhite, "TPxElementZXHRCEngine", true, ptRGB888},
      {"512x192x4 HRC Giga", TPxPaletteMode::Color, "TPxElementZXHRCGigaEngine", false, ptRGB888},
      {"512x192x4 HRC KLayer", TPxPaletteMode::Color, "TPxElementZXHRCLayerEngine", true, ptRGB888},
      {"512x192x4 HRXC", TPxPaletteMode::Color, "TPxElementZXHRXCEngine", true, ptRGB888},
      {"512x192x4 HRXC", TPxPaletteMode::Gray, "TPxElementZXHRXCEngine", true, ptRGB888},
      {"512x192x4 HRXC KLayer", TPxPaletteMode::Color, "TPxElementZXHRXCLayerEngine", false, ptRGB888},
  };
  for (const TCase &c : cases) {
    const std::string name = std::string(c.Mode) + " " + std::to_string(int(c.PaletteMode));
    // Each mode gets a pattern of its own native size, taken from freshly created options.
    const auto size = Mode(c.Mode).CreateOptions()->GetNativeSize();
    TConversion result = ConvertWithMode(Mode(c.Mode), TestPattern(PxSizeWidth(size), PxSizeHeight(size)),
                                         [&](TPxDestEngineOptions &AOptions) { SetMode(AOptions, c.PaletteMode); });
    const std::string extension = StreamExtensions(*result.Streams).front();
    std::string reader;
    auto read = ReopenFirst("picture." + extension, StreamBytes(*result.Streams, extension), c.Type, &reader);
    ASSERT_TRUE(read) << name;
    // This case leaves the loop body early, so neither the reader's name nor the pixels are
    // compared for it.
    if (!c.Reader) {
      // The bare ZX bitmap: set bits dark.
      EXPECT_EQ(read->Width(), 256) << name;
      continue;
    }
    EXPECT_EQ(reader, c.Reader) << name;
    // One-bit pictures are compared pixel by pixel here because of the Timex numbering: a file
    // value of 1 must meet a preview value of 0, so the reader's value is turned round with 1 -
    // value before the comparison. HRC values are compared as they are.
    if (read->BitsPerPixel() == 1) {
      // One-bit pictures: HRC numbers dark pixels 1 as the preview does, Timex hi-res names them ink (1)
      // where the preview has 0.
      const bool inverted = c.Mode == "512x192x1 Timex HiRes";
      int32_t differing = 0;
      for (int32_t y = 0; y < read->Height(); ++y)
        for (int32_t x = 0; x < read->Width(); ++x)
          differing += (result.Preview->GetPixel(x, y) != (inverted ? 1 - read->GetPixel(x, y) : read->GetPixel(x, y)));
      EXPECT_EQ(differing, 0) << name;
      EXPECT_EQ(Code(read->Palette().GetStdRGB(inverted ? 1 : 1)), 0u) << name;
    } else if (c.Indices && c.Type == ptColoredLinear) {
      EXPECT_EQ(CompareIndices(*result.Preview, *read), "") << name;
    } else {
      EXPECT_EQ(CompareReopened(*result.Preview, *read, {.StoredValues = true, .Values = c.Indices}), "") << name;
    }
  }
}

// Every mode on every test picture, opened, resized and converted in-process as the developer tool does:
// the native files at their exact sizes and no further preview frames (the Giga modes preview their two
// screens as one picture of mixed colours).
TEST(ElementZxTestPictures, EveryModeWritesFilesOfItsSize) {
  // Options are "name=value" settings passed on with the conversion, and Files maps each expected
  // extension to its size in bytes. "PaletteMode=0" gives the files without attributes, 6144
  // instead of 6912 and 12288 instead of 15360.
  const struct {
    std::string_view Mode;
    std::vector<std::string> Options;
    std::map<std::string, uintmax_t> Files;
  } modes[] = {
      {"256x192x4", {}, {{"scr", 6912}}},
      {"256x192x4", {"PaletteMode=0"}, {{"scr", 6144}}},
      {"256x192x4 Giga", {}, {{"sgs", 13824}}},
      {"256x192x4 KLayer", {}, {{"skl", 13825}}},
      {"256x192x4 ULA+", {}, {{"scr", 6976}}},
      {"256x192x4 Timex HiColor", {}, {{"thc", 12288}}},
      {"512x192x1 Timex HiRes", {}, {{"thr", 12289}}},
      {"128x96x4 Radastan", {}, {{"rds", 6160}}},
      {"512x192x4 HRC", {}, {{"hrc", 15360}}},
      {"512x192x4 HRC", {"PaletteMode=0"}, {{"hrc", 12288}}},
      {"512x192x4 HRC Giga", {}, {{"hgs", 30720}}},
      {"512x192x4 HRC KLayer", {}, {{"hkl", 30721}}},
      {"512x192x4 HRXC", {}, {{"hrx", 15456}}},
      {"512x192x4 HRXC KLayer", {}, {{"xkl", 30913}}},
  };
  const std::vector<std::string> pictures = TestPictureNames();
  // An empty or shortened picture list would let the loops below pass without testing much, so a
  // minimum is demanded first.
  ASSERT_GE(pictures.size(), 5u);
  for (const auto &mode : modes)
    for (const std::string &picture : pictures) {
      const TPictureRun run = ConvertTestPicture(std::string(Platform), std::string(mode.Mode), mode.Options, picture);
      const std::string what =
          std::string(mode.Mode) + (mode.Options.empty() ? "" : " " + mode.Options[0]) + ", " + picture;
      EXPECT_EQ(CheckNativeFiles(run, mode.Files), "") << what;
      EXPECT_EQ(run.Frames, 0) << what;
    }
}

// The colour-usage combo of the attribute modes is enabled only while the colour mode is chosen.
TEST(ElementZxWriter, ColourUsageFollowsThePaletteMode) {
  struct TUsageCombo final : IPxPanelControls {
    int Enabled = -1;
    bool HasControl(TPxPanelControl) const override { return true; }
    void SetControlEnabled(TPxPanelControl AControl, bool AEnabled) override {
      if (AControl == TPxPanelControl::ColorUsageCombo)
        Enabled = AEnabled;
    }
    void SetControlVisible(TPxPanelControl, bool) override {}
    void SetControlAlert(TPxPanelControl, bool) override {}
  };
  for (std::string_view mode : {"256x192x4", "512x192x4 HRC", "256x192x4 Timex HiColor"})
    for (TPxPaletteMode paletteMode : {TPxPaletteMode::BlackWhite, TPxPaletteMode::Gray, TPxPaletteMode::Color}) {
      auto options = Mode(mode).CreateOptions();
      options->SetPaletteMode(paletteMode);
      TUsageCombo controls;
      Mode(mode).UpdateControlStates(controls, *options);
      EXPECT_EQ(controls.Enabled, paletteMode == TPxPaletteMode::Color ? 1 : 0) << mode << " " << int(paletteMode);
    }
}

// The Timex hi-res file: dark pixels set bits (black ink on white paper), the mode byte 0.
TEST(ElementZxWriter, TimexHiResModeByte) {
  for (uint32_t color : {0xFF000000u, 0xFFFFFFFFu}) {
    TConversion result = ConvertWithMode(Mode("512x192x1 Timex HiRes"), FilledPicture(512, 192, color));
    const std::vector<uint8_t> thr = StreamBytes(*result.Streams, "thr");
    ASSERT_EQ(thr.size(), 12289u);
    // The range stops before the last byte, which is the mode byte, leaving 2 * 6144 = 12288
    // bitmap bytes. A solid black picture must set all their bits and a solid white one none.
    EXPECT_EQ(std::count(thr.begin(), thr.end() - 1, color == 0xFF000000u ? 0xFF : 0x00), 12288);
    EXPECT_EQ(thr.back(), 0);
  }
}

// Cell method V2 chooses the cells in bands on the pool, each thread trying its last choice first: the
// files and previews are the same bytes whatever the processor count.
TEST(ElementZxEngineThreads, CellMethodV2ModesGiveTheSameFilesOnOneTwoAndEightProcessors) {
  for (std::string_view mode : {"256x192x4 Giga", "512x192x4 HRC Giga", "512x192x4 HRXC KLayer"}) {
    const TPxDestEngineClass &engine = Mode(mode);
    // The three modes have 192 lines and differ only in width, which is read from the first
    // character of the mode name: "512..." or "256...".
    const int32_t width = mode[0] == '5' ? 512 : 256;
    const TBitmap32 picture = TestPattern(width, 192);
    const int32_t processors[3] = {1, 2, 8};
    TConversion runs[3];
    for (int32_t run = 0; run < 3; ++run) {
      // The guard lives for one pass of the loop, so it has to be created before the conversion
      // and in the same scope for the chosen processor count to apply to it.
      TProcessorCountGuard guard(processors[run]);
      // The callback changes nothing; it checks that V2 is the default in these modes, because
      // another method would not exercise the banded search. An assertion failing in there leaves
      // only the callback, while the test goes on and is still marked as failed.
      runs[run] = ConvertWithMode(
          engine, picture, [](TPxDestEngineOptions &AOptions) { ASSERT_EQ(AOptions.CellMethod(), TPxCellMethod::V2); });
      ASSERT_TRUE(runs[run].Streams && runs[run].Preview) << mode;
    }
    // The run on one processor is the reference. The runs on two and eight are held to it in their
    // extensions, their file bytes and their preview indices, so a choice that depended on band
    // borders or thread timing would show up as a difference.
    const std::vector<std::string> extensions = StreamExtensions(*runs[0].Streams);
    for (int32_t run = 1; run < 3; ++run) {
      EXPECT_EQ(StreamExtensions(*runs[run].Streams), extensions) << mode;
      for (const std::string &extension : extensions)
        EXPECT_EQ(StreamBytes(*runs[run].Streams, extension), StreamBytes(*runs[0].Streams, extension))
            << mode << " ." << extension << " on " << processors[run] << " processors";
      EXPECT_EQ(CompareIndices(*runs[0].Preview, *runs[run].Preview), "") << mode << " on " << processors[run];
    }
  }
}
