/*
 * Reads a raw Irisha screen. CanOpen compares the file size with the two possible ones, the
 * constructor turns the size into width and pixel aspect, and GetBitmap copies the lines into a
 * one-bit bitmap. The pixel bytes stay in the load source until GetBitmap runs.
 */
#include "PxOpenPlatformIrisha.h"

#include "PxBitmaps.h"
#include "PxPlatformIrisha.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"

#include <algorithm>

namespace {

class TPxIrishaEngine final : public TPxSourceEngine {
public:
  TPxIrishaEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxSourceEngine(AClass, ASource), FScreen(ASource.Data()) {
    // 16000 bytes mean 640 pixels and anything else 320, so the constructor counts on CanOpen
    // having let through just the two sizes.
    Width = ASource.Size() == IrishaFileSize(IrishaWideWidth) ? IrishaWideWidth : IrishaNarrowWidth;
    Height = IrishaHeight;
    BitsPerPixel = 1;
    PixelAspect = Width == IrishaWideWidth ? 0 : 8; // "1:2.4", "1:1.2"
    Description = "Irisha" + SizeSuffix() + " B/W image";
  }

  // The exact sizes alone: 10 with ".pic", else 8.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    for (int32_t width : {IrishaNarrowWidth, IrishaWideWidth})
      if (uint8_t answer = PxExactSizeAnswer(ASource, IrishaFileSize(width), ".pic"))
        return answer;
    return 0;
  }

  // A set bit is white.
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    SetBWPalette(false);
    auto bitmap = std::make_unique<TPxBitmap1>(Width, Height, Palette.get());
    // 40 or 80 bytes. File and bitmap both keep the leftmost pixel in bit 7, so lines copy
    // unchanged.
    const int32_t lineBytes = Width / 8;
    for (int32_t y = 0; y < Height; ++y)
      std::copy_n(FScreen + static_cast<size_t>(y) * lineBytes, lineBytes, bitmap->GetScanline(y));
    return bitmap;
  }

private:
  const uint8_t *FScreen;
};

const TPxReaderClass<TPxIrishaEngine> IrishaEngineClass("TPxIrishaEngine", &TPxIrishaEngine::CanOpen);

} // namespace

void RegisterOpenPlatformIrisha(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&IrishaEngineClass);
}
