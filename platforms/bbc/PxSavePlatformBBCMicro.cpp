/*
 * Converts a picture of the exact mode size into raw BBC Micro screen memory and a preview bitmap.
 * Convert allocates the output stream, lays a TPxBBCMicroScreen over its memory and hands that
 * screen to TPxImage, which does the colour reduction. SetPixel places each colour index in the
 * interleaved bytes through the shared offset and bit functions. The finished streams are passed
 * to the caller last.
 */
#include "PxSavePlatformBBCMicro.h"

#include "PxBitmaps.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPanelBuilder.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"

// ---------------------------------------------------------------------------------------------------------
// Screen

TPxBBCMicroScreen::TPxBBCMicroScreen(const TPxBbcMicroMode &AMode, uint8_t *ABits)
    : TPxBitmapData(AMode.Width, BbcMicroHeight, ABits), FMode(AMode) {
  // This is the length of a character row, which covers 8 pixel lines, and not of a single line.
  FBytesPerLine = BbcMicroRowBytes(AMode);
}

int32_t TPxBBCMicroScreen::GetPixel(int32_t, int32_t) const {
  return 0;
}

void TPxBBCMicroScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  // Mirroring must come first, because both the byte offset and the pixel index inside the byte
  // are taken from the mirrored x.
  x = MirrorX(x);
  uint8_t &byte = FBits[BbcMicroByteOffset(FMode, x, y)];
  // Read-modify-write keeps the other pixels of the byte. In mode 5, (5, 10) without mirroring is
  // pixel 1 of byte 1 x 8 + 1 x 320 + 2 = 330.
  byte = BbcMicroSetPixel(FMode, byte, x % BbcMicroPixelsPerByte(FMode), color);
}

// ---------------------------------------------------------------------------------------------------------
// Engines

namespace {

template <int AModeIndex> class TPxBBCMicroEngine final : public TPxDestEngineClass {
public:
  using TOptions = TPxBBCMicroEngineOptions<AModeIndex>;
  std::string_view PlatformName() const override { return "BBC Micro"; }
  std::string_view ModeName() const override { return TOptions::Mode().ModeName; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override { return PxCreateOptions<TOptions>(); }
  // Position without a list of pixel aspects of its own (the panel offers the mode's aspect and square
  // pixels), then dithering.
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddDitheringControls(false, false);
  }
  // The fixed palettes have nothing to edit.
  bool CanEditCustomPalette(const TPxDestEngineOptions &) const override { return false; }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    const TPxBbcMicroMode &mode = TOptions::Mode();
    // The screen does no bounds checks: a picture of another size would write past it.
    if (ASource.Width() != mode.Width || ASource.Height() != BbcMicroHeight)
      RaiseInternalError();
    // The local list owns the screen memory during conversion, so an exception leaves AStreams
    // untouched.
    auto streams = std::make_unique<TPxStreamList>();
    TPxBBCMicroScreen screen(mode, streams->Add(std::string(mode.Extension), mode.FileSize).Memory());
    TPxImage image(ASource);
    std::unique_ptr<TPxBitmap> preview;
    if (mode.BitsPerPixel == 1)
      preview = image.ConvertToTwoColors(ACancel, AOptions, &screen, nullptr, 0, 1);
    else {
      // This is the options' own palette, not a copy: each conversion overwrites it with the
      // mode's fixed colours. Their order matters, since the chosen indices are stored as pixel
      // values.
      TPxPalette256 &palette = AOptions.GetPalette();
      FillBbcMicroPalette(palette, mode);
      preview = image.ConvertToPalette(ACancel, AOptions, &screen, &palette, nullptr);
    }
    AStreams = std::move(streams);
    return preview;
  }
};

// The names carry the mode number while the template argument is the table index, so the two part
// after mode 2.
const TPxBBCMicroEngine<0> BBCMicro0Engine;
const TPxBBCMicroEngine<1> BBCMicro1Engine;
const TPxBBCMicroEngine<2> BBCMicro2Engine;
const TPxBBCMicroEngine<3> BBCMicro4Engine;
const TPxBBCMicroEngine<4> BBCMicro5Engine;

} // namespace

void RegisterPlatformBBCMicro(TPxDestEngineList &AList) {
  AList.AddEngine(BBCMicro0Engine);
  AList.AddEngine(BBCMicro1Engine);
  AList.AddEngine(BBCMicro2Engine);
  AList.AddEngine(BBCMicro4Engine);
  AList.AddEngine(BBCMicro5Engine);
}
