/*
 * Turns a three-plane PP01 screen file into a 4-bit bitmap. CanOpen judges a source by size and
 * extension, the constructor notes the bytes and the picture's properties, and GetBitmap later
 * merges the planes into palette indexes.
 */
#include "PxOpenPlatformPP01.h"

#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPlatformPP01.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"

namespace {

class TPxPP01Engine final : public TPxSourceEngine {
public:
  TPxPP01Engine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxSourceEngine(AClass, ASource), FData(ASource.Data()) {
    Width = Pp01Width;
    Height = Pp01Height;
    BitsPerPixel = 3;
    Description = "PP01" + SizeSuffix() + " image";
  }

  // 10 with ".01s", else 8: the exact size alone.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    // GetBitmap checks no bounds and relies on this exact size: its last read is 16384 + 8191 =
    // 24575, the final byte.
    if (!ASource.Data() || ASource.Size() != Pp01FileSize)
      return 0;
    return ASource.Ext() == ".01s" ? 10 : 8;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    FillPp01Palette(*Palette);
    auto bitmap = std::make_unique<TPxBitmap4>(Pp01Width, Pp01Height, Palette.get());
    for (int32_t y = 0; y < Pp01Height; ++y)
      for (int32_t x = 0; x < Pp01Width; x += 8) {
        const int32_t at = Pp01PlaneByte(x, y);
        const uint8_t red = FData[Pp01RedPlane + at], green = FData[Pp01GreenPlane + at],
                      blue = FData[Pp01BluePlane + at];
        for (int32_t i = 0; i < 8; ++i) {
          const int32_t bit = 7 - i;
          // Red and blue set with green clear give 2 + 1 = 3, magenta. The bit order must match
          // FillPp01Palette.
          bitmap->SetPixel(x + i, y, (((red >> bit) & 1) << 1) | (((green >> bit) & 1) << 2) | ((blue >> bit) & 1));
        }
      }
    return bitmap;
  }

private:
  const uint8_t *FData;
};

const TPxReaderClass<TPxPP01Engine> PP01EngineClass("TPxPP01Engine", &TPxPP01Engine::CanOpen);

} // namespace

void RegisterOpenPlatformPP01(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&PP01EngineClass);
}
