#include "PxOpenPlatformZxSpectrumSpectra.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxPalette.h"
#include "PxPlatformZxSpectrum.h"
#include "PxPlatformZxSpectrumSpectra.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"
#include "SysUtils.h"

#include <string>
#include <utility>

namespace {

// The colours of one attribute byte column: set (pixel bit 1) and clear for the left and the right four
// pixels (the same for 8-pixel cells).
struct TCellColors {
  int32_t LeftSet, LeftClear, RightSet, RightClear;
};

// Colour bits 0-2 with the bright bit 6 as colour bit 3.
int32_t ZxColor(int32_t ABits, uint8_t AAttribute) {
  return (ABits & 7) + ((AAttribute & 0x40) ? 8 : 0);
}

// The colours of attribute bytes A and B (B of double-byte modes only) in mode AMode.
TCellColors CellColors(uint8_t AMode, uint8_t A, uint8_t B) {
  const bool colors64 = (AMode & SpectraMode64Colors) != 0, doubleByte = (AMode & SpectraModeDoubleByte) != 0;
  const int32_t grey = (A & 0x40) ? 42 : 0;
  if (SpectraCellWidth(AMode) == 8) {
    int32_t set, clear;
    if (colors64) {
      set = A & 63;
      clear = doubleByte ? B & 63 : grey;
    } else {
      set = ZxColor(A, A);
      clear = doubleByte ? ZxColor(B, B) : ZxColor(A >> 3, A);
    }
    return {set, clear, set, clear};
  }
  if (colors64)
    return doubleByte ? TCellColors{B & 63, 0, A & 63, 0} : TCellColors{grey, 0, A & 63, 0};
  if (doubleByte)
    return {(A >> 3) & 15, (B >> 3) & 15, ZxColor(A, A), ZxColor(B, B)};
  return {ZxColor(A >> 3, A), 0, ZxColor(A, A), 0};
}

// A Spectra screen of one mode over the file's first bytes.
class TPxBaseSpectraSourceEngine : public TPxSourceEngine {
public:
  TPxBaseSpectraSourceEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource, uint8_t AMode)
      : TPxSourceEngine(AClass, ASource), FData(ASource.Data()), FSize(ASource.Size()) {
    SetupSpectraMode(AMode);
  }

  // Every pixel byte with the colours of its attribute bytes.  EOSError 86 for a mode outside 0-15 and
  // 128-143.
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    if (!IsSpectraMode(FMode))
      RaiseLastOSError(86);
    // Recognition ties the mode to the size; a source that changed since is not read past its end.
    if (!FData || FSize < SpectraDataSize(FMode))
      throw Exception("The Spectra screen of mode " + std::to_string(FMode) + " needs " +
                      std::to_string(SpectraDataSize(FMode)) + " bytes, the file has " + std::to_string(FSize));
    const bool colors64 = (FMode & SpectraMode64Colors) != 0, doubleByte = (FMode & SpectraModeDoubleByte) != 0;
    std::unique_ptr<TPxBitmap> bitmap;
    if (colors64) {
      FillSpectra64Palette(*Palette);
      bitmap = std::make_unique<TPxBitmap8>(SpectraWidth, SpectraHeight, Palette.get());
    } else {
      FillSpectra16Palette(*Palette);
      bitmap = std::make_unique<TPxBitmap4>(SpectraWidth, SpectraHeight, Palette.get());
    }
    const bool fourPixelCells = SpectraCellWidth(FMode) == 4;
    for (int32_t y = 0; y < SpectraHeight; ++y) {
      const int32_t row = SpectraCellRowOfLine(FMode, y);
      const uint8_t *first = FData + SpectraPlaneAddress(FMode, row);
      const uint8_t *second = first + SpectraSecondPlaneOffset(FMode, row);
      for (int32_t c = 0; c < SpectraWidth / 8; ++c) {
        const uint8_t pixels = FData[ZxLineAddress(y) + c];
        const TCellColors colors = CellColors(FMode, first[c], doubleByte ? second[c] : 0);
        if (fourPixelCells) {
          Put1BitNibblePixels(*bitmap, pixels, colors.LeftClear, colors.LeftSet, 2 * c, y, 4);
          Put1BitNibblePixels(*bitmap, static_cast<uint8_t>(pixels << 4), colors.RightClear, colors.RightSet, 2 * c + 1,
                              y, 4);
        } else {
          Put1BitPixels(*bitmap, pixels, colors.LeftClear, colors.LeftSet, c, y, 8);
        }
      }
    }
    return bitmap;
  }

