// The ZX Spectrum pictures of character cells ("chr$" files) and the screens shown with their border
// (".bsc", ".bmc4", the two-frame ".bsp").  The header checks and exact sizes guarantee that every byte
// decoded lies inside the file.
#include "PxBitmaps.h"
#include "PxOpenPlatformZxSpectrumScreens.h"
#include "PxPalette.h"
#include "PxPlatformZxSpectrum.h"
#include "PxReaderToolkit.h"
#include "SysUtils.h"

#include <string>

namespace {

// ---------------------------------------------------------------------------------------------------------
// Character sets: "chr$", the width and height in cells, the cell format, then the cells row by row.  A
// cell is 8 pattern bytes (format 8, set bits white), 8 pattern bytes and an attribute (9), or two such
// halves, one per frame (18).

constexpr int32_t ChrHeaderSize = 7;

class TPxZxSpectrumChrEngine final : public TPxBaseZxSpectrumGigaEngine {
public:
  TPxZxSpectrumChrEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseZxSpectrumGigaEngine(AClass, ASource, 8 * Cells(ASource, 4), 8 * Cells(ASource, 5), " gigascreen"),
        FColumns(Cells(ASource, 4)), FRows(Cells(ASource, 5)), FFormat(Cells(ASource, 6)),
        FCells(ASource.Data() + ChrHeaderSize) {
    if (!CheckChrHeader(ASource.Data(), static_cast<size_t>(ASource.Size()), ASource.Size()))
      throw EOSError(ERROR_INVALID_PARAMETER);
    switch (FFormat) {
    case 8:
      BitsPerPixel = 1;
      PaletteTypes.clear();
      ColorModels = 0;
      Description = "ZX Spectrum" + SizeSuffix() + " B/W image";
      break;
    case 9:
      BitsPerPixel = 4;
      ColorModels = 0;
      Description = "ZX Spectrum" + SizeSuffix() + " image";
      break;
    default: break; // 18: the two-frame base as it stands
    }
  }
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (ASource.Size() < 8 || !CheckChrHeader(ASource.Data(), static_cast<size_t>(ASource.Size()), ASource.Size()))
      return 0;
    return ASource.Ext() == ".ch$" ? 11 : 9;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    switch (FFormat) {
    case 8: return DecodeBW();
    case 9: return DecodeColor();
    case 18: return DecodeTwoFrames();
    default: throw EOSError(ERROR_INVALID_PARAMETER);
    }
  }

private:
  static int32_t Cells(const TPxLoadSource &ASource, int32_t AAt) {
    return ASource.Data() && ASource.Size() > AAt ? ASource.Data()[AAt] : 0;
  }
  const uint8_t *Cell(int32_t ARow, int32_t AColumn) const {
    return FCells + (static_cast<size_t>(ARow) * FColumns + AColumn) * FFormat;
  }

  std::unique_ptr<TPxBitmap> DecodeBW() {
    SetBWPalette(false);
    auto bitmap = std::make_unique<TPxBitmap1>(Width, Height, Palette.get());
    for (int32_t i = 0; i < FRows; ++i)
      for (int32_t j = 0; j < FColumns; ++j)
        for (int32_t k = 0; k < 8; ++k)
          bitmap->GetScanline(8 * i + k)[j] = Cell(i, j)[k];
    return bitmap;
  }

  std::unique_ptr<TPxBitmap> DecodeColor() {
    FillZxSpectrumPalette(*Palette, PaletteType);
    auto bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
    for (int32_t i = 0; i < FRows; ++i)
      for (int32_t j = 0; j < FColumns; ++j) {
        const uint8_t *cell = Cell(i, j);
        int32_t paper, ink;
        SplitZxAttribute(cell[8], paper, ink);
        for (int32_t k = 0; k < 8; ++k)
          Put1BitPixels(*bitmap, cell[k], paper, ink, j, 8 * i + k, 8);
      }
    return bitmap;
  }

