/*
 * Converts a picture into the screen files of twelve modes and returns an indexed preview with
 * each. The attribute modes share one path: the engine adds a stream of the exact file size, lays
 * a screen object over its bytes and runs an image class over the picture. That class takes the
 * colour sets a cell may show from a palette list, then writes attributes and pixels to the screen
 * and palette indices to the preview. Modes with a free palette quantise first and store their
 * colours after the conversion. Engines that build their own stream list hand it over last.
 */
#include "PxSavePlatformElementZX.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "PxPlatformElementZX.h"
#include "PxPlatformTimex.h"
#include "PxPlatformZxSpectrum.h"
#include "PxPlatformZxSpectrumUlaPlus.h"
#include "PxSavePlatformTimex.h"
#include "PxSavePlatformZxSpectrumCommonEngines.h"
#include "PxSavePlatformZxSpectrumCommonImage.h"
#include "PxSavePlatformZxSpectrumUlaPlus.h"
#include "PxStreams.h"

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view ElementZxPlatformName = "eLeMeNt ZX";
constexpr int32_t HrcWidth = 512;
constexpr int32_t HrcHeight = 192;
// 512 / 8 cells in a row; under the mirror, column c becomes 63 - c.
constexpr int32_t HrcColumns = 64;
// Entry "1:2" of the pixel-aspect table: HRC pixels are half as wide as high.
constexpr uint8_t HrcPixelAspect = 1;
// The HRXC palette: 16 inks, 16 papers (and 16 overlay colours); at most 17 colours are quantised.
constexpr int32_t HrxcEntries = 32;
// Two palettes of 32 entries: 0..31 belong to the base screen, 32..63 to the overlay screen. Of
// the second, 32..47 are the overlay inks; 48..63 stay black as SplitElementZxHrxcPalette filled
// them.
constexpr int32_t HrxcLayerEntries = 64;
// With 16 inks and 16 papers, 17 is the largest number of colours of which every two can still
// meet in one cell: 15 stand on both sides, one is only an ink and one only a paper.
constexpr int32_t HrxcMaxColors = 17;
constexpr int32_t HrxcPaperBase = 16;
constexpr int32_t HrxcOverlayBase = 32;
// Index 31 is paper 15 of the overlay's own 32 colours (16 + 15). The overlay attributes of the
// HRXC layer mode all carry 0xF0, paper 15, so a clear overlay bit names this index and the base
// screen shows.
constexpr uint8_t HrxcLayerTransparent = 31;

// Bit 7 is the leftmost pixel: x = 10 gives x & 7 = 2 and the mask 0x80 >> 2 = 0x20. Only that bit
// changes, so the other seven pixels of the byte survive in whatever order pixels are written.
void WriteBitAt(uint8_t &AByte, int32_t x, bool ASet) {
  const auto mask = static_cast<uint8_t>(0x80 >> (x & 7));
  if (ASet)
    AByte |= mask;
  else
    AByte &= static_cast<uint8_t>(~mask);
}

// Copies one entry for use in a cell palette. The copy drops the Excluded flag, which concerns the
// choice from the full palette and not the cell; the source entry keeps it. An index outside the
// palette raises an internal error.
TPxColor PlainEntry(TPxPalette256 &APalette, int32_t AIndex) {
  if (AIndex < 0 || AIndex >= APalette.GetCount())
    RaiseInternalError();
  TPxColor color = *std::as_const(APalette).GetPColor(AIndex);
  color.Excluded = false;
  return color;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Screens

TPxElementZXHRCScreen::TPxElementZXHRCScreen(uint8_t *AMemory) : TPxCellScreen(HrcWidth, HrcHeight, AMemory) {}

// The mirror is applied to x before the address is worked out, so reads and writes meet at the
// same bit. Unmirrored, x = 10, y = 1 is byte 1 * 64 + 1 = 65, bit 5. There is no range check:
// callers must stay within 512 x 192.
int32_t TPxElementZXHRCScreen::GetPixel(int32_t x, int32_t y) const {
  x = MirrorX(x);
  return (FBits[ElementZxHrcByteAddress(x, y)] >> (7 - (x & 7))) & 1;
}

void TPxElementZXHRCScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  WriteBitAt(FBits[ElementZxHrcByteAddress(x, y)], x, color != 0);
}

// Cells turn with the pixels: under the mirror, column 0 is read from column 63. The first
// attribute lies at offset 12288, right behind the bitmap, so a screen laid over a bitmap-only
// stream must not be asked for attributes.
int32_t TPxElementZXHRCScreen::GetAttr(int32_t cellX, int32_t cellY) const {
  return FBits[ElementZxHrcAttrAddress(FMirror ? HrcColumns - 1 - cellX : cellX, cellY)];
}

void TPxElementZXHRCScreen::SetAttr(int32_t cellX, int32_t cellY, int32_t attr) {
  FBits[ElementZxHrcAttrAddress(FMirror ? HrcColumns - 1 - cellX : cellX, cellY)] = static_cast<uint8_t>(attr);
}

// Two HRC screens in one block, reached by byte offsets. AFirst serves the plain methods, ASecond
// those ending in 2, and their order in memory is free. The Giga mode passes 0 and 15360. HRC
// KLayer passes 15360 and 0, because its file opens with the overlay while the layer image treats
// the base as the first screen. The HRXC layer passes 15456 and 0, as 96 palette bytes follow the
// overlay's attributes.
TPxElementZXHRCPairScreen::TPxElementZXHRCPairScreen(uint8_t *AMemory, int32_t AFirst, int32_t ASecond)
    : TPxCellGigaScreen(HrcWidth, HrcHeight, AMemory), FOffset{AFirst, ASecond} {}

int32_t TPxElementZXHRCPairScreen::GetPixel(int32_t x, int32_t y) const {
  x = MirrorX(x);
  return (FBits[FOffset[0] + ElementZxHrcByteAddress(x, y)] >> (7 - (x & 7))) & 1;
}

void TPxElementZXHRCPairScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  WriteBitAt(FBits[FOffset[0] + ElementZxHrcByteAddress(x, y)], x, color != 0);
}

int32_t TPxElementZXHRCPairScreen::GetAttr(int32_t cellX, int32_t cellY) const {
  return FBits[FOffset[0] + ElementZxHrcAttrAddress(FMirror ? HrcColumns - 1 - cellX : cellX, cellY)];
}

void TPxElementZXHRCPairScreen::SetAttr(int32_t cellX, int32_t cellY, int32_t attr) {
  FBits[FOffset[0] + ElementZxHrcAttrAddress(FMirror ? HrcColumns - 1 - cellX : cellX, cellY)] =
      static_cast<uint8_t>(attr);
}

// The second screen obeys the same FMirror as the first, so one call of SetMirror keeps both
// aligned.
int32_t TPxElementZXHRCPairScreen::GetPixel2(int32_t x, int32_t y) const {
  x = MirrorX(x);
  return (FBits[FOffset[1] + ElementZxHrcByteAddress(x, y)] >> (7 - (x & 7))) & 1;
}

void TPxElementZXHRCPairScreen::SetPixel2(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  WriteBitAt(FBits[FOffset[1] + ElementZxHrcByteAddress(x, y)], x, color != 0);
}

int32_t TPxElementZXHRCPairScreen::GetAttr2(int32_t cellX, int32_t cellY) const {
  return FBits[FOffset[1] + ElementZxHrcAttrAddress(FMirror ? HrcColumns - 1 - cellX : cellX, cellY)];
}

void TPxElementZXHRCPairScreen::SetAttr2(int32_t cellX, int32_t cellY, int32_t attr) {
  FBits[FOffset[1] + ElementZxHrcAttrAddress(FMirror ? HrcColumns - 1 - cellX : cellX, cellY)] =
      static_cast<uint8_t>(attr);
}

// The offsets are: base bitmap 6912, base attributes 6912 + 6144 = 13056, overlay bitmap 0,
// overlay attributes 6144. The first-screen methods thus reach the base in the second half of the
// file, which is what TPxElementZXLayerImage expects.
TPxElementZXSCRLayerScreen::TPxElementZXSCRLayerScreen(uint8_t *AMemory)
    : TPxZxSpectrumGigascreenScreen(AMemory, ElementZxScrSize, ElementZxScrSize + ElementZxScrBitmapSize, 0,
                                    ElementZxScrBitmapSize) {}

// ---------------------------------------------------------------------------------------------------------
// Giga cells

