/*
 * Implements the options, screen layouts and candidate cell lists of the 256-pixel-wide ZX modes.
 * The screens turn pixel and cell coordinates into offsets in the caller's memory and change
 * single bits or attribute bytes there. The list constructors fill themselves with the colour sets
 * that a cell may take. A two-frame cell collects its mixes in a scratch palette shared by its
 * thread and keeps their sorted codes, which the gigascreen list then uses to drop repeated and
 * contained sets before it builds the union palette.
 */
#include "PxSavePlatformZxSpectrumCommon.h"

#include "PxPalette.h"
#include "PxPaletteType.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------------------------------------
// Options

TPxSize64 TPxZxSpectrumEngineOptions::GetNativeSize() const {
  return PxMakeSize(256, 192);
}

int32_t TPxZxSpectrumEngineOptions::GetCellWidth() const {
  return 8;
}

int32_t TPxZxSpectrumEngineOptions::GetCellHeight() const {
  return 8;
}

void TPxZxSpectrumMultiColor1EngineOptions::Create() {
  // The base setup runs first, so the values below have the last word; a derived Create follows
  // the same order.
  TPxZxSpectrumEngineOptions::Create();
  SetPaletteType(ptColoredLinear);
  SetPaletteMode(TPxPaletteMode::Color);
  SetLimitErrorInsideBlock(false);
  SetLimitErrorAtBlockBoundary(false);
  SetDitherMethod(static_cast<TPxDitherMethod>(2));
  SetErrorDiffusion(90);
}

// Only the height changes, the width of 8 being inherited. A 192-line picture then has 192
// attribute rows of 32 bytes, 6144 in all, which is as much as its bitmap.
int32_t TPxZxSpectrumMultiColor1EngineOptions::GetCellHeight() const {
  return 1;
}

void TPxZxSpectrumMultiColor1EngineOptions::DoUpdatePalette() {
  if (PaletteMode() == TPxPaletteMode::Gray)
    BuildZxModelPaletteGray();
  else
    BuildZxModelPalette();
}

TPxSize64 TPxZxSpectrumMultiColor1EngineInterlacedOptions::GetNativeSize() const {
  return PxMakeSize(256, 384);
}

void TPxZxSpectrumMultiColor1EngineInterlacedOptions::Create() {
  TPxZxSpectrumMultiColor1EngineOptions::Create();
  SetPixelAspect(17); // "2:1"
}

// ---------------------------------------------------------------------------------------------------------
// Screens

namespace {

// The leftmost pixel of a byte is its top bit: x = 0 gives 0x80, x = 10 gives 0x20.
constexpr uint8_t BitMask(int32_t x) {
  return static_cast<uint8_t>(0x80 >> (x & 7));
}

void WriteBit(uint8_t &AByte, int32_t x, bool ASet) {
  if (ASet)
    AByte |= BitMask(x);
  else
    AByte &= static_cast<uint8_t>(~BitMask(x));
}

// 32 cell columns a row on every 256-pixel screen.
constexpr int32_t ZxColumns = 32;

// Pixel x (already mirrored) of line y on the 256x192 screen starting at AScreen.
int32_t ReadZxPixel(const uint8_t *AScreen, int32_t x, int32_t y) {
  return (AScreen[ZxLineAddress(y) + (x >> 3)] & BitMask(x)) ? 1 : 0;
}

void WriteZxPixel(uint8_t *AScreen, int32_t x, int32_t y, int32_t color) {
  WriteBit(AScreen[ZxLineAddress(y) + (x >> 3)], x, color != 0);
}

// The attribute of a cell on the 256x192 screen starting at AScreen; the columns mirror with the picture.
uint8_t &ZxAttr(uint8_t *AScreen, bool AMirror, int32_t cellX, int32_t cellY) {
  // The result is a reference, so one helper serves both reading and writing. Mirrored cell (0, 2)
  // becomes column 31 and lies at 6144 + 64 + 31 = 6239.
  if (AMirror)
    cellX = ZxColumns - 1 - cellX;
  return AScreen[ZxBitmapSize + cellY * ZxColumns + cellX];
}

} // namespace