  std::unique_ptr<TPxBitmap> DecodeTwoFrames() {
    BuildGigaPalettes();
    TPxBitmap *frame0, *frame1;
    auto bitmap = CreateGigaBitmap(frame0, frame1);
    for (int32_t i = 0; i < FRows; ++i)
      for (int32_t j = 0; j < FColumns; ++j) {
        const uint8_t *cell = Cell(i, j);
        int32_t paper0, ink0, paper1, ink1;
        SplitZxAttribute(cell[8], paper0, ink0);
        SplitZxAttribute(cell[17], paper1, ink1);
        for (int32_t k = 0; k < 8; ++k)
          PutTwo1BitPlanePixels(*bitmap, frame0, frame1, cell[k], cell[9 + k], paper0, ink0, paper1, ink1, j, 8 * i + k,
                                8);
      }
    return bitmap;
  }

  int32_t FColumns, FRows, FFormat;
  const uint8_t *FCells;
};

// ---------------------------------------------------------------------------------------------------------
// Border screens: a 384 x 304 picture with the ZX screen at x 64..319, y 64..255 and the border around it.
// The 4224 border bytes hold two 8-pixel blocks each (bits 0-2 the left block's colour, bits 3-5 the right
// one's, normal level): 24 bytes a line for lines 0..63 and 256..303, 8 for lines 64..255 (4 for x 0..63,
// 4 for x 320..383).

constexpr int32_t BorderWidth = 384, BorderHeight = 304, BorderLeft = 64, BorderTop = 64;
constexpr int32_t BorderBytes = 64 * 24 + 192 * 8 + 48 * 24;
constexpr int32_t BscSize = ZxScreenSize + BorderBytes;
constexpr int32_t Bmc4Size = ZxScreenSize + 768 + BorderBytes;

// The screen's pixels with their attributes: the attribute of line y at ASecondAttributes for y mod 8 of 4
// and above when given (".bmc4"), else at the screen's own attributes.
void DecodeBorderScreen(TPxBitmap &ABitmap, const uint8_t *AScreen, const uint8_t *ASecondAttributes) {
  for (int32_t y = 0; y < 192; ++y) {
    const uint8_t *attributes =
        (ASecondAttributes && (y & 7) >= 4 ? ASecondAttributes : AScreen + ZxBitmapSize) + 32 * (y / 8);
    for (int32_t c = 0; c < 32; ++c) {
      int32_t paper, ink;
      TPxSourceEngine::SplitZxAttribute(attributes[c], paper, ink);
      TPxSourceEngine::Put1BitPixels(ABitmap, AScreen[ZxLineAddress(y) + c], paper, ink, BorderLeft / 8 + c,
                                     BorderTop + y, 8);
    }
  }
}

void PutBorderByte(TPxBitmap &ABitmap, uint8_t AByte, int32_t X, int32_t Y) {
  uint8_t *row = ABitmap.GetScanline(Y);
  std::fill_n(row + X, 8, static_cast<uint8_t>(AByte & 7));
  std::fill_n(row + X + 8, 8, static_cast<uint8_t>((AByte >> 3) & 7));
}

void DecodeBorder(TPxBitmap &ABitmap, const uint8_t *ABorder) {
  for (int32_t y = 0; y < BorderHeight; ++y) {
    if (y < BorderTop || y >= BorderTop + 192) {
      for (int32_t k = 0; k < 24; ++k)
        PutBorderByte(ABitmap, *ABorder++, 16 * k, y);
    } else {
      for (int32_t k = 0; k < 4; ++k)
        PutBorderByte(ABitmap, *ABorder++, 16 * k, y);
      for (int32_t k = 0; k < 4; ++k)
        PutBorderByte(ABitmap, *ABorder++, BorderLeft + 256 + 16 * k, y);
    }
  }
}

class TPxZxBorderScreenEngine : public TPxZxScreenEngine {
public:
  TPxZxBorderScreenEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource, bool ABmc4)
      : TPxZxScreenEngine(AClass, ASource, BorderWidth, BorderHeight, 4, "", true), FBmc4(ABmc4) {}

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    FillZxSpectrumPalette(*Palette, PaletteType);
    auto bitmap = std::make_unique<TPxBitmap8>(BorderWidth, BorderHeight, Palette.get());
    DecodeBorderScreen(*bitmap, FData, FBmc4 ? FData + ZxScreenSize : nullptr);
    DecodeBorder(*bitmap, FData + (FBmc4 ? ZxScreenSize + 768 : ZxScreenSize));
    return bitmap;
  }

