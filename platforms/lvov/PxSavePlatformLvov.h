// The writer of the platform "Lvov": the modes "200x225x2" and "256x256x2", four colours chosen by one of
// 42 palette-port values, written as ".lvs" (the screen and the port byte, PxPlatformLvov.h).  In "Auto"
// the engine dithers the picture into every one of the 42 palettes, on the job pool, and keeps the one
// with the least error.  The engines are registered through RegisterPlatformLvov.
#pragma once

#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxScreens.h"

#include <cstdint>
#include <string>

class TPxImage;

// 256 x 256, fixed; palette "Auto" (PaletteIndex 0; 1..42 choose that entry of LvovPortCodes) at pixel
// aspect "7:5", error diffusion 90 %.  The search reports one port value: SecondPaletteIndex is -1.
class TPxLvovEngineOptions : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
  TPxSize64 GetNativeSize() const override;

protected:
  // Not while an update is open.  The working palette: empty for "Auto", else the four colours of the
  // chosen port value, sorted for display.  A PaletteIndex beyond the list raises EOSError 87.
  void DoUpdatePalette() override;
  void Create() override;
};

// 200 x 225.
class TPxLvov2EngineOptions : public TPxLvovEngineOptions {
public:
  using TPxLvovEngineOptions::TPxLvovEngineOptions;
  TPxSize64 GetNativeSize() const override;
};

// The screen over the bytes of a ".lvs" file the caller owns (LvovFileSize bytes); the constructor
// stores the port value in the last byte.  x is mirrored under the mirror flag.
class TPxLvovScreen : public TPxScreen2 {
public:
  TPxLvovScreen(int32_t AWidth, int32_t AHeight, uint8_t *AMemory, uint8_t APort);
  static int32_t GetFileSize(int32_t AWidth, int32_t AHeight);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
};

// The text of item AIndex (1..42) of the palette list: the names of the four colours sorted, joined by
// "/", then the port value in brackets ("Black/Blue/Red/Green (15)").
std::string LvovPaletteItemText(int32_t AIndex);

// "256x256x2"; the base of "200x225x2".
class TPxLvovEngine : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override;
  std::string_view ModeName() const override;
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override;
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const override;
  // Writes the chosen port value (not the list index) into the options' PaletteIndex and leaves the
  // working palette sorted for display; the preview's palette is in pixel-value order.
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *APalette1,
                                     TPxPalette256 *APalette2, TPxDestEngineOptions &AOptions,
                                     TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override;

  // The palette search over the list indices AFirst..ALast (1..42): each palette is scored by the summed
  // squared linear-RGB error of dithering a copy of APicture into it (its luminance fitted first); the
  // lowest score wins, the lower index on ties.  Returns the index and its score in AError.  APicture
  // and AOptions are only read (APicture's caches filled beforehand when ranges run at once); APalette is
  // the range's own.  Raises EAbort when cancelled.
  static int32_t SearchPortRange(TPxCancel ACancel, TPxImage &APicture, const TPxDestEngineOptions &AOptions,
                                 TPxPalette256 &APalette, int32_t AFirst, int32_t ALast, double &AError);
  // The whole list on the calling thread.
  static int32_t FindBestPort(TPxCancel ACancel, TPxImage &APicture, const TPxDestEngineOptions &AOptions);
  // The list split into one range per processor, each on the job pool; the earlier range wins ties.
  static int32_t FindBestPortParallel(TPxCancel ACancel, TPxImage &APicture, TPxDestEngineOptions &AOptions);
};

// Registers "200x225x2", then "256x256x2".
void RegisterPlatformLvov(TPxDestEngineList &AList);
