// The pictures of the ZX Spectrum's successors: ZX Evolution ".sxg" (16 or 256 colours of 5-bit
// components, any size) and ZX Spectrum Next ".nxi" (a 9-bit palette, then 256 x 192 index bytes) and
// ".sl2" (the index bytes alone, each its own RRRGGGBB colour).
#include "PxBitmaps.h"
#include "PxOpenPlatformZxSpectrumScreens.h"
#include "PxPalette.h"
#include "PxPlatformZxEvolution.h"
#include "PxPlatformZxSpectrum.h"
#include "PxReaderToolkit.h"
#include "SysUtils.h"
#include "zorvSwap.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// ---------------------------------------------------------------------------------------------------------
// ZX Evolution

class TPxZxSpectrumSxgEngine final : public TPxSourceEngine {
public:
  TPxZxSpectrumSxgEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxSourceEngine(AClass, ASource), FData(ASource.Data()) {
    if (!CheckSxgHeader(FData, FData ? static_cast<size_t>(ASource.Size()) : 0, &FLayout))
      throw Exception("Not a ZX Evolution picture");
    PxCheckReaderPictureSize(FLayout.Width, FLayout.Height);
    Width = FLayout.Width;
    Height = FLayout.Height;
    BitsPerPixel = FLayout.Bits;
    Description = "ZX Evolution" + SizeSuffix() + " image";
    for (TPxPaletteType type : {ptEvoEGA, ptPentevo, ptVideoDAC})
      AddPaletteType(type);
    // Components above 24 are beyond the modulated levels: such a palette was made for the video DAC.
    PaletteType = ptEvoEGA;
    for (int32_t i = 0; i < FLayout.ColorCount; ++i) {
      const uint16_t word = LE16(FData + FLayout.PaletteStart + 2 * i);
      if (((word >> 10) & 31) > 24 || ((word >> 5) & 31) > 24 || (word & 31) > 24) {
        PaletteType = ptVideoDAC;
        break;
      }
    }
  }
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (ASource.Size() <= static_cast<int64_t>(SxgHeaderSize) ||
        !CheckSxgHeader(ASource.Data(), static_cast<size_t>(ASource.Size())))
      return 0;
    return ASource.Ext() == ".sxg" ? 11 : 9;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    Palette->Clear();
    for (int32_t i = 0; i < FLayout.ColorCount; ++i) {
      const uint16_t word = LE16(FData + FLayout.PaletteStart + 2 * i);
      Palette->AddRGB(SxgComponentByte(PaletteType, word >> 10), SxgComponentByte(PaletteType, word >> 5),
                      SxgComponentByte(PaletteType, word));
    }
    // Pixels may name entries past those the file stores: they show black.
    for (int32_t i = FLayout.ColorCount; i <= HighestPixel(); ++i)
      Palette->AddRGB(0, 0, 0);
    std::unique_ptr<TPxBitmap> bitmap;
    if (FLayout.Bits == 4)
      bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
    else
      bitmap = std::make_unique<TPxBitmap8>(Width, Height, Palette.get());
    const size_t rowBytes = FLayout.Bits == 4 ? (static_cast<size_t>(Width) + 1) / 2 : static_cast<size_t>(Width);
    for (int32_t y = 0; y < Height; ++y)
      std::memcpy(bitmap->GetScanline(y), FData + FLayout.DataStart + FLayout.LineBytes * y, rowBytes);
    return bitmap;
  }

private:
  // The highest value a pixel of the picture has (the padding of a row's last byte not counted); below
  // ColorCount when every pixel names a stored entry.
  int32_t HighestPixel() const {
    const int32_t limit = 1 << FLayout.Bits;
    if (FLayout.ColorCount >= limit)
      return limit - 1;
    int32_t highest = 0;
    for (int32_t y = 0; y < Height; ++y) {
      const uint8_t *row = FData + FLayout.DataStart + FLayout.LineBytes * y;
      for (int32_t x = 0; x < Width; ++x)
        highest = std::max<int32_t>(highest, FLayout.Bits == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15 : row[x]);
      if (highest >= limit - 1)
        break;
    }
    return highest;
  }

  const uint8_t *FData;
  TSxgLayout FLayout;
};

// ---------------------------------------------------------------------------------------------------------
// ZX Spectrum Next

// The byte of 3-bit level AValue: AValue x 255 / 7 rounded.
uint8_t NextLevel(uint32_t AValue) {
  return static_cast<uint8_t>(((AValue & 7) * 255 + 3) / 7);
}