TPxZxSpectrumColorScreen::TPxZxSpectrumColorScreen(uint8_t *AMemory) : TPxCellScreen(256, 192, AMemory) {
  // 256 pixels at one bit each make 32 bytes. Successive lines are not 32 bytes apart in memory,
  // so a line must be reached through GetScanline and not by stepping this amount.
  FBytesPerLine = 32;
}

uint8_t *TPxZxSpectrumColorScreen::GetScanline(int32_t AIndex) const {
  return FBits + ZxLineAddress(AIndex);
}

int32_t TPxZxSpectrumColorScreen::GetPixel(int32_t x, int32_t y) const {
  return ReadZxPixel(FBits, MirrorX(x), y);
}

void TPxZxSpectrumColorScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  WriteZxPixel(FBits, MirrorX(x), y, color);
}

int32_t TPxZxSpectrumColorScreen::GetAttr(int32_t cellX, int32_t cellY) const {
  return ZxAttr(FBits, FMirror, cellX, cellY);
}

void TPxZxSpectrumColorScreen::SetAttr(int32_t cellX, int32_t cellY, int32_t attr) {
  ZxAttr(FBits, FMirror, cellX, cellY) = static_cast<uint8_t>(attr);
}

void TPxZxSpectrumMulticolor1Screen::CopyLinear(const TPxZxSpectrumColorScreen &ASource) {
  const uint8_t *source = ASource.Bits();
  for (int32_t line = 0; line < 192; ++line)
    std::memmove(FBits + line * ZxColumns, source + ZxLineAddress(line), ZxColumns);
  // The attributes are 192 rows of 32 bytes, the same 6144 bytes as the bitmap, which is why
  // ZxBitmapSize serves as both offset and length.
  std::memmove(FBits + ZxBitmapSize, source + ZxBitmapSize, ZxBitmapSize);
}

namespace {

// Each half of the interlaced pair is one 8x1 multicolour screen.
constexpr int32_t InterlacedHalfSize = 12288;

} // namespace

TPxZxSpectrumMultiColor1InterlacedScreen::TPxZxSpectrumMultiColor1InterlacedScreen(int32_t AWidth, int32_t AHeight,
                                                                                   uint8_t *AMemory)
    : TPxCellScreen(AWidth, AHeight, AMemory) {
  FBytesPerLine = 32;
}

int32_t TPxZxSpectrumMultiColor1InterlacedScreen::GetPixel(int32_t, int32_t) const {
  return 0;
}

void TPxZxSpectrumMultiColor1InterlacedScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  WriteZxPixel(FBits + InterlacedHalfSize * (y & 1), MirrorX(x), y >> 1, color);
}

int32_t TPxZxSpectrumMultiColor1InterlacedScreen::GetAttr(int32_t, int32_t) const {
  return 0;
}

void TPxZxSpectrumMultiColor1InterlacedScreen::SetAttr(int32_t cellX, int32_t cellY, int32_t attr) {
  if (FMirror)
    cellX = FWidth / 8 - 1 - cellX;
  FBits[InterlacedHalfSize * (cellY & 1) + ZxBitmapSize + ZxLineAddress(cellY >> 1) + cellX] =
      static_cast<uint8_t>(attr);
}

// The standard arrangement puts the bitmaps at 0 and 6912 and the attributes at 6144 and 13056.
TPxZxSpectrumGigascreenScreen::TPxZxSpectrumGigascreenScreen(uint8_t *AMemory)
    : TPxZxSpectrumGigascreenScreen(AMemory, 0, ZxBitmapSize, ZxScreenSize, ZxScreenSize + ZxBitmapSize) {}

TPxZxSpectrumGigascreenScreen::TPxZxSpectrumGigascreenScreen(uint8_t *AMemory, int32_t ABitmap0, int32_t AAttributes0,
                                                             int32_t ABitmap1, int32_t AAttributes1)
    : TPxCellGigaScreen(256, 192, AMemory), FBitmap{ABitmap0, ABitmap1}, FAttributes{AAttributes0, AAttributes1} {
  FBytesPerLine = 32;
}

// Both frames share this code and differ only in the base offset. The method can be const and
// still return a writable byte, because FBits points to memory outside the object.
uint8_t &TPxZxSpectrumGigascreenScreen::AttributeByte(int32_t AFrame, int32_t cellX, int32_t cellY) const {
  if (FMirror)
    cellX = ZxColumns - 1 - cellX;
  return FBits[FAttributes[AFrame] + cellY * ZxColumns + cellX];
}

