#include "PxOpenPlatformOkean240.h"

#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPlatformOkean240.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"

#include <string>

namespace {

// Entries of the pixel-aspect table.
constexpr uint8_t ColorAspect = 13; // "1:0.75"
constexpr uint8_t MonoAspect = 7;   // "2:3"

// The hardware stores palette numbers 0..6 (sets 1..7); any higher last byte is not a colour file.
constexpr uint8_t LastPaletteNumber = OkeanSetCount - 1;

// An exact-size answer, for the colour files only when the last byte is a palette number.
uint8_t OkeanAnswer(TPxLoadSource &ASource, int32_t ASize, bool AWithPaletteByte) {
  const uint8_t answer = PxExactSizeAnswer(ASource, ASize, ".oks");
  if (answer != 0 && AWithPaletteByte && ASource.Data()[ASize - 1] > LastPaletteNumber)
    return 0;
  return answer;
}

// Colour index (0..3) of pixel x of line y in the colour screen at AScreen.
int32_t ColorIndex(const uint8_t *AScreen, int32_t x, int32_t y) {
  const int32_t bit = x % 8;
  return ((AScreen[OkeanColorByte(x, y, 1)] >> bit) & 1) << 1 | ((AScreen[OkeanColorByte(x, y, 0)] >> bit) & 1);
}

// A ".oks" file over the bytes of its load source; CanOpen accepted its exact size, so every offset lies
// in it.
class TPxOkean240ScreenEngine : public TPxSourceEngine {
public:
  TPxOkean240ScreenEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource, int32_t AWidth,
                          int32_t ABitsPerPixel, uint8_t AAspect)
      : TPxSourceEngine(AClass, ASource), FData(ASource.Data()) {
    Width = AWidth;
    Height = OkeanHeight;
    BitsPerPixel = ABitsPerPixel;
    PixelAspect = AAspect;
  }

protected:
  const uint8_t *FData;
};

// 256 x 256, 4 colours of the set named by the last byte.
class TPxOkean240SourceEngine final : public TPxOkean240ScreenEngine {
public:
  TPxOkean240SourceEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxOkean240ScreenEngine(AClass, ASource, OkeanColorWidth, 2, ColorAspect),
        FPaletteNumber(FData[OkeanColorFileSize - 1]) {
    Description = "Okean-240" + SizeSuffix() + " palette " + std::to_string(FPaletteNumber) + " image";
  }
  static uint8_t CanOpen(TPxLoadSource &ASource) { return OkeanAnswer(ASource, OkeanColorFileSize, true); }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    FillOkeanPalette(FPaletteNumber + 1, *Palette);
    PaletteColumns = 4;
    auto bitmap = std::make_unique<TPxBitmap4>(OkeanColorWidth, OkeanHeight, Palette.get());
    int32_t row[OkeanColorWidth];
    for (int32_t y = 0; y < OkeanHeight; ++y) {
      for (int32_t x = 0; x < OkeanColorWidth; ++x)
        row[x] = ColorIndex(FData, x, y);
      bitmap->SetPixels(0, y, row, OkeanColorWidth);
    }
    return bitmap;
  }

private:
  int32_t FPaletteNumber;
};

// Two 4-colour screens shown alternately: entry 4f + g of the mix palette for colour f of the first frame
// and g of the second.
class TPxOkean240ExSourceEngine final : public TPxOkean240ScreenEngine {
public:
  TPxOkean240ExSourceEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxOkean240ScreenEngine(AClass, ASource, OkeanColorWidth, 4, ColorAspect),
        FPaletteNumber(FData[OkeanGigaFileSize - 1]) {
    Description = "Okean-240" + SizeSuffix() + " palette " + std::to_string(FPaletteNumber) + " gigascreen" + " image";
  }
  static uint8_t CanOpen(TPxLoadSource &ASource) { return OkeanAnswer(ASource, OkeanGigaFileSize, true); }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    NeedFramePalette();
    FillOkeanPalette(FPaletteNumber + 1, *FramePalette);
    Palette->BuildMixPalette(FramePalette.get(), 100, 0);
    PaletteColumns = 4;
    auto bitmap = std::make_unique<TPxBitmap4>(OkeanColorWidth, OkeanHeight, Palette.get());
    TPxBitmap &first = bitmap->AddFrame(FramePalette.get());
    TPxBitmap &second = bitmap->AddFrame(FramePalette.get());
    const uint8_t *secondScreen = FData + OkeanScreenSize;
    int32_t mixed[OkeanColorWidth], rowF[OkeanColorWidth], rowG[OkeanColorWidth];
    for (int32_t y = 0; y < OkeanHeight; ++y) {
      for (int32_t x = 0; x < OkeanColorWidth; ++x) {
        const int32_t f = ColorIndex(FData, x, y), g = ColorIndex(secondScreen, x, y);
        mixed[x] = f * 4 + g;
        rowF[x] = f;
        rowG[x] = g;
      }
      bitmap->SetPixels(0, y, mixed, OkeanColorWidth);
      first.SetPixels(0, y, rowF, OkeanColorWidth);
      second.SetPixels(0, y, rowG, OkeanColorWidth);
    }
    return bitmap;
  }

