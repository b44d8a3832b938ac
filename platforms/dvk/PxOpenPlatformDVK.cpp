/*
 * Reads a DVK KCGD picture straight from the load source's bytes and turns it into a 4-bit bitmap.
 * CanOpen scores a source and the constructor repeats that check, so the pointers to the pixels
 * and registers are set only on data of the right size. GetBitmap then builds the palette from the
 * registers and copies the pixel numbers unchanged. RegisterOpenPlatformDVK offers the reader to
 * the caller's list.
 */
#include "PxOpenPlatformDVK.h"

#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformDVK.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"
#include "SysUtils.h"

#include <memory>

namespace {

class TPxDVKEngine final : public TPxSourceEngine {
public:
  TPxDVKEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource) : TPxSourceEngine(AClass, ASource) {
    if (CanOpen(ASource) == 0)
      RaiseLastOSError(ERROR_INVALID_DATA);
    FPixels = ASource.Data() + DvkHeaderSize;
    FRegisters = ASource.Data() + ASource.Size() - DvkRegisterCount;
    Width = ASource.Data()[0] | (ASource.Data()[1] << 8);
    Height = ASource.Data()[2] | (ASource.Data()[3] << 8);
    BitsPerPixel = 4;
    AddPaletteType(ptColoredLinear);
    AddPaletteType(ptColoredEMUStudio);
    PaletteType = ptColoredEMUStudio;
    Description = "DVK KCGD" + SizeSuffix() + " image";
  }

  // 11 with ".pic", 9 without.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    // The size test stands first because the register check reads the last 16 bytes, which exist
    // only in a file longer than 20 bytes.
    if (ASource.Size() <= DvkHeaderSize + DvkRegisterCount || !CheckDvkPicHeader(ASource.Data(), ASource.Size()) ||
        !CheckDvkPaletteRegisters(ASource.Data() + ASource.Size() - DvkRegisterCount))
      return 0;
    return ASource.Ext() == ".pic" ? 11 : 9;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    auto colors = std::make_unique<TPxPalette256>();
    FillDvkPalette(PaletteType, *colors);
    Palette->Clear();
    // Entry i takes the colour that register i selects, so a pixel value indexes the palette
    // directly: with 48 in register 5, pixels of value 5 show colour 48, full blue.
    for (int32_t i = 0; i < DvkRegisterCount; ++i)
      Palette->AddStdRGB(colors->GetStdRGB(FRegisters[i]));
    auto bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
    for (int32_t y = 0; y < Height; ++y) {
      const uint8_t *line = DvkLine(FPixels, Width, Height, y);
      for (int32_t x = 0; x < Width; ++x)
        bitmap->SetPixel(x, y, GetDvkPixel(line, x));
    }
    return bitmap;
  }

private:
  const uint8_t *FPixels = nullptr;
  const uint8_t *FRegisters = nullptr;
};

const TPxReaderClass<TPxDVKEngine> DVKEngineClass("TPxDVKEngine", &TPxDVKEngine::CanOpen);

} // namespace

void RegisterOpenPlatformDVK(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&DVKEngineClass);
}
