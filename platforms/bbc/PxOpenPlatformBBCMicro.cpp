/*
 * Recognises a raw BBC Micro screen dump by its size and extension and unpacks it into an indexed
 * bitmap. One engine template is instantiated per entry of the mode table; its static CanOpen
 * scores a load source, and only an accepted source is fit for GetBitmap, which reads without
 * bounds checks. The byte order, pixel bits and palette come from the shared mode functions, so
 * the reader follows the same layout as the writer.
 */
#include "PxOpenPlatformBBCMicro.h"

#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPlatformBBCMicro.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"

#include <string>

namespace {

// AModeIndex is a position in BbcMicroModes and not the mode number: index 3 is mode 4 and index 4
// is mode 5.
template <int AModeIndex> class TPxBBCMicroSourceEngine final : public TPxSourceEngine {
public:
  static const TPxBbcMicroMode &Mode() { return BbcMicroModes[AModeIndex]; }

  TPxBBCMicroSourceEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxSourceEngine(AClass, ASource), FData(ASource.Data()) {
    Width = Mode().Width;
    Height = BbcMicroHeight;
    // Mode 2 stores 4 bits per pixel but has only 8 colours, so 3 is reported.
    BitsPerPixel = Mode().Number == 2 ? 3 : Mode().BitsPerPixel;
    PixelAspect = Mode().PixelAspect;
    Description = "BBC Micro" + SizeSuffix() + " Mode " + std::to_string(Mode().Number) + " image";
  }

  // The exact size: 10 with ".bbN" or ".asN" of the mode, else 8.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (ASource.Data() == nullptr || ASource.Size() != Mode().FileSize)
      return 0;
    const std::string digit = std::to_string(Mode().Number);
    // Size alone cannot tell modes apart: a 20480-byte file scores 8 from modes 0, 1 and 2, and
    // ".bb1" lifts only mode 1 to 10.
    return ASource.Ext() == ".bb" + digit || ASource.Ext() == ".as" + digit ? 10 : 8;
  }

  // Every byte through the character-cell order, expanded in the mode's pixel bits.
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    const TPxBbcMicroMode &mode = Mode();
    FillBbcMicroPalette(*Palette, mode);
    PaletteColumns = Palette->GetCount();
    std::unique_ptr<TPxBitmap> bitmap;
    if (mode.BitsPerPixel == 1)
      bitmap = std::make_unique<TPxBitmap1>(Width, Height, Palette.get());
    else
      bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
    const int32_t perByte = BbcMicroPixelsPerByte(mode);
    for (int32_t y = 0; y < Height; ++y)
      for (int32_t x = 0; x < Width; x += perByte) {
        // x is the leftmost pixel of its byte here, so i is the index inside the byte. In mode 1,
        // pixel (4, 9) lies at 1 x 8 + 1 x 640 + 1 = 649.
        const uint8_t byte = FData[BbcMicroByteOffset(mode, x, y)];
        for (int32_t i = 0; i < perByte; ++i)
          bitmap->SetPixel(x + i, y, BbcMicroPixel(mode, byte, i));
      }
    return bitmap;
  }

private:
  const uint8_t *FData;
};

template <int AModeIndex>
const TPxReaderClass<TPxBBCMicroSourceEngine<AModeIndex>>
    BBCMicroClass(std::array<std::string_view, 5>{"TPxBBCMicro0Engine", "TPxBBCMicro1Engine", "TPxBBCMicro2Engine",
                                                  "TPxBBCMicro4Engine", "TPxBBCMicro5Engine"}[AModeIndex],
                  &TPxBBCMicroSourceEngine<AModeIndex>::CanOpen);

} // namespace

void RegisterOpenPlatformBBCMicro(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&BBCMicroClass<0>);
  AList.push_back(&BBCMicroClass<1>);
  AList.push_back(&BBCMicroClass<2>);
  AList.push_back(&BBCMicroClass<3>);
  AList.push_back(&BBCMicroClass<4>);
}
