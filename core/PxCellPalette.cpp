#include "PxCellPalette.h"

#include "PxPalette.h"
#include "SysUtils.h"

#include <utility>

// ---------------------------------------------------------------------------------------------------------
// TPxCellPalette

TPxCellPalette::TPxCellPalette() : FPalette(std::make_unique<TPxPalette256>()) {}

TPxCellPalette::~TPxCellPalette() = default;

// ---------------------------------------------------------------------------------------------------------
// TPxCellPaperIncPalette

TPxCellPaperIncPalette::TPxCellPaperIncPalette(TPxPalette256 &APalette, int32_t AIndex1, int32_t AIndex2)
    : TPxCellPaperIncPalette(APalette, AIndex1, AIndex2, false, 0) {}

TPxCellPaperIncPalette::TPxCellPaperIncPalette(TPxPalette256 &APalette, int32_t AIndex1, int32_t AIndex2,
                                               bool ASingleColor, uint8_t APaperInc)
    : Index1(AIndex1), Index2(AIndex2), SingleColor(ASingleColor), PaperInc(ASingleColor ? APaperInc : 0) {
  // A platform's index outside its palette is a programming error; refuse it rather than read beyond.
  auto entry = [&APalette](int32_t AIndex) -> const TPxColor & {
    if (AIndex < 0 || AIndex >= APalette.GetCount())
      RaiseInternalError();
    return *std::as_const(APalette).GetPColor(AIndex);
  };
  TPxPalette256 &p = Palette();
  // Two colours always take both entries (equal indices give two equal entries); a single colour takes
  // the indices that name an entry.
  if (!ASingleColor || AIndex1 >= 0)
    p.AddColor(entry(AIndex1));
  if (!ASingleColor || AIndex2 >= 0)
    p.AddColor(entry(AIndex2));
  p.PrepareCaches();
}

// ---------------------------------------------------------------------------------------------------------
// TPxCellPaletteList

TPxCellPaletteList::~TPxCellPaletteList() {
  Clear();
}

void TPxCellPaletteList::Clear() {
  while (!FItems.empty())
    FItems.pop_back();
}

int32_t TPxCellPaletteList::Add(std::unique_ptr<TPxCellPalette> ACellPalette) {
  FItems.push_back(std::move(ACellPalette));
  return Count() - 1;
}

TPxCellPalette &TPxCellPaletteList::GetPalette(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count())
    RaiseListIndexError(AIndex);
  return *FItems[static_cast<size_t>(AIndex)];
}

bool TPxCellPaletteList::ContainsColors(const TPxStdRGBColor *AColors, int ACount) const {
  for (const auto &item : FItems) {
    TPxPalette256 &p = item->Palette();
    int i = 0;
    while (i < ACount && p.IndexOfStdRGB(AColors[i]) >= 0)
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
