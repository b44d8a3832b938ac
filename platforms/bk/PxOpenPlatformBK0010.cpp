/*
 * Recognises BK-0010 and BK-0011 screen files and decodes them as colour, black and white, or
 * two-frame gigascreen pictures. The static CanOpen of each engine checks the exact file size and,
 * where present, the palette bytes or the header; the constructors and decoders then index the
 * data without further checks. A shared base class sets the geometry and decodes single screens,
 * while the two gigascreen engines build a mixed picture plus its two frames themselves. Constant
 * class objects tie each engine to its CanOpen and are what registration hands out.
 */
#include "PxOpenPlatformBK0010.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxPalette.h"
#include "PxPlatformBK0010.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"

#include <memory>
#include <string>

// Mixes every colour of A with every colour of B, so that entry 4 * i + j is the average of A's i
// and B's j. Entries are appended even when two mixes are equal, because dropping one would shift
// all later indices. Of each mirrored pair only the one with j >= i stays selectable: (1, 2) is
// entry 6 and kept, (2, 1) is entry 9 and marked Excluded, but still occupies its place.
void BuildBkPairPalette(TPxPalette256 &ADest, TPxPalette256 &APaletteA, TPxPalette256 &APaletteB) {
  ADest.Clear();
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 4; ++j) {
      ADest.AddLinRGB(AverageLinRGB(APaletteA.GetLinRGB(i), APaletteB.GetLinRGB(j)));
      // The entry just added is the last one, hence GetCount() - 1.
      ADest.GetPColor(ADest.GetCount() - 1)->Excluded = j < i;
    }
}

namespace {

constexpr uint8_t AspectColor = 13; // "1:0.75"
constexpr uint8_t AspectMono = 7;   // "2:3"
// One screen followed by its palette byte: 16384 + 1 = 16385 bytes.
constexpr int32_t BksColorSize = BkScreenSize + 1;
// Two whole screens come first, then the two palette bytes side by side: 32770 bytes.
constexpr int32_t BksColor2Size = 2 * BkScreenSize + 2;

// 10 with the extension, 8 without, for a file of exactly ASize bytes whose palette bytes (at
// APaletteAt, APaletteCount of them) are all 0..15; else 0.
uint8_t ScreenAnswer(const TPxLoadSource &ASource, int32_t ASize, std::string_view AExt, int32_t APaletteAt = 0,
                     int32_t APaletteCount = 0) {
  // The exact size is tested before any palette byte is read, which keeps the indexing below
  // inside the file.
  if (ASource.Size() != ASize || !ASource.Data())
    return 0;
  // With the default count of 0 nothing is checked, as for the files that carry no palette byte.
  for (int32_t i = 0; i < APaletteCount; ++i)
    if (ASource.Data()[APaletteAt + i] >= BkPaletteCount)
      return 0;
  // A file of 16384 bytes fits both the ".bks" black and white reader and the ".pic" reader; the
  // extension gives one of them 10, and with any other extension both answer 8.
  return ASource.Ext() == AExt ? 10 : 8;
}

// 11 with ".bin", 9 without, for a ".bin" file of the BK screen; else 0.
uint8_t BinAnswer(const TPxLoadSource &ASource) {
  // The header is examined only once the size matches. The colour and the black and white reader
  // both use this answer, so they score the same file equally.
  if (ASource.Size() != BkBinFileSize || !CheckBkBinHeader(ASource.Data(), ASource.Size()))
    return 0;
  return ASource.Ext() == ".bin" ? 11 : 9;
}

// The screen decoders every BK reader shares.  AScreen points at 16384 bytes the reader accepted.
class TPxBaseBK0010SourceEngine : public TPxSourceEngine {
public:
  // AOffset skips what precedes the screen: 0 for bare screens, BkBinHeaderSize for ".bin".
  // ABitsPerPixel is separate from AColor because a black and white gigascreen has mono geometry
  // but 2 bits per pixel.
  TPxBaseBK0010SourceEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource, int32_t AOffset, bool AColor,
                            int32_t ABitsPerPixel)
      : TPxSourceEngine(AClass, ASource), FData(ASource.Data() + AOffset) {
    Width = AColor ? BkColorWidth : BkMonoWidth;
    Height = BkScreenHeight;
    BitsPerPixel = ABitsPerPixel;
    PixelAspect = AColor ? AspectColor : AspectMono;
  }

protected:
  // Colour screen in BK palette APalette + 1.
  std::unique_ptr<TPxBitmap> DecodeColor(int32_t APalette) {
    // Palette numbers in files count from 0, those of FillBkPalette from 1, so file value 0
    // selects palette 1.
    FillBkPalette(APalette + 1, *Palette);
    PaletteColumns = 4;
    auto bitmap = std::make_unique<TPxBitmap4>(BkColorWidth, BkScreenHeight, Palette.get());
    // Pixels are gathered per line so that the bitmap takes a whole row in one call.
    int32_t row[BkColorWidth];
    for (int32_t y = 0; y < BkScreenHeight; ++y) {
      for (int32_t x = 0; x < BkColorWidth; ++x)
        row[x] = GetBkColorPixel(FData, x, y);
      bitmap->SetPixels(0, y, row, BkColorWidth);
    }
    return bitmap;
  }