TPxElementZXGigaCellPalette::TPxElementZXGigaCellPalette(TPxPalette256 &AGigaPalette, int32_t AP1, int32_t AI1,
                                                         int32_t AP2, int32_t AI2)
    : TPxCellPalette(TCompact{}), P1(AP1), I1(AI1), P2(AP2), I2(AI2) {
  // Mixes are symmetric; the entry of the lower index first is the one not excluded.
  auto mix = [&AGigaPalette](int32_t A, int32_t B) {
    // Colours 9 and 1 are looked up as 1 * 16 + 9 = 25, not as 145.
    return PlainEntry(AGigaPalette, std::min(A, B) * 16 + std::max(A, B));
  };
  // The order is a contract: the colour index is 2 * (frame-1 bit) + (frame-2 bit), with paper 0
  // and ink 1. TPxElementZXGigaImage takes the index apart again with / 2 and % 2, so another
  // order here would put wrong bits into the frames.
  const TPxColor records[4] = {mix(AP1, AP2), mix(AP1, AI2), mix(AI1, AP2), mix(AI1, AI2)};
  SetEntries(records, 4);
}

TPxElementZXGigaPaletteList::TPxElementZXGigaPaletteList(TPxColorUsage AUsage, bool AGray, TPxPalette256 &AGigaPalette)
    : FGigaPalette(AGigaPalette), FGray(AGray) {
  // The lookups use i * 16 + j up to 255, so a palette of any other size is refused.
  if (AGigaPalette.GetCount() != 256)
    RaiseInternalError();
  for (int32_t i = 0; i < 256; ++i) {
    const TPxStdRGBColor color = AGigaPalette.GetStdRGB(i);
    int32_t id = 0;
    // Equal colours share the index of their first entry, so cells are compared by what they show:
    // entry 112 (7 with 0) gets the identity 7, the entry of 0 with 7. The search needs no bound,
    // since entry i matches itself at the latest.
    while (!(AGigaPalette.GetStdRGB(id) == color))
      ++id;
    FColorId[static_cast<size_t>(i)] = id;
  }
  // Cells with four distinct mixes go first, then three, then two, so that AddCandidate can drop a
  // small set already held by a larger one. Cells with a single mix are not tried. 0 stands for
  // the normal half and 8 for the bright one; 0 with 8 also covers 8 with 0, as a mix does not
  // depend on the order of the frames.
  for (int32_t n = 4; n >= 2; --n) {
    if (AUsage != TPxColorUsage::BrightOnly)
      AddCandidates(0, 0, n);
    if (AUsage == TPxColorUsage::DarkAndBright)
      AddCandidates(0, 8, n);
    if (AUsage == TPxColorUsage::DarkAndBright || AUsage == TPxColorUsage::BrightOnly)
      AddCandidates(8, 8, n);
  }
}

// A and B are the first colours of the halves that frame 1 and frame 2 draw from. Paper and ink of
// one frame come from the same half, because a ZX attribute has one brightness bit for both.
void TPxElementZXGigaPaletteList::AddCandidates(int32_t A, int32_t B, int32_t ACount) {
  if (FGray) {
    // Grey needs just the black and the white of each half, 2 * 2 * 2 * 2 = 16 tries. Those that
    // repeat a colour set are dropped in AddCandidate.
    for (int32_t p1 : {A, A + 7})
      for (int32_t i1 : {A, A + 7})
        for (int32_t p2 : {B, B + 7})
          for (int32_t i2 : {B, B + 7})
            AddCandidate(p1, i1, p2, i2, ACount);
    return;
  }
  // The ink starts at the paper, since swapping the two only reorders the mixes. This leaves 36
  // pairs per frame and 36 * 36 = 1296 tries per call.
  for (int32_t p1 = A; p1 <= A + 7; ++p1)
    for (int32_t i1 = p1; i1 <= A + 7; ++i1)
      for (int32_t p2 = B; p2 <= B + 7; ++p2)
        for (int32_t i2 = p2; i2 <= B + 7; ++i2)
          AddCandidate(p1, i1, p2, i2, ACount);
}

// Lists the cell if it shows exactly ACount distinct mixes and no listed cell already holds them
// all. Paper 0 and ink 7 in both frames give the entries 0, 7, 112 and 119; 112 has the identity
// 7, so the set is {0, 7, 119} and the cell is taken in the pass for three.
void TPxElementZXGigaPaletteList::AddCandidate(int32_t AP1, int32_t AI1, int32_t AP2, int32_t AI2, int32_t ACount) {
  // Counts every try, also those rejected below.
  ++FExamined;
  // The distinct mixes, in the order of the cell's colours.
  std::array<int32_t, 4> ids{};
  int32_t count = 0;
  for (const auto &[a, b] : {std::pair{AP1, AP2}, std::pair{AP1, AI2}, std::pair{AI1, AP2}, std::pair{AI1, AI2}}) {
    const int32_t id = FColorId[static_cast<size_t>(a * 16 + b)];
    if (std::find(ids.begin(), ids.begin() + count, id) == ids.begin() + count)
      ids[static_cast<size_t>(count++)] = id;
  }
  if (count != ACount)
    return;
  // A listed candidate that holds every one of them: look among those of the least shared colour.
  const std::vector<int32_t> *fewest = &FByColor[static_cast<size_t>(ids[0])];
  // A cell that holds the whole set stands in the FByColor list of each of its colours, so a
  // search of the shortest list misses nothing. If that list is empty, one colour is new and the
  // cell is listed without a search.
  for (int32_t k = 1; k < count; ++k)
    if (FByColor[static_cast<size_t>(ids[static_cast<size_t>(k)])].size() < fewest->size())
      fewest = &FByColor[static_cast<size_t>(ids[static_cast<size_t>(k)])];
  for (const int32_t candidate : *fewest) {
    const auto &colors = FCandidateColors[static_cast<size_t>(candidate)];
    // Only the first FCandidateCounts elements are colours. The rest of the array is zero, which
    // is also the identity of black, so a search to the array's end could find a black that the
    // cell lacks.
    const auto end = colors.begin() + FCandidateCounts[static_cast<size_t>(candidate)];
    bool all = true;
    for (int32_t k = 0; k < count && all; ++k)
      all = std::find(colors.begin(), end, ids[static_cast<size_t>(k)]) != end;
    if (all)
      return;
  }
  // The index from Add is used as a position in FCandidateColors and FCandidateCounts, so the
  // three must grow together. A cell added to this list by another route would break the search
  // above.
  const int32_t index = Add(std::make_unique<TPxElementZXGigaCellPalette>(FGigaPalette, AP1, AI1, AP2, AI2));
  FCandidateColors.push_back(ids);
  FCandidateCounts.push_back(count);
  for (int32_t k = 0; k < count; ++k)
    FByColor[static_cast<size_t>(ids[static_cast<size_t>(k)])].push_back(index);
}

// ---------------------------------------------------------------------------------------------------------
// Three-colour cells

TPxCellPaperIncIncPalette::TPxCellPaperIncIncPalette(TPxPalette256 &APalette, int32_t APaper, int32_t AInk,
                                                     int32_t AOverlay)
    : TPxCellPalette(TCompact{}), Index1(APaper), Index2(AInk), Index3(AOverlay) {
  // Colour index 0 is the paper, 1 the ink and 2 the overlay; PaletteIndex and PutScreenPixel of
  // the layer image read it that way. A negative AOverlay leaves a cell of two colours, with no
  // entry for index 2.
  TPxColor records[3];
  int32_t count = 0;
  records[count++] = PlainEntry(APalette, APaper);
  records[count++] = PlainEntry(APalette, AInk);
  if (AOverlay >= 0)
    records[count++] = PlainEntry(APalette, AOverlay);
  SetEntries(records, count);
}

TPxCellPaperIncIncPalette::TPxCellPaperIncIncPalette(TPxPalette256 &APalette, int32_t APaper, int32_t AInk,
                                                     bool ASingleColor, uint8_t APaperInc)
    : TPxCellPalette(TCompact{}), Index1(APaper), Index2(AInk), SingleColor(ASingleColor), PaperInc(APaperInc) {
  // A negative paper or ink is left out. The HRXC list passes -1 for one of them and gets one
  // entry; the KLayer list passes the same colour for both and gets two equal ones.
  TPxColor records[2];
  int32_t count = 0;
  if (APaper >= 0)
    records[count++] = PlainEntry(APalette, APaper);
  if (AInk >= 0)
    records[count++] = PlainEntry(APalette, AInk);
  SetEntries(records, count);
}

