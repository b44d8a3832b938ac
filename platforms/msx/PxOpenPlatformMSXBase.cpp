/*
 * Settles the colours an MSX screen picture is drawn in, draws its sprites and words what had to
 * be left out. The lookups, LoadCompanionPalette and FindPaletteBsave, come first: they keep a
 * pointer into a usable file's bytes or put an unusable file in FPalettesLeftOut. LoadPalette and
 * LoadScreenPalette then choose from what was kept, so a lookup made after them does not change
 * the colours they loaded. The methods that report losses share EarlyEnd and keep the text already
 * there when they add their own.
 */
#include "PxOpenPlatformMSXBase.h"

#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformMSX.h"
#include "PxTextCompare.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Needs FCompanion set: LoadCompanionPalette adds the variants only after it has kept the file's
// bytes there.
void TPxBaseMSXEngine::SelectPaletteVariant(int32_t AIndex, TPxPalette256 &APalette) {
  const int32_t block = GetPaletteVariantBlock(AIndex);
  DecodeMsxPalette(APalette, FCompanion + block * MsxPaletteAreaSize, GetPaletteColorCount(), Scale31());
}

bool TPxBaseMSXEngine::Scale31() const {
  return PaletteType == ptMSX9958;
}

void TPxBaseMSXEngine::SetMsxPaletteTypes() {
  PaletteTypes.clear();
  AddPaletteType(ptMSX9938);
  AddPaletteType(ptMSX9958);
  PaletteType = ptMSX9938;
}

void TPxBaseMSXEngine::LoadCompanionPalette(const char *AExtension, int32_t ACount) {
  const TPxLoadSourceRec *file =
      Source->GetFile(std::string(PxWithoutExtension(Source->FileName())) + "." + AExtension);
  if (!file)
    return;
  if (file->Unreadable || file->Size < MsxPaletteAreaSize) {
    FPalettesLeftOut.push_back({file, MsxPaletteAreaSize});
    return;
  }
  if (!MsxPaletteValid(file->Data, file->Size, ACount)) {
    // The size check above is what bounds this read, so ACount entries must fit in one palette
    // area.
    if (!std::all_of(file->Data, file->Data + MsxPaletteEntrySize * ACount, [](uint8_t b) { return b == 0; }))
      FPalettesLeftOut.push_back({file, 0});
    return;
  }
  FCompanion = file->Data;
  // A file of another size serves with its first block alone and offers no variants.
  if (file->Size != MsxPaletteFileSize)
    return;
  for (int32_t block = 0; block < MsxPaletteFileBlocks; ++block) {
    const uint8_t *entries = file->Data + block * MsxPaletteAreaSize;
    // A skipped block still uses up its number: when only blocks 0 and 2 are valid and they
    // differ, the names are "Variant 1" and "Variant 3".
    if (!MsxPaletteValid(entries, MsxPaletteAreaSize, ACount))
      continue;
    bool distinct = true;
    // Only the ACount entries are compared, so blocks that differ just in the bytes behind them
    // count as one variant.
    for (int32_t earlier = 0; earlier < block && distinct; ++earlier)
      distinct = std::memcmp(entries, file->Data + earlier * MsxPaletteAreaSize, 2 * ACount) != 0;
    if (distinct)
      AddPaletteVariant("Variant " + std::to_string(block + 1), block);
  }
}

void TPxBaseMSXEngine::LoadPalette(int32_t ACount) {
  if (FCompanion) {
    // With no variant chosen the first block is in force, the one LoadCompanionPalette has
    // checked.
    const int32_t block = PaletteVariant.empty() ? 0 : PaletteVariantBlock(PaletteVariant);
    DecodeMsxPalette(*Palette, FCompanion + block * MsxPaletteAreaSize, ACount, Scale31());
  } else
    DecodeMsxPalette(*Palette, ACount == 4 ? MsxDefault4Registers : MsxDefault16Registers, ACount, Scale31());
}

void TPxBaseMSXEngine::FindPaletteBsave(const std::string &ABase, bool ATryWithoutZero) {
  std::vector<std::string> names{ABase + ".pal"};
  // For "PIC0" the names tried are "PIC0.pal" and then "PIC.pal".
  if (ATryWithoutZero && !ABase.empty() && ABase.back() == '0')
    names.push_back(ABase.substr(0, ABase.size() - 1) + ".pal");
  // A file that cannot be used is passed over as a missing one is, so the picture is the one it shows
  // without that file.
  for (const std::string &name : names) {
    const TPxLoadSourceRec *file = Source->GetFile(name);
    if (!file)
      continue;
    // The first usable file ends the search, but an unusable one before it stays in the list and
    // is still reported.
    if (!file->Unreadable && CheckMsxPaletteBsave(file->Data, static_cast<size_t>(file->Size))) {
      FLevelsFile = file;
      FLevels = file->Data + MsxPaletteBsaveLevelsOffset;
      return;
    }
    FPalettesLeftOut.push_back({file, MsxPaletteBsaveFileSize});
  }
}