int32_t TPxZxSpectrumGigascreenScreen::GetPixel(int32_t x, int32_t y) const {
  return ReadZxPixel(FBits + FBitmap[0], MirrorX(x), y);
}

void TPxZxSpectrumGigascreenScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  WriteZxPixel(FBits + FBitmap[0], MirrorX(x), y, color);
}

int32_t TPxZxSpectrumGigascreenScreen::GetAttr(int32_t cellX, int32_t cellY) const {
  return AttributeByte(0, cellX, cellY);
}

void TPxZxSpectrumGigascreenScreen::SetAttr(int32_t cellX, int32_t cellY, int32_t attr) {
  AttributeByte(0, cellX, cellY) = static_cast<uint8_t>(attr);
}

// The second frame mirrors by the same flag as the first, so a pixel keeps the same place in both.
int32_t TPxZxSpectrumGigascreenScreen::GetPixel2(int32_t x, int32_t y) const {
  return ReadZxPixel(FBits + FBitmap[1], MirrorX(x), y);
}

void TPxZxSpectrumGigascreenScreen::SetPixel2(int32_t x, int32_t y, int32_t color) {
  WriteZxPixel(FBits + FBitmap[1], MirrorX(x), y, color);
}

int32_t TPxZxSpectrumGigascreenScreen::GetAttr2(int32_t cellX, int32_t cellY) const {
  return AttributeByte(1, cellX, cellY);
}

void TPxZxSpectrumGigascreenScreen::SetAttr2(int32_t cellX, int32_t cellY, int32_t attr) {
  AttributeByte(1, cellX, cellY) = static_cast<uint8_t>(attr);
}

TPxZxSpectrumBWScreen::TPxZxSpectrumBWScreen(uint8_t *AMemory) : TPxCellScreen(256, 192, AMemory) {
  FBytesPerLine = 32;
}

uint8_t *TPxZxSpectrumBWScreen::GetScanline(int32_t AIndex) const {
  return FBits + ZxLineAddress(AIndex);
}

int32_t TPxZxSpectrumBWScreen::GetPixel(int32_t x, int32_t y) const {
  x = MirrorX(x);
  // The result is the opposite of ReadZxPixel: a set bit reads as 0 (dark), a clear one as 1
  // (light).
  return (FBits[ZxLineAddress(y) + (x >> 3)] & (0x80 >> (x & 7))) ? 0 : 1;
}

void TPxZxSpectrumBWScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  uint8_t &byte = FBits[ZxLineAddress(y) + (x >> 3)];
  const auto mask = static_cast<uint8_t>(0x80 >> (x & 7));
  if (color != 0)
    byte &= static_cast<uint8_t>(~mask);
  else
    byte |= mask;
}

int32_t TPxZxSpectrumBWScreen::GetAttr(int32_t, int32_t) const {
  return 0;
}

// Writing nothing matters here: the memory may end after the 6144 bitmap bytes, so there is no
// attribute byte to store into.
void TPxZxSpectrumBWScreen::SetAttr(int32_t, int32_t, int32_t) {}

// ---------------------------------------------------------------------------------------------------------
// Two-colour candidate lists

namespace {

// DarkOnlyForceBright counts as dark too, so it selects colours 0..7; the lists here do nothing
// further about its brightness.
bool UsesDark(TPxColorUsage AUsage) {
  return AUsage != TPxColorUsage::BrightOnly;
}

bool UsesBright(TPxColorUsage AUsage) {
  return AUsage == TPxColorUsage::DarkAndBright || AUsage == TPxColorUsage::BrightOnly;
}

} // namespace

