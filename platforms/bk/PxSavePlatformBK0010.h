// The BK-0011 writer: the 256 x 256 four-colour screen with one of sixteen hardware palettes, its two-frame
// (Gigascreen) form, the 512 x 256 black-and-white screen and its two-frame form.  Files: ".bks" (the
// screen, then the palette number where the mode has one), and for palette number 1 or black and white
// also the ".bin" load file; ".pic" (the bare screen) for palette number 1.
//
// Screens lie over an output stream's bytes and do no bounds checks; with the mirror flag set, x stands for
// width - 1 - x.  Engines keep no state: Convert may run on several threads at once.  The "Auto" palette
// search of the colour modes runs on the job pool from two processors on.
#pragma once

#include "PxData.h"
#include "PxDestEngines.h"

#include <cstdint>
#include <string>

class TPxDestEngineOptions;
class TPxDestProgress;
class TPxImage;
class TPxDestEngineList;

// The 256 x 256 x 2 colour screen of one frame (16385 bytes: the screen, then the stored palette number).
class TPxBK1Screen : public TPxBitmapData {
public:
  static constexpr int64_t FileSize = 16385;
  // Writes AStoredPalette (0..15) into the byte after the screen.
  TPxBK1Screen(uint8_t *AMemory, uint8_t AStoredPalette);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
};

// Two colour frames (32770 bytes: frame A, frame B, the stored palette number twice).  A pixel value c
// is the mix entry 4 * (frame A colour) + (frame B colour).
class TPxBK2Screen : public TPxBitmapData {
public:
  static constexpr int64_t FileSize = 32770;
  TPxBK2Screen(uint8_t *AMemory, uint8_t AStoredPalette);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
};

// The 512 x 256 black-and-white screen (16384 bytes).
class TPxBKMonoScreen : public TPxBitmapData {
public:
  static constexpr int64_t FileSize = 16384;
  explicit TPxBKMonoScreen(uint8_t *AMemory);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
};

// Two black-and-white frames (32768 bytes); a pixel value v is 2 * (frame A bit) + (frame B bit).
class TPxBKMono2Screen : public TPxBitmapData {
public:
  static constexpr int64_t FileSize = 32768;
  explicit TPxBKMono2Screen(uint8_t *AMemory);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
};

// The text of palette number ANumber (1..16) in the palette combo: its four colour names joined by "/",
// then the stored number in brackets ("Black/Blue/Green/Red (0)").
std::string BkPaletteItemText(int32_t ANumber);

// The lightness fix that darkens a picture whose brightest pixel (luminance APictureMax) is brighter than
// the lightest colour of a grey-like palette (luminance APaletteMax); ALightnessFix when it is not, or
// when the picture is black.  The options' setter clamps the result.
int32_t BkGrayLikeLightnessFix(int32_t ALightnessFix, double APictureMax, double APaletteMax);

// The "Auto" palette search: the number (1..16) whose palette (AGigascreen: its mix palette with the
// options' MaxFlickering) leaves the least summed squared error when a copy of APicture is fitted and
// dithered into it; the lower number wins ties.  APicture's caches must be filled
// (TPxImage::CacheLinearAndLuminance) and the options' fixes already applied; one progress step per
// palette.  The parallel form splits the numbers into ranges on the job pool and gives the same answer.
int32_t BkFindBestPalette(TPxCancel ACancel, TPxImage &APicture, const TPxDestEngineOptions &AOptions,
                          TPxDestProgress &AProgress, bool AGigascreen);
int32_t BkFindBestPaletteParallel(TPxCancel ACancel, TPxImage &APicture, TPxDestEngineOptions &AOptions,
                                  TPxDestProgress &AProgress, bool AGigascreen);

// Registers "256x256x2", "256x256x4 Gigascreen", "512x256x1" and "512x256x2 Gigascreen", in this order.
void RegisterPlatformBK0010(TPxDestEngineList &AList);
