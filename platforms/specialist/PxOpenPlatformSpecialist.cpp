/*
 * Recognises a screen file purely by its byte count and turns it into a one-bit bitmap. CanOpen
 * does the only size check; the constructor then just keeps the source's data pointer, and
 * GetBitmap rearranges the column-ordered bytes into scanlines. The list receives the address of a
 * static class object.
 */
#include "PxOpenPlatformSpecialist.h"

#include "PxBitmaps.h"
#include "PxPlatformSpecialist.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"

namespace {

class TPxSpecialistEngine final : public TPxSourceEngine {
public:
  TPxSpecialistEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxSourceEngine(AClass, ASource), FScreenData(ASource.Data()) {
    Width = SpecialistWidth;
    Height = SpecialistHeight;
    BitsPerPixel = 1;
    PixelAspect = 9; // "0.92:1"
    Description = "Specialist" + SizeSuffix() + " B/W image";
  }

  // Any file of exactly the screen's size is offered (10 as ".sps", else 8), so it can be picked from the
  // candidates whatever its name.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    // This exact size is what lets GetBitmap index without checks: its last byte is 47 * 256 + 255
    // = 12287.
    if (!ASource.Data() || ASource.Size() != SpecialistScreenSize)
      return 0;
    return ASource.Ext() == ".sps" ? 10 : 8;
  }

  // A set bit is white.
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    SetBWPalette(false);
    auto bitmap = std::make_unique<TPxBitmap1>(SpecialistWidth, SpecialistHeight, Palette.get());
    for (int32_t y = 0; y < SpecialistHeight; ++y) {
      uint8_t *row = bitmap->GetScanline(y);
      // Column 2 of row 5 comes from byte 2 * 256 + 5 = 517, copied whole with its bit order kept.
      for (int32_t column = 0; column < SpecialistWidth / 8; ++column)
        row[column] = FScreenData[SpecialistByteOffset(8 * column, y)];
    }
    return bitmap;
  }

private:
  const uint8_t *FScreenData;
};

const TPxReaderClass<TPxSpecialistEngine> SpecialistEngineClass("TPxSpecialistEngine", &TPxSpecialistEngine::CanOpen);

} // namespace

void RegisterOpenPlatformSpecialist(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&SpecialistEngineClass);
}
