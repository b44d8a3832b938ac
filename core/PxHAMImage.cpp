/*
 * Converts a picture row by row with the register values of a finished plan, choosing the nearest
 * register for each pixel and spreading the rounding error. Row 0 hands its whole palette to one
 * virtual hook and later rows pass their changes to the other, before the row's pixels are read.
 * Each choice goes to the screen as a register number and to the preview as an output palette
 * index, and the picture itself is overwritten with the chosen colours.
 */
#include "PxBitmaps.h"
#include "PxData.h"
#include "PxDestEngineOptions.h"
#include "PxHAMPalette.h"
#include "PxPalette.h"
#include "SysUtils.h"

#include <vector>

// Defined here because the header only forward-declares TPxPalette256, and the unique_ptr member
// needs the full type to delete it.
TPxHAMImage::~TPxHAMImage() = default;

void TPxHAMImage::SetInitialPalette(TPxPalette256 &, TPxPalette256 &) {}

void TPxHAMImage::ChangePaletteRegister(TPxPalette256 &, int32_t, const TPxStdRGBColor *, int32_t) {}

std::unique_ptr<TPxBitmap> TPxHAMImage::Convert(TPxHAMPalette::TCancel ACancel, const TPxDestEngineOptions &AOptions,
                                                TPxData *AScreen, TPxHAMPalette &APlan, TPxPalette256 &AOutPalette) {
  FUsedColors.reset();
  try {
    ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
    SetSquaredError(0);
    const double strength = AOptions.ErrorDiffusion() / 100.0;
    const TPxDitherMethod kernel = AOptions.DitherMethod();
    const bool gray = AOptions.UseAsGrayPalette();
    const bool serpentine = AOptions.SerpentineScanning();
    if (gray)
      MakeGray();
    // A plan made for a picture of fewer rows has no palette for the rest.
    if (APlan.LineCount() < Height())
      RaiseInternalError();

    std::unique_ptr<TPxBitmap> preview = CreateIndexedBitmap(Width(), Height(), &AOutPalette, false);
    SetMirror(false);
    FUsedColors = std::make_unique<TPxPalette256>();
    TPxPalette256 rowPalette;
    // The output palette's index of each register of the current row, looked up when first chosen.
    std::vector<int> outIndex;
    TPxHAMChange *changes = APlan.ChangeBuffer();

    for (int32_t y = 0; y < Height(); ++y) {
      preview->SetMirror(Mirror());
      if (AScreen)
        AScreen->SetMirror(Mirror());
      APlan.GetLine(y)->GetPalette(rowPalette);
      if (y == 0)
        SetInitialPalette(AOutPalette, rowPalette);
      else {
        APlan.GetLine(y - 1)->GetChanges(*APlan.GetLine(y), changes);
        for (int32_t k = 0; k < APlan.Changes(); ++k)
          ChangePaletteRegister(AOutPalette, changes[k].Register, &changes[k].Color, y);
      }
      // A register can hold another colour on this row, so the cached indexes start again at -1,
      // not looked up.
      outIndex.assign(static_cast<size_t>(rowPalette.GetCount()), -1);

      for (int32_t x = 0; x < Width(); ++x) {
        if (ACancel && ACancel->load(std::memory_order_relaxed) != 0)
          throw EAbort();
        PPxColorValue pixel = GetPixels(x, y);
        const int k = gray ? rowPalette.FindNearestByLuminance(*pixel) : rowPalette.FindNearestColor(*pixel);
        if (AScreen)
          AScreen->SetPixel(x, y, k);
        const TPxStdRGBColor c = rowPalette.GetStdRGB(k);
        if (FUsedColors) {
          try {
            FUsedColors->AddUniqueStdRGB(c);
          } catch (const ETooManyColors &) {
            // Too many colours only ends the collecting: the null pointer skips this block for the
            // remaining pixels.
            FUsedColors.reset();
          }
        }
        if (outIndex[k] < 0)
          outIndex[k] = AOutPalette.ExactIndexOfStdRGB(c);
        const int out = outIndex[k];
        preview->SetPixel(x, y, out);
        const TPxLinRGBColor original = pixel->GetLinRGB();
        TPxLinRGBColor chosen = AOutPalette.GetLinRGB(out);
        AddSquaredError(original, chosen);
        pixel->SetLinRGB(chosen);
        // The picture and the squared error have taken the palette colour by now; in gray mode
        // only the diffused error uses its linear gray value.
        if (gray) {
          const double g = AOutPalette.GetLinGray(out);
          chosen = {g, g, g};
        }
        // With ErrorDiffusion 75, strength is 0.75, so an original of 0.4 shown as 0.3 passes on
        // 0.075.
        DiffuseError(x, y, kernel,
                     {(original.R - chosen.R) * strength, (original.G - chosen.G) * strength,
                      (original.B - chosen.B) * strength});
      }
      if (serpentine)
        SetMirror(!Mirror());
    }
    if (FUsedColors)
      FUsedColors->SortByLuminance(0);
    // The preview reads in plain column order afterwards, as the other conversions leave it.
    preview->SetMirror(false);
    if (AScreen)
      AScreen->SetMirror(false);
    return preview;
  } catch (...) {
    FUsedColors.reset();
    throw;
  }
}
