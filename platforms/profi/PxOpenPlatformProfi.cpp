#include "PxOpenPlatformProfi.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxPalette.h"
#include "PxPlatformProfi.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"
#include "zorvSwap.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t ProfiAspect = 6; // "3:4"
// The level of the 8 normal ZX colours of a colour picture without palette (the bright ones are 255).
constexpr uint8_t ZxNormalLevel = 205;

// CanOpen accepted the header for the file's size: the picture's lines lie in the file from the header
// length on.
class TPxProfiEngine final : public TPxSourceEngine {
public:
  TPxProfiEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxSourceEngine(AClass, ASource), FHeader(ASource.Data()), FData(ASource.Data() + GetGrfHeaderLength(FHeader)),
        FBytesPerLine(LE16(FHeader + 6)) {
    Width = LE16(FHeader);
    Height = LE16(FHeader + 2);
    PxCheckReaderPictureSize(Width, Height);
    PixelAspect = ProfiAspect;
    if (FHeader[4] == ProfiGrfColorFormat) {
      BitsPerPixel = 4;
      Description = "Profi" + SizeSuffix() + (FHeader[9] != 0 ? " palette" : " color") + " image";
    } else {
      BitsPerPixel = 1;
      Description = "Profi" + SizeSuffix() + " B/W" + " image";
    }
  }

  // 11 with ".grf", else 9: a header that the file's size can hold.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (!ASource.Data() || ASource.Size() <= static_cast<int32_t>(ProfiGrfHeaderSize) ||
        !CheckProfiGrfHeader(ASource.Data(), ASource.Size()))
      return 0;
    return ASource.Ext() == ".grf" ? 11 : 9;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    return FHeader[4] == ProfiGrfColorFormat ? DecodeColor() : DecodeMono();
  }

private:
  int32_t Columns() const { return (Width + 7) / 8; }
  const uint8_t *Line(int32_t y) const { return FData + static_cast<size_t>(y) * static_cast<size_t>(FBytesPerLine); }

  std::unique_ptr<TPxBitmap> DecodeMono() {
    SetBWPalette(false);
    auto bitmap = std::make_unique<TPxBitmap1>(Width, Height, Palette.get());
    for (int32_t y = 0; y < Height; ++y)
      std::memcpy(bitmap->GetScanline(y), Line(y), static_cast<size_t>(Columns()));
    return bitmap;
  }

  // A palette flag gives 16 entries from the header whatever the picture uses; without it the 16 ZX
  // colours.
  std::unique_ptr<TPxBitmap> DecodeColor() {
    if (FHeader[9] != 0) {
      Palette->Clear();
      for (int32_t i = 0; i < ProfiGrfPaletteEntries; ++i)
        Palette->AddStdRGB(ProfiPaletteByteColor(FHeader[ProfiGrfPaletteOffset + i]));
    } else
      SetSpectrumPalette(ZxNormalLevel);
    auto bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
    for (int32_t y = 0; y < Height; ++y) {
      const uint8_t *line = Line(y);
      for (int32_t c = 0; c < Columns(); ++c) {
        const uint8_t pixels = line[2 * c], attribute = line[2 * c + 1];
        const int32_t paper = (attribute >> 7) * 8 + ((attribute >> 3) & 7);
        const int32_t ink = ((attribute >> 6) & 1) * 8 + (attribute & 7);
        Put1BitPixels(*bitmap, pixels, paper, ink, c, y, std::min(8, Width - 8 * c));
      }
    }
    return bitmap;
  }

  const uint8_t *FHeader;
  const uint8_t *FData;
  int32_t FBytesPerLine;
};

const TPxReaderClass<TPxProfiEngine> ProfiEngineClass("TPxProfiEngine", &TPxProfiEngine::CanOpen);

} // namespace

void RegisterOpenPlatformProfi(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&ProfiEngineClass);
}