TPxZxSpectrumColorPaletteList::TPxZxSpectrumColorPaletteList(TPxColorUsage AColorUsage, TPxPalette256 &APalette,
                                                             bool ASuppressSingle) {
  if (!ASuppressSingle) {
    if (UsesDark(AColorUsage))
      for (int32_t i = 0; i <= 7; ++i)
        PxAddCellPair(*this, APalette, i, i);
    if (UsesBright(AColorUsage))
      for (int32_t i = 8; i <= 15; ++i)
        PxAddCellPair(*this, APalette, i, i);
  }
  // The two halves are added by separate calls because one bright bit covers both ink and paper of
  // a cell. Colours 2 and 10 therefore never meet in a pair.
  if (UsesDark(AColorUsage))
    PxAddCellSinglesAndPairs(*this, APalette, 0, 7, true);
  if (UsesBright(AColorUsage))
    PxAddCellSinglesAndPairs(*this, APalette, 8, 15, true);
}

TPxZxSpectrumColorNoFlashPaletteList::TPxZxSpectrumColorNoFlashPaletteList(TPxPalette256 &APalette,
                                                                           bool ASuppressSingle) {
  if (!ASuppressSingle)
    for (int32_t i = 0; i <= 15; ++i)
      PxAddCellPair(*this, APalette, i, i);
  // A single range over all 16 colours lets a dark colour pair with a bright one, unlike the split
  // ranges of the list above.
  PxAddCellSinglesAndPairs(*this, APalette, 0, 15, true);
}

TPxZxSpectrumGrayPaletteList::TPxZxSpectrumGrayPaletteList(TPxColorUsage, TPxPalette256 &APalette,
                                                           bool ASuppressSingle) {
  // Colour 8 is left out of the single cells because bright black looks the same as black. It
  // still appears in the pair (8, 15), which keeps both colours of that cell in the bright half.
  if (!ASuppressSingle)
    for (int32_t i : {0, 7, 15})
      PxAddCellPair(*this, APalette, i, i);
  PxAddCellPair(*this, APalette, 0, 7);
  PxAddCellPair(*this, APalette, 8, 15);
}

TPxZxSpectrumGrayNoFlashPaletteList::TPxZxSpectrumGrayNoFlashPaletteList(TPxPalette256 &APalette,
                                                                         bool ASuppressSingle) {
  if (!ASuppressSingle)
    for (int32_t i : {0, 7, 15})
      PxAddCellPair(*this, APalette, i, i);
  // These pairs may cross the halves, so colour 0 is the only black needed and 8 does not occur.
  PxAddCellPair(*this, APalette, 0, 7);
  PxAddCellPair(*this, APalette, 7, 15);
  PxAddCellPair(*this, APalette, 0, 15);
}

// ---------------------------------------------------------------------------------------------------------
// Two-frame cells

TPxZxSpectrumGigascreenPalette::TPxZxSpectrumGigascreenPalette(TPxPalette256 &APairPalette)
    : TPxCellPalette(TCompact{}), FPairPalette(APairPalette) {}

namespace {

// The colours of a two-frame cell are collected in a full palette, so that repeated mixes are merged
// exactly as TPxPalette256 merges them, and then kept as the cell palette's few entries.  One per thread.
TPxPalette256 &MixScratch() {
  // On the heap: a 53 KB thread-local object would enlarge every thread's static TLS block, which each
  // new thread then clears.
  thread_local std::unique_ptr<TPxPalette256> scratch;
  // Every call on a thread returns the same object with whatever the last user left in it. A user
  // must clear it first and take its results out before another cell is filled.
  if (!scratch)
    scratch = std::make_unique<TPxPalette256>();
  return *scratch;
}

} // namespace

void TPxZxSpectrumGigascreenPalette::SetColors(int32_t A, int32_t B, int32_t C, int32_t D) {
  FColors[0] = A;
  FColors[1] = B;
  FColors[2] = C;
  FColors[3] = D;
  // Colour c in both frames is pair entry c * 16 + c, which is c * 17: colour 5 is read from entry
  // 85.
  for (int k = 0; k < 4; ++k)
    FLuminances[k] = FPairPalette.GetLinGray(FColors[k] * 17);
  TPxPalette256 &palette = MixScratch();
  palette.Clear();
  // The count must be zero together with the cleared palette, because AddMixTo compares the two to
  // see whether a mix was new.
  FCount = 0;
  AddMixTo(palette, 0, A, C);
  AddMixTo(palette, 1, A, D);
  AddMixTo(palette, 2, B, C);
  AddMixTo(palette, 3, B, D);
  TakeMixes(palette);
}