class TPxZxNextEngine : public TPxSourceEngine {
public:
  TPxZxNextEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxSourceEngine(AClass, ASource), FData(ASource.Data()) {
    Width = 256;
    Height = 192;
    BitsPerPixel = 8;
    Description = "ZX Spectrum Next" + SizeSuffix() + " image";
  }

protected:
  // 256 palette words (red bits 5-7, green 2-4, blue bits 0-1 then bit 8 as its low bit).
  void LoadPalette(const uint8_t *AWords) {
    Palette->Clear();
    for (int32_t i = 0; i < 256; ++i) {
      const uint32_t word = LE16(AWords + 2 * i);
      Palette->AddRGB(NextLevel(word >> 5), NextLevel(word >> 2), NextLevel(2 * (word & 3) + ((word >> 8) & 1)));
    }
  }

  std::unique_ptr<TPxBitmap> DecodePixels(const uint8_t *APixels) {
    auto bitmap = std::make_unique<TPxBitmap8>(256, 192, Palette.get());
    for (int32_t y = 0; y < 192; ++y)
      std::memcpy(bitmap->GetScanline(y), APixels + 256 * y, 256);
    return bitmap;
  }

  const uint8_t *FData;
};

// ".nxi": the palette words, then the pixels.
class TPxZxSpectrumNextNxiEngine final : public TPxZxNextEngine {
public:
  using TPxZxNextEngine::TPxZxNextEngine;
  static uint8_t CanOpen(TPxLoadSource &ASource) { return ZxSizeAnswer(ASource, ZxNextNxiSize, ".nxi"); }
  // Pictures of the Next's later layer-2 modes (320 x 256 of 8 bits, 640 x 256 of 4 bits) are saved as
  // ".nxi" too; they are not read.
  static std::string Refusal(const TPxLoadSource &ASource) {
    if (ASource.Ext() != ".nxi")
      return {};
    return "A ZX Spectrum Next .nxi picture has 49664 bytes: a 512-byte palette and 256 x 192 pixels (pictures of "
           "320 x 256 and 640 x 256 are not read); this file has " +
           std::to_string(ASource.Size());
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    LoadPalette(FData);
    return DecodePixels(FData + ZxNextPaletteSize);
  }
};

// ".sl2": entry 32r + 4g + b is red r, green g and blue ZxNextBlue2Levels[b].  Other tools save the
// pixels followed by the palette words (the size of an ".nxi"); that form is known by its name alone.
class TPxZxSpectrumNextSl2Engine final : public TPxZxNextEngine {
public:
  using TPxZxNextEngine::TPxZxNextEngine;
  // The pixels alone: 10 with ".sl2", else 8; named ".sl2" also the pixels and the palette (10).
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (ASource.Ext() == ".sl2" && ASource.Size() == ZxNextNxiSize && ASource.Data())
      return 10;
    return ZxSizeAnswer(ASource, ZxNextPixelsSize, ".sl2");
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    if (Source->Size() == ZxNextNxiSize)
      LoadPalette(FData + ZxNextPixelsSize);
    else {
      Palette->Clear();
      for (uint32_t i = 0; i < 256; ++i)
        Palette->AddRGB(NextLevel(i >> 5), NextLevel(i >> 2), NextLevel(ZxNextBlue2Levels[i & 3]));
    }
    return DecodePixels(FData);
  }
};

#define PX_ZX_CLASS(AEngine) const TPxReaderClass<AEngine> AEngine##Class(#AEngine, &AEngine::CanOpen)
PX_ZX_CLASS(TPxZxSpectrumSxgEngine);
PX_ZX_CLASS(TPxZxSpectrumNextSl2Engine);
#undef PX_ZX_CLASS
const TPxReaderClass<TPxZxSpectrumNextNxiEngine> TPxZxSpectrumNextNxiEngineClass("TPxZxSpectrumNextNxiEngine",
                                                                                 &TPxZxSpectrumNextNxiEngine::CanOpen,
                                                                                 {}, {},
                                                                                 &TPxZxSpectrumNextNxiEngine::Refusal);

} // namespace

const TPxZxSxgNextReaderClasses &ZxSxgNextReaderClasses() {
  static const TPxZxSxgNextReaderClasses classes{TPxZxSpectrumSxgEngineClass, TPxZxSpectrumNextNxiEngineClass,
                                                 TPxZxSpectrumNextSl2EngineClass};
  return classes;
}
