/*
 * Converts a picture into one of two 16000-byte screens, with attribute cells of two colours or
 * with plain one-bit pixels. Each Convert checks the picture's size, adds the stream, lays a
 * screen object over its bytes and lets an image class dither into it; the caller gets the streams
 * only at the end. In the 320 x 200 mode the palette mode picks the path. Black and white goes
 * through the plain image and relies on the attributes the screen's constructor has set, while
 * grey and colour go through the cell image, which chooses the attributes as well.
 */
#include "PxSavePlatformElectronikaMS0515.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPanelBuilder.h"
#include "PxPlatformElectronikaMS0515.h"
#include "PxSavePlatformZxSpectrumCommonEngines.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------------------------
// Screen and cell image

TPxMS0515Screen::TPxMS0515Screen(uint8_t *AMemory) : TPxCellScreen(Ms0515ColorWidth, Ms0515Height, AMemory) {
  // Twice the 40 bytes that 320 one-bit pixels take, because an attribute follows each bitmap
  // byte.
  FBytesPerLine = Ms0515BytesPerLine;
  // The fill covers bitmap and attribute bytes alike, so the bitmap starts as the bit pattern of
  // 0x47, not as blank pixels, until a conversion has written each pixel.
  std::fill_n(AMemory, Ms0515ScreenSize, Ms0515BlankAttribute);
}

int32_t TPxMS0515Screen::GetPixel(int32_t x, int32_t y) const {
  x = MirrorX(x);
  // Unmirrored, x = 10 lies in cell column 1, two bytes into the line, and is bit 5 of that byte.
  return (FBits[Ms0515BitmapAt(x / 8, y)] >> (7 - x % 8)) & 1;
}

void TPxMS0515Screen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  uint8_t &b = FBits[Ms0515BitmapAt(x / 8, y)];
  const auto bit = static_cast<uint8_t>(0x80 >> (x % 8));
  // Any nonzero color sets the bit, and the other seven pixels of the byte stay. For x = 10 the
  // bit is 0x80 >> 2 = 0x20.
  b = static_cast<uint8_t>(color != 0 ? (b | bit) : (b & ~bit));
}

// Cells are one line high, so cellY is the line number. Under the mirror flag column 0 becomes 39,
// the column where x = 0 lands as 319, so a pixel and its attribute stay together.
int32_t TPxMS0515Screen::GetAttr(int32_t cellX, int32_t cellY) const {
  return FBits[Ms0515AttributeAt(FMirror ? Ms0515Columns - 1 - cellX : cellX, cellY)];
}

void TPxMS0515Screen::SetAttr(int32_t cellX, int32_t cellY, int32_t attr) {
  FBits[Ms0515AttributeAt(FMirror ? Ms0515Columns - 1 - cellX : cellX, cellY)] = static_cast<uint8_t>(attr);
}

std::unique_ptr<TPxBitmap> TPxMS0515ColorImage::ConvertGray(const std::atomic<uint8_t> *ACancel,
                                                            TPxDestEngineOptions &AOptions, TPxDestProgress *AProgress,
                                                            TPxData *AScreen) {
  // The options are marked before the conversion starts, as Convert receives them.
  AOptions.SetUseAsGrayPalette(true);
  SetColorUsage(AOptions.ColorUsage());
  // The qualified name calls the cell image's Convert directly, whatever a class in between
  // overrides, so the colour usage is handed to the image beforehand.
  return TPxCellImage::Convert(ACancel, AOptions, AProgress, AScreen);
}

namespace {

// ---------------------------------------------------------------------------------------------------------
// Options and engines

constexpr uint32_t ModeBit(TPxPaletteMode AMode) {
  // Bit n of a mode mask stands for the palette mode whose enumerator has the value n.
  return 1u << static_cast<uint32_t>(AMode);
}

constexpr std::string_view Ms0515PlatformName = "Elektronika MC 0515";

class TPxMS0515EngineOptions final : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
  TPxSize64 GetNativeSize() const override { return PxMakeSize(Ms0515ColorWidth, Ms0515Height); }
  // The 8 pixels that share an attribute byte, the same width Convert gives the cell image.
  int32_t GetCellWidth() const override { return 8; }

protected:
  void Create() override {
    // The base runs first, so the values set below are the ones that stand.
    TPxDestFixedSizeEngineOptions::Create();
    SetPixelAspect(PxSquarePixelAspect);
    SetPaletteMode(TPxPaletteMode::Color);
    SetColorUsage(TPxColorUsage::DarkAndBright);
    SetLimitErrorInsideBlock(false);
    SetLimitErrorAtBlockBoundary(false);
    SetDitherMethod(TPxDitherMethod::JarvisJudiceNinke);
    SetErrorDiffusion(90);
  }
};

class TPxMS0515HiResolutionEngineOptions final : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
  TPxSize64 GetNativeSize() const override { return PxMakeSize(Ms0515MonoWidth, Ms0515Height); }