  // Copies the screen line by line without going through single pixels. The lowest bit of a screen
  // byte is the leftmost pixel, the reverse of a TPxBitmap1 scanline, so each byte is turned
  // round: 0x01 becomes 0x80.
  std::unique_ptr<TPxBitmap> DecodeBW() {
    SetBWPalette(false);
    auto bitmap = std::make_unique<TPxBitmap1>(BkMonoWidth, BkScreenHeight, Palette.get());
    // One reader serves all lines; it moves on by BkBytesPerLine each time, so the lines must be
    // read in order from the top.
    TPxMemoryReader reader;
    reader.Init(FData, BkScreenSize);
    for (int32_t y = 0; y < BkScreenHeight; ++y)
      ReadBitReversedBytes(bitmap->GetScanline(y), reader, BkBytesPerLine);
    return bitmap;
  }

  // Start of the first screen, already past any header. It points into the load source's bytes,
  // which must outlive the engine.
  const uint8_t *FData;
};

class TPxBK0010BKSSourceEngine final : public TPxBaseBK0010SourceEngine {
public:
  // The palette byte sits directly behind the screen; reading it here relies on CanOpen having
  // accepted the size.
  TPxBK0010BKSSourceEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseBK0010SourceEngine(AClass, ASource, 0, true, 2), FPalette(ASource.Data()[BkScreenSize]) {
    Description = "BK-0011" + SizeSuffix() + " palette " + std::to_string(FPalette) + " image";
  }
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    return ScreenAnswer(ASource, BksColorSize, ".bks", BkScreenSize, 1);
  }
  std::unique_ptr<TPxBitmap> GetBitmap() override { return DecodeColor(FPalette); }

private:
  uint8_t FPalette;
};

// Two colour screens stored one after the other, each with its own palette byte at the end of the
// file.
class TPxBK0010BKSExSourceEngine final : public TPxBaseBK0010SourceEngine {
public:
  TPxBK0010BKSExSourceEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseBK0010SourceEngine(AClass, ASource, 0, true, 2), FSecond(ASource.Data() + BkScreenSize),
        FPaletteA(ASource.Data()[2 * BkScreenSize]), FPaletteB(ASource.Data()[2 * BkScreenSize + 1]) {
    std::string palettes = std::to_string(FPaletteA);
    // Equal palettes are named once: 3 and 3 give "3", while 3 and 5 give "3/5".
    if (FPaletteB != FPaletteA) {
      palettes += '/';
      palettes += std::to_string(FPaletteB);
    }
    Description = "BK-0011" + SizeSuffix() + " palette " + palettes + " gigascreen image";
  }
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    return ScreenAnswer(ASource, BksColor2Size, ".bks", 2 * BkScreenSize, 2);
  }

  // The main picture holds 4 * A + B over the pair mixes, the two frames A and B in their own palettes.
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    auto paletteA = std::make_unique<TPxPalette256>(), paletteB = std::make_unique<TPxPalette256>();
    FillBkPalette(FPaletteA + 1, *paletteA);
    FillBkPalette(FPaletteB + 1, *paletteB);
    // The pair palette must be built from A first and B second, to match the index formula in the
    // loop below.
    BuildBkPairPalette(*Palette, *paletteA, *paletteB);
    PaletteColumns = 4;
    auto bitmap = std::make_unique<TPxBitmap4>(BkColorWidth, BkScreenHeight, Palette.get());
    TPxBitmap &frameA = bitmap->AddFrame(paletteA.get());
    TPxBitmap &frameB = bitmap->AddFrame(paletteB.get());
    int32_t mixed[BkColorWidth], rowA[BkColorWidth], rowB[BkColorWidth];
    for (int32_t y = 0; y < BkScreenHeight; ++y) {
      for (int32_t x = 0; x < BkColorWidth; ++x) {
        rowA[x] = GetBkColorPixel(FData, x, y);
        rowB[x] = GetBkColorPixel(FSecond, x, y);
        // Colours 2 in A and 1 in B give index 9. That entry is marked Excluded, yet holds the
        // right average, which is why the palette keeps all 16 places.
        mixed[x] = 4 * rowA[x] + rowB[x];
      }
      bitmap->SetPixels(0, y, mixed, BkColorWidth);
      frameA.SetPixels(0, y, rowA, BkColorWidth);
      frameB.SetPixels(0, y, rowB, BkColorWidth);
    }
    return bitmap;
  }

private:
  const uint8_t *FSecond;
  uint8_t FPaletteA, FPaletteB;
};

// The file is the bare screen, with no palette byte to check.
class TPxBK0010BKSBWSourceEngine final : public TPxBaseBK0010SourceEngine {
public:
  TPxBK0010BKSBWSourceEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseBK0010SourceEngine(AClass, ASource, 0, false, 1) {
    Description = "BK-0011" + SizeSuffix() + " B/W image";
  }
  static uint8_t CanOpen(TPxLoadSource &ASource) { return ScreenAnswer(ASource, BkScreenSize, ".bks"); }
  std::unique_ptr<TPxBitmap> GetBitmap() override { return DecodeBW(); }
};

