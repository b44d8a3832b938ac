/*
 * Recognises Lvov screen files by their exact size and turns them into four-colour bitmaps.
 * CanOpen checks the size, the constructor derives dimensions and palette port from it, and
 * GetBitmap decodes the pixels, relying on that earlier check for its bounds.
 */
#include "PxOpenPlatformLvov.h"

#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPlatformLvov.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"

#include <string>

namespace {

class TPxLvovEngine final : public TPxSourceEngine {
public:
  TPxLvovEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxSourceEngine(AClass, ASource), FScreen(ASource.Data()) {
    const int32_t size = ASource.Size();
    const bool small = size == LvovFileSize(Lvov2Width, Lvov2Height);
    Width = small ? Lvov2Width : LvovWidth;
    Height = small ? Lvov2Height : LvovHeight;
    // A file with a port keeps it in its last byte, after the pixels; the bare screen size has
    // none.
    FPort = size == LvovScreenSize ? LvovDefaultPort : FScreen[size - 1];
    BitsPerPixel = 2;
    PixelAspect = 14; // "7:5"
    Description = "Lvov" + SizeSuffix() + " palette " + std::to_string(FPort) + " image";
  }

  // The exact sizes alone: 10 with ".lvs", else 8.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    for (int32_t size : {LvovFileSize(Lvov2Width, Lvov2Height), LvovScreenSize, LvovFileSize(LvovWidth, LvovHeight)})
      if (uint8_t answer = PxExactSizeAnswer(ASource, size, ".lvs"))
        return answer;
    return 0;
  }

  // The port's colours in pixel-value order.
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    TPxStdRGBColor colors[4];
    // Sorting stays off because pixel values index the palette directly. Port 15 decodes to black,
    // blue, green, red; sorted, green and red would change places.
    DecodeLvovPalettePort(colors, FPort, false);
    FillLvovPalette(colors, *Palette);
    auto bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
    const int32_t lineBytes = LvovBytesPerLine(Width);
    for (int32_t y = 0; y < Height; ++y) {
      // Four pixels share a byte: x = 6 is position 2 of byte 1.
      const uint8_t *line = FScreen + static_cast<size_t>(y) * lineBytes;
      for (int32_t x = 0; x < Width; ++x)
        bitmap->SetPixel(x, y, LvovPixelValue(line[x / 4], x % 4));
    }
    return bitmap;
  }

private:
  const uint8_t *FScreen;
  uint8_t FPort;
};

const TPxReaderClass<TPxLvovEngine> LvovEngineClass("TPxLvovEngine", &TPxLvovEngine::CanOpen);

} // namespace

void RegisterOpenPlatformLvov(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&LvovEngineClass);
}
