/*
 * Turns a picture into ZX attributes and pixel bits, with a preview that shows the same colours.
 * ConvertZxAttributeScreen checks the sizes, builds the palette and picks the grey or colour path;
 * the image class then supplies the steps of the cell conversion. These steps share the colour
 * usage, which has to be set before the base conversion starts.
 */
#include "PxSavePlatformZxSpectrumCommonImage.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxDestEngineOptions.h"
#include "PxPalette.h"
#include "PxSavePlatformZxSpectrumCommon.h"

namespace {

// The cast is unchecked, so the cell palettes passed in must really be paper/ink ones.
TPxCellPaperIncPalette &PaperInk(TPxCellPalette *ACellPalette) {
  return *static_cast<TPxCellPaperIncPalette *>(ACellPalette);
}

} // namespace

std::unique_ptr<TPxBitmap> TPxSpectrumZxColorImage::Convert(const std::atomic<uint8_t> *ACancel,
                                                            TPxDestEngineOptions &AOptions, TPxDestProgress *AProgress,
                                                            TPxData *AScreen) {
  // Stored before the base call because the luminance limit, the candidate list, the attributes
  // and the preview all read it.
  FColorUsage = AOptions.ColorUsage();
  return TPxCellImage::Convert(ACancel, AOptions, AProgress, AScreen);
}

std::unique_ptr<TPxBitmap> TPxSpectrumZxColorImage::ConvertGray(const std::atomic<uint8_t> *ACancel,
                                                                TPxDestEngineOptions &AOptions,
                                                                TPxDestProgress *AProgress, TPxData *AScreen) {
  AOptions.SetUseAsGrayPalette(true);
  FColorUsage = TPxColorUsage::DarkAndBright;
  // Calls the base conversion directly: this class's own Convert would overwrite the colour usage
  // just set with the one from the options.
  return TPxCellImage::Convert(ACancel, AOptions, AProgress, AScreen);
}

void TPxSpectrumZxColorImage::BeforeConvert() {
  if (!UseAsGrayPalette &&
      (FColorUsage == TPxColorUsage::DarkOnly || FColorUsage == TPxColorUsage::DarkOnlyForceBright))
    LimitLuminance(Palette->GetLinGray(7));
}

TPxCellPaletteList *TPxSpectrumZxColorImage::CreatePaletteList() {
  const bool suppressSingle = CellMethod != TPxCellMethod::V1;
  if (UseAsGrayPalette)
    return new TPxZxSpectrumGrayPaletteList(FColorUsage, *Palette, suppressSingle);
  return new TPxZxSpectrumColorPaletteList(FColorUsage, *Palette, suppressSingle);
}

uint8_t TPxSpectrumZxColorImage::AttributeOf(TPxCellPalette *ACellPalette) const {
  const TPxCellPaperIncPalette &cell = PaperInk(ACellPalette);
  // Paper 2 with ink 15 gives 0x40 | (2 << 3) | 7 = 0x57; one bright colour makes the whole cell
  // bright.
  return ZxAttribute(cell.Index1, cell.Index2, FColorUsage == TPxColorUsage::DarkOnlyForceBright);
}

void TPxSpectrumZxColorImage::EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY,
                                                  TPxCellPalette *ACellPalette) {
  const uint8_t attr = AttributeOf(ACellPalette);
  if (AScreen)
    static_cast<TPxCellScreen *>(AScreen)->SetAttr(ACellX, ACellY, attr);
}

void TPxSpectrumZxColorImage::PutPreviewPixel(TPxBitmap *APreview, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                                              int32_t AColorIndex) {
  const TPxCellPaperIncPalette &cell = PaperInk(ACellPalette);
  int32_t index = AColorIndex == 1 ? cell.Index2 : cell.Index1;
  // Follows the forced bright bit of the attribute: colour 2 is shown as 10. Numbers from 8 up are
  // bright already, and adding 8 again would leave the 16-colour palette.
  if (FColorUsage == TPxColorUsage::DarkOnlyForceBright && index < 8)
    index += 8;
  APreview->SetPixel(X, Y, index);
}

void TPxSpectrumZxColorImage::PutScreenPixel(TPxData *AScreen, int32_t X, int32_t Y, TPxCellPalette *,
                                             int32_t AColorIndex) {
  // The screen gets only the paper/ink choice; the colour itself is in the cell's attribute.
  if (AScreen)
    AScreen->SetPixel(X, Y, AColorIndex);
}

std::unique_ptr<TPxBitmap> TPxSpectrumZxColorImage::CreatePreviewBitmap() {
  return std::make_unique<TPxBitmap4>(Width(), Height(), Palette);
}

std::unique_ptr<TPxBitmap> ConvertZxAttributeScreen(const std::atomic<uint8_t> *ACancel, const TBitmap32 &ASource,
                                                    TPxDestEngineOptions &AOptions, TPxDestProgress *AProgress,
                                                    TPxCellScreen &AScreen) {
  TPxSpectrumZxColorImage image(8, AOptions.GetCellHeight(), ASource);
  // The screens do no bounds checks: a picture of another size than the screen would write past it.
  if (image.Width() != AScreen.Width() || image.Height() != AScreen.Height())
    RaiseInternalError();
  AOptions.BuildZxModelPalette();
  std::unique_ptr<TPxBitmap> preview;
  if (AOptions.PaletteMode() == TPxPaletteMode::Gray) {
    preview = image.ConvertGray(ACancel, AOptions, AProgress, &AScreen);
    // The greys replace the model palette only after the conversion, which has picked its colour
    // numbers against the palette built above.
    AOptions.BuildZxModelPaletteGray();
  } else {
    preview = image.Convert(ACancel, AOptions, AProgress, &AScreen);
  }
  // The serpentine scan leaves the direction of the last cell row in both.
  preview->SetMirror(false);
  AScreen.SetMirror(false);
  return preview;
}