protected:
  void Create() override {
    TPxDestFixedSizeEngineOptions::Create();
    // 640 pixels share the line that the other mode fills with 320 square ones, so a pixel is half
    // as wide as it is high.
    SetPixelAspect(1); // "1:2"
  }
};

// "320x200x4": 8 x 1 attribute cells of two colours each.
class TPxMS0515Engine final : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return Ms0515PlatformName; }
  std::string_view ModeName() const override { return "320x200x4"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxMS0515EngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddPaletteSeparator();
    ABuilder.AddPaletteModeControls(ModeBit(TPxPaletteMode::BlackWhite) | ModeBit(TPxPaletteMode::Gray) |
                                    ModeBit(TPxPaletteMode::Color));
    ABuilder.AddColorUsageControls(true);
    ABuilder.AddDitheringControls(true, true);
  }
  // The colour usage counts only in "Сolor"; the block limits only where there are cells to limit.
  void UpdateControlStates(IPxPanelControls &AControls, const TPxDestEngineOptions &AOptions) const override {
    UpdateZxSpectrumColorUsageState(AControls, AOptions);
    const bool cells = AOptions.PaletteMode() != TPxPaletteMode::BlackWhite;
    // A panel may lack either checkbox, so each is looked up before it is switched.
    for (TPxPanelControl control :
         {TPxPanelControl::LimitErrorInsideBlockCheckBox, TPxPanelControl::LimitErrorAtBlockBoundaryCheckBox})
      if (AControls.HasControl(control))
        AControls.SetControlEnabled(control, cells);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    // The screen does no bounds checks: a picture of another size would write past it.
    if (ASource.Width() != Ms0515ColorWidth || ASource.Height() != Ms0515Height)
      RaiseInternalError();
    auto streams = std::make_unique<TPxStreamList>();
    // The screen points into the stream's bytes, so the list has to live as long as the screen is
    // used; moving the list at the end passes on the same bytes.
    TPxMS0515Screen screen(streams->Add("scr", TPxMS0515Screen::GetSize()).Memory());
    std::unique_ptr<TPxBitmap> preview;
    switch (AOptions.PaletteMode()) {
    case TPxPaletteMode::BlackWhite: {
      TPxImage image(ASource);
      // The values 0 and 1 become clear and set bits. No attribute is written on this path: the
      // 0x47 from the constructor makes them black and bright white.
      preview = image.ConvertToTwoColors(ACancel, AOptions, &screen, nullptr, 0, 1);
      break;
    }
    case TPxPaletteMode::Gray:
    case TPxPaletteMode::Color: {
      // Filled in colour number order before the image is converted, so that a palette index is
      // also the colour number an attribute stands for: 2 is dark red, 10 bright red.
      FillMs0515Palette(AOptions.GetPalette());
      TPxMS0515ColorImage image(8, 1, ASource);
      if (AOptions.PaletteMode() == TPxPaletteMode::Gray)
        preview = image.ConvertGray(ACancel, AOptions, &AProgress, &screen);
      else
        preview = image.Convert(ACancel, AOptions, &AProgress, &screen);
      // The serpentine scan leaves the direction of the last cell row in both.
      preview->SetMirror(false);
      screen.SetMirror(false);
      break;
    }
    // DeclareUI offers just the three modes above. For another one the error leaves before
    // AStreams is assigned, so the caller's list stays as it was.
    default: RaiseLastOSError(ERROR_INVALID_PARAMETER);
    }
    AStreams = std::move(streams);
    return preview;
  }
};

// "640x200x1": the whole screen as bitmap bytes.
class TPxMS0515HiResolutionEngine final : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return Ms0515PlatformName; }
  std::string_view ModeName() const override { return "640x200x1"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxMS0515HiResolutionEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddDitheringControls(false, false);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    // The screen below covers 640 / 8 * 200 = 16000 bytes, exactly the stream, so a larger picture
    // would be written past its end.
    if (ASource.Width() != Ms0515MonoWidth || ASource.Height() != Ms0515Height)
      RaiseInternalError();
    auto streams = std::make_unique<TPxStreamList>();
    // Eight pixels per byte with no attributes between them, 80 bytes per line, which is how the
    // black-and-white reader takes the file.
    TPxScreen1 screen(Ms0515MonoWidth, Ms0515Height, streams->Add("scr", Ms0515ScreenSize).Memory());
    TPxImage image(ASource);
    std::unique_ptr<TPxBitmap> preview = image.ConvertToTwoColors(ACancel, AOptions, &screen, nullptr, 0, 1);
    AStreams = std::move(streams);
    return preview;
  }
};

const TPxMS0515Engine MS0515Engine;
const TPxMS0515HiResolutionEngine MS0515HiResolutionEngine;

} // namespace

void RegisterPlatformElectronikaMS0515(TPxDestEngineList &AList) {
  AList.AddEngine(MS0515Engine);
  AList.AddEngine(MS0515HiResolutionEngine);
}
