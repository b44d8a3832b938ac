/*
 * Decodes Sinclair QL pictures into bitmaps: raw 32768-byte screens in two pixel layouts, and
 * ".pic" files whose header names the layout. Each reader pairs a static CanOpen, which grades a
 * source before an engine exists, with a constructor that sets size and description and a
 * GetBitmap that decodes from the pointer the constructor kept. A raw screen carries no mark of
 * its mode, so both screen readers accept the same bytes and the extension decides which grade is
 * higher.
 */
#include "PxOpenPlatformSinclairQL.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxPalette.h"
#include "PxPlatformSinclairQL.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"
#include "SysUtils.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// 10 with either extension, else 8, for a file of exactly 32768 bytes.
uint8_t ScreenAnswer(const TPxLoadSource &ASource, const char *AExt1, const char *AExt2) {
  // The length is the whole test. A ".scr4" file of 32768 bytes gets 10 from the mode-4 reader and
  // 8 from the mode-8 reader.
  if (!ASource.Data() || ASource.Size() != QlScreenSize)
    return 0;
  return ASource.Ext() == AExt1 || ASource.Ext() == AExt2 ? 10 : 8;
}

class TPxSinclairQLScreenEngine : public TPxSourceEngine {
public:
  // The size is not tested again here, and GetBitmap reads up to byte 32767, so the source must be
  // one that ScreenAnswer accepted.
  TPxSinclairQLScreenEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource, bool AMode8)
      : TPxSourceEngine(AClass, ASource), FData(ASource.Data()), FMode8(AMode8) {
    Width = AMode8 ? QlMode8Width : QlMode4Width;
    Height = QlScreenHeight;
    BitsPerPixel = AMode8 ? 3 : 2;
    PixelAspect = AMode8 ? 13 : 7;
    Description = "Sinclair QL" + SizeSuffix() + (AMode8 ? " mode 8" : " mode 4") + " image";
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    // The palette order must be that of the colour numbers from QlMode4Color (G + 2R) and
    // QlMode8Color (B + 2G + 4R), since those go into the bitmap unchanged.
    if (FMode8)
      Palette->FillPrimaries8RGB();
    else
      FillQlMode4Palette(*Palette);
    auto bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
    std::vector<int32_t> row(static_cast<size_t>(Width));
    for (int32_t y = 0; y < Height; ++y) {
      for (int32_t x = 0; x < Width; ++x) {
        // Offset of the even byte; its odd partner follows it. Pixel (13, 2) is at 2 x 128 + 1 x 2
        // = 258 in mode 4 and at 2 x 128 + 3 x 2 = 262 in mode 8.
        const int32_t at = FMode8 ? QlMode8Byte(x, y) : QlMode4Byte(x, y);
        row[static_cast<size_t>(x)] =
            FMode8 ? QlMode8Color(FData[at], FData[at + 1], x) : QlMode4Color(FData[at], FData[at + 1], x);
      }
      bitmap->SetPixels(0, y, row.data(), Width);
    }
    return bitmap;
  }

private:
  const uint8_t *FData;
  bool FMode8;
};

class TPxSinclairQL4Engine final : public TPxSinclairQLScreenEngine {
public:
  TPxSinclairQL4Engine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxSinclairQLScreenEngine(AClass, ASource, false) {}
  static uint8_t CanOpen(TPxLoadSource &ASource) { return ScreenAnswer(ASource, ".scr4", ".qs4"); }
};

class TPxSinclairQL8Engine final : public TPxSinclairQLScreenEngine {
public:
  TPxSinclairQL8Engine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxSinclairQLScreenEngine(AClass, ASource, true) {}
  static uint8_t CanOpen(TPxLoadSource &ASource) { return ScreenAnswer(ASource, ".scr8", ".qs8"); }
};

