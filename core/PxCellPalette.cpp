/*
 * Holds the colour sets a cell may choose from and gathers them in a list that owns them. A cell
 * palette either has a full TPxPalette256 from construction or is compact: a few records in an
 * array, from which Palette builds the full object on first request. EntryCount and Entry read
 * either form without triggering that build. The functions at the end fill a list with colour
 * pairs named by index into a given palette, and each pair copies its records when it is
 * constructed.
 */
#include "PxCellPalette.h"

#include "PxPalette.h"
#include "SysUtils.h"

#include <mutex>
#include <utility>

// ---------------------------------------------------------------------------------------------------------
// TPxCellPalette

namespace {

// Guards the making of compact cell palettes' palettes (rare: the conversion's hooks ask for the
// winners').
std::mutex MakeLock;

} // namespace

// Relaxed order is enough here, because no other thread can know the object while it is being
// constructed.
TPxCellPalette::TPxCellPalette() : FPalette(std::make_unique<TPxPalette256>()) {
  FReady.store(FPalette.get(), std::memory_order_relaxed);
}

TPxCellPalette::TPxCellPalette(TCompact) : FCompact(true) {}

TPxCellPalette::~TPxCellPalette() = default;

// The acquire load pairs with the release store in MakePalette, so a thread that sees the pointer
// also sees the filled entries and caches. Once built, the palette is reached without the lock.
TPxPalette256 &TPxCellPalette::Palette() const {
  TPxPalette256 *p = FReady.load(std::memory_order_acquire);
  return p ? *p : MakePalette();
}

// Two threads can both find FReady empty. The second one waits on the lock, then finds FPalette
// set and returns the same object instead of building another.
TPxPalette256 &TPxCellPalette::MakePalette() const {
  std::lock_guard<std::mutex> lock(MakeLock);
  if (!FPalette) {
    auto p = std::make_unique<TPxPalette256>();
    FillPalette(*p);
    // Stored only after FillPalette has finished, so an exception while filling leaves FPalette
    // empty and the next call tries again.
    FPalette = std::move(p);
  }
  FReady.store(FPalette.get(), std::memory_order_release);
  return *FPalette;
}

void TPxCellPalette::FillPalette(TPxPalette256 &APalette) const {
  APalette.Clear();
  for (int32_t k = 0; k < FCount; ++k)
    APalette.AddColor(FEntries[k]);
  APalette.PrepareCaches();
}

int32_t TPxCellPalette::EntryCount() const {
  return FCompact ? FCount : FPalette->GetCount();
}

TPxColor &TPxCellPalette::Entry(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= EntryCount())
    RaiseListIndexError(AIndex);
  if (FCompact)
    return FEntries[AIndex];
  // The read-only access keeps the palette's search table valid; the caller only reads the record.
  return const_cast<TPxColor &>(*std::as_const(*FPalette).GetPColor(AIndex));
}

// Compact cells only, with 0 to MaxCompactEntries colours; anything else raises before an entry
// changes.
void TPxCellPalette::SetEntries(const TPxColor *AColors, int32_t ACount) {
  if (!FCompact || ACount < 0 || ACount > MaxCompactEntries)
    RaiseInternalError();
  for (int32_t k = 0; k < ACount; ++k) {
    FEntries[k] = AColors[k];
    // As TPxPalette256::PrepareCaches fills them.
    FEntries[k].GetStdRGB();
    FEntries[k].GetLinRGB();
    FEntries[k].GetLuminance();
  }
  FCount = ACount;
  // A palette that was already built is refilled in place, so references obtained from Palette
  // stay valid and show the new entries.
  if (FPalette)
    FillPalette(*FPalette);
}

// ---------------------------------------------------------------------------------------------------------
// TPxCellPaperIncPalette

TPxCellPaperIncPalette::TPxCellPaperIncPalette(TPxPalette256 &APalette, int32_t AIndex1, int32_t AIndex2)
    : TPxCellPaperIncPalette(APalette, AIndex1, AIndex2, false, 0) {}

// For a single colour a negative index is skipped: (5, -1) gives one entry and (-1, -1) none. For
// a pair a negative index raises, and APaperInc is ignored in favour of 0.
TPxCellPaperIncPalette::TPxCellPaperIncPalette(TPxPalette256 &APalette, int32_t AIndex1, int32_t AIndex2,
                                               bool ASingleColor, uint8_t APaperInc)
    : TPxCellPalette(TCompact{}), Index1(AIndex1), Index2(AIndex2), SingleColor(ASingleColor),
      PaperInc(ASingleColor ? APaperInc : 0) {
  // A platform's index outside its palette is a programming error; refuse it rather than read beyond.
  auto entry = [&APalette](int32_t AIndex) -> const TPxColor & {
    if (AIndex < 0 || AIndex >= APalette.GetCount())
      RaiseInternalError();
    return *std::as_const(APalette).GetPColor(AIndex);
  };
  // Two colours always take both entries (equal indices give two equal entries); a single colour takes
  // the indices that name an entry.  Whole records, as TPxPalette256::AddColor copies them.
  TPxColor records[2];
  int32_t count = 0;
  if (!ASingleColor || AIndex1 >= 0)
    records[count++] = entry(AIndex1);
  if (!ASingleColor || AIndex2 >= 0)
    records[count++] = entry(AIndex2);
  SetEntries(records, count);
}

