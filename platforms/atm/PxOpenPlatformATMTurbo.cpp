/*
 * Recognises and decodes a picture whose pixel bytes each have a run-coded colour attribute.
 * CanOpen scores a candidate by replaying its runs without drawing. The constructor then takes the
 * geometry from the header, and GetBitmap walks the pixel plane and the runs side by side. Both
 * methods compute where the runs start, straight after the plane, and the two computations must
 * agree.
 */
#include "PxOpenPlatformATMTurbo.h"

#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPlatformATMTurbo.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"

namespace {

constexpr int32_t BytesPerRowOffset = 130;
constexpr int32_t HeightOffset = 131;

class TPxATMTurboMultiColorEngine final : public TPxSourceEngine {
public:
  TPxATMTurboMultiColorEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxSourceEngine(AClass, ASource), FData(ASource.Data()), FSize(ASource.Size()) {
    // The geometry bytes below are used as they are, so a bad header stops here. A pass also means
    // that the pixel plane lies inside the data.
    if (!CheckAtmGrfHeader(FData, FSize))
      RaiseInternalError();
    FBytesPerRow = FData[BytesPerRowOffset];
    Width = 8 * FBytesPerRow;
    Height = FData[HeightOffset];
    BitsPerPixel = 4;
    PixelAspect = 1; // "1:2"
    Description = "ATM Turbo" + SizeSuffix() + " multicolor image";
  }

  // The header, then runs that cover every attribute: 3 with ".grf", else 1; 8 more when the last run ends
  // with the last attribute.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    const uint8_t *data = ASource.Data();
    const int64_t size = ASource.Size();
    if (size < AtmGrfHeaderSize + 1 || !CheckAtmGrfHeader(data, size))
      return 0;
    const int64_t plane = int64_t{data[BytesPerRowOffset]} * data[HeightOffset];
    TPxAtmRunReader runs;
    // The header check leaves at least 2 bytes here. With 80 bytes per row and 200 lines the plane
    // is 16000 bytes and the runs start at 16132.
    runs.Init(data + AtmGrfHeaderSize + plane, size - AtmGrfHeaderSize - plane);
    bool exact = false;
    if (!runs.Covers(plane, exact))
      return 0;
    return static_cast<uint8_t>((ASource.Ext() == ".grf" ? 3 : 1) + (exact ? 8 : 0));
  }

  // Column by column, each byte's 8 pixels in the ink (1 bits) and paper (0 bits) of its attribute.
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    ReadAtmGrfPalette(FData, *Palette);
    PaletteColumns = AtmGrfPaletteEntries;
    auto bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
    const int64_t plane = int64_t{FBytesPerRow} * Height;
    const uint8_t *pixels = FData + AtmGrfHeaderSize;
    TPxAtmRunReader runs;
    runs.Init(pixels + plane, FSize - AtmGrfHeaderSize - plane);
    for (int32_t column = 0; column < FBytesPerRow; ++column)
      for (int32_t y = 0; y < Height; ++y) {
        // One attribute is drawn per pixel byte, in the plane's own order; a skipped call would
        // shift the colours of everything after it.
        const uint8_t attribute = runs.Next();
        Put1BitPixels(*bitmap, *pixels++, AtmAttributePaper(attribute), AtmAttributeInk(attribute), column, y, 8);
      }
    return bitmap;
  }

private:
  const uint8_t *FData;
  int64_t FSize;
  int32_t FBytesPerRow = 0;
};

const TPxReaderClass<TPxATMTurboMultiColorEngine> ATMTurboMultiColorClass("TPxATMTurboMultiColorEngine",
                                                                          &TPxATMTurboMultiColorEngine::CanOpen);

} // namespace

void RegisterOpenPlatformATMTurbo(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&ATMTurboMultiColorClass);
}