private:
  bool FBmc4;
};

class TPxZxSpectrumBscEngine final : public TPxZxBorderScreenEngine {
public:
  TPxZxSpectrumBscEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxZxBorderScreenEngine(AClass, ASource, false) {}
  static uint8_t CanOpen(TPxLoadSource &ASource) { return ZxSizeAnswer(ASource, BscSize, ".bsc"); }
};

class TPxZxSpectrumBmc4Engine final : public TPxZxBorderScreenEngine {
public:
  TPxZxSpectrumBmc4Engine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxZxBorderScreenEngine(AClass, ASource, true) {}
  static uint8_t CanOpen(TPxLoadSource &ASource) { return ZxSizeAnswer(ASource, Bmc4Size, ".bmc4"); }
};

// ".bsp": "bsp", 0xC0, 0, a title (6..37) and an author (38..69) of 32 Windows-1252 characters ending at
// the first zero, then two ZX screens from offset 72, one per frame.  The border data after them is not
// shown: the picture around the screens stays 0.
constexpr int32_t BspScreen = 72;

std::string BspText(const uint8_t *AText) {
  size_t length = 0;
  while (length < 32 && AText[length] != 0)
    ++length;
  size_t first = 0;
  while (first < length && AText[first] <= 0x20)
    ++first;
  while (length > first && AText[length - 1] <= 0x20)
    --length;
  return CodePage1252ToUtf8Defined(std::string_view(reinterpret_cast<const char *>(AText) + first, length - first));
}

class TPxZxSpectrumBspEngine final : public TPxBaseZxSpectrumGigaEngine {
public:
  TPxZxSpectrumBspEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseZxSpectrumGigaEngine(AClass, ASource, BorderWidth, BorderHeight, " gigascreen") {
    if (CanOpen(ASource) == 0)
      throw EOSError(ERROR_INVALID_PARAMETER);
    const std::string title = BspText(FData + 6), author = BspText(FData + 38);
    Comment = !title.empty() && !author.empty() ? title + " / " + author : title.empty() ? author : title;
  }
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (ASource.Size() <= BspScreen ||
        !CheckBspHeader(ASource.Data(), static_cast<size_t>(ASource.Size()), ASource.Size()))
      return 0;
    return ASource.Ext() == ".bsp" ? 11 : 9;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    BuildGigaPalettes();
    TPxBitmap *frame0, *frame1;
    auto bitmap = CreateGigaBitmap(frame0, frame1);
    const uint8_t *first = FData + BspScreen, *second = first + ZxScreenSize;
    for (int32_t y = 0; y < 192; ++y) {
      const int32_t line = ZxLineAddress(y), attributes = ZxBitmapSize + 32 * (y / 8);
      for (int32_t c = 0; c < 32; ++c) {
        int32_t paper0, ink0, paper1, ink1;
        SplitZxAttribute(first[attributes + c], paper0, ink0);
        SplitZxAttribute(second[attributes + c], paper1, ink1);
        PutTwo1BitPlanePixels(*bitmap, frame0, frame1, first[line + c], second[line + c], paper0, ink0, paper1, ink1,
                              BorderLeft / 8 + c, BorderTop + y, 8);
      }
    }
    return bitmap;
  }
};

#define PX_ZX_CLASS(AEngine) const TPxReaderClass<AEngine> AEngine##Class(#AEngine, &AEngine::CanOpen)
PX_ZX_CLASS(TPxZxSpectrumChrEngine);
PX_ZX_CLASS(TPxZxSpectrumBscEngine);
PX_ZX_CLASS(TPxZxSpectrumBmc4Engine);
PX_ZX_CLASS(TPxZxSpectrumBspEngine);
#undef PX_ZX_CLASS

} // namespace

const TPxZxBorderReaderClasses &ZxBorderReaderClasses() {
  static const TPxZxBorderReaderClasses classes{TPxZxSpectrumChrEngineClass, TPxZxSpectrumBscEngineClass,
                                                TPxZxSpectrumBmc4EngineClass, TPxZxSpectrumBspEngineClass};
  return classes;
}
