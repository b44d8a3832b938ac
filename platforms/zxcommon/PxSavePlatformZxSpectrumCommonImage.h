// The attribute-cell image of the ZX Spectrum family: turns a picture into ink/paper/bright attributes and
// pixel bits over the 16-colour working palette (ZX colour numbers), and the conversion sequence the
// standard, multicolour and related modes share.
#pragma once

#include "PxCellImage.h"
#include "PxOptionTypes.h"

#include <atomic>
#include <memory>

class TBitmap32;
class TPxBitmap;
class TPxCellScreen;
class TPxDestEngineOptions;
class TPxDestProgress;

class TPxSpectrumZxColorImage : public TPxCellImage {
public:
  using TPxCellImage::TPxCellImage;

  // Takes the options' colour usage, then converts.
  std::unique_ptr<TPxBitmap> Convert(const std::atomic<uint8_t> *ACancel, TPxDestEngineOptions &AOptions,
                                     TPxDestProgress *AProgress, TPxData *AScreen) override;
  // Converts in grey: sets the options' UseAsGrayPalette and this image's colour usage to 0 (the options'
  // colour usage is left alone); colours are then matched by luminance among black, white and bright white.
  std::unique_ptr<TPxBitmap> ConvertGray(const std::atomic<uint8_t> *ACancel, TPxDestEngineOptions &AOptions,
                                         TPxDestProgress *AProgress, TPxData *AScreen);

  TPxColorUsage ColorUsage() const { return FColorUsage; }

  // With dark colours only (usage 1 or 2, not in grey), every pixel brighter than working-palette colour 7
  // is scaled down to its luminance, so the dark cells are chosen on a picture they can show.
  void BeforeConvert() override;

  // A TPxZxSpectrumGrayPaletteList in grey, else a TPxZxSpectrumColorPaletteList, for the image's colour
  // usage; one-colour cells only with cell method V1.
  TPxCellPaletteList *CreatePaletteList() override;
  // Attribute ((paper & 7) << 3) | (ink & 7), plus bright (0x40) when either colour is bright or the colour
  // usage is 2.  The screen must be a TPxCellScreen (or nullptr).
  void EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY, TPxCellPalette *ACellPalette) override;
  // The paper (0) or ink (1) colour number, made bright under colour usage 2.
  void PutPreviewPixel(TPxBitmap *APreview, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                       int32_t AColorIndex) override;
  // Pixel bit = the chosen colour (0 paper, 1 ink).
  void PutScreenPixel(TPxData *AScreen, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                      int32_t AColorIndex) override;

protected:
  // A 4-bit preview of the image's size over the working palette.
  std::unique_ptr<TPxBitmap> CreatePreviewBitmap() override;
  // For machines that keep the colour usage in grey too (it still decides the bright bit there).
  void SetColorUsage(TPxColorUsage AValue) { FColorUsage = AValue; }

private:
  // The attribute byte of a paper/ink cell palette under the image's colour usage.
  uint8_t AttributeOf(TPxCellPalette *ACellPalette) const;

  TPxColorUsage FColorUsage = TPxColorUsage::DarkAndBright;
};

// The conversion the "256x192x4", multicolour and related modes share, on the resized picture ASource:
// a TPxSpectrumZxColorImage of cells 8 x the options' cell height, the options' ZX colour model palette,
// then a grey conversion (palette mode "Gray", the result palette then holding the greys) or a colour one.
// AScreen receives attributes and pixel bits; returns the preview.  "Internal error" when the picture is
// not of the screen's size.  The mirror flags of the preview and the screen are clear afterwards.
std::unique_ptr<TPxBitmap> ConvertZxAttributeScreen(const std::atomic<uint8_t> *ACancel, const TBitmap32 &ASource,
                                                    TPxDestEngineOptions &AOptions, TPxDestProgress *AProgress,
                                                    TPxCellScreen &AScreen);
