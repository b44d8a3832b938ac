/*
 * Reads a TIM picture into a bitmap. CanOpen rates a source by its layout; the constructor reads
 * that layout again and keeps it, and GetBitmap then finds lines and colours by its offsets alone.
 * The modes with look-up tables load the chosen CLUT into the palette before the bitmap is made
 * over it, while the direct modes unpack each pixel to 24 bits. The bytes belong to the load
 * source and are read in place.
 */
#include "PxOpenPlatformPlayStation.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxPalette.h"
#include "PxPlatformPlayStation.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"
#include "zorvSwap.h"

#include <cstring>
#include <string>

namespace {

// Red goes to bits 16-23, green to 8-15 and blue to 0-7, the pixel value given to the 24-bit
// bitmaps below.
uint32_t PackedRGB(const TPxStdRGBColor &AColor) {
  return (uint32_t{AColor.R} << 16) | (uint32_t{AColor.G} << 8) | AColor.B;
}

// CanOpen accepted the file, so its blocks lie within the bytes as the layout says.
class TPxPlayStationSourceEngine final : public TPxSourceEngine {
public:
  TPxPlayStationSourceEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxSourceEngine(AClass, ASource), FData(ASource.Data()) {
    if (!ReadTimLayout(FData, ASource.Size(), FLayout))
      RaiseInternalError();
    // The size is checked before it is narrowed to 32 bits and before a bitmap of that size is
    // made.
    PxCheckReaderPictureSize(FLayout.Width, FLayout.Lines);
    Width = static_cast<int32_t>(FLayout.Width);
    Height = FLayout.Lines;
    BitsPerPixel = TimBitsPerPixel(FLayout.Mode);
    Description = "PlayStation" + SizeSuffix() + " image";
    // A single CLUT leaves nothing to choose, so no variant is added. Names count from 1, the
    // block numbers from 0: "Clut 1" is CLUT 0.
    if (FLayout.ClutCount > 1)
      for (int32_t clut = 0; clut < FLayout.ClutCount; ++clut)
        AddPaletteVariant("Clut " + std::to_string(clut + 1), clut);
  }

  // 11 with ".tim", else 9: a valid TIM, whatever follows it.  A TIM whose pixel block length disagrees
  // with W x H lacks the size sign: 3 with ".tim", else 1.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    TPxTimLayout layout;
    if (ASource.Size() < 9 || !ReadTimLayout(ASource.Data(), ASource.Size(), layout))
      return 0;
    // The extension's 2 shares no bit with 9 or 1, so the OR adds them: 2 + 9 = 11, 2 + 1 = 3.
    return (ASource.Ext() == ".tim" ? 2 : 0) | (layout.PixelLengthAgrees ? 9 : 1);
  }

  void SelectPaletteVariant(int32_t AIndex, TPxPalette256 &APalette) override {
    LoadClut(GetPaletteVariantBlock(AIndex), APalette);
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    // Without a chosen variant the first CLUT is used, which covers files with just one.
    if (FLayout.ClutColors != 0)
      LoadClut(PaletteVariant.empty() ? 0 : PaletteVariantBlock(PaletteVariant), *Palette);
    // Lines are stepped by their stored length, not by their pixels: a 24-bit line of 4 units has
    // 8 bytes but only 2 pixels, and the last 2 bytes are skipped.
    const int64_t lineBytes = int64_t{FLayout.LineUnits} * 2;
    const auto line = [&](int32_t y) { return FData + FLayout.PixelOffset + y * lineBytes; };
    switch (FLayout.Mode) {
    case TPxTimMode::tm4Bit: {
      auto bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
      for (int32_t y = 0; y < Height; ++y) {
        const uint8_t *bytes = line(y);
        for (int32_t column = 0; column < lineBytes; ++column)
          Put4BitPixels(*bitmap, bytes[column], column, y, 2);
      }
      return bitmap;
    }
    case TPxTimMode::tm8Bit: {
      auto bitmap = std::make_unique<TPxBitmap8>(Width, Height, Palette.get());
      // In this mode Width is twice the line units, so the copy takes exactly the bytes of one
      // stored line.
      for (int32_t y = 0; y < Height; ++y)
        std::memcpy(bitmap->GetScanline(y), line(y), static_cast<size_t>(Width));
      return bitmap;
    }
    case TPxTimMode::tm15Bit: {
      auto bitmap = std::make_unique<TPxBitmap24>(Width, Height);
      for (int32_t y = 0; y < Height; ++y) {
        const uint8_t *bytes = line(y);
        for (int32_t x = 0; x < Width; ++x)
          bitmap->SetPixel(x, y, static_cast<int32_t>(PackedRGB(TimColor(LE16(bytes + 2 * x)))));
      }
      return bitmap;
    }
    case TPxTimMode::tm24Bit: {
      auto bitmap = std::make_unique<TPxBitmap24>(Width, Height);
      for (int32_t y = 0; y < Height; ++y) {
        const uint8_t *bytes = line(y);
        for (int32_t x = 0; x < Width; ++x)
          bitmap->SetPixel(x, y, static_cast<int32_t>(PackedRGB({bytes[3 * x], bytes[3 * x + 1], bytes[3 * x + 2]})));
      }
      return bitmap;
    }
    }
    // ReadTimLayout lets only the four modes above through, so this is reached only if a new mode
    // lacks its case.
    RaiseInternalError();
  }

private:
  // APalette := the colours of CLUT AClut.
  void LoadClut(int32_t AClut, TPxPalette256 &APalette) const {
    if (AClut < 0 || AClut >= FLayout.ClutCount)
      RaiseInternalError();
    APalette.Clear();
    // An entry has 2 bytes, so CLUT 2 of a 16-colour file starts 2 x 16 x 2 = 64 bytes after
    // ClutOffset.
    const uint8_t *entry = FData + FLayout.ClutOffset + int64_t{AClut} * FLayout.ClutColors * 2;
    for (int32_t i = 0; i < FLayout.ClutColors; ++i, entry += 2) {
      const TPxStdRGBColor color = TimColor(LE16(entry));
      APalette.AddRGB(color.R, color.G, color.B);
    }
  }

  const uint8_t *FData;
  TPxTimLayout FLayout;
};

const TPxReaderClass<TPxPlayStationSourceEngine> PlayStationEngineClass("TPxPlayStationSourceEngine",
                                                                        &TPxPlayStationSourceEngine::CanOpen);

} // namespace

void RegisterOpenPlatformPlayStation(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&PlayStationEngineClass);
}