// Offers 259 cells for each half in colour: 56 triples inside the half, 7 pairs and 28 * 7 = 196
// cells with an overlay from the other half. Together that is 518, and V1 adds 15 single colours.
TPxElementZXLayerPaletteList::TPxElementZXLayerPaletteList(TPxPalette256 &APalette, bool AGray, TPxCellMethod AMethod) {
  auto add = [&](int32_t APaper, int32_t AInk, int32_t AOverlay) {
    Add(std::make_unique<TPxCellPaperIncIncPalette>(APalette, APaper, AInk, AOverlay));
  };
  if (AGray) {
    // Grey has one cell for the whole picture: black paper, normal white ink and bright white
    // overlay. Three greys are thus available everywhere and the cells never compete.
    add(0, 7, 15);
    return;
  }
  // Colour 8 is skipped because it is black like 0 and would only repeat that cell.
  if (AMethod == TPxCellMethod::V1)
    for (int32_t i = 0; i < 16; ++i)
      if (i != 8)
        Add(std::make_unique<TPxCellPaperIncIncPalette>(APalette, i, i, true, 0));
  // Within each half (first 0..7, then 8..15): paper below ink; overlays above the ink in the same half,
  // then the non-black colours of the other half.
  for (int32_t half : {0, 8}) {
    const int32_t other = 8 - half;
    for (int32_t i = half; i <= half + 6; ++i)
      for (int32_t k = i + 1; k <= half + 7; ++k) {
        // With the ink at the top of its half, no colour is left above it for an overlay, so the
        // pair is offered by itself. For lower inks the triples already contain the pair: 0 and 3
        // are part of 0, 3, 4.
        if (k == half + 7)
          add(i, k, -1);
        else
          for (int32_t l = k + 1; l <= half + 7; ++l)
            add(i, k, l);
        // The overlay screen has its own attribute and so its own brightness bit. That is why this
        // colour may come from the other half while paper and ink may not be mixed across halves.
        for (int32_t l = other + 1; l <= other + 7; ++l)
          add(i, k, l);
      }
  }
}

// Reads the palette by position, so SplitElementZxHrxcPalette must have laid it out before the
// image creates this list. Seventeen different colours without a layer give 136 cells, one for
// each unordered pair; the other 120 of the 256 ink and paper combinations repeat a pair or join
// equal colours.
TPxElementZXHRXCPaletteList::TPxElementZXHRXCPaletteList(TPxPalette256 &APalette, bool ALayer, TPxCellMethod AMethod) {
  const int32_t needed = ALayer ? HrxcLayerEntries : HrxcEntries;
  if (APalette.GetCount() < needed)
    RaiseInternalError();
  auto color = [&APalette](int32_t AIndex) { return APalette.GetStdRGB(AIndex); };
  // Ink cells leave the paper at -1 and are drawn with set bits. Paper cells leave the ink at -1,
  // carry PaperInc 1 and are drawn with clear bits. A colour found on both sides is listed once,
  // as an ink.
  auto addSingles = [&] {
    for (int32_t i = 0; i < HrxcPaperBase; ++i)
      if (!ContainsColors1(color(i)))
        Add(std::make_unique<TPxCellPaperIncIncPalette>(APalette, -1, i, true, 0));
    for (int32_t j = HrxcPaperBase; j < HrxcOverlayBase; ++j)
      if (!ContainsColors1(color(j)))
        Add(std::make_unique<TPxCellPaperIncIncPalette>(APalette, j, -1, true, 1));
  };
  // The pairs and triples are made of different colours, and the list holds nothing else but single
  // colours before them: a set of such colours is held by a listed candidate exactly when a candidate of
  // the same colours is listed.  So a set of the listed colour sets answers for the whole list at once.
  std::set<std::array<uint32_t, 3>> listed;
  // Sorting makes the key independent of the roles: ink A on paper B and ink B on paper A are one
  // set. The insert both tests and records, so isNew must stay behind the checks for equal
  // colours; before them it would record sets that are then not listed.
  const auto isNew = [&listed](std::array<uint32_t, 3> ACodes) {
    std::sort(ACodes.begin(), ACodes.end());
    return listed.insert(ACodes).second;
  };
  const auto code = [&color](int32_t AIndex) {
    const TPxStdRGBColor c = color(AIndex);
    return (uint32_t{c.R} << 16) | (uint32_t{c.G} << 8) | c.B;
  };
  auto addPairs = [&] {
    for (int32_t i = 0; i < HrxcPaperBase; ++i)
      for (int32_t j = HrxcPaperBase; j < HrxcOverlayBase; ++j)
        // A pair's third code is one no colour has.
        if (!(color(i) == color(j)) && isNew({code(i), code(j), 0xFFFFFFFFu}))
          Add(std::make_unique<TPxCellPaperIncIncPalette>(APalette, j, i, -1));
  };
  const bool singles = AMethod == TPxCellMethod::V1;
  if (singles)
    addSingles();
  const int32_t before = Count();
  if (!ALayer) {
    addPairs();
  } else {
    // Up to 16 * 16 * 16 = 4096 combinations are tried, each with one lookup in the set instead of
    // a walk through the list.
    for (int32_t i = 0; i < HrxcPaperBase; ++i)
      for (int32_t j = HrxcPaperBase; j < HrxcOverlayBase; ++j)
        for (int32_t k = HrxcOverlayBase; k < HrxcOverlayBase + 16; ++k) {
          const uint32_t ci = code(i), cj = code(j), ck = code(k);
          if (ci != cj && ci != ck && cj != ck && isNew({ci, cj, ck}))
            Add(std::make_unique<TPxCellPaperIncIncPalette>(APalette, j, i, k));
        }
    // Triples need three different colours. A palette with only two gives none, and the pairs take
    // their place.
    if (Count() == before)
      addPairs();
  }
  // With one colour in the whole palette there are no pairs either. The single colours then keep
  // the list from staying empty; under V1 they are already in it.
  if (Count() == before && !singles)
    addSingles();
}

// Spreads n colours so that any two can meet in a cell: 0..n-2 become inks from entry 0 and 1..n-1
// papers from entry 16. Of two colours the lower is then an ink and the higher a paper. With n =
// 3, entries 0 and 1 hold colours 0 and 1, entries 16 and 17 hold colours 1 and 2. A single colour
// goes to both sides; the entries left over are black.
void SplitElementZxHrxcPalette(TPxPalette256 &AColors, TPxPalette256 &AWorking, int32_t AEntries) {
  const int32_t n = AColors.GetCount();
  if (n > HrxcMaxColors || AEntries < HrxcEntries)
    RaiseInternalError();
  // The layout is complete in this vector before AWorking is cleared, so the result holds even if
  // both arguments are the same palette.
  std::vector<TPxStdRGBColor> entries(static_cast<size_t>(AEntries), TPxStdRGBColor{0, 0, 0});
  for (int32_t c = 0; c < n; ++c) {
    if (c < n - 1 || n == 1)
      entries[static_cast<size_t>(c)] = AColors.GetStdRGB(c);
    if (c > 0 || n == 1)
      entries[static_cast<size_t>(HrxcPaperBase + std::max(c - 1, 0))] = AColors.GetStdRGB(c);
  }
  AWorking.BeginUpdate();
  AWorking.Clear();
  for (const TPxStdRGBColor &entry : entries)
    AWorking.AddStdRGB(entry);
  AWorking.EndUpdate();
}

// ---------------------------------------------------------------------------------------------------------
// Images

namespace {

// An unchecked downcast, valid only for a screen created as a TPxCellGigaScreen. The plain HRXC
// mode passes a one-screen object, so the layer image may come here only when there is an overlay.
TPxCellGigaScreen *GigaScreenOf(TPxData *AScreen) {
  return static_cast<TPxCellGigaScreen *>(AScreen);
}

// The two-frame image: each cell takes two attributes, and a pixel shows the mix of its two frames.  The
// preview is 8-bit over the Giga palette: frame-1 colour + 16 x frame-2 colour.
class TPxElementZXGigaImage final : public TPxCellImage {
public:
  using TPxCellImage::TPxCellImage;

  std::unique_ptr<TPxBitmap> Convert(const std::atomic<uint8_t> *ACancel, TPxDestEngineOptions &AOptions,
                                     TPxDestProgress *AProgress, TPxData *AScreen) override {
    // Both members must be set before the base class runs, because the overrides below read them
    // during the conversion.
    FColorUsage = AOptions.ColorUsage();
    FillElementZxGigaPalette(FGigaPalette);
    return TPxCellImage::Convert(ACancel, AOptions, AProgress, AScreen);
  }
  std::unique_ptr<TPxBitmap> ConvertGray(const std::atomic<uint8_t> *ACancel, TPxDestEngineOptions &AOptions,
                                         TPxDestProgress *AProgress, TPxData *AScreen) {
    // A grey run is the colour run with the grey flag set first. CreatePaletteList then asks for
    // cells of black and white papers and inks only.
    AOptions.SetUseAsGrayPalette(true);
    return Convert(ACancel, AOptions, AProgress, AScreen);
  }