// ---------------------------------------------------------------------------------------------------------
// TPxCellPaletteList

TPxCellPaletteList::~TPxCellPaletteList() {
  Clear();
}

// Frees the last added first, an order that vector::clear does not promise.
void TPxCellPaletteList::Clear() {
  while (!FItems.empty())
    FItems.pop_back();
}

// Takes ownership and returns the new item's index. The pointer must not be null, since lookups
// dereference items untested.
int32_t TPxCellPaletteList::Add(std::unique_ptr<TPxCellPalette> ACellPalette) {
  FItems.push_back(std::move(ACellPalette));
  return Count() - 1;
}

TPxCellPalette &TPxCellPaletteList::GetPalette(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    RaiseListIndexError(AIndex);
  return *FItems[static_cast<size_t>(AIndex)];
}

// True when one single candidate holds all the colours, in any order and possibly beside others.
// With candidates {red, blue} and {blue, green}, asking for {blue, red} succeeds, but {red, green}
// fails because no candidate has both. A colour asked for twice is satisfied by one entry.
bool TPxCellPaletteList::ContainsColors(const TPxStdRGBColor *AColors, int ACount) const {
  // By the entries, as TPxPalette256::IndexOfStdRGB looks a colour up, so compact cell palettes stay so.
  auto holds = [](const TPxCellPalette &ACell, const TPxStdRGBColor &AColor) {
    for (int32_t k = 0; k < ACell.EntryCount(); ++k)
      if (ACell.Entry(k).GetStdRGB() == AColor)
        return true;
    return false;
  };
  for (const auto &item : FItems) {
    int i = 0;
    while (i < ACount && holds(*item, AColors[i]))
      ++i;
    if (i == ACount)
      return true;
  }
  return false;
}

bool TPxCellPaletteList::ContainsColors1(const TPxStdRGBColor &AColor1) const {
  const TPxStdRGBColor c[] = {AColor1};
  return ContainsColors(c, 1);
}

bool TPxCellPaletteList::ContainsColors2(const TPxStdRGBColor &AColor1, const TPxStdRGBColor &AColor2) const {
  const TPxStdRGBColor c[] = {AColor1, AColor2};
  return ContainsColors(c, 2);
}

bool TPxCellPaletteList::ContainsColors3(const TPxStdRGBColor &AColor1, const TPxStdRGBColor &AColor2,
                                         const TPxStdRGBColor &AColor3) const {
  const TPxStdRGBColor c[] = {AColor1, AColor2, AColor3};
  return ContainsColors(c, 3);
}

bool TPxCellPaletteList::ContainsColors4(const TPxStdRGBColor &AColor1, const TPxStdRGBColor &AColor2,
                                         const TPxStdRGBColor &AColor3, const TPxStdRGBColor &AColor4) const {
  const TPxStdRGBColor c[] = {AColor1, AColor2, AColor3, AColor4};
  return ContainsColors(c, 4);
}

void PxAddCellPair(TPxCellPaletteList &AList, TPxPalette256 &APalette, int32_t AFirst, int32_t ASecond) {
  AList.Add(std::make_unique<TPxCellPaperIncPalette>(APalette, AFirst, ASecond));
}

void PxAddCellSinglesAndPairs(TPxCellPaletteList &AList, TPxPalette256 &APalette, const std::vector<int32_t> &AColors,
                              bool ASuppressSingle) {
  // Singles are pairs with equal indices, so they too have two entries. They come before the mixed
  // pairs, and list order matters because the search keeps the earlier candidate on equal scores.
  if (!ASuppressSingle)
    for (int32_t c : AColors)
      PxAddCellPair(AList, APalette, c, c);
  // Each unordered pair is added once: 0, 1, 2 give (0,1), (0,2), (1,2). Eight colours make 28
  // pairs, or 36 candidates with the singles.
  for (size_t i = 0; i < AColors.size(); ++i)
    for (size_t j = i + 1; j < AColors.size(); ++j)
      PxAddCellPair(AList, APalette, AColors[i], AColors[j]);
}

void PxAddCellSinglesAndPairs(TPxCellPaletteList &AList, TPxPalette256 &APalette, int32_t AFirst, int32_t ALast,
                              bool ASuppressSingle) {
  std::vector<int32_t> colors;
  // ALast is included; a range with AFirst above ALast adds nothing.
  for (int32_t i = AFirst; i <= ALast; ++i)
    colors.push_back(i);
  PxAddCellSinglesAndPairs(AList, APalette, colors, ASuppressSingle);
}
