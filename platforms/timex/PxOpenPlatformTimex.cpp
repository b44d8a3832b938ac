#include "PxOpenPlatformTimex.h"
#include "PxPlatformHiRes512.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxPalette.h"
#include "PxPlatformTimex.h"
#include "PxPlatformZxSpectrum.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

namespace {

// Entries of the pixel-aspect table.
constexpr uint8_t AspectHalfWide = 1;    // "1:2": hi-res pixels
constexpr uint8_t AspectDoubleWide = 17; // "2:1": interlaced lines

// A Timex screen over the bytes of its load source.  CanOpen accepted the exact size, so every offset
// lies in the file.
class TPxTimexScreenEngine : public TPxSourceEngine {
public:
  TPxTimexScreenEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource, int32_t AWidth, int32_t AHeight,
                       int32_t ABitsPerPixel, std::string_view AKind)
      : TPxSourceEngine(AClass, ASource), FData(ASource.Data()) {
    Width = AWidth;
    Height = AHeight;
    BitsPerPixel = ABitsPerPixel;
    Description = "Timex" + SizeSuffix() + std::string(AKind) + " image";
  }

protected:
  // The hi-colour screen at AScreen into rows AFirstRow, AFirstRow + AStep, ... of ABitmap.
  static void DecodeHiColor(TPxBitmap &ABitmap, const uint8_t *AScreen, int32_t AFirstRow, int32_t AStep) {
    for (int32_t y = 0; y < 192; ++y)
      for (int32_t c = 0; c < 32; ++c) {
        int32_t paper, ink;
        SplitZxAttribute(AScreen[TimexHiColorAttrAddress(y, c)], paper, ink);
        Put1BitPixels(ABitmap, AScreen[ZxLineAddress(y) + c], paper, ink, c, AFirstRow + AStep * y, 8);
      }
  }

  const uint8_t *FData;
};

// The names other tools give the screens: ".shc" and ".sch" for hi-colour, ".shr" for hi-res.
bool HasExtension(const TPxLoadSource &ASource, std::initializer_list<std::string_view> AExtensions) {
  return std::find(AExtensions.begin(), AExtensions.end(), ASource.Ext()) != AExtensions.end();
}

class TPxTimexEngine final : public TPxTimexScreenEngine {
public:
  TPxTimexEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxTimexScreenEngine(AClass, ASource, 256, 192, 4, "") {
    PaletteType = SetZxColorModelPaletteTypes();
  }
  // The exact size: 10 with ".scr", ".shc" or ".sch", else 8.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    const uint8_t answer = PxExactSizeAnswer(ASource, TimexHiColorFileSize, ".scr");
    return answer != 0 && HasExtension(ASource, {".shc", ".sch"}) ? 10 : answer;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    FillZxSpectrumPalette(*Palette, PaletteType);
    auto bitmap = std::make_unique<TPxBitmap4>(256, 192, Palette.get());
    DecodeHiColor(*bitmap, FData, 0, 1);
    return bitmap;
  }
};

class TPxTimexInterlacedEngine final : public TPxTimexScreenEngine {
public:
  TPxTimexInterlacedEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxTimexScreenEngine(AClass, ASource, 256, 384, 4, " interlaced") {
    PaletteType = SetZxColorModelPaletteTypes();
    PixelAspect = AspectDoubleWide;
  }
  static uint8_t CanOpen(TPxLoadSource &ASource) { return PxExactSizeAnswer(ASource, TimexInterlacedFileSize, ".lce"); }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    FillZxSpectrumPalette(*Palette, PaletteType);
    auto bitmap = std::make_unique<TPxBitmap4>(256, 384, Palette.get());
    DecodeHiColor(*bitmap, FData, 0, 2);
    DecodeHiColor(*bitmap, FData + TimexHiColorFileSize, 1, 2);
    return bitmap;
  }
};