  // Without bright colours nothing lighter than entry 7, white at the level 182, can be shown, so
  // the picture is limited to that luminance. The force-bright usage chooses from the same dark
  // cells and differs only in the attributes written.
  void BeforeConvert() override {
    if (FColorUsage == TPxColorUsage::DarkOnly || FColorUsage == TPxColorUsage::DarkOnlyForceBright)
      LimitLuminance(Palette->GetLinGray(7));
  }
  TPxCellPaletteList *CreatePaletteList() override {
    return new TPxElementZXGigaPaletteList(FColorUsage, UseAsGrayPalette, FGigaPalette);
  }
  void EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY, TPxCellPalette *ACellPalette) override {
    // Without a screen only the preview is drawn.
    if (!AScreen)
      return;
    // The cast relies on CreatePaletteList offering nothing but Giga cells. Each frame gets its
    // own attribute, so one frame may be bright while the other is normal.
    const auto &cell = *static_cast<TPxElementZXGigaCellPalette *>(ACellPalette);
    const bool force = FColorUsage == TPxColorUsage::DarkOnlyForceBright;
    GigaScreenOf(AScreen)->SetAttr(ACellX, ACellY, ZxAttribute(cell.P1, cell.I1, force));
    GigaScreenOf(AScreen)->SetAttr2(ACellX, ACellY, ZxAttribute(cell.P2, cell.I2, force));
  }
  void PutPreviewPixel(TPxBitmap *APreview, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                       int32_t AColorIndex) override {
    const auto &cell = *static_cast<TPxElementZXGigaCellPalette *>(ACellPalette);
    // Index 2 splits into 1 and 0: ink in frame 1, paper in frame 2. With I1 = 7 and P2 = 2 the
    // pixel is 7 + 16 * 2 = 39, the mix of 2 with 7, which has the same colour as 7 with 2.
    const int32_t first = AColorIndex / 2 ? cell.I1 : cell.P1, second = AColorIndex % 2 ? cell.I2 : cell.P2;
    APreview->SetPixel(X, Y, first + 16 * second);
  }
  void PutScreenPixel(TPxData *AScreen, int32_t X, int32_t Y, TPxCellPalette *, int32_t AColorIndex) override {
    if (!AScreen)
      return;
    GigaScreenOf(AScreen)->SetPixel(X, Y, AColorIndex / 2);
    GigaScreenOf(AScreen)->SetPixel2(X, Y, AColorIndex % 2);
  }

protected:
  std::unique_ptr<TPxBitmap> CreatePreviewBitmap() override {
    // The highest index is 15 + 16 * 15 = 255, which needs the full 8 bits.
    return std::make_unique<TPxBitmap8>(Width(), Height(), &FGigaPalette);
  }

private:
  TPxColorUsage FColorUsage = TPxColorUsage::DarkAndBright;
  TPxPalette256 FGigaPalette;
};

// The image of the KLayer and HRXC modes: a base screen with paper and ink per cell and an overlay screen
// whose set bits show the cell's overlay colour.  The preview indexes the working palette.
class TPxElementZXLayerImage final : public TPxCellImage {
public:
  // AHrxc: the HRXC attribute bytes and candidates (inks 0..15, papers 16..31, overlays 32..47); ALayer:
  // an overlay screen is written.
  TPxElementZXLayerImage(int32_t ACellWidth, int32_t ACellHeight, const TBitmap32 &ABitmap, bool AHrxc, bool ALayer)
      : TPxCellImage(ACellWidth, ACellHeight, ABitmap), FHrxc(AHrxc), FLayer(ALayer) {}

  std::unique_ptr<TPxBitmap> ConvertGray(const std::atomic<uint8_t> *ACancel, TPxDestEngineOptions &AOptions,
                                         TPxDestProgress *AProgress, TPxData *AScreen) {
    // The picture must be grey before cells are chosen. The HRXC engine calls MakeGray earlier as
    // well, because it quantises before it gets here.
    MakeGray();
    AOptions.SetUseAsGrayPalette(true);
    return Convert(ACancel, AOptions, AProgress, AScreen);
  }

  TPxCellPaletteList *CreatePaletteList() override {
    if (FHrxc)
      return new TPxElementZXHRXCPaletteList(*Palette, FLayer, CellMethod);
    return new TPxElementZXLayerPaletteList(*Palette, UseAsGrayPalette, CellMethod);
  }
  void EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY, TPxCellPalette *ACellPalette) override {
    if (!AScreen)
      return;
    const auto &cell = *static_cast<TPxCellPaperIncIncPalette *>(ACellPalette);
    auto &screen = *static_cast<TPxCellScreen *>(AScreen);
    if (FHrxc) {
      // The low nibble is the ink, the high one the paper without its base of 16: ink 3 and paper
      // 20 give 3 | (4 << 4) = 0x43. In a single-colour cell one index is -1 and 0 is written for
      // it; the cell's pixels never show that side.
      const int32_t ink = cell.Index2 >= 0 ? cell.Index2 & 15 : 0;
      const int32_t paper = cell.Index1 >= 0 ? (cell.Index1 - HrxcPaperBase) & 15 : 0;
      screen.SetAttr(ACellX, ACellY, ink | (paper << 4));
      // Overlay 37 gives 0xF0 | 5 = 0xF5. The high nibble stays 15, the transparent paper, also in
      // cells without an overlay colour.
      if (FLayer)
        GigaScreenOf(AScreen)->SetAttr2(ACellX, ACellY,
                                        0xF0 | (cell.Index3 >= 0 ? (cell.Index3 - HrxcOverlayBase) & 15 : 0));
      return;
    }
    screen.SetAttr(ACellX, ACellY, ZxAttribute(cell.Index1, cell.Index2, false));
    // An overlay ink stands on paper 0. A cell without an overlay colour gets the plain value 7,
    // ink 7 on paper 0, and no overlay bit is set in it.
    GigaScreenOf(AScreen)->SetAttr2(ACellX, ACellY, cell.Index3 >= 0 ? ZxAttribute(0, cell.Index3, false) : 7);
  }
  void PutPreviewPixel(TPxBitmap *APreview, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                       int32_t AColorIndex) override {
    const auto &cell = *static_cast<TPxCellPaperIncIncPalette *>(ACellPalette);
    APreview->SetPixel(X, Y, PaletteIndex(cell, AColorIndex));
  }
  void PutScreenPixel(TPxData *AScreen, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                      int32_t AColorIndex) override {
    if (!AScreen)
      return;
    const auto &cell = *static_cast<TPxCellPaperIncIncPalette *>(ACellPalette);
    // A single-colour cell ignores AColorIndex: all its pixels get the same bit, clear for a paper
    // cell and set otherwise. Index 2 sets the overlay bit and does not write the base bit below.
    // Only cells with an overlay have that index, so the one-screen HRXC mode never reaches the
    // cast.
    if (cell.SingleColor)
      AScreen->SetPixel(X, Y, cell.PaperInc ? 0 : 1);
    else if (AColorIndex == 2)
      GigaScreenOf(AScreen)->SetPixel2(X, Y, 1);
    else
      AScreen->SetPixel(X, Y, AColorIndex);
  }

protected:
  std::unique_ptr<TPxBitmap> CreatePreviewBitmap() override {
    // The HRXC palettes have 32 or 64 entries, too many for 4 bits; the KLayer preview needs only
    // the 16 base colours.
    if (FHrxc)
      return std::make_unique<TPxBitmap8>(Width(), Height(), Palette);
    return std::make_unique<TPxBitmap4>(Width(), Height(), Palette);
  }

private:
  // Turns a cell's colour index into an index of the working palette. A single-colour cell gives
  // whichever side is set: paper -1 and ink 5 give 5. Index 2 without an overlay, or any index
  // above 2, raises an internal error instead of drawing a wrong colour.
  static int32_t PaletteIndex(const TPxCellPaperIncIncPalette &ACell, int32_t AColorIndex) {
    if (ACell.SingleColor)
      return ACell.Index1 >= 0 ? ACell.Index1 : ACell.Index2;
    switch (AColorIndex) {
    case 0: return ACell.Index1;
    case 1: return ACell.Index2;
    case 2:
      if (ACell.Index3 >= 0)
        return ACell.Index3;
      break;
    default: break;
    }
    RaiseInternalError();
  }

  bool FHrxc;
  bool FLayer;
};

// ---------------------------------------------------------------------------------------------------------
// Options

