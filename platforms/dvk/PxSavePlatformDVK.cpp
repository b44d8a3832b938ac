/*
 * Converts a true-colour picture into a ".pic" stream and a preview bitmap. Convert allocates the
 * whole file first and lays a TPxDvkScreen over it, so the image conversion writes its pixels
 * directly into the output bytes. The palette mode decides which colours end up in the options'
 * working palette, and WriteRegisters turns that palette into the register bytes as the last step.
 * Pixel values and registers agree only while the working palette keeps the order the screen was
 * drawn with.
 */
#include "PxSavePlatformDVK.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "PxPlatformDVK.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <algorithm>
#include <memory>

TPxDvkScreen::TPxDvkScreen(uint8_t *AMemory, int32_t AWidth, int32_t AHeight)
    : TPxBitmapData(AWidth, AHeight, AMemory + DvkHeaderSize) {
  // The line length follows the file's word layout, not the bare width: 5 pixels take two words,
  // so 4 bytes. AMemory must have room for DvkFileSize bytes.
  FBytesPerLine = static_cast<int32_t>(DvkBytesPerLine(AWidth));
  PutLE16(AMemory, static_cast<uint32_t>(AWidth));
  PutLE16(AMemory + 2, static_cast<uint32_t>(AHeight));
}

// GetPixel and SetPixel mirror x in the same way, so a pixel reads back at the place it was
// written, while the file holds the columns reversed.
int32_t TPxDvkScreen::GetPixel(int32_t x, int32_t y) const {
  return GetDvkPixel(DvkLine(FBits, FWidth, FHeight, y), MirrorX(x));
}

void TPxDvkScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  SetDvkPixel(DvkLine(FBits, FWidth, FHeight, y), MirrorX(x), color);
}

