// The Timex screens that the writers of the platforms "Timex" (PxSavePlatformTimexModes.h registers its
// modes) and "eLeMeNt ZX" share: the hi-colour screen (ZX bitmap, one attribute per 8 x 1 cell), its
// interlaced 256 x 384 pair, the 512 x 192 hi-res screen and two hi-res frames shown alternately, with the
// options, panel and conversions of the hi-res modes.
//
// Screens lie over the stream's bytes and do no bounds checks; with the mirror flag set, x stands for
// Width - 1 - x and a cell column for 31 - column.
#pragma once

#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxSavePlatformZxSpectrumCommon.h"
#include "PxScreens.h"

#include <memory>
#include <string>

class IPxPanelBuilder;
class TBitmap32;
class TPxBitmap;
class TPxStreamList;

// The hi-colour screen over 12288 bytes: pixels as the ZX colour screen, the attribute of the cell in
// column cellX of pixel line cellY at 6144 + the ZX address of that line + cellX.
class TPxTimexExtendedScreen : public TPxZxSpectrumColorScreen {
public:
  using TPxZxSpectrumColorScreen::TPxZxSpectrumColorScreen;
  int32_t GetAttr(int32_t cellX, int32_t cellY) const override;
  void SetAttr(int32_t cellX, int32_t cellY, int32_t attr) override;
};

// The 512 x 192 hi-res plane over 12288 bytes (PxPlatformTimex.h gives the layout).  The bit is inverted:
// SetPixel sets it (ink) for value 0 and clears it (paper) for any other value; GetPixel returns 1 for a
// clear bit.
class TPxTimexMonoScreen : public TPxScreen1 {
public:
  explicit TPxTimexMonoScreen(uint8_t *AMemory);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
};

// Two hi-res frames over 24578 bytes, frame B 12289 bytes after frame A: SetPixel writes C div 2 to frame
// A and C mod 2 to frame B, each inverted as on TPxTimexMonoScreen.  GetPixel returns 0.
class TPxTimexMono2Screen : public TPxScreen2 {
public:
  explicit TPxTimexMono2Screen(uint8_t *AMemory);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
};

// The hi-res modes: always 512 x 192, pixel aspect "1:2"; the working palette stays as it is.
class TPxTimexMonoEngineOptions : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
  TPxSize64 GetNativeSize() const override;

protected:
  void Create() override;
};

// "512x192x2": outside an update the working palette is emptied (the mode shows no palette).
class TPxTimexMono2EngineOptions : public TPxTimexMonoEngineOptions {
public:
  using TPxTimexMonoEngineOptions::TPxTimexMonoEngineOptions;

protected:
  void DoUpdatePalette() override;
};

// The panel of the hi-res modes: position, then dithering without error limits and cell method.
void DeclareTimexMonoUI(IPxPanelBuilder &ABuilder);

// The hi-res conversion: ASource (512 x 192, else "Internal error") in two colours by luminance, dark
// pixels ink, into a new stream of AStreams named AExtension (12289 bytes, colour byte 0: black ink on
// white paper).  Returns the preview, dark pixels 0 and light ones 1.
std::unique_ptr<TPxBitmap> ConvertTimexHiRes(TPxCancel ACancel, const TBitmap32 &ASource,
                                             TPxDestEngineOptions &AOptions, TPxStreamList &AStreams,
                                             const std::string &AExtension);

// The "512x192x2" conversion: ASource (512 x 192, else "Internal error") into two hi-res frames in a new
// stream of AStreams named AExtension (24578 bytes), grey pixels lighting one frame of the two.  Returns the
// preview.
std::unique_ptr<TPxBitmap> ConvertTimexHiResGiga(TPxCancel ACancel, const TBitmap32 &ASource,
                                                 TPxDestEngineOptions &AOptions, TPxStreamList &AStreams,
                                                 const std::string &AExtension);