// "256x192x4": colour, native 256 x 192, cells 8 x 8; the working palette is the base palette (white and
// black in "Black/white").
class TPxElementZXSCREngineOptions : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
  TPxSize64 GetNativeSize() const override { return PxMakeSize(256, 192); }
  int32_t GetCellWidth() const override { return 8; }
  int32_t GetCellHeight() const override { return 8; }

protected:
  // Black/white has white at 0 and black at 1, the order the two-colour conversion of
  // TPxElementZXSCREngine counts on.
  void DoUpdatePalette() override {
    if (PaletteMode() == TPxPaletteMode::BlackWhite)
      GetPalette().SetWhiteBlack();
    else
      FillElementZxPalette(GetPalette());
  }
  // The base class sets its defaults first, so the value chosen here is the one that stays. The
  // derived options keep the same order.
  void Create() override {
    TPxDestFixedSizeEngineOptions::Create();
    SetPaletteMode(TPxPaletteMode::Color);
  }
};

// The HRC screens: native 512 x 192, cells 8 x 4, pixel aspect "1:2".
class TPxElementZXHRCEngineOptions : public TPxElementZXSCREngineOptions {
public:
  using TPxElementZXSCREngineOptions::TPxElementZXSCREngineOptions;
  TPxSize64 GetNativeSize() const override { return PxMakeSize(HrcWidth, HrcHeight); }
  int32_t GetCellHeight() const override { return 4; }

protected:
  void Create() override {
    TPxElementZXSCREngineOptions::Create();
    SetPixelAspect(HrcPixelAspect);
  }
};

// The Giga and KLayer modes: cell method V2.
template <class TBase> class TPxElementZXCellV2Options : public TBase {
public:
  using TBase::TBase;

protected:
  void Create() override {
    TBase::Create();
    // The call goes through this because SetCellMethod comes from a base that depends on TBase;
    // without it the name would not be looked up there.
    this->SetCellMethod(TPxCellMethod::V2);
  }
};
using TPxElementZXSCRGigaEngineOptions = TPxElementZXCellV2Options<TPxElementZXSCREngineOptions>;
using TPxElementZXHRCGigaEngineOptions = TPxElementZXCellV2Options<TPxElementZXHRCEngineOptions>;

// The HRXC modes: HRC geometry, cell method V2, the whole 24-bit colour space as master palette and an
// empty working palette until a conversion fills it.
class TPxElementZXHRXCEngineOptions : public TPxElementZXCellV2Options<TPxElementZXHRCEngineOptions> {
public:
  using TPxElementZXCellV2Options<TPxElementZXHRCEngineOptions>::TPxElementZXCellV2Options;

protected:
  void DoUpdatePalette() override {
    GetPalette().Clear();
    SetMasterPalette(TPxPaletteRGB::CreateFromType(ptRGB888, false));
  }
};

// "256x192x4 ULA+": the ULAplus options with "Color (17 colors)" and type "v1.1"; the working palette
// stays empty until a conversion, the master palette is the full palette in the reduced modes.
class TPxElementZXSCRUlaPlusEngineOptions : public TPxULAPlusEngineOptions {
public:
  using TPxULAPlusEngineOptions::TPxULAPlusEngineOptions;

protected:
  // The other modes drop the master palette, so that one filled for an earlier mode does not stay
  // behind.
  void DoUpdatePalette() override {
    GetPalette().Clear();
    const TPxPaletteMode mode = PaletteMode();
    if (mode == TPxPaletteMode::Gray || mode == TPxPaletteMode::Color17 || mode == TPxPaletteMode::Custom)
      FillUlaPlusPalette(GetMasterPalette256(), PaletteType());
    else
      SetMasterPalette(nullptr);
  }
  void Create() override {
    TPxULAPlusEngineOptions::Create();
    SetPaletteType(ptV11);
    SetPaletteMode(TPxPaletteMode::Color17);
  }
};

// "128x96x4 Radastan": colour, no dithering, the 256 ULAplus "v1.1" colours as master palette.
class TPxElementZXRadastanEngineOptions : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
  TPxSize64 GetNativeSize() const override { return PxMakeSize(ElementZxRadastanWidth, ElementZxRadastanHeight); }

protected:
  // The file stores each colour as a one-byte code, so nothing outside these 256 colours can be
  // used.
  void DoUpdatePalette() override {
    GetPalette().Clear();
    FillUlaPlusPalette(GetMasterPalette256(), ptV11);
  }
  void Create() override {
    TPxDestFixedSizeEngineOptions::Create();
    SetPaletteMode(TPxPaletteMode::Color);
    SetDitherMethod(TPxDitherMethod::None);
  }
};

// ---------------------------------------------------------------------------------------------------------
// Conversions

// The picture ASource as an image of cells ACellWidth x ACellHeight over a screen of the same size
// ("Internal error" otherwise: the screens do no bounds checks).
template <class TImage, class... TArgs>
std::unique_ptr<TImage> MakeCellImage(const TBitmap32 &ASource, const TPxData &AScreen, int32_t ACellWidth,
                                      int32_t ACellHeight, TArgs... AArgs) {
  // The size check comes before a single pixel is written. Extra arguments follow the bitmap, as
  // the two flags of TPxElementZXLayerImage do.
  auto image = std::make_unique<TImage>(ACellWidth, ACellHeight, ASource, AArgs...);
  if (image->Width() != AScreen.Width() || image->Height() != AScreen.Height())
    RaiseInternalError();
  return image;
}

// The attribute conversion over the base palette into AScreen: grey or colour.  AZxGreys: the working
// palette afterwards holds the ZX model greys in "Gray" (what the Timex hi-colour preview shows).
std::unique_ptr<TPxBitmap> ConvertElementZxAttributes(TPxCancel ACancel, const TBitmap32 &ASource,
                                                      TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                                      TPxCellScreen &AScreen, bool AZxGreys) {
  // Cells are 8 pixels wide here; the height comes from the options, 8 for the standard screen and
  // 4 for HRC.
  auto image = MakeCellImage<TPxSpectrumZxColorImage>(ASource, AScreen, 8, AOptions.GetCellHeight());
  // Filled anew on each run, since a grey run with AZxGreys leaves other colours in the working
  // palette. Those greys are built only after the conversion, which itself needs the base colours.
  FillElementZxPalette(AOptions.GetPalette());
  std::unique_ptr<TPxBitmap> preview;
  if (AOptions.PaletteMode() == TPxPaletteMode::Gray) {
    preview = image->ConvertGray(ACancel, AOptions, &AProgress, &AScreen);
    if (AZxGreys)
      AOptions.BuildZxModelPaletteGray();
  } else {
    preview = image->Convert(ACancel, AOptions, &AProgress, &AScreen);
  }
  // The pixels now stand in their final places, so the mirror is switched off. Left on, it would
  // turn later reads round once more.
  preview->SetMirror(false);
  AScreen.SetMirror(false);
  return preview;
}

// AColorUsage has three states: negative leaves the colour usage control out, as in the KLayer
// modes, while 0 and 1 add it with false or true.
void DeclareElementZxCellUI(IPxPanelBuilder &ABuilder, uint32_t AModes, int AColorUsage) {
  ABuilder.AddPositionControls(0);
  ABuilder.AddPaletteSeparator();
  ABuilder.AddPaletteModeControls(AModes);
  if (AColorUsage >= 0)
    ABuilder.AddColorUsageControls(AColorUsage != 0);
  ABuilder.AddDitheringControls(false, true);
}

constexpr uint32_t GrayAndColor = PxPaletteModeBit(TPxPaletteMode::Gray) | PxPaletteModeBit(TPxPaletteMode::Color);

// ---------------------------------------------------------------------------------------------------------
// Engines

class TPxElementZXEngine : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return ElementZxPlatformName; }
};

