/*
 * Reads a screen file with the 64 palette bytes at its end into a 256 x 192 bitmap. Each reader
 * accepts one exact file size and hands the shared Decode that size and a rule for finding the
 * attribute of a pixel byte. Decode rebuilds the palette from the file's end on every call, so a
 * changed PaletteType shows in the next GetBitmap. The bytes are read in place through FData, with
 * no copy.
 */
#include "PxOpenPlatformZxSpectrumUlaPlus.h"

#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformTimex.h"
#include "PxPlatformZxSpectrum.h"
#include "PxPlatformZxSpectrumUlaPlus.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"

#include <string>

namespace {

// A screen with its palette.  CanOpen accepted the exact size, so every offset lies in the file.
class TPxBaseZxSpectrumUlaPlusEngine : public TPxSourceEngine {
public:
  TPxBaseZxSpectrumUlaPlusEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource, std::string_view AMachine)
      : TPxSourceEngine(AClass, ASource), FData(ASource.Data()) {
    Width = 256;
    Height = 192;
    BitsPerPixel = 4;
    Description = std::string(AMachine) + SizeSuffix() + " ULAPlus image";
    PaletteTypes = {ptV10, ptV11, ptV11Gray};
    PaletteType = ptV11;
  }

  // Palette := the 64 colours of the palette bytes under the chosen type.
  void LoadUlaPlusPalette(const uint8_t *APaletteBytes) {
    // Cleared first because the colours are appended: a second GetBitmap would otherwise leave the
    // old 64 entries in front of the new ones.
    Palette->Clear();
    for (int32_t i = 0; i < UlaPlusPaletteSize; ++i)
      Palette->AddStdRGB(UlaPlusColorToRgb(APaletteBytes[i], PaletteType));
  }

protected:
  // ABitmapSize bytes of pixels, the attribute of each pixel byte at its offset from AAttribute, the
  // palette after them: set bits show the group's ink, clear bits its paper.
  template <class TAttrAddress> std::unique_ptr<TPxBitmap> Decode(int32_t AFileSize, TAttrAddress AAttrAddress) {
    LoadUlaPlusPalette(FData + AFileSize - UlaPlusPaletteSize);
    // Eight bits a pixel, since indices run up to 63 and a four-bit bitmap could not hold them.
    auto bitmap = std::make_unique<TPxBitmap8>(256, 192, Palette.get());
    for (int32_t y = 0; y < 192; ++y)
      for (int32_t c = 0; c < 32; ++c) {
        const uint8_t attr = FData[AAttrAddress(y, c)];
        // The attribute's top two bits choose one of four groups of 16 colours, inks in the first
        // eight and papers in the next eight. Attribute 0xD1 gives group 48, paper 48 + 8 + 2 = 58
        // and ink 48 + 1 = 49.
        const int32_t group = 16 * (attr >> 6);
        Put1BitPixels(*bitmap, FData[ZxLineAddress(y) + c], group + 8 + ((attr >> 3) & 7), group + (attr & 7), c, y, 8);
      }
    return bitmap;
  }

  const uint8_t *FData;
};

class TPxZxSpectrumUlaPlusEngine final : public TPxBaseZxSpectrumUlaPlusEngine {
public:
  TPxZxSpectrumUlaPlusEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseZxSpectrumUlaPlusEngine(AClass, ASource, "ZX Spectrum") {}
  static uint8_t CanOpen(TPxLoadSource &ASource) { return PxExactSizeAnswer(ASource, UlaPlusScreenFileSize, ".scr"); }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    // One attribute serves eight pixel lines: for y = 100, c = 5 it lies at 6144 + 32 * 12 + 5 =
    // 6533.
    return Decode(UlaPlusScreenFileSize, [](int32_t y, int32_t c) { return ZxBitmapSize + 32 * (y / 8) + c; });
  }
};

class TPxTimexUlaPlusEngine final : public TPxBaseZxSpectrumUlaPlusEngine {
public:
  TPxTimexUlaPlusEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseZxSpectrumUlaPlusEngine(AClass, ASource, "Timex") {}
  // Both readers go by ".scr"; the exact size, 12352 against 6976 bytes, tells their files apart.
  static uint8_t CanOpen(TPxLoadSource &ASource) { return PxExactSizeAnswer(ASource, UlaPlusHiColorFileSize, ".scr"); }

  std::unique_ptr<TPxBitmap> GetBitmap() override { return Decode(UlaPlusHiColorFileSize, TimexHiColorAttrAddress); }
};

const TPxReaderClass<TPxZxSpectrumUlaPlusEngine> ZxSpectrumUlaPlusClass("TPxZxSpectrumUlaPlusEngine",
                                                                        &TPxZxSpectrumUlaPlusEngine::CanOpen);
const TPxReaderClass<TPxTimexUlaPlusEngine> TimexUlaPlusClass("TPxTimexUlaPlusEngine", &TPxTimexUlaPlusEngine::CanOpen);

} // namespace

void RegisterOpenPlatformZxSpectrumUlaPlus(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&ZxSpectrumUlaPlusClass);
  AList.push_back(&TimexUlaPlusClass);
}