// Two mono screens back to back. Each pixel combines one bit from either screen, hence 2 bits per
// pixel at mono width.
class TPxBK0010BKSBWExSourceEngine final : public TPxBaseBK0010SourceEngine {
public:
  TPxBK0010BKSBWExSourceEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseBK0010SourceEngine(AClass, ASource, 0, false, 2) {
    Description = "BK-0011" + SizeSuffix() + " B/W gigascreen image";
  }
  static uint8_t CanOpen(TPxLoadSource &ASource) { return ScreenAnswer(ASource, 2 * BkScreenSize, ".bks"); }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    SetBWMixPalette();
    auto bitmap = std::make_unique<TPxBitmap4>(BkMonoWidth, BkScreenHeight, Palette.get());
    TPxBitmap &frameA = bitmap->AddFrame(FramePalette.get());
    TPxBitmap &frameB = bitmap->AddFrame(FramePalette.get());
    for (int32_t y = 0; y < BkScreenHeight; ++y)
      for (int32_t c = 0; c < BkBytesPerLine; ++c) {
        // The same offset serves both screens, the second one starting BkScreenSize bytes later.
        // Each byte pair yields 8 pixels in the mixed picture and in both frames.
        const int32_t at = y * BkBytesPerLine + c;
        PutTwoPlanePixelsLsb(*bitmap, frameA, frameB, FData[at], FData[BkScreenSize + at], c, y, 8);
      }
    return bitmap;
  }
};

// The bytes are laid out like a bare ".bks" screen but are read as colour pixels. Without a stored
// palette, number 0 is used.
class TPxBK0010PICSourceEngine final : public TPxBaseBK0010SourceEngine {
public:
  TPxBK0010PICSourceEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseBK0010SourceEngine(AClass, ASource, 0, true, 2) {
    Description = "BK-0010" + SizeSuffix() + " palette 0 image";
  }
  static uint8_t CanOpen(TPxLoadSource &ASource) { return ScreenAnswer(ASource, BkScreenSize, ".pic"); }
  std::unique_ptr<TPxBitmap> GetBitmap() override { return DecodeColor(0); }
};

// The colour reading of a ".bin" file; the base class is given the header size, so decoding starts
// at the screen itself.
class TPxBK0010BINSourceEngine final : public TPxBaseBK0010SourceEngine {
public:
  TPxBK0010BINSourceEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseBK0010SourceEngine(AClass, ASource, BkBinHeaderSize, true, 2) {
    Description = "BK-0010" + SizeSuffix() + " palette 0 image";
  }
  static uint8_t CanOpen(TPxLoadSource &ASource) { return BinAnswer(ASource); }
  std::unique_ptr<TPxBitmap> GetBitmap() override { return DecodeColor(0); }
};

// Accepts exactly the same files as the colour ".bin" reader and shows the same bytes at one bit
// per pixel.
class TPxBK0010BINBWSourceEngine final : public TPxBaseBK0010SourceEngine {
public:
  TPxBK0010BINBWSourceEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseBK0010SourceEngine(AClass, ASource, BkBinHeaderSize, false, 1) {
    Description = "BK-0010" + SizeSuffix() + " B/W image";
  }
  static uint8_t CanOpen(TPxLoadSource &ASource) { return BinAnswer(ASource); }
  std::unique_ptr<TPxBitmap> GetBitmap() override { return DecodeBW(); }
};

// The engine's identifier also becomes its registered name string, so renaming a class changes
// that name too. The object gets the suffix "Class", which the registration below relies on.
#define PX_BK_CLASS(AEngine) const TPxReaderClass<AEngine> AEngine##Class(#AEngine, &AEngine::CanOpen)
PX_BK_CLASS(TPxBK0010BKSSourceEngine);
PX_BK_CLASS(TPxBK0010BKSExSourceEngine);
PX_BK_CLASS(TPxBK0010BKSBWSourceEngine);
PX_BK_CLASS(TPxBK0010BKSBWExSourceEngine);
PX_BK_CLASS(TPxBK0010PICSourceEngine);
PX_BK_CLASS(TPxBK0010BINSourceEngine);
PX_BK_CLASS(TPxBK0010BINBWSourceEngine);
#undef PX_BK_CLASS

} // namespace

// The list receives pointers to the constant objects above, which live until the program ends. Of
// the two ".bin" readers, which answer alike, the colour one is added first.
void RegisterOpenPlatformBK0010(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&TPxBK0010BKSSourceEngineClass);
  AList.push_back(&TPxBK0010BKSExSourceEngineClass);
  AList.push_back(&TPxBK0010BKSBWSourceEngineClass);
  AList.push_back(&TPxBK0010BKSBWExSourceEngineClass);
  AList.push_back(&TPxBK0010PICSourceEngineClass);
  AList.push_back(&TPxBK0010BINSourceEngineClass);
  AList.push_back(&TPxBK0010BINBWSourceEngineClass);
}