// "256x192x4" and "512x192x4 HRC": one attribute screen; the bitmap alone in "Black/white".
class TPxElementZXSCREngine : public TPxElementZXEngine {
public:
  std::string_view ModeName() const override { return "256x192x4"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxElementZXSCREngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    DeclareElementZxCellUI(ABuilder, PxPaletteModeBit(TPxPaletteMode::BlackWhite) | GrayAndColor, 1);
  }
  void UpdateControlStates(IPxPanelControls &AControls, const TPxDestEngineOptions &AOptions) const override {
    UpdateZxSpectrumColorUsageState(AControls, AOptions);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    auto streams = std::make_unique<TPxStreamList>();
    const TPxPaletteMode mode = AOptions.PaletteMode();
    if (mode != TPxPaletteMode::BlackWhite && mode != TPxPaletteMode::Gray && mode != TPxPaletteMode::Color)
      RaiseInternalError();
    std::unique_ptr<TPxCellScreen> screen = CreateModeScreen(mode, *streams);
    std::unique_ptr<TPxBitmap> preview;
    if (mode == TPxPaletteMode::BlackWhite) {
      TPxImage image(ASource);
      if (image.Width() != screen->Width() || image.Height() != screen->Height())
        RaiseInternalError();
      TPxPalette256 &work = AOptions.GetPalette();
      work.SetWhiteBlack();
      // Dark pixels take index 1, black, and light ones index 0, white, so a set bit is black. The
      // stream holds the bitmap alone in this mode, and no attribute may be written.
      preview = image.ConvertToTwoColors(ACancel, AOptions, screen.get(), &work, 1, 0);
    } else {
      preview = ConvertElementZxAttributes(ACancel, ASource, AOptions, AProgress, *screen, false);
    }
    // Handed over after the last step that can fail, so an exception leaves the caller's list as
    // it was. Moving the owner does not move the stream bytes the screen points to.
    AStreams = std::move(streams);
    return preview;
  }

protected:
  // The hook through which the HRC mode reuses Convert. The screen class and the stream size must
  // change together, because the screen writes without bounds checks. The stream list owns the
  // bytes; the screen only borrows them and must not be used after the list is gone.
  virtual std::unique_ptr<TPxCellScreen> CreateModeScreen(TPxPaletteMode AMode, TPxStreamList &AStreams) const {
    const int64_t size = AMode == TPxPaletteMode::BlackWhite ? ElementZxScrBitmapSize : ElementZxScrSize;
    return std::make_unique<TPxZxSpectrumColorScreen>(AStreams.Add("scr", size).Memory());
  }
};

// The HRC form of the standard mode. Convert is inherited: the 8 x 4 cells come from the options
// and the linear layout from the screen. The stream has 12288 bytes in black and white and 12288 +
// 3072 = 15360 with attributes.
class TPxElementZXHRCEngine final : public TPxElementZXSCREngine {
public:
  std::string_view ModeName() const override { return "512x192x4 HRC"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxElementZXHRCEngineOptions>();
  }

protected:
  std::unique_ptr<TPxCellScreen> CreateModeScreen(TPxPaletteMode AMode, TPxStreamList &AStreams) const override {
    const int64_t size = AMode == TPxPaletteMode::BlackWhite ? ElementZxHrcBitmapSize : ElementZxHrcSize;
    return std::make_unique<TPxElementZXHRCScreen>(AStreams.Add("hrc", size).Memory());
  }
};

// "256x192x4 Giga" and "512x192x4 HRC Giga": two attribute screens shown alternately.
class TPxElementZXSCRGigaEngine : public TPxElementZXEngine {
public:
  std::string_view ModeName() const override { return "256x192x4 Giga"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxElementZXSCRGigaEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    DeclareElementZxCellUI(ABuilder, GrayAndColor, 0);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    auto streams = std::make_unique<TPxStreamList>();
    std::unique_ptr<TPxCellGigaScreen> screen = CreateGigaScreen(*streams);
    const TPxPaletteMode mode = AOptions.PaletteMode();
    if (mode != TPxPaletteMode::Gray && mode != TPxPaletteMode::Color)
      RaiseInternalError();
    auto image =
        MakeCellImage<TPxElementZXGigaImage>(ASource, *screen, AOptions.GetCellWidth(), AOptions.GetCellHeight());
    // The working palette holds the 16 base colours, not the mixes. BeforeConvert takes the normal
    // white from it, while the 256 mixes live inside the image.
    FillElementZxPalette(AOptions.GetPalette());
    std::unique_ptr<TPxBitmap> preview = mode == TPxPaletteMode::Gray
                                             ? image->ConvertGray(ACancel, AOptions, &AProgress, screen.get())
                                             : image->Convert(ACancel, AOptions, &AProgress, screen.get());
    preview->SetMirror(false);
    AStreams = std::move(streams);
    return preview;
  }

protected:
  virtual std::unique_ptr<TPxCellGigaScreen> CreateGigaScreen(TPxStreamList &AStreams) const {
    return std::make_unique<TPxZxSpectrumGigascreenScreen>(AStreams.Add("sgs", ElementZxScrGigaSize).Memory());
  }
};

// The HRC form of the two-frame mode, with frame 1 at offset 0 and frame 2 at 15360 of a
// 30720-byte stream. Only the geometry differs; the mixes and the conversion are inherited.
class TPxElementZXHRCGigaEngine final : public TPxElementZXSCRGigaEngine {
public:
  std::string_view ModeName() const override { return "512x192x4 HRC Giga"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxElementZXHRCGigaEngineOptions>();
  }

protected:
  std::unique_ptr<TPxCellGigaScreen> CreateGigaScreen(TPxStreamList &AStreams) const override {
    return std::make_unique<TPxElementZXHRCPairScreen>(AStreams.Add("hgs", ElementZxHrcGigaSize).Memory(), 0,
                                                       ElementZxHrcSize);
  }
};

// "256x192x4 KLayer" and "512x192x4 HRC KLayer": an overlay screen over a base screen.
class TPxElementZXSCRLayerEngine : public TPxElementZXEngine {
public:
  std::string_view ModeName() const override { return "256x192x4 KLayer"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxElementZXSCRGigaEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    DeclareElementZxCellUI(ABuilder, GrayAndColor, -1);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    auto streams = std::make_unique<TPxStreamList>();
    std::unique_ptr<TPxCellGigaScreen> screen = CreateLayerScreen(*streams);
    // The flags choose the KLayer attributes (not HRXC) with an overlay screen.
    auto image = MakeCellImage<TPxElementZXLayerImage>(ASource, *screen, AOptions.GetCellWidth(),
                                                       AOptions.GetCellHeight(), false, true);
    // The corrections become part of the picture here, and the options are zeroed so that a later
    // step reading them does not apply them twice. The options belong to the caller and come back
    // with the zeros.
    image->ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
    AOptions.SetLightnessFix(0);
    AOptions.SetSaturationFix(0);
    FillElementZxPalette(AOptions.GetPalette());
    std::unique_ptr<TPxBitmap> preview;
    if (AOptions.PaletteMode() == TPxPaletteMode::Gray)
      preview = image->ConvertGray(ACancel, AOptions, &AProgress, screen.get());
    else if (AOptions.PaletteMode() == TPxPaletteMode::Color)
      preview = image->Convert(ACancel, AOptions, &AProgress, screen.get());
    else
      RaiseInternalError();
    preview->SetMirror(false);
    AStreams = std::move(streams);
    return preview;
  }

protected:
  virtual std::unique_ptr<TPxCellGigaScreen> CreateLayerScreen(TPxStreamList &AStreams) const {
    return std::make_unique<TPxElementZXSCRLayerScreen>(AStreams.Add("skl", ElementZxScrLayerSize).Memory());
  }
};

// Shares its options with the HRC Giga mode, as both use 8 x 4 cells and method V2. The base is
// passed as the first screen at 15360 and the overlay as the second at 0; the byte for the
// transparent colour lies behind both, at 30720.
class TPxElementZXHRCLayerEngine final : public TPxElementZXSCRLayerEngine {
public:
  std::string_view ModeName() const override { return "512x192x4 HRC KLayer"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxElementZXHRCGigaEngineOptions>();
  }

protected:
  std::unique_ptr<TPxCellGigaScreen> CreateLayerScreen(TPxStreamList &AStreams) const override {
    return std::make_unique<TPxElementZXHRCPairScreen>(AStreams.Add("hkl", ElementZxHrcLayerSize).Memory(),
                                                       ElementZxHrcSize, 0);
  }
};

// The preview of a ULAplus conversion numbered as the file's palette: each CLUT's inks (entries 0..7)
// before its papers (8..15), where the working palette lays the papers out first; 64 entries, as the file
// holds.  The colours stay.
std::unique_ptr<TPxBitmap> UlaPlusPreviewInFileOrder(const TPxBitmap &APreview) {
  // The renumbering works on palette indices of one byte, so a preview of another depth is
  // refused.
  if (APreview.BitsPerPixel() != 8)
    RaiseInternalError();
  const TPxPalette256 &working = APreview.Palette();
  const int32_t count = working.GetCount();
  TPxColor black;
  black.Reset();
  black.InitRGB(0, 0, 0);
  // The file always holds the 64 entries of the four CLUTs; the ones no colour takes are black there.
  if (count > UlaPlusPaletteSize)
    RaiseInternalError();
  std::vector<TPxColor> entries(static_cast<size_t>(UlaPlusPaletteSize), black);
  // Entries and pixels must go through the same mapping: each pixel then gets a new number and
  // keeps its colour. The count check above keeps the writes to the 64 entries of the vector.
  for (int32_t e = 0; e < count; ++e)
    entries[static_cast<size_t>(UlaPlusPaletteBytePosition(e))] = *working.GetPColor(e);
  TPxPalette256 palette;
  for (const TPxColor &entry : entries)
    palette.AddColor(entry);
  auto preview = std::make_unique<TPxBitmap8>(APreview.Width(), APreview.Height(), &palette);
  for (int32_t y = 0; y < APreview.Height(); ++y)
    for (int32_t x = 0; x < APreview.Width(); ++x)
      preview->SetPixel(x, y, UlaPlusPaletteBytePosition(APreview.GetPixel(x, y)));
  return preview;
}

