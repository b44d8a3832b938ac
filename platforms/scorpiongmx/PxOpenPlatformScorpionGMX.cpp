/*
 * Decodes the two Scorpion GMX screen layouts into 4-bit bitmaps with a ZX palette. Each reader's
 * CanOpen recognises its file by exact byte count, the 160 x 200 one also by its header, and
 * answers 0 for no match. The constructor then only sets size, aspect, palette type and
 * description; the pixels are decoded when GetBitmap walks the 200 rows of 80 bytes. That walk has
 * no bounds checks and relies on the size that CanOpen tested.
 */
#include "PxOpenPlatformScorpionGMX.h"

#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPlatformScorpionGMX.h"
#include "PxPlatformZxSpectrum.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"

namespace {

class TPxScorpiorGMXEngine : public TPxSourceEngine {
public:
  // AAspect is an index into the pixel-aspect table. The derived readers pass 1 and 17, the same
  // values as the writer's Gmx640Aspect and Gmx160Aspect, so a change on one side needs the same
  // change on the other.
  TPxScorpiorGMXEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource, int32_t AWidth, uint8_t AAspect)
      : TPxSourceEngine(AClass, ASource), FData(ASource.Data()) {
    Width = AWidth;
    Height = GmxHeight;
    BitsPerPixel = 4;
    PixelAspect = AAspect;
    PaletteType = SetZxColorModelPaletteTypes();
    Description = "Scorpion GMX" + SizeSuffix() + " image";
  }

protected:
  // The palette is filled on each call, from the PaletteType in force at that moment and not the
  // one set in the constructor.
  std::unique_ptr<TPxBitmap4> NewBitmap() {
    FillZxSpectrumPalette(*Palette, PaletteType);
    return std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
  }

  const uint8_t *FData;
};

// 32768 bytes: 10 with ".c", else 8.
class TPxScorpiorGMX640Engine final : public TPxScorpiorGMXEngine {
public:
  TPxScorpiorGMX640Engine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxScorpiorGMXEngine(AClass, ASource, Gmx640Width, 1) {}

  static uint8_t CanOpen(TPxLoadSource &ASource) {
    // The exact size is what keeps GetBitmap inside the data: its highest index is 16384 + 199 *
    // 80 + 79 = 32383.
    if (!ASource.Data() || ASource.Size() != Gmx640FileSize)
      return 0;
    return ASource.Ext() == ".c" ? 10 : 8;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    auto bitmap = NewBitmap();
    for (int32_t y = 0; y < GmxHeight; ++y)
      for (int32_t c = 0; c < GmxBytesPerLine; ++c) {
        int32_t paper, ink;
        // For c = 3, y = 2 the attribute is byte 16547 and the pixel byte 163, which covers x = 24
        // to 31.
        SplitZxAttribute(FData[Gmx640AttributeAt(c, y)], paper, ink);
        Put1BitPixels(*bitmap, FData[Gmx640PixelAt(c, y)], paper, ink, c, y, 8);
      }
    return bitmap;
  }
};

// 16128 bytes with the GMX header: 11 with ".c", else 9.
class TPxScorpiorGMX160Engine final : public TPxScorpiorGMXEngine {
public:
  TPxScorpiorGMX160Engine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxScorpiorGMXEngine(AClass, ASource, Gmx160Width, 17) {}

  static uint8_t CanOpen(TPxLoadSource &ASource) {
    // The order matters: CheckGmxHeader reads five bytes without knowing the length, so null and
    // size are tested first. The highest index GetBitmap reads, 128 + 199 * 80 + 79 = 16127, is
    // the file's last byte.
    if (!ASource.Data() || ASource.Size() != Gmx160FileSize || !CheckGmxHeader(ASource.Data()))
      return 0;
    return ASource.Ext() == ".c" ? 11 : 9;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    auto bitmap = NewBitmap();
    for (int32_t y = 0; y < GmxHeight; ++y)
      for (int32_t c = 0; c < GmxBytesPerLine; ++c) {
        // The pair byte reads as an attribute: the left pixel is its "paper", the right one its "ink".
        int32_t left, right;
        SplitZxAttribute(FData[Gmx160PairAt(c, y)], left, right);
        // Byte 0x55 at c = 3 has the bright bit, 2 in bits 3-5 and 5 in bits 0-2, so pixel 6
        // becomes colour 10 and pixel 7 colour 13.
        bitmap->SetPixel(2 * c, y, left);
        bitmap->SetPixel(2 * c + 1, y, right);
      }
    return bitmap;
  }
};

// The registration list stores the addresses of these two objects, so they need static lifetime.
const TPxReaderClass<TPxScorpiorGMX640Engine> ScorpiorGMX640EngineClass("TPxScorpiorGMX640Engine",
                                                                        &TPxScorpiorGMX640Engine::CanOpen);
const TPxReaderClass<TPxScorpiorGMX160Engine> ScorpiorGMX160EngineClass("TPxScorpiorGMX160Engine",
                                                                        &TPxScorpiorGMX160Engine::CanOpen);

} // namespace

void RegisterOpenPlatformScorpionGMX(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&ScorpiorGMX640EngineClass);
  AList.push_back(&ScorpiorGMX160EngineClass);
}
