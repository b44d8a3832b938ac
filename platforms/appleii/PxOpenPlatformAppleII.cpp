#include "PxOpenPlatformAppleII.h"

#include "PxBitmaps.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"

namespace {

constexpr int32_t AppleIIPageSize = 8192;
constexpr int32_t AppleIIWidth = 280;
constexpr int32_t AppleIIHeight = 192;

// Where screen line AY starts in the page (Apple II Reference Manual, the hi-res memory map): the page is
// three interleaved thirds of 64 lines, each 40 bytes long, with line y at (y and 7) x 1024 + ((y shr 3)
// and 7) x 128 + (y div 64) x 40.
int32_t AppleIILineOffset(int32_t AY) {
  return (AY & 7) * 1024 + ((AY >> 3) & 7) * 128 + (AY / 64) * 40;
}

// Each byte shows 7 pixels, bit 0 the leftmost; bit 7 (the colour-group bit) is not shown.
class TPxAppleIIEngine final : public TPxSourceEngine {
public:
  TPxAppleIIEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxSourceEngine(AClass, ASource), FPage(ASource.Data()) {
    Width = AppleIIWidth;
    Height = AppleIIHeight;
    BitsPerPixel = 1;
    Description = "Apple II" + SizeSuffix() + " B/W" + " image";
  }

  // The exact size alone: 10 with ".hgr", else 8.
  static uint8_t CanOpen(TPxLoadSource &ASource) { return PxExactSizeAnswer(ASource, AppleIIPageSize, ".hgr"); }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    SetBWPalette(false);
    auto bitmap = std::make_unique<TPxBitmap1>(Width, Height, Palette.get());
    for (int32_t y = 0; y < Height; ++y) {
      const uint8_t *line = FPage + AppleIILineOffset(y);
      for (int32_t x = 0; x < Width; ++x)
        bitmap->SetPixel(x, y, (line[x / 7] >> (x % 7)) & 1);
    }
    return bitmap;
  }

private:
  const uint8_t *FPage;
};

const TPxReaderClass<TPxAppleIIEngine> AppleIIEngineClass("TPxAppleIIEngine", &TPxAppleIIEngine::CanOpen);

} // namespace

void RegisterOpenPlatformAppleII(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&AppleIIEngineClass);
}