// "256x192x4 ULA+": the ULAplus screen of 6976 bytes, type "v1.1" only; the preview numbers its colours as
// the file does.
class TPxElementZXSCRUlaPlusEngine final : public TPxULAPlusEngine {
public:
  std::string_view PlatformName() const override { return ElementZxPlatformName; }
  std::string_view ModeName() const override { return "256x192x4 ULA+"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxElementZXSCRUlaPlusEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddPaletteSeparator();
    ABuilder.AddPaletteModeControls(PxPaletteModeBit(TPxPaletteMode::Gray) | PxPaletteModeBit(TPxPaletteMode::Color17) |
                                    PxPaletteModeBit(TPxPaletteMode::Color64) |
                                    PxPaletteModeBit(TPxPaletteMode::Custom));
    ABuilder.AddResultPalette(16, 4, true);
    // The 17 colours of the ULAplus layout in which every pair shares a CLUT.
    ABuilder.AddFixedPaletteControls(17, 1);
    ABuilder.AddDitheringControls(false, true);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *APalette1,
                                     TPxPalette256 *APalette2, TPxDestEngineOptions &AOptions,
                                     TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    // The preview of the base engine is a temporary that lives to the end of this expression, long
    // enough to be renumbered into a new bitmap. The base call has filled AStreams by then.
    return UlaPlusPreviewInFileOrder(
        *TPxULAPlusEngine::Convert(ACancel, ASource, APalette1, APalette2, AOptions, AProgress, AStreams));
  }
};

// "256x192x4 Timex HiColor": the 8x1 attribute conversion over the base palette, ".thc".
class TPxElementZXTimexHiColorEngine final : public TPxZxSpectrumMultiColor1Engine {
public:
  std::string_view PlatformName() const override { return ElementZxPlatformName; }
  std::string_view ModeName() const override { return "256x192x4 Timex HiColor"; }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddPaletteSeparator();
    ABuilder.AddPaletteModeControls(GrayAndColor);
    ABuilder.AddColorUsageControls(true);
    ABuilder.AddDitheringControls(true, true);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    auto streams = std::make_unique<TPxStreamList>();
    TPxTimexExtendedScreen screen(streams->Add("thc", ElementZxTimexHiColorSize).Memory());
    // The last argument asks for the ZX model greys in the working palette after a grey run; the
    // standard and HRC modes pass false and keep the base colours there.
    std::unique_ptr<TPxBitmap> preview =
        ConvertElementZxAttributes(ACancel, ASource, AOptions, AProgress, screen, true);
    AStreams = std::move(streams);
    return preview;
  }
};

// "512x192x1 Timex HiRes": the Timex hi-res screen, ".thr".
class TPxElementZXTimexHiResEngine final : public TPxElementZXEngine {
public:
  std::string_view ModeName() const override { return "512x192x1 Timex HiRes"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxTimexMonoEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override { DeclareTimexMonoUI(ABuilder); }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    auto streams = std::make_unique<TPxStreamList>();
    // The shared Timex routine gets the list itself, still local here, and the name for its
    // stream.
    std::unique_ptr<TPxBitmap> preview = ConvertTimexHiRes(ACancel, ASource, AOptions, *streams, "thr");
    AStreams = std::move(streams);
    return preview;
  }
};

// "128x96x4 Radastan": 4-bit pixels and 16 ULAplus "v1.1" colour codes, ".rds".
class TPxElementZXRadastanEngine final : public TPxElementZXEngine {
public:
  std::string_view ModeName() const override { return "128x96x4 Radastan"; }
  int32_t PixelScale() const override { return 2; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxElementZXRadastanEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddPaletteSeparator();
    ABuilder.AddPaletteModeControls(PxPaletteModeBit(TPxPaletteMode::BlackWhite) | GrayAndColor |
                                    PxPaletteModeBit(TPxPaletteMode::Custom));
    ABuilder.AddResultPalette(16, 1, true);
    ABuilder.AddFixedPaletteControls(16, 1);
    ABuilder.AddDitheringControls(false, false);
  }
  // Only these 256 colours are offered, because a colour outside them has no code to store.
  void FillCustomPalette(const TPxDestEngineOptions &, TPxPalette256 &APalette, int32_t &) const override {
    FillUlaPlusPalette(APalette, ptV11);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    auto streams = std::make_unique<TPxStreamList>();
    TPxStream &stream = streams->Add("rds", ElementZxRadastanSize);
    // All 256 colours in the order of their codes: the index of a colour here is the byte written
    // for it below.
    TPxPalette256 full;
    FillUlaPlusPalette(full, ptV11);
    TPxImage image(ASource);
    if (image.Width() != ElementZxRadastanWidth || image.Height() != ElementZxRadastanHeight)
      RaiseInternalError();
    // As in the layer modes, the corrections go into the picture once and the options are zeroed
    // against a second use.
    image.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
    AOptions.SetLightnessFix(0);
    AOptions.SetSaturationFix(0);
    TPxScreen4 screen(ElementZxRadastanWidth, ElementZxRadastanHeight, stream.Memory());
    TPxPalette256 &work = AOptions.GetPalette();
    TPxPalette256 &fixed = AOptions.GetFixedPalette();
    std::unique_ptr<TPxBitmap> preview;
    switch (AOptions.PaletteMode()) {
    case TPxPaletteMode::BlackWhite: {
      work.SetBlackWhite();
      // Both are indices into the fixed palette, not into the working one. An empty fixed palette
      // becomes black and white, at 0 and 1. Otherwise MergeColorPair brings the two colours into
      // the fixed palette, with 16 as its limit, and reports where they stand.
      int32_t dark = 0, light = 1;
      if (fixed.GetCount() == 0)
        fixed.SetBlackWhite();
      else
        fixed.MergeColorPair(&work, 16, dark, light);
      preview = image.ConvertToTwoColors(ACancel, AOptions, &screen, &fixed, dark, light);
      // The pixels index the fixed palette, so it must become the working one, from which the
      // colour codes are written below.
      work.Assign(&fixed);
      break;
    }
    case TPxPaletteMode::Gray:
      BuildUlaPlusGrayPalette(work, ptV11);
      AOptions.SetUseAsGrayPalette(true);
      if (fixed.GetCount() == 0) {
        preview = image.ConvertToPalette(ACancel, AOptions, &screen, &work, nullptr);
      } else {
        int32_t dark = 0, light = 0;
        // On true the picture is fitted to the greys and converted with all of them; on false just
        // two greys are used, at the indices dark and light. Either way the fixed palette is the
        // one the pixels refer to, which is why it is then assigned to the working palette.
        if (fixed.MergeCellPalette(&work, 16, dark, light)) {
          image.FitLuminanceToPalette(work);
          preview = image.ConvertToPalette(ACancel, AOptions, &screen, &work, &fixed);
        } else {
          // The screen takes the fixed palette's indices of the two greys, as the preview does.
          preview = image.ConvertToTwoColors(ACancel, AOptions, &screen, &fixed, dark, light);
        }
        work.Assign(&fixed);
      }
      break;
    case TPxPaletteMode::Color:
    case TPxPaletteMode::Custom:
      // The quantisation chooses up to 16 of the 256 colours and leaves them in the working
      // palette. The luminance is fitted to that choice, so the two steps cannot change places.
      QuantizePalette(ACancel, image, full, 16, AOptions);
      image.FitLuminanceToPalette(work);
      preview = image.ConvertToPalette(ACancel, AOptions, &screen, &work, nullptr);
      break;
    default: RaiseInternalError();
    }
    // A pixel has 4 bits and the stream only 16 bytes behind the bitmap, so a longer palette would
    // write past the end.
    if (work.GetCount() > 16)
      RaiseInternalError();
    // Each working colour must occur exactly in the full palette, as its index there is the code.
    // Sixteen colours fill bytes 6144..6159, the end of the file; with fewer, the loop stops
    // earlier.
    for (int32_t i = 0; i < work.GetCount(); ++i)
      stream.Memory()[ElementZxRadastanPalette + i] = static_cast<uint8_t>(full.ExactIndexOfStdRGB(work.GetStdRGB(i)));
    AStreams = std::move(streams);
    return preview;
  }
};