private:
  int32_t FPaletteNumber;
};

// 512 x 256, a set bit white.
class TPxOkean240BWSourceEngine final : public TPxOkean240ScreenEngine {
public:
  TPxOkean240BWSourceEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxOkean240ScreenEngine(AClass, ASource, OkeanMonoWidth, 1, MonoAspect) {
    Description = "Okean-240" + SizeSuffix() + " B/W" + " image";
  }
  static uint8_t CanOpen(TPxLoadSource &ASource) { return OkeanAnswer(ASource, OkeanMonoFileSize, false); }

  // The file keeps the leftmost pixel of a byte in bit 0, the bitmap in bit 7.
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    SetBWPalette(false);
    auto bitmap = std::make_unique<TPxBitmap1>(OkeanMonoWidth, OkeanHeight, Palette.get());
    for (int32_t y = 0; y < OkeanHeight; ++y) {
      uint8_t *row = bitmap->GetScanline(y);
      for (int32_t column = 0; column < OkeanMonoWidth / 8; ++column)
        row[column] = ReverseBits(FData[OkeanMonoByte(8 * column, y)]);
    }
    return bitmap;
  }

private:
  static uint8_t ReverseBits(uint8_t AByte) {
    uint8_t result = 0;
    for (int32_t bit = 0; bit < 8; ++bit)
      result = static_cast<uint8_t>(result << 1 | ((AByte >> bit) & 1));
    return result;
  }
};

// Two monochrome screens: entry 2b + a of black, white and their mixes, b from the first screen.
class TPxOkean240BWExSourceEngine final : public TPxOkean240ScreenEngine {
public:
  TPxOkean240BWExSourceEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxOkean240ScreenEngine(AClass, ASource, OkeanMonoWidth, 2, MonoAspect) {
    Description = "Okean-240" + SizeSuffix() + " B/W" + " gigascreen" + " image";
  }
  static uint8_t CanOpen(TPxLoadSource &ASource) { return OkeanAnswer(ASource, OkeanMonoGigaFileSize, false); }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    SetBWMixPalette();
    auto bitmap = std::make_unique<TPxBitmap4>(OkeanMonoWidth, OkeanHeight, Palette.get());
    TPxBitmap &first = bitmap->AddFrame(FramePalette.get());
    TPxBitmap &second = bitmap->AddFrame(FramePalette.get());
    const uint8_t *secondScreen = FData + OkeanScreenSize;
    int32_t mixed[OkeanMonoWidth], rowB[OkeanMonoWidth], rowA[OkeanMonoWidth];
    for (int32_t y = 0; y < OkeanHeight; ++y) {
      for (int32_t x = 0; x < OkeanMonoWidth; ++x) {
        const int32_t at = OkeanMonoByte(x, y), bit = x % 8;
        const int32_t b = (FData[at] >> bit) & 1, a = (secondScreen[at] >> bit) & 1;
        mixed[x] = b << 1 | a;
        rowB[x] = b;
        rowA[x] = a;
      }
      bitmap->SetPixels(0, y, mixed, OkeanMonoWidth);
      first.SetPixels(0, y, rowB, OkeanMonoWidth);
      second.SetPixels(0, y, rowA, OkeanMonoWidth);
    }
    return bitmap;
  }
};

#define PX_OKEAN_CLASS(AEngine) const TPxReaderClass<AEngine> AEngine##Class(#AEngine, &AEngine::CanOpen)
PX_OKEAN_CLASS(TPxOkean240SourceEngine);
PX_OKEAN_CLASS(TPxOkean240ExSourceEngine);
PX_OKEAN_CLASS(TPxOkean240BWSourceEngine);
PX_OKEAN_CLASS(TPxOkean240BWExSourceEngine);
#undef PX_OKEAN_CLASS

} // namespace

void RegisterOpenPlatformOkean240(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&TPxOkean240SourceEngineClass);
  AList.push_back(&TPxOkean240ExSourceEngineClass);
  AList.push_back(&TPxOkean240BWSourceEngineClass);
  AList.push_back(&TPxOkean240BWExSourceEngineClass);
}
