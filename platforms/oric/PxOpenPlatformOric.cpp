#include "PxOpenPlatformOric.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxPalette.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"

namespace {

constexpr int32_t OricColumns = 40;
constexpr int32_t OricWidth = OricColumns * 6;
constexpr int32_t OricHeight = 200;
constexpr int32_t OricScreenSize = OricColumns * OricHeight;
// The video chip's colours in index order: bit 0 red, bit 1 green, bit 2 blue.
constexpr TPxLinRGBColor OricColors[8] = {LinBlack, LinRed,     LinGreen, LinYellow,
                                          LinBlue,  LinMagenta, LinCyan,  LinWhite};

// Byte bits (Oric Atmos manual, the HIRES screen): bit 6 set, a pixel byte whose bits 5..0 are 6 pixels, the
// leftmost in bit 5, 1 ink and 0 paper; bit 6 clear, a serial attribute shown as 6 paper pixels, whose low
// 6 bits 0..7 set the ink and 16..23 the paper (the other values change neither); bit 7 shows the byte's pixels in the
// inverse colour 7 - c.  Every line starts with white ink on black paper.
class TPxOricEngine final : public TPxSourceEngine {
public:
  TPxOricEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxSourceEngine(AClass, ASource), FScreen(ASource.Data()) {
    Width = OricWidth;
    Height = OricHeight;
    BitsPerPixel = 3;
    Description = "Oric" + SizeSuffix() + " image";
  }

  // The exact size alone: 10 with ".hir" or ".hrs", else 8.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    const uint8_t answer = PxExactSizeAnswer(ASource, OricScreenSize, ".hir");
    return answer == 8 ? PxExactSizeAnswer(ASource, OricScreenSize, ".hrs") : answer;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    Palette->Clear();
    for (const TPxLinRGBColor &color : OricColors)
      Palette->AddLinRGB(color);
    auto bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
    for (int32_t y = 0; y < Height; ++y) {
      const uint8_t *line = FScreen + y * OricColumns;
      int32_t ink = 7, paper = 0;
      for (int32_t column = 0; column < OricColumns; ++column) {
        const uint8_t b = line[column];
        const bool pixels = (b & 0x40) != 0;
        if (!pixels) {
          const int32_t attribute = b & 0x3F;
          if (attribute < 8)
            ink = attribute;
          else if (attribute >= 16 && attribute < 24)
            paper = attribute - 16;
        }
        const int32_t inverse = (b & 0x80) != 0 ? 7 : 0;
        for (int32_t i = 0; i < 6; ++i) {
          const bool set = pixels && ((b >> (5 - i)) & 1) != 0;
          bitmap->SetPixel(column * 6 + i, y, (set ? ink : paper) ^ inverse);
        }
      }
    }
    return bitmap;
  }

private:
  const uint8_t *FScreen;
};

const TPxReaderClass<TPxOricEngine> OricEngineClass("TPxOricEngine", &TPxOricEngine::CanOpen);

} // namespace

void RegisterOpenPlatformOric(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&OricEngineClass);
}
