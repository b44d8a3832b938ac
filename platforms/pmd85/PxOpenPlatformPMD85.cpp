#include "PxOpenPlatformPMD85.h"

#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformPMD85.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"

#include <string>

namespace {

// A PMD 85 screen file over the bytes of its load source; CanOpen accepted its exact size, so every
// offset lies in it.
class TPxPMD85ScreenEngine : public TPxSourceEngine {
public:
  TPxPMD85ScreenEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource, TPxPaletteType AType,
                       int32_t ABitsPerPixel)
      : TPxSourceEngine(AClass, ASource), FData(ASource.Data()) {
    Width = Pmd85Width;
    Height = Pmd85Height;
    BitsPerPixel = ABitsPerPixel;
    PaletteType = AType;
    Description = "PMD 85" + SizeSuffix() + " " + std::string(PaletteTypeDisplayName(AType)) + " image";
  }

protected:
  // The 6 pixels of byte AByte at byte column AColumn of line y: AColor for set bits, black for clear.
  static void PutPixels(TPxBitmap &ABitmap, uint8_t AByte, int32_t AColumn, int32_t y, int32_t AColor) {
    for (int32_t k = 0; k < Pmd85PixelsPerByte; ++k)
      ABitmap.SetPixel(AColumn * Pmd85PixelsPerByte + k, y, (AByte >> k) & 1 ? AColor : 0);
  }

  const uint8_t *FData;
};

// A lit pixel shows entry attribute + 1 of the palette; where the palette has fewer entries (the 3 of
// "Standard") attributes 2 and 3 show what 0 and 1 do.
template <TPxPaletteType AType> class TPxPMD85AttributeEngine final : public TPxPMD85ScreenEngine {
public:
  TPxPMD85AttributeEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxPMD85ScreenEngine(AClass, ASource, AType, 2) {}
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    return PxExactSizeAnswer(ASource, Pmd85FileSize, "." + LowerExtension());
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    FillPmd85Palette(nullptr, *Palette, PaletteType);
    const int32_t count = Palette->GetCount();
    auto bitmap = std::make_unique<TPxBitmap4>(Pmd85Width, Pmd85Height, Palette.get());
    for (int32_t y = 0; y < Pmd85Height; ++y)
      for (int32_t j = 0; j < Pmd85PixelBytes; ++j) {
        const uint8_t byte = FData[y * Pmd85BytesPerLine + j];
        int32_t color = (byte >> 6) + 1;
        if (color >= count)
          color -= 2;
        PutPixels(*bitmap, byte, j, y, color);
      }
    return bitmap;
  }

private:
  static std::string LowerExtension() {
    std::string extension = Pmd85FileExtension(AType);
    extension.back() = static_cast<char>(extension.back() - 'A' + 'a');
    return extension;
  }
};

// The lines 2i and 2i + 1 form pairs: the attributes of the two bytes at one column pick the colour.
class TPxPMD85HEngine final : public TPxPMD85ScreenEngine {
public:
  TPxPMD85HEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxPMD85ScreenEngine(AClass, ASource, ptPMD85H, 3) {}
  static uint8_t CanOpen(TPxLoadSource &ASource) { return PxExactSizeAnswer(ASource, Pmd85FileSize, ".85h"); }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    FillPmd85ColorAcePalette(*Palette);
    auto bitmap = std::make_unique<TPxBitmap4>(Pmd85Width, Pmd85Height, Palette.get());
    for (int32_t y = 0; y < Pmd85Height; y += 2)
      for (int32_t j = 0; j < Pmd85PixelBytes; ++j) {
        const uint8_t even = FData[y * Pmd85BytesPerLine + j], odd = FData[(y + 1) * Pmd85BytesPerLine + j];
        PutPixels(*bitmap, even, j, y, Pmd85ColorAceColor(even, odd));
        PutPixels(*bitmap, odd, j, y + 1, Pmd85ColorAceColor(odd, even));
      }
    return bitmap;
  }
};

using TPxPMD85AEngine = TPxPMD85AttributeEngine<ptPMD85A>;
using TPxPMD85BEngine = TPxPMD85AttributeEngine<ptPMD85B>;
using TPxPMD85CEngine = TPxPMD85AttributeEngine<ptPMD85C>;
using TPxPMD85DEngine = TPxPMD85AttributeEngine<ptPMD85D>;
using TPxPMD85EEngine = TPxPMD85AttributeEngine<ptPMD85E>;
using TPxPMD85FEngine = TPxPMD85AttributeEngine<ptPMD85F>;

#define PX_PMD85_CLASS(AEngine) const TPxReaderClass<AEngine> AEngine##Class(#AEngine, &AEngine::CanOpen)
PX_PMD85_CLASS(TPxPMD85AEngine);
PX_PMD85_CLASS(TPxPMD85BEngine);
PX_PMD85_CLASS(TPxPMD85CEngine);
PX_PMD85_CLASS(TPxPMD85DEngine);
PX_PMD85_CLASS(TPxPMD85EEngine);
PX_PMD85_CLASS(TPxPMD85FEngine);
PX_PMD85_CLASS(TPxPMD85HEngine);
#undef PX_PMD85_CLASS

} // namespace

void RegisterOpenPlatformPMD85(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&TPxPMD85AEngineClass);
  AList.push_back(&TPxPMD85BEngineClass);
  AList.push_back(&TPxPMD85CEngineClass);
  AList.push_back(&TPxPMD85DEngineClass);
  AList.push_back(&TPxPMD85EEngineClass);
  AList.push_back(&TPxPMD85FEngineClass);
  AList.push_back(&TPxPMD85HEngineClass);
}