// GD2 ".pic": the header decides size and mode; the file must be exactly as long as it says.
class TPxSinclairQLPICEngine final : public TPxSourceEngine {
public:
  TPxSinclairQLPICEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxSourceEngine(AClass, ASource), FData(ASource.Data()) {
    // Line and the decoders do no bounds checks; they rely on this test for the mode, the line
    // length and the file size.
    if (!FData || !CheckQlPicHeader(FData, ASource.Size()))
      RaiseLastOSError(ERROR_INVALID_PARAMETER);
    FMode = QlPicMode(FData);
    FLineLength = QlPicLineLength(FData);
    Width = QlPicWidth(FData);
    Height = QlPicHeight(FData);
    BitsPerPixel = FMode == 16 ? 8 : 16;
    Description = "Sinclair QL" + SizeSuffix() + " mode " + std::to_string(FMode) + " image";
  }

  // 11 with ".pic", else 9: a header that the file's exact size confirms.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    // The size comes first because CheckQlPicHeader reads the header bytes before it compares the
    // length.
    if (!ASource.Data() || ASource.Size() <= QlPicHeaderSize || !CheckQlPicHeader(ASource.Data(), ASource.Size()))
      return 0;
    return ASource.Ext() == ".pic" ? 11 : 9;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    switch (FMode) {
    case 16: return DecodeMode16();
    case 32: return DecodeTrueColor(false);
    case 33: return DecodeTrueColor(true);
    default: RaiseLastOSError(ERROR_INVALID_PARAMETER);
    }
    return nullptr;
  }

private:
  // The product needs 64 bits: 65535 lines of 65535 bytes exceed the int32_t range.
  const uint8_t *Line(int32_t y) const { return FData + QlPicHeaderSize + static_cast<int64_t>(y) * FLineLength; }

  std::unique_ptr<TPxBitmap> DecodeMode16() {
    FillQlMode16Palette(*Palette);
    auto bitmap = std::make_unique<TPxBitmap8>(Width, Height, Palette.get());
    // The header check made the line length equal to the width, and a stored byte is its own
    // palette index.
    for (int32_t y = 0; y < Height; ++y)
      std::copy_n(Line(y), Width, bitmap->GetScanline(y));
    return bitmap;
  }

  // Mode 32 words are stored low byte first, mode 33 words high byte first.
  std::unique_ptr<TPxBitmap> DecodeTrueColor(bool AMode33) {
    auto bitmap = std::make_unique<TPxBitmap24>(Width, Height);
    std::vector<int32_t> row(static_cast<size_t>(Width));
    for (int32_t y = 0; y < Height; ++y) {
      const uint8_t *line = Line(y);
      for (int32_t x = 0; x < Width; ++x) {
        // Bytes 00 F8 in mode 32 give the word F800h, full red. Bytes F8 00 in mode 33 give F800h
        // too, but there the top five bits are green: level 62 of 63, byte 251.
        const uint8_t first = line[2 * x], second = line[2 * x + 1];
        const TPxStdRGBColor c = AMode33 ? QlMode33Color(static_cast<uint16_t>((first << 8) | second))
                                         : QlMode32Color(static_cast<uint16_t>((second << 8) | first));
        row[static_cast<size_t>(x)] = (c.R << 16) | (c.G << 8) | c.B;
      }
      bitmap->SetPixels(0, y, row.data(), Width);
    }
    return bitmap;
  }

  const uint8_t *FData;
  int32_t FMode = 0;
  int32_t FLineLength = 0;
};

const TPxReaderClass<TPxSinclairQL4Engine> SinclairQL4EngineClass("TPxSinclairQL4Engine",
                                                                  &TPxSinclairQL4Engine::CanOpen);
const TPxReaderClass<TPxSinclairQL8Engine> SinclairQL8EngineClass("TPxSinclairQL8Engine",
                                                                  &TPxSinclairQL8Engine::CanOpen);
const TPxReaderClass<TPxSinclairQLPICEngine> SinclairQLPICEngineClass("TPxSinclairQLPICEngine",
                                                                      &TPxSinclairQLPICEngine::CanOpen);

} // namespace

void RegisterOpenPlatformSinclairQL(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&SinclairQL4EngineClass);
  AList.push_back(&SinclairQL8EngineClass);
  AList.push_back(&SinclairQLPICEngineClass);
}