// "512x192x4 HRXC" and "512x192x4 HRXC KLayer": at most 17 colours of the whole RGB space laid out as 16
// inks and 16 papers (and 16 overlay colours).
class TPxElementZXHRXCEngine : public TPxElementZXEngine {
public:
  std::string_view ModeName() const override { return "512x192x4 HRXC"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxElementZXHRXCEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddPaletteSeparator();
    ABuilder.AddPaletteModeControls(GrayAndColor);
    ABuilder.AddResultPalette(16, Layer() ? 4 : 2, true);
    ABuilder.AddDitheringControls(false, true);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    const bool layer = Layer();
    auto streams = std::make_unique<TPxStreamList>();
    TPxStream &stream = streams->Add(layer ? "xkl" : "hrx", layer ? ElementZxHrxcLayerSize : ElementZxHrxcSize);
    // In the layer file the overlay screen takes 0..15359, its palette 15360..15455, the base
    // screen 15456..30815, its palette 30816..30911 and the transparent index 30912. The base is
    // again passed as the first screen.
    uint8_t *bytes = stream.Memory();
    std::unique_ptr<TPxCellScreen> screen;
    if (layer)
      screen = std::make_unique<TPxElementZXHRCPairScreen>(bytes, ElementZxHrxcSize, 0);
    else
      screen = std::make_unique<TPxElementZXHRCScreen>(bytes);
    auto image = MakeCellImage<TPxElementZXLayerImage>(ASource, *screen, AOptions.GetCellWidth(),
                                                       AOptions.GetCellHeight(), true, layer);
    image->ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
    AOptions.SetLightnessFix(0);
    AOptions.SetSaturationFix(0);
    const TPxPaletteMode mode = AOptions.PaletteMode();
    const bool gray = mode == TPxPaletteMode::Gray;
    // The plain mode also accepts Color17; the layer mode takes grey and colour only.
    if (!gray && mode != TPxPaletteMode::Color && (layer || mode != TPxPaletteMode::Color17))
      RaiseInternalError();
    // This pointer owns the palette that colorSpace refers to, so it must live until the last
    // quantisation is done.
    std::unique_ptr<TPxPaletteRGB> space = TPxPaletteRGB::CreateFromType(ptRGB888, gray);
    TPxPalette &colorSpace = gray ? static_cast<TPxPalette &>(*space->GrayPalette()) : *space;
    // Grey comes before the quantisation, so that the colours are picked from grey pixels. The
    // MakeGray inside ConvertGray would be too late for that.
    if (gray)
      image->MakeGray();
    TPxPalette256 &work = AOptions.GetPalette();
    QuantizePalette(ACancel, *image, colorSpace, HrxcMaxColors, AOptions);
    // The quantisation answers in the working palette, which the next steps overwrite, so the
    // result is copied out first.
    TPxPalette256 colors;
    colors.Assign(&work);
    TPxPalette256 overlays;
    if (layer) {
      // The overlay colours: a second quantisation that keeps the 17 colours fixed.
      TPxPalette256 savedFixed;
      savedFixed.Assign(&AOptions.GetFixedPalette());
      // The 17 colours stand in as the fixed palette for the second quantisation, and the caller's
      // own fixed palette is put back afterwards. The luminance fit reads them from there, so it
      // must run before the restore.
      AOptions.SetFixedPalette(&colors);
      QuantizePalette(ACancel, *image, colorSpace, 16, AOptions);
      overlays.Assign(&work);
      image->FitLuminanceToPalette(AOptions.GetFixedPalette());
      AOptions.SetFixedPalette(&savedFixed);
    } else {
      image->FitLuminanceToPalette(work);
    }
    // From here the working palette is ordered by role. This must precede the conversion, because
    // the candidates, the attribute nibbles and the preview pixels all use these positions.
    SplitElementZxHrxcPalette(colors, work, layer ? HrxcLayerEntries : HrxcEntries);
    // At most 16 overlay colours have a place, entries 32..47; with fewer, the remaining ones stay
    // black from the split.
    for (int32_t k = 0; k < std::min(overlays.GetCount(), 16); ++k) {
      const TPxStdRGBColor c = overlays.GetStdRGB(k);
      work.GetPColor(HrxcOverlayBase + k)->SetStdRGB(c);
    }
    // The entries were changed through pointers, so the palette is told explicitly.
    work.Changed();
    std::unique_ptr<TPxBitmap> preview = gray ? image->ConvertGray(ACancel, AOptions, &AProgress, screen.get())
                                              : image->Convert(ACancel, AOptions, &AProgress, screen.get());
    preview->SetMirror(false);
    // Palette bytes, blue, green, red: the base screen's entries 0..31 after its attributes, the overlay
    // screen's entries 32..63 after its own.
    auto writeEntries = [&work, bytes](int32_t AFirst, int32_t AOffset) {
      // Runs after the conversion and reads the same working palette the attributes refer to.
      // Entry 33 is the second of the overlay palette: its blue byte goes to 15360 + 3 = 15363,
      // with green and red behind it.
      for (int32_t i = 0; i < HrxcEntries; ++i) {
        const TPxStdRGBColor c = work.GetStdRGB(AFirst + i);
        bytes[AOffset + 3 * i] = c.B;
        bytes[AOffset + 3 * i + 1] = c.G;
        bytes[AOffset + 3 * i + 2] = c.R;
      }
    };
    if (layer) {
      writeEntries(0, ElementZxHrxcSize + ElementZxHrxcPalette);
      writeEntries(HrxcOverlayBase, ElementZxHrxcPalette);
      // The last byte of the file, at 30912, behind the base screen's palette.
      bytes[ElementZxHrxcLayerSize - 1] = HrxcLayerTransparent;
    } else {
      writeEntries(0, ElementZxHrxcPalette);
    }
    AStreams = std::move(streams);
    return preview;
  }

protected:
  // Decides everything that differs between the two HRXC modes: stream name and size, one screen
  // or two, the second quantisation, and 32 or 64 palette entries. The derived class overrides
  // nothing else but the mode name.
  virtual bool Layer() const { return false; }
};

class TPxElementZXHRXCLayerEngine final : public TPxElementZXHRXCEngine {
public:
  std::string_view ModeName() const override { return "512x192x4 HRXC KLayer"; }

protected:
  bool Layer() const override { return true; }
};

// One object per mode. The engine classes here add no data members, and Convert is const: what a
// run needs lives in its local variables and in the options passed in.
const TPxElementZXSCREngine ElementZXSCREngine;
const TPxElementZXSCRGigaEngine ElementZXSCRGigaEngine;
const TPxElementZXSCRLayerEngine ElementZXSCRLayerEngine;
const TPxElementZXSCRUlaPlusEngine ElementZXSCRUlaPlusEngine;
const TPxElementZXTimexHiColorEngine ElementZXTimexHiColorEngine;
const TPxElementZXTimexHiResEngine ElementZXTimexHiResEngine;
const TPxElementZXRadastanEngine ElementZXRadastanEngine;
const TPxElementZXHRCEngine ElementZXHRCEngine;
const TPxElementZXHRCGigaEngine ElementZXHRCGigaEngine;
const TPxElementZXHRCLayerEngine ElementZXHRCLayerEngine;
const TPxElementZXHRXCEngine ElementZXHRXCEngine;
const TPxElementZXHRXCLayerEngine ElementZXHRXCLayerEngine;

} // namespace

// A mode needs both an object above and a line here; without the line it does not get into the
// list. The 256-wide, Timex and Radastan modes come first, then the HRC family.
void RegisterPlatformElementZX(TPxDestEngineList &AList) {
  AList.AddEngine(ElementZXSCREngine);
  AList.AddEngine(ElementZXSCRGigaEngine);
  AList.AddEngine(ElementZXSCRLayerEngine);
  AList.AddEngine(ElementZXSCRUlaPlusEngine);
  AList.AddEngine(ElementZXTimexHiColorEngine);
  AList.AddEngine(ElementZXTimexHiResEngine);
  AList.AddEngine(ElementZXRadastanEngine);
  AList.AddEngine(ElementZXHRCEngine);
  AList.AddEngine(ElementZXHRCGigaEngine);
  AList.AddEngine(ElementZXHRCLayerEngine);
  AList.AddEngine(ElementZXHRXCEngine);
  AList.AddEngine(ElementZXHRXCLayerEngine);
}