namespace {

class TPxDvkEngineOptions final : public TPxDestEngineOptions {
public:
  using TPxDestEngineOptions::TPxDestEngineOptions;
  TPxSize64 GetNativeSize() const override { return PxMakeSize(DvkMaxWidth, DvkMaxHeight); }
  TPxSize64 GetMaxSize() const override { return GetNativeSize(); }
  // A line holds whole groups of four pixels.  Sizes beyond the board's 400 x 240 (a whole picture handed
  // over by a tool) are cut to it, as the settings panel cuts typed ones: the reader refuses larger files.
  void SetWidth(int32_t AValue) override {
    // Rounding up comes before the cut: 5 becomes 8, and 401 becomes 404 and then 400. The limit
    // is itself a multiple of 4, so the result stays one.
    TPxDestEngineOptions::SetWidth(std::min((AValue + 3) / 4 * 4, DvkMaxWidth));
  }
  void SetHeight(int32_t AValue) override { TPxDestEngineOptions::SetHeight(std::min(AValue, DvkMaxHeight)); }

protected:
  // The master palette holds the 64 colours of the palette type; the working palette the colours the
  // mode starts from: black and white, the four greys, or all 64.
  void DoUpdatePalette() override {
    TPxPalette256 &work = GetPalette();
    TPxPalette256 &master = GetMasterPalette256();
    work.Clear();
    // The master palette has to be filled before the switch, because the modes pick their colours
    // from it. An unlisted mode leaves the working palette empty.
    FillDvkPalette(PaletteType(), master);
    switch (PaletteMode()) {
    case TPxPaletteMode::BlackWhite:
      work.AddColor(*master.GetPColor(0));
      work.AddColor(*master.GetPColor(DvkColorCount - 1));
      break;
    case TPxPaletteMode::Gray:
      // Index 21 * i is 16 * i + 4 * i + i, so blue, green and red all have level i and reading B
      // alone is enough. The indexes are 0, 21, 42 and 63.
      for (int32_t i = 0; i < 4; ++i) {
        const uint8_t level = master.GetStdRGB(21 * i).B;
        work.AddColor(*master.GetPColor(master.FindNearestStdRGB({level, level, level})));
      }
      break;
    case TPxPaletteMode::Color:
    case TPxPaletteMode::Custom: work.AddPalette(&master); break;
    default: break;
    }
  }
  void Create() override {
    TPxDestEngineOptions::Create();
    SetPaletteType(ptColoredEMUStudio);
    SetPaletteMode(TPxPaletteMode::Color);
    SetErrorDiffusion(90);
    SetMaxColorCount(15);
  }
};

// The register bytes: register i selects the candidate colour that working colour i is.  Only 16
// registers exist, and a pixel holds 4 bits, so more colours cannot be written.
void WriteRegisters(TPxStream &AStream, TPxPalette256 &AWork, TPxPalette256 &ACandidates) {
  if (AWork.GetCount() > DvkRegisterCount)
    RaiseLastOSError(ERROR_INVALID_PARAMETER);
  // The registers are the last 16 bytes of the stream. Those beyond the working palette's count
  // are not written here. Each working colour must be one of the candidates, since the byte stored
  // is its index among them.
  uint8_t *registers = AStream.Memory() + AStream.GetSize() - DvkRegisterCount;
  for (int32_t i = 0; i < AWork.GetCount(); ++i)
    registers[i] = static_cast<uint8_t>(ACandidates.ExactIndexOfStdRGB(AWork.GetStdRGB(i)));
}

class TPxDvkEngine final : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return "DVK KCGD"; }
  std::string_view ModeName() const override { return "400x240x4"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxDvkEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const override {
    ABuilder.AddDimensionControls(true);
    ABuilder.AddPositionControls(0);
    ABuilder.AddPaletteSeparator();
    ABuilder.AddCustomPaletteCombo({ptColoredLinear, ptColoredEMUStudio}, AOptions.PaletteType());
    ABuilder.AddPaletteModeControls(PxPaletteModeBit(TPxPaletteMode::BlackWhite) |
                                    PxPaletteModeBit(TPxPaletteMode::Gray) | PxPaletteModeBit(TPxPaletteMode::Color) |
                                    PxPaletteModeBit(TPxPaletteMode::Custom));
    ABuilder.AddResultPalette(16, 4, true);
    ABuilder.AddFixedPaletteControls(16, 1);
    ABuilder.AddDitheringControls(false, false);
  }
  void FillCustomPalette(const TPxDestEngineOptions &AOptions, TPxPalette256 &APalette,
                         int32_t &AColumns) const override {
    FillDvkPalette(AOptions.PaletteType(), APalette);
    AColumns = 0;
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    const int32_t width = ASource.Width(), height = ASource.Height();
    auto streams = std::make_unique<TPxStreamList>();
    TPxStream &stream = streams->Add("pic", DvkFileSize(width, height));
    auto candidates = std::make_unique<TPxPalette256>();
    FillDvkPalette(AOptions.PaletteType(), *candidates);
    TPxImage image(ASource);
    image.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
    // The image already carries both corrections, so they are cleared in the caller's options and
    // a later use of these options does not add them again.
    AOptions.SetLightnessFix(0);
    AOptions.SetSaturationFix(0);
    // The screen owns no pixels: it writes the size words now and the conversions below draw into
    // the stream, which must therefore stay alive until they finish.
    TPxDvkScreen screen(stream.Memory(), width, height);
    TPxPalette256 &work = AOptions.GetPalette();
    TPxPalette256 &fixed = AOptions.GetFixedPalette();
    const int32_t maxCount = AOptions.MaxColorCount();
    std::unique_ptr<TPxBitmap> preview;
    switch (AOptions.PaletteMode()) {
    case TPxPaletteMode::BlackWhite: {
      int32_t dark, light;
      fixed.MergeColorPair(&work, maxCount, dark, light);
      preview = image.ConvertToTwoColors(ACancel, AOptions, &screen, &fixed, dark, light);
      // The pixels were drawn with indexes into the fixed palette, but WriteRegisters reads the
      // working one, so the fixed palette is copied over. The grey branch needs the same copy.
      work.Assign(&fixed);
      break;
    }
    case TPxPaletteMode::Gray: {
      int32_t first, second;
      if (PrepareGrayPalette(ACancel, image, work, maxCount, AOptions, first, second))
        preview = image.ConvertToPalette(ACancel, AOptions, &screen, &work, &fixed);
      else
        // The screen takes the fixed palette's indexes, which the registers follow.
        preview = image.ConvertToTwoColors(ACancel, AOptions, &screen, &fixed, first, second);
      work.Assign(&fixed);
      break;
    }
    case TPxPaletteMode::Color:
    case TPxPaletteMode::Custom:
      // The colours are chosen from the candidates, which lets WriteRegisters find each by exact
      // match. The luminance fit needs the finished working palette and so comes after.
      QuantizePalette(ACancel, image, *candidates, maxCount, AOptions);
      image.FitLuminanceToPalette(work);
      preview = image.ConvertToPalette(ACancel, AOptions, &screen, &work, nullptr);
      break;
    default: RaiseLastOSError(ERROR_INVALID_PARAMETER);
    }
    // This waits until the working palette is final. AStreams is set only afterwards, so an
    // exception on the way leaves the caller's list as it was.
    WriteRegisters(stream, work, *candidates);
    AStreams = std::move(streams);
    return preview;
  }
};

const TPxDvkEngine DvkEngine;

} // namespace

void RegisterPlatformDVK(TPxDestEngineList &AList) {
  AList.AddEngine(DvkEngine);
}