// The present entries are loaded back into the scratch palette first, so that the new mix is
// merged against them and the palette count matches FCount. The cell has room for four distinct
// colours, and callers must stay within that.
void TPxZxSpectrumGigascreenPalette::AddMix(uint8_t ACombination, int32_t AX, int32_t AY) {
  TPxPalette256 &palette = MixScratch();
  palette.Clear();
  for (int32_t k = 0; k < FCount; ++k)
    palette.AddColor(Entry(k));
  AddMixTo(palette, ACombination, AX, AY);
  TakeMixes(palette);
}

void TPxZxSpectrumGigascreenPalette::AddMixTo(TPxPalette256 &APalette, uint8_t ACombination, int32_t AX, int32_t AY) {
  TPxColor &entry = *FPairPalette.GetPColor(AX * 16 + AY);
  if (entry.Excluded)
    return;
  APalette.AddUniqueColor(entry);
  // The count grows only for a colour not yet present, so a repeated mix leaves the first
  // combination in place. If (0, 7) and (7, 0) mix to the same colour, the cell of pair 0, 7 in
  // both frames holds combinations 0, 1 and 3.
  if (APalette.GetCount() > FCount) {
    FCombinations[FCount] = ACombination;
    FCount = APalette.GetCount();
  }
}

void TPxZxSpectrumGigascreenPalette::TakeMixes(TPxPalette256 &APalette) {
  FCodes.fill(0);
  for (int32_t k = 0; k < FCount; ++k) {
    const TPxStdRGBColor c = APalette.GetStdRGB(k);
    FCodes[k] = (uint32_t(c.R) << 16) | (uint32_t(c.G) << 8) | c.B;
  }
  // Only the codes are sorted, to make equal sets compare equal. The entries and FCombinations
  // stay in the order of collection, so Codes()[k] need not belong to entry k.
  std::sort(FCodes.begin(), FCodes.begin() + FCount);
  SetEntries(std::as_const(APalette).GetPColor(0), FCount);
}

namespace {

// A set of colour codes (at most four, sorted ascending) as one key: its size and the 24-bit codes.
struct TCodeKey {
  uint64_t High, Low;
  bool operator==(const TCodeKey &) const = default;
};

struct TCodeKeyHash {
  size_t operator()(const TCodeKey &AKey) const noexcept {
    // Different keys may share a hash value without harm, since the set also compares both key
    // halves in full.
    return std::hash<uint64_t>()(AKey.High * 0x9E3779B97F4A7C15ull ^ AKey.Low);
  }
};

// The codes must come in ascending order, or equal sets would get different keys. The count is
// part of the key because unused places are zero: without it, a set of black alone would look like
// an empty one.
TCodeKey KeyOf(const uint32_t *ACodes, int32_t ACount) {
  uint32_t c[4] = {};
  std::copy(ACodes, ACodes + ACount, c);
  return {(uint64_t(ACount) << 48) | (uint64_t(c[0]) << 24) | c[1], (uint64_t(c[2]) << 24) | c[3]};
}

} // namespace

