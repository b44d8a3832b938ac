// The Agat-7 and Agat-9 writer: thirteen screen modes saved as ".fil" files (see PxPlatformAgat.h):
// 16-colour screens of 64 x 64, 128 x 128 and 128 x 256, the one-bit 256 x 256 and 512 x 256 screens, the
// 4-colour 256 x 256 screen, a 128 x 128 screen with 8 colours per band of four lines, and for each of the
// six plain modes a two-frame (Gigascreen) mode whose file carries both frames and comes with two
// companion files "0.fil" and "1.fil", one-frame files of the plain mode with one frame each.
//
// Screens lie over a ".fil" stream's data and do no bounds checks; with the mirror flag set, x stands for
// width - 1 - x.  Engines keep no state: Convert may run on several threads at once.
#pragma once

#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxScreens.h"
#include "PxStreams.h"

#include <cstdint>
#include <string>
#include <string_view>

class TPxDestEngineList;
class TPxDestEngineOptions;
class TPxPalette256;
class TPxPaletteRGB;

// A ".fil" file: header, data, trailer.  Saving stores the file's name in the header.
class TPxFilStream : public TPxStream {
public:
  explicit TPxFilStream(std::string AExtension) : TPxStream(std::move(AExtension)) {}
  // Sets the size to ADataLength + 296 zero bytes, then the header and the trailer.
  void InitFil(int32_t ADataLength, uint8_t AModeByte, uint8_t APaletteByte, std::string_view AComment);
  int32_t DataLength() const { return FDataLength; }
  uint8_t *Data() { return Memory() + 44; }
  uint8_t *Trailer() { return Memory() + 44 + FDataLength; }
  void SetFileName(const std::string &AFileName) override;

private:
  int32_t FDataLength = 0;
};

// A screen whose lines are stored even lines first (line Y at row Y / 2, odd lines from half the height).
template <class TBase> class TPxAgatSplitScreen : public TBase {
public:
  using TBase::TBase;
  uint8_t *GetScanline(int32_t index) const override;
};

using TPxAgat7Engine128x256Screen = TPxAgatSplitScreen<TPxScreen4>;
using TPxAgat9Engine256x256Screen = TPxAgatSplitScreen<TPxScreen2>;
using TPxAgat9Engine512x256Screen = TPxAgatSplitScreen<TPxScreen1>;

// Two frames of TFrame (AColors colours each), the second ASecondOffset bytes after the first: a pixel
// value c is c div AColors in the first frame and c mod AColors in the second.
template <class TFrame> class TPxAgatTwoFrameScreen : public TPxData {
public:
  TPxAgatTwoFrameScreen(int32_t AWidth, int32_t AHeight, uint8_t *AData, int32_t ASecondOffset, int32_t AColors)
      : TPxData(AWidth, AHeight), FFirst(AWidth, AHeight, AData), FSecond(AWidth, AHeight, AData + ASecondOffset),
        FColors(AColors) {}
  int32_t GetPixel(int32_t x, int32_t y) const override {
    x = MirrorX(x);
    return FFirst.GetPixel(x, y) * FColors + FSecond.GetPixel(x, y);
  }
  void SetPixel(int32_t x, int32_t y, int32_t color) override {
    x = MirrorX(x);
    FFirst.SetPixel(x, y, color / FColors);
    FSecond.SetPixel(x, y, color % FColors);
  }

private:
  TFrame FFirst, FSecond;
  int32_t FColors;
};

// "64x64x8 Gigascreen" and "128x128x8 Gigascreen" (frame 2 the lower half of a screen of twice the height),
// "128x256x8 Gigascreen", "256x256x2 Gigascreen", "256x256x4 Gigascreen" (even lines first in each frame,
// like its one-frame mode) and "512x256x2 Gigascreen".
using TPxAgat7Engine64x64ExScreen = TPxAgatTwoFrameScreen<TPxScreen4>;
using TPxAgat7Engine128x256ExScreen = TPxAgatTwoFrameScreen<TPxAgat7Engine128x256Screen>;
using TPxAgat7Engine256x256ExScreen = TPxAgatTwoFrameScreen<TPxScreen1>;
using TPxAgat9Engine256x256ExScreen = TPxAgatTwoFrameScreen<TPxAgat9Engine256x256Screen>;
using TPxAgat9Engine512x256ExScreen = TPxAgatTwoFrameScreen<TPxAgat9Engine512x256Screen>;

// The 128 x 128 screen with a palette per band of four lines: pixels of the odd bands (bit 2 of Y set)
// are stored as C + 8, the bands' colours as R, G, B levels after the 8192 screen bytes.
class TPxAgat7_128x128HAMScreen : public TPxScreen4 {
public:
  explicit TPxAgat7_128x128HAMScreen(uint8_t *AData);
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
  // The levels of APalette's colours (at most 8, else "Internal error") in ALevels, at 8192 + ABand * 24.
  void SetBandPalette(int32_t ABand, const TPxPaletteRGB &ALevels, TPxPalette256 &APalette);
};

// The working image of the band conversion; keeps the colours it used while they fit a palette.
class TPxAgat7_128x128HAMImage : public TPxImage {
public:
  using TPxImage::TPxImage;
  ~TPxAgat7_128x128HAMImage() override;
  // Every band of four lines quantised to 8 RGB444 colours (from the band and AOptions.HAMPrevLines lines
  // around it) and dithered into them; the screen receives the colour numbers and band palettes.
  // Returns a 24-bit preview.
  std::unique_ptr<TPxBitmap> ConvertBands(TPxCancel ACancel, TPxDestEngineOptions &AOptions,
                                          TPxAgat7_128x128HAMScreen &AScreen);
  // The distinct colours used, sorted by luminance; nullptr when more than a palette holds were used.
  TPxPalette256 *UsedColors() const { return FUsedColors.get(); }

private:
  std::unique_ptr<TPxPalette256> FUsedColors;
};

// The lines of band window ABand: from AFirst, ACount of them, for a picture of AHeight lines.
void AgatHamBandWindow(int32_t ABand, int32_t APrevLines, int32_t AHeight, int32_t &AFirst, int32_t &ACount);

// Registers the thirteen modes of "Agat" in their order.
void RegisterPlatformAgat(TPxDestEngineList &AList);