private:
  // "ZX Spectrum Spectra 256x192x4 4x2 DB image" for mode 138.
  void SetupSpectraMode(uint8_t AMode) {
    FMode = AMode;
    Width = SpectraWidth;
    Height = SpectraHeight;
    BitsPerPixel = (AMode & SpectraMode64Colors) ? 6 : 4;
    Description = "ZX Spectrum Spectra" + SizeSuffix() + " " + std::to_string(SpectraCellWidth(AMode)) + "x" +
                  std::to_string(SpectraCellHeight(AMode)) + ((AMode & SpectraModeDoubleByte) ? " DB" : " SB") +
                  " image";
  }

  const uint8_t *FData;
  int64_t FSize;
  uint8_t FMode = 0;
};

// Files with the trailer: the mode is the last byte.
class TPxSpectraSourceEngine final : public TPxBaseSpectraSourceEngine {
public:
  TPxSpectraSourceEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseSpectraSourceEngine(AClass, ASource, LastByte(ASource)) {}

  // 11 with ".bin", else 9: a trailer whose mode fits the size.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    const int64_t size = ASource.Size();
    if (!ASource.Data() || size < 4 ||
        !CheckSpectraTrailer(ASource.Data() + size - static_cast<int64_t>(SpectraTrailerSize), size))
      return 0;
    return ASource.Ext() == ".bin" ? 11 : 9;
  }

private:
  static uint8_t LastByte(TPxLoadSource &ASource) {
    return ASource.Data() && ASource.Size() > 0 ? ASource.Data()[ASource.Size() - 1] : 0;
  }
};

const TPxReaderClass<TPxSpectraSourceEngine> SpectraSourceEngineClass("TPxSpectraSourceEngine",
                                                                      &TPxSpectraSourceEngine::CanOpen);

// Screen memory of one mode without trailer: the class of a fixed-mode reader.
class TPxSpectraSourceBinEngineClass final : public TPxSourceEngineClass {
public:
  TPxSpectraSourceBinEngineClass(std::string AName, uint8_t AMode) : FName(std::move(AName)), FMode(AMode) {}
  std::string_view ClassName() const override { return FName; }
  // 10 with ".bin", else 8: exactly the memory of the mode.
  uint8_t CanOpen(TPxLoadSource &ASource) const override {
    uint8_t trailer[SpectraTrailerSize];
    InitSpectraTrailer(trailer, FMode);
    if (!ASource.Data() || !CheckSpectraTrailer(trailer, ASource.Size() + static_cast<int64_t>(SpectraTrailerSize)))
      return 0;
    return ASource.Ext() == ".bin" ? 10 : 8;
  }
  std::unique_ptr<TPxSourceEngine> Create(TPxLoadSource &ASource) const override {
    return std::make_unique<TPxBaseSpectraSourceEngine>(*this, ASource, FMode);
  }

private:
  std::string FName;
  uint8_t FMode;
};

// "TPxSpectraSource4x2x16x2Engine" for mode 138.
std::string BinEngineName(uint8_t AMode) {
  return "TPxSpectraSource" + std::to_string(SpectraCellWidth(AMode)) + "x" + std::to_string(SpectraCellHeight(AMode)) +
         ((AMode & SpectraMode64Colors) ? "x64" : "x16") + ((AMode & SpectraModeDoubleByte) ? "x2" : "x1") + "Engine";
}

// The fixed-mode readers in registration order: cell width 8 before 4, then height 1, 2, 4, 8, then 64
// colours with two bytes, 64 with one, 16 with two, 16 with one.  Made once; never moved.
const std::vector<TPxSpectraSourceBinEngineClass> &BinEngineClasses() {
  static const std::vector<TPxSpectraSourceBinEngineClass> classes = [] {
    std::vector<TPxSpectraSourceBinEngineClass> list;
    for (uint8_t width : {uint8_t{0}, SpectraModeFourPixelCells})
      for (uint8_t height : {3, 2, 1, 0})
        for (uint8_t colors : {uint8_t(SpectraMode64Colors | SpectraModeDoubleByte), SpectraMode64Colors,
                               SpectraModeDoubleByte, uint8_t{0}}) {
          const auto mode = static_cast<uint8_t>(width | height | colors);
          list.emplace_back(BinEngineName(mode), mode);
        }
    return list;
  }();
  return classes;
}

} // namespace

void RegisterOpenPlatformZxSpectrumSpectra(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&SpectraSourceEngineClass);
  for (const TPxSpectraSourceBinEngineClass &cls : BinEngineClasses())
    AList.push_back(&cls);
}
