/*
 * Recognises a PC8000 screen file and turns it into a 16-colour bitmap. CanOpen scores the source,
 * the constructor fixes the picture's size and offers the two palette types, and GetBitmap then
 * decodes straight from the source's bytes. Since the palette is refilled on each GetBitmap call,
 * a changed PaletteType takes effect at the next decode.
 */
#include "PxOpenPlatformPC8000.h"

#include "PxBitmaps.h"
#include "PxOptionTypes.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformPC8000.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"

namespace {

class TPxPC8000SourceEngine final : public TPxSourceEngine {
public:
  // Checks nothing itself: the offset is added to the data pointer as it is, so the source must
  // already have passed CanOpen.
  TPxPC8000SourceEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxSourceEngine(AClass, ASource), FBitmapData(ASource.Data() + Pc8000BitmapOffset) {
    Width = Pc8000Width;
    Height = Pc8000Height;
    BitsPerPixel = 4;
    Description = "PC8000" + SizeSuffix() + " image";
    AddPaletteType(ptColoredLinear);
    AddPaletteType(ptColoredDDp);
    PaletteType = ptColoredLinear;
  }

  // 11 with ".vm2", else 9: the exact size and the magic.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (ASource.Size() != Pc8000FileSize || !CheckPc8000Magic(ASource.Data(), static_cast<size_t>(ASource.Size())))
      return 0;
    return ASource.Ext() == ".vm2" ? 11 : 9;
  }

  // The 16 colours of the chosen palette type; each byte of 8 pixels shows its attribute's high nibble for
  // 0 bits and the low nibble for 1 bits.
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    FillPc8000Palette(*Palette, PaletteType, TPxPaletteMode::Color);
    auto bitmap = std::make_unique<TPxBitmap4>(Pc8000Width, Pc8000Height, Palette.get());
    // FBitmapData already points past the header, so the attribute offset is made relative to it.
    const uint8_t *attributes = FBitmapData + (Pc8000AttributeOffset - Pc8000BitmapOffset);
    for (int32_t y = 0; y < Pc8000Height; ++y)
      for (int32_t column = 0; column < Pc8000Width / 8; ++column) {
        const int32_t at = Pc8000CellByte(column, y);
        // One index serves both planes. Attribute 0x2F draws 0 bits in colour 2 and 1 bits in
        // colour 15.
        Put1BitPixels(*bitmap, FBitmapData[at], attributes[at] >> 4, attributes[at] & 0x0F, column, y, 8);
      }
    return bitmap;
  }

private:
  const uint8_t *FBitmapData;
};

const TPxReaderClass<TPxPC8000SourceEngine> PC8000SourceEngineClass("TPxPC8000SourceEngine",
                                                                    &TPxPC8000SourceEngine::CanOpen);

} // namespace

void RegisterOpenPlatformPC8000(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&PC8000SourceEngineClass);
}