void TPxBaseMSXEngine::LoadScreenPalette(const uint8_t *AData, size_t ALength, int32_t AOffset, bool AMsx2,
                                         int32_t ACount) {
  if (HasCompanion())
    LoadPalette(ACount);
  else if (FLevels) {
    // Three level bytes make a colour: colour 5 takes bytes 15, 16 and 17.
    TPxPaletteUpdate update(*Palette);
    Palette->Clear();
    for (int32_t i = 0; i < ACount; ++i)
      Palette->AddStdRGB(MakeMsxScreen8Color(Scale31(), FLevels[3 * i], FLevels[3 * i + 1], FLevels[3 * i + 2]));
  } else if (AOffset >= 0 && static_cast<size_t>(AOffset) <= ALength &&
             MsxPaletteValid(AData + AOffset, ALength - static_cast<size_t>(AOffset), ACount))
    DecodeMsxPalette(*Palette, AData + AOffset, ACount, Scale31());
  else if (!AMsx2) {
    // Cutting from the end leaves the remaining colours under their own numbers.
    TPxPaletteUpdate update(*Palette);
    FillMsxDefaultPalette(*Palette);
    while (Palette->GetCount() > ACount)
      Palette->Delete(Palette->GetCount() - 1);
  } else
    LoadPalette(ACount);
}

std::string TPxBaseMSXEngine::ScreenPaletteShown(const uint8_t *AData, size_t ALength, int32_t AOffset,
                                                 int32_t ACount) const {
  if (FLevelsFile)
    return "the picture shows the palette of \"" + FLevelsFile->Name + "\"";
  // Repeats the test of LoadScreenPalette, so text and colours agree. The offset is compared with
  // the length first because the subtraction is unsigned: offset 100 in 60 bytes would wrap to a
  // huge length.
  if (AOffset >= 0 && static_cast<size_t>(AOffset) <= ALength &&
      MsxPaletteValid(AData + AOffset, ALength - static_cast<size_t>(AOffset), ACount))
    return "the picture shows the palette its screen stores";
  return "the picture shows the default palette";
}

void TPxBaseMSXEngine::SayPalettesLeftOut(std::string_view AShown) {
  for (const TLeftOut &left : FPalettesLeftOut)
    SayLeftOut("palette file", *left.File, left.Needed, AShown);
}

void TPxBaseMSXEngine::SayLeftOut(std::string_view AWhat, const TPxLoadSourceRec &AFile, int32_t ANeeded,
                                  std::string_view AShown) {
  // The text so far is set aside because the call below sets EarlyEnd; it then goes back in front.
  const std::string before = EarlyEnd;
  SetCompanionLeftOut(AWhat, AFile, ANeeded, AShown);
  if (!before.empty())
    EarlyEnd = before + ", and from " + EarlyEnd;
}

// Height goes into the text, so it must already hold this file's own line count.
void TPxBaseMSXEngine::SaySecondPageLeftOut(const TPxLoadSourceRec &APage, int32_t ANeeded) {
  SayLeftOut("second page", APage, ANeeded,
             "the picture shows the " + std::to_string(Height) + " lines of " + Name + " alone");
}

void TPxBaseMSXEngine::SayScreenEndsEarly(const std::string &AScreen, int32_t ALines, bool APalette, bool ASprites) {
  std::vector<std::string> parts;
  if (ALines > 0)
    parts.push_back(ALines == 1 ? "its last line" : "its last " + std::to_string(ALines) + " lines");
  if (APalette)
    parts.push_back("its palette");
  if (ASprites)
    parts.push_back("its sprites");
  if (parts.empty())
    return;
  std::string text;
  // Three parts read "its last 12 lines, its palette and its sprites", two are joined by "and"
  // alone.
  for (size_t i = 0; i < parts.size(); ++i)
    text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  // The singular fits only one line or the palette standing alone; "its sprites" takes the plural
  // even as the single part.
  text += parts.size() == 1 && (ALines == 1 || (ALines == 0 && APalette)) ? " is missing" : " are missing";
  // Earlier text goes behind this one, the reverse of SayLeftOut, so the order of the sentence is
  // the same whichever of the two is called first.
  const std::string companions = EarlyEnd;
  SetEarlyEnd(AScreen, text + (APalette ? ", so the default palette is shown" : ""));
  if (!companions.empty())
    EarlyEnd += ", and from " + companions;
}

void TPxBaseMSXEngine::DrawSprites(TPxBitmap &ABitmap, int32_t AType, const uint8_t *AData, size_t ALength,
                                   int32_t AAttributes, int32_t APatterns, bool AHalfRows) const {
  const bool mode2 = AType != 2 && AType != 3;
  int32_t colors[256];
  for (int32_t y = 0; y < ABitmap.Height(); ++y) {
    GatherMsxSpriteLine(AData, ALength, mode2, AAttributes, APatterns, AHalfRows ? y / 2 : y, colors);
    for (int32_t x = 0; x < 256; ++x) {
      if (colors[x] < 0)
        continue;
      const int32_t c = colors[x] & 15;
      switch (AType) {
      case 6:
        // The four colour bits split into two 2-bit pixels: colour 9 (binary 1001) gives 2 on the
        // left and 1 on the right.
        ABitmap.SetPixel(2 * x, y, (colors[x] >> 2) & 3);
        ABitmap.SetPixel(2 * x + 1, y, colors[x] & 3);
        break;
      case 7:
        ABitmap.SetPixel(2 * x, y, c);
        ABitmap.SetPixel(2 * x + 1, y, c);
        break;
      case 8: {
        // These colours are fixed: the false keeps them on the same scale whatever PaletteType
        // says.
        const uint8_t *l = MsxScreen8SpriteLevels[c];
        ABitmap.SetPixel(x, y, ToRGB(MakeMsxScreen8Color(false, l[0], l[1], l[2])));
        break;
      }
      case 10:
      case 11:
      // Reads Palette, which must therefore be loaded before the sprites are drawn.
      case 12: ABitmap.SetPixel(x, y, ToRGB(Palette->GetStdRGB(c))); break;
      default: ABitmap.SetPixel(x, y, c);
      }
    }
  }
}
