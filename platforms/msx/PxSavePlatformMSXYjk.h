// The YJK and YUV encoders of the Yamaha V9958 and V9990, and the MSX2+ modes SCREEN 10 (YJK pixels
// mixed with 16 palette colours, "YJK+YAE") and SCREEN 12 (YJK), each also interlaced with 424 lines.
//
// An encoder first diffuses the picture's error onto the 32768 RGB555 colours (serially, serpentine when
// the options ask), then chooses every group of four pixels on the job pool: the two chroma values of
// the least total error within the table ranges of the group's colours, and each pixel's best Y for them.
// Files do not depend on the processor count.
#pragma once

#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPlatformMSXYjk.h"
#include "PxSavePlatformMSX.h"

#include <cstdint>
#include <memory>
#include <vector>

class TPxData;
class TPxDestEngineOptions;
class TPxDestProgress;
class TPxPalette256;

// The error diffusion of AImage onto the 32768 RGB555 colours (the options' lightness and saturation fixes
// first, serpentine when the options ask); the Rgb555Index of every pixel, row by row.  AImage keeps the
// chosen colours and ends without its mirror flag.
std::vector<uint16_t> DiffuseToRgb555(TPxImage &AImage, TPxCancel ACancel, const TPxDestEngineOptions &AOptions);

// The encoder of one picture.  AScreen (the picture's size, one byte per pixel) receives the group bytes
// Y x 8 + c: pixels 0 and 1 carry the low and high 3 bits of C2, pixels 2 and 3 those of C1.  Pixels of a
// last group beyond the width are chosen as black and written nowhere.
class TPxYJKImage : public TPxImage {
public:
  // AKind: Yjk (SCREEN 12, BYJK) or Yuv (BYUV).
  TPxYJKImage(const TBitmap32 &ABitmap, TPxYjkTableKind AKind);
  // The preview (a TPxBitmap24) of the chosen groups.
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, TPxDestProgress *AProgress,
                                     const TPxDestEngineOptions &AOptions, TPxData &AScreen);

  // The group values of four RGB555 colours: C2 and C1 and each pixel's Y (only even Y with AEvenY).
  struct TGroup {
    int32_t C2 = 0, C1 = 0;
    int32_t Y[4] = {0, 0, 0, 0};
  };
  static TGroup ChooseGroup(TPxYjkTableKind AKind, const int32_t AColors[4]);
  // The first Y of the least squared linear-RGB distance between the RGB555 colour AColor and what the
  // group values give, and that distance.
  static int32_t BestY(TPxYjkTableKind AKind, int32_t AColor, int32_t AC2, int32_t AC1, double *AError = nullptr);

protected:
  TPxYjkTableKind FKind;
};

// SCREEN 10 and 11: YJK pixels of even Y, or (odd Y) one of a 16-colour attribute palette.
class TPxYJKYAEImage : public TPxYJKImage {
public:
  explicit TPxYJKYAEImage(const TBitmap32 &ABitmap) : TPxYJKImage(ABitmap, TPxYjkTableKind::YjkEven) {}
  // YJK pixels only.
  std::unique_ptr<TPxBitmap> ConvertYjk(TPxCancel ACancel, TPxDestProgress *AProgress,
                                        const TPxDestEngineOptions &AOptions, TPxData &AScreen);
  // YJK or palette pixels.  Pass 0 takes the options' fixed palette as the attribute palette; each later
  // pass (up to 16 in all, one only when the fixed palette has 16 colours) quantises the colours that YJK
  // showed with an error, weighted by it, into 16 colours on the V9958's levels (the fixed ones first),
  // and stops when that gives the palette of the pass before.  The options' working palette ends as the
  // attribute palette of the files.  Returns the passes run through APasses when given.
  std::unique_ptr<TPxBitmap> ConvertYjkYae(TPxCancel ACancel, TPxDestProgress *AProgress,
                                           TPxDestEngineOptions &AOptions, TPxData &AScreen,
                                           int32_t *APasses = nullptr);
};

class TPxDestEngineList;

// Registers SCREEN 10, 10 interlaced, 12 and 12 interlaced of the platform "MSX", in this order.
void RegisterMSXYjkModes(TPxDestEngineList &AList);