class TPxTimexBWEngine final : public TPxTimexScreenEngine {
public:
  TPxTimexBWEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxTimexScreenEngine(AClass, ASource, 512, 192, 1, " B/W"),
        FModeByte(ASource.Size() > TimexHiResModeByte ? ASource.Data()[TimexHiResModeByte] : 0) {
    PixelAspect = AspectHalfWide;
  }
  // The exact size: 10 with ".scr" or ".shr", else 8; named ".shr" also the two planes without the mode
  // byte (10), read as mode byte 0.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (ASource.Data() && HasExtension(ASource, {".shr"}) &&
        (ASource.Size() == TimexHiResFileSize || ASource.Size() == TimexHiResModeByte))
      return 10;
    return PxExactSizeAnswer(ASource, TimexHiResFileSize, ".scr");
  }

  // Paper (clear bits) is entry 0, the ink of the mode byte entry 1.
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    PaletteColumns = 2;
    return DecodeTimexHiResScreen(FData, FModeByte, *Palette);
  }

private:
  uint8_t FModeByte;
};

class TPxTimexBWGigaEngine final : public TPxTimexScreenEngine {
public:
  TPxTimexBWGigaEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxTimexScreenEngine(AClass, ASource, 512, 192, 2, " gigascreen") {
    PixelAspect = AspectHalfWide;
  }
  static uint8_t CanOpen(TPxLoadSource &ASource) { return PxExactSizeAnswer(ASource, TimexHiResGigaFileSize, ".hgr"); }

  // Entry 2a + b mixes the first frame's colour of bit a with the second frame's of bit b; the frames
  // show paper (0) and ink (1) of their own mode bytes.
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    const uint8_t *frameA = FData, *frameB = FData + TimexHiResFileSize;
    TPxLinRGBColor colors[2][2];
    for (int32_t frame = 0; frame < 2; ++frame) {
      const int32_t ink = TimexHiResInk((frame ? frameB : frameA)[TimexHiResModeByte]);
      colors[frame][0] = TimexHiResColor(7 - ink);
      colors[frame][1] = TimexHiResColor(ink);
    }
    Palette->Clear();
    for (int32_t a = 0; a < 2; ++a)
      for (int32_t b = 0; b < 2; ++b)
        Palette->AddLinRGB(AverageLinRGB(colors[0][a], colors[1][b]));
    auto bitmap = std::make_unique<TPxBitmap4>(512, 192, Palette.get());
    NeedFramePalette();
    TPxBitmap *frames[2];
    for (int32_t frame = 0; frame < 2; ++frame) {
      FramePalette->Clear();
      FramePalette->AddLinRGB(colors[frame][0]);
      FramePalette->AddLinRGB(colors[frame][1]);
      frames[frame] = &bitmap->AddFrame(FramePalette.get());
    }
    for (int32_t y = 0; y < 192; ++y)
      for (int32_t c = 0; c < 32; ++c) {
        const int32_t even = TimexHiResByteAddress(16 * c, y), odd = TimexHiResByteAddress(16 * c + 8, y);
        PutTwoPlanePixelsMsb(*bitmap, *frames[0], *frames[1], frameA[even], frameB[even], 2 * c, y, 8);
        PutTwoPlanePixelsMsb(*bitmap, *frames[0], *frames[1], frameA[odd], frameB[odd], 2 * c + 1, y, 8);
      }
    return bitmap;
  }
};

#define PX_TIMEX_CLASS(AEngine) const TPxReaderClass<AEngine> AEngine##Class(#AEngine, &AEngine::CanOpen)
PX_TIMEX_CLASS(TPxTimexEngine);
PX_TIMEX_CLASS(TPxTimexInterlacedEngine);
PX_TIMEX_CLASS(TPxTimexBWEngine);
PX_TIMEX_CLASS(TPxTimexBWGigaEngine);
#undef PX_TIMEX_CLASS

} // namespace

void RegisterOpenPlatformTimex(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&TPxTimexEngineClass);
  AList.push_back(&TPxTimexInterlacedEngineClass);
  AList.push_back(&TPxTimexBWEngineClass);
  AList.push_back(&TPxTimexBWGigaEngineClass);
}
