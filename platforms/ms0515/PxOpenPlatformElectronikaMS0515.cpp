/*
 * Recognises a raw screen by its exact size and decodes it as colour cells or as plain one-bit
 * lines. Nothing in the check tells the two apart, so both readers give the same answer for a
 * file. The base constructor sets the dimensions, depth and description; GetBitmap then fills the
 * palette, builds the bitmap with it and reads the pixels through FData.
 */
#include "PxOpenPlatformElectronikaMS0515.h"

#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPlatformElectronikaMS0515.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

// 10 with ".scr", 8 without, for a file of exactly 16000 bytes.
uint8_t ScreenAnswer(const TPxLoadSource &ASource) {
  // A source without data is refused too, since the engines read through FData without checking
  // it.
  if (ASource.Size() != Ms0515ScreenSize || !ASource.Data())
    return 0;
  return ASource.Ext() == ".scr" ? 10 : 8;
}

// Both readings of a screen the size check accepted: 320 x 200 x 4 or 640 x 200 x 1 (pixel aspect "1:2").
class TPxMS0515BaseEngine : public TPxSourceEngine {
public:
  TPxMS0515BaseEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource, bool AColor)
      : TPxSourceEngine(AClass, ASource), FData(ASource.Data()) {
    Width = AColor ? Ms0515ColorWidth : Ms0515MonoWidth;
    Height = Ms0515Height;
    BitsPerPixel = AColor ? 4 : 1;
    if (!AColor)
      PixelAspect = 1;
    Description = "Elektronika MC 0515" + SizeSuffix() + (AColor ? "" : " B/W") + " image";
  }
  static uint8_t CanOpen(TPxLoadSource &ASource) { return ScreenAnswer(ASource); }

protected:
  const uint8_t *FData;
};

class TPxMS0515Engine final : public TPxMS0515BaseEngine {
public:
  TPxMS0515Engine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxMS0515BaseEngine(AClass, ASource, true) {}

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    SetSpectrumPalette(Ms0515DarkLevel);
    auto bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
    for (int32_t y = 0; y < Height; ++y)
      for (int32_t c = 0; c < Ms0515Columns; ++c) {
        int32_t paper, ink;
        SplitZxAttribute(FData[Ms0515AttributeAt(c, y)], paper, ink);
        Put1BitPixels(*bitmap, FData[Ms0515BitmapAt(c, y)], paper, ink, c, y, 8);
      }
    return bitmap;
  }
};

class TPxMS0515BWEngine final : public TPxMS0515BaseEngine {
public:
  TPxMS0515BWEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxMS0515BaseEngine(AClass, ASource, false) {}

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    SetBWPalette(false);
    auto bitmap = std::make_unique<TPxBitmap1>(Width, Height, Palette.get());
    // The file's lines follow each other without gaps, 80 bytes for 640 pixels. Going through
    // GetScanline keeps the copy independent of how the bitmap spaces its lines.
    for (int32_t y = 0; y < Height; ++y)
      std::copy_n(FData + y * Ms0515BytesPerLine, Ms0515BytesPerLine, bitmap->GetScanline(y));
    return bitmap;
  }
};

const TPxReaderClass<TPxMS0515Engine> MS0515EngineClass("TPxMS0515Engine", &TPxMS0515Engine::CanOpen);
const TPxReaderClass<TPxMS0515BWEngine> MS0515BWEngineClass("TPxMS0515BWEngine", &TPxMS0515BWEngine::CanOpen);

} // namespace

void RegisterOpenPlatformElectronikaMS0515(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&MS0515EngineClass);
  AList.push_back(&MS0515BWEngineClass);
}
