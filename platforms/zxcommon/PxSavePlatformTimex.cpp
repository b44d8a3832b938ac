/*
 * Maps Timex pixels and attributes to bytes of a stream and runs the two 512 x 192 conversions.
 * Both conversions go through ConvertHiResScreen, which checks the picture size, adds a stream,
 * lays a screen over its memory and hands image and screen to the caller's lambda. The screen is
 * only a view, so the converted bytes stay in the stream when it goes out of scope.
 */
#include "PxSavePlatformTimex.h"

#include "PxBitmaps.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPanelBuilder.h"
#include "PxPlatformTimex.h"
#include "PxSavePlatformZxSpectrumCommonEngines.h"
#include "PxSavePlatformZxSpectrumCommonImage.h"
#include "PxStreams.h"

namespace {

constexpr int32_t HiResWidth = 512;
constexpr int32_t HiResHeight = 192;
// Entry "1:2" of the pixel-aspect table: hi-res pixels are half as wide as high.
constexpr uint8_t HiResPixelAspect = 1;

// Pixel x (already mirrored) of line y on the hi-res screen at AScreen: the bit is set for ink.
void WriteHiResPixel(uint8_t *AScreen, int32_t x, int32_t y, bool AInk) {
  // One byte holds eight pixels, so only the masked bit may change: x = 10 gives the mask 0x20 and
  // leaves its seven neighbours as they were.
  uint8_t &byte = AScreen[TimexHiResByteAddress(x, y)];
  const auto mask = static_cast<uint8_t>(0x80 >> (x & 7));
  if (AInk)
    byte |= mask;
  else
    byte &= static_cast<uint8_t>(~mask);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Screens

int32_t TPxTimexExtendedScreen::GetAttr(int32_t cellX, int32_t cellY) const {
  // The address function takes the pixel line first and the column second. Here cellY is a pixel
  // line, since cells are one line high.
  return FBits[TimexHiColorAttrAddress(cellY, FMirror ? 31 - cellX : cellX)];
}

void TPxTimexExtendedScreen::SetAttr(int32_t cellX, int32_t cellY, int32_t attr) {
  FBits[TimexHiColorAttrAddress(cellY, FMirror ? 31 - cellX : cellX)] = static_cast<uint8_t>(attr);
}

TPxTimexMonoScreen::TPxTimexMonoScreen(uint8_t *AMemory) : TPxScreen1(HiResWidth, HiResHeight, AMemory) {}

int32_t TPxTimexMonoScreen::GetPixel(int32_t x, int32_t y) const {
  // Mirroring comes first because both the byte address and the bit mask are derived from x.
  x = MirrorX(x);
  return (FBits[TimexHiResByteAddress(x, y)] & (0x80 >> (x & 7))) ? 0 : 1;
}

void TPxTimexMonoScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  WriteHiResPixel(FBits, MirrorX(x), y, color == 0);
}

TPxTimexMono2Screen::TPxTimexMono2Screen(uint8_t *AMemory) : TPxScreen2(HiResWidth, HiResHeight, AMemory) {}

int32_t TPxTimexMono2Screen::GetPixel(int32_t, int32_t) const {
  return 0;
}

void TPxTimexMono2Screen::SetPixel(int32_t x, int32_t y, int32_t color) {
  // x is mirrored once for both frames, so they stay aligned. Colour 1 gives ink in frame A (1 / 2
  // = 0) and paper in frame B (1 % 2 = 1); colour 2 gives the reverse.
  x = MirrorX(x);
  WriteHiResPixel(FBits, x, y, color / 2 == 0);
  WriteHiResPixel(FBits + TimexHiResFileSize, x, y, color % 2 == 0);
}

// ---------------------------------------------------------------------------------------------------------
// Options and panel

TPxSize64 TPxTimexMonoEngineOptions::GetNativeSize() const {
  return PxMakeSize(HiResWidth, HiResHeight);
}

void TPxTimexMonoEngineOptions::Create() {
  // The inherited setup runs first, so that it cannot replace the pixel aspect set after it.
  TPxDestFixedSizeEngineOptions::Create();
  SetPixelAspect(HiResPixelAspect);
}

void TPxTimexMono2EngineOptions::DoUpdatePalette() {
  GetPalette().Clear();
}

void DeclareTimexMonoUI(IPxPanelBuilder &ABuilder) {
  ABuilder.AddPositionControls(0);
  ABuilder.AddDitheringControls(false, false);
}

// ---------------------------------------------------------------------------------------------------------
// The hi-res conversions

namespace {

// The working image of ASource under a TScreen over a new stream of AStreams; AConvert (image, screen)
// converts and returns the preview.  "Internal error" for a picture of another size than the screen's (the
// screens do no bounds checks).
template <class TScreen, class TConvert>
std::unique_ptr<TPxBitmap> ConvertHiResScreen(const TBitmap32 &ASource, TPxStreamList &AStreams,
                                              const std::string &AExtension, int64_t ASize, TConvert AConvert) {
  TPxImage image(ASource);
  // The check stands before the stream is added, so a picture of the wrong size leaves no extra
  // entry in AStreams.
  if (image.Width() != HiResWidth || image.Height() != HiResHeight)
    RaiseInternalError();
  TScreen screen(AStreams.Add(AExtension, ASize).Memory());
  return AConvert(image, screen);
}

} // namespace

std::unique_ptr<TPxBitmap> ConvertTimexHiRes(TPxCancel ACancel, const TBitmap32 &ASource,
                                             TPxDestEngineOptions &AOptions, TPxStreamList &AStreams,
                                             const std::string &AExtension) {
  return ConvertHiResScreen<TPxTimexMonoScreen>(
      ASource, AStreams, AExtension, TimexHiResFileSize, [&](TPxImage &AImage, TPxData &AScreen) {
        // Light pixels arrive as 1 and dark ones as 0, and the screen's inverted SetPixel turns
        // the 0 into a set ink bit.
        return AImage.ConvertToTwoColors(ACancel, AOptions, &AScreen, nullptr, 0, 1);
      });
}

std::unique_ptr<TPxBitmap> ConvertTimexHiResGiga(TPxCancel ACancel, const TBitmap32 &ASource,
                                                 TPxDestEngineOptions &AOptions, TPxStreamList &AStreams,
                                                 const std::string &AExtension) {
  return ConvertHiResScreen<TPxTimexMono2Screen>(
      ASource, AStreams, AExtension, TimexHiResGigaFileSize,
      [&](TPxImage &AImage, TPxData &AScreen) { return AImage.ConvertToFlickerMono(ACancel, AOptions, &AScreen); });
}