TPxZxSpectrumGigascreenPaletteList::TPxZxSpectrumGigascreenPaletteList(TPxColorUsage AColorUsage,
                                                                       TPxPalette256 &APairPalette, bool ASamePair)
    : FUnionPalette(std::make_unique<TPxPalette256>()) {
  // Each group holds the first colour of the eight allowed in frame 0 and of those allowed in
  // frame 1. With {0, 8} frame 0 is dark and frame 1 bright; the reverse is not offered.
  std::vector<std::pair<int32_t, int32_t>> groups;
  switch (AColorUsage) {
  case TPxColorUsage::DarkAndBright: groups = {{0, 0}, {0, 8}, {8, 8}}; break;
  case TPxColorUsage::DarkOnly:
  case TPxColorUsage::DarkOnlyForceBright: groups = {{0, 0}}; break;
  case TPxColorUsage::BrightOnly: groups = {{8, 8}}; break;
  }

  // A candidate is dropped when an earlier one has the same colours: the sets seen so far, by key.
  std::vector<std::unique_ptr<TPxZxSpectrumGigascreenPalette>> items;
  std::unordered_set<TCodeKey, TCodeKeyHash> seen;
  std::unique_ptr<TPxZxSpectrumGigascreenPalette> candidate;
  const auto offer = [&](int32_t A, int32_t B, int32_t C, int32_t D) {
    // A rejected candidate is kept and refilled by the next call. Only an accepted one is moved
    // into the list, which leaves the pointer null and makes this line create another.
    if (!candidate)
      candidate = std::make_unique<TPxZxSpectrumGigascreenPalette>(APairPalette);
    candidate->SetColors(A, B, C, D);
    // A cell whose four mixes are all excluded has no colours and is dropped before its key is
    // looked up.
    if (candidate->ColorCount() == 0 || !seen.insert(KeyOf(candidate->Codes().data(), candidate->ColorCount())).second)
      return;
    items.push_back(std::move(candidate));
  };
  for (const auto &[b, c] : groups) {
    // With equal pairs only b is used, so {0, 0} and {0, 8} offer the same 36 cells and the second
    // round is rejected as already seen.
    if (ASamePair) {
      for (int32_t i = b; i <= b + 7; ++i)
        for (int32_t j = b + 7; j >= i; --j)
          offer(i, j, i, j);
    } else {
      // Each frame's pair is taken in one order only (i <= j, k <= l), which makes 36 * 36 = 1296
      // offers a group. The first cell with a given set of colours wins, so changing the loop
      // order changes which paper and ink stand for that set.
      for (int32_t i = b; i <= b + 7; ++i)
        for (int32_t j = i; j <= b + 7; ++j)
          for (int32_t k = c + 7; k >= c; --k)
            for (int32_t l = c + 7; l >= k; --l)
              offer(i, j, k, l);
    }
  }

  // Descending colour count; equal counts keep their order.
  std::stable_sort(items.begin(), items.end(),
                   [](const auto &AX, const auto &AY) { return AX->ColorCount() > AY->ColorCount(); });

  // Drop every entry whose colours all occur in an earlier entry with more colours.  The earlier entries
  // with more colours are all the entries with more colours (the order is by count), and a set is held by
  // one of them exactly when it is one of its proper subsets, whose sizes are below the holder's count;
  // so a set of the proper subsets of every entry answers for each entry at once.
  std::unordered_set<TCodeKey, TCodeKeyHash> heldByLarger;
  for (const auto &item : items) {
    const int32_t count = item->ColorCount();
    // The masks run over the non-empty proper subsets: three colours give masks 1 to 6. Bits are
    // read from low to high, so a subset stays ascending as KeyOf requires.
    for (uint32_t mask = 1; mask + 1 < (1u << count); ++mask) {
      uint32_t subset[4];
      int32_t size = 0;
      for (int32_t k = 0; k < count; ++k)
        if (mask & (1u << k))
          subset[size++] = item->Codes()[static_cast<size_t>(k)];
      heldByLarger.insert(KeyOf(subset, size));
    }
  }
  // Removal waits until the subsets of all entries are in. A removed entry's own subsets do no
  // harm there, as its larger holder contains them too.
  std::erase_if(items, [&](const auto &AItem) {
    return heldByLarger.count(KeyOf(AItem->Codes().data(), AItem->ColorCount())) != 0;
  });

  // The cell palettes' caches are filled already (compact entries).
  for (auto &item : items) {
    // The colours are read before the item is moved into the list, because the pointer is null
    // afterwards.
    for (int32_t k = 0; k < item->EntryCount(); ++k)
      FUnionPalette->AddUniqueStdRGB(item->Entry(k).GetStdRGB());
    Add(std::move(item));
  }
  // Sorting comes before the caches are prepared, so that they are built from the final order.
  FUnionPalette->SortByLuminance(0);
  FUnionPalette->PrepareCaches();
}

// Defined here, where PxPalette.h makes TPxPalette256 complete, because unique_ptr needs the full
// type to delete it.
TPxZxSpectrumGigascreenPaletteList::~TPxZxSpectrumGigascreenPaletteList() = default;

TPxZxSpectrumGigascreenPalette &TPxZxSpectrumGigascreenPaletteList::GetGigaPalette(int32_t AIndex) const {
  // The cast is unchecked and relies on the constructor adding nothing but two-frame palettes; an
  // entry of another type would break it.
  return static_cast<TPxZxSpectrumGigascreenPalette &>(GetPalette(AIndex));
}
