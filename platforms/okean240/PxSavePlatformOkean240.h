// The writers of the platform "Okean-240": "256x256x2" (4 colours of one of seven palette sets),
// "256x256x4 Gigascreen" (two such frames shown alternately), "512x256x1" (black and white) and
// "512x256x2 Gigascreen" (two black-and-white frames), each written as one ".oks" file
// (PxPlatformOkean240.h).  With the palette item "Auto" the colour modes try the seven sets on the job pool
// and keep the one whose dithered picture is nearest to the original.  Registered through
// RegisterPlatformOkean240.
#pragma once

#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxScreens.h"
#include "PxThreadJob.h"

#include <cstdint>
#include <memory>

class TPxDestEngineList;
class TPxDestProgress;
class TPxImage;
class TPxPalette256;

// The colour modes: 256 x 256 at pixel aspect "1:0.75", "Сolor", palette item 0 ("Auto"), no second
// palette number.  PaletteIndex 1..7 chooses a set: the working palette is its 4 colours, or with
// Gigascreen its 16 two-frame mixes within MaxFlickering; "Auto" (and any number outside 1..7) leaves it
// empty.
class TPxOkeanEngineOptions : public TPxDestFixedSizeEngineOptions {
public:
  explicit TPxOkeanEngineOptions(TCreateKey AKey, bool AGigascreen = false)
      : TPxDestFixedSizeEngineOptions(AKey), FGigascreen(AGigascreen) {}
  bool Gigascreen() const { return FGigascreen; }
  TPxSize64 GetNativeSize() const override;

protected:
  // Not while an update is open.
  void DoUpdatePalette() override;
  void Create() override;

private:
  const bool FGigascreen;
};

class TPxOkean1EngineOptions : public TPxOkeanEngineOptions {
public:
  explicit TPxOkean1EngineOptions(TCreateKey AKey) : TPxOkeanEngineOptions(AKey, false) {}
};

class TPxOkean2EngineOptions : public TPxOkeanEngineOptions {
public:
  explicit TPxOkean2EngineOptions(TCreateKey AKey) : TPxOkeanEngineOptions(AKey, true) {}
};

// The monochrome modes: 512 x 256 at pixel aspect "2:3", error diffusion 100 %.
class TPxOkeanMonoEngineOptions : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
  TPxSize64 GetNativeSize() const override;

protected:
  void Create() override;
};

// The screens over a stream's bytes, which the caller keeps for the screen's life (GetFileSize bytes).
// SetPixel honours the mirror flag (x := Width - 1 - x); GetPixel reads back what SetPixel wrote.

// 256 x 256, 4 colours: colour bit 0 and bit 1 in the two planes of the pixel's column; the palette number
// is the file's last byte.
class TPxOkean1Screen : public TPxScreen2 {
public:
  TPxOkean1Screen(uint8_t *ABits, int32_t APaletteNumber);
  static int32_t GetFileSize();
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
};

// Two 4-colour frames: a value is the mix index 4a + b, colour a going to the first frame and b to the
// second (16384 bytes further); the palette number is the file's last byte.
class TPxOkean2Screen : public TPxScreen2 {
public:
  TPxOkean2Screen(uint8_t *ABits, int32_t APaletteNumber);
  static int32_t GetFileSize();
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
};

// 512 x 256, a set bit for any non-zero value (white).
class TPxOkeanMonoScreen : public TPxScreen1 {
public:
  explicit TPxOkeanMonoScreen(uint8_t *ABits);
  static int32_t GetFileSize();
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
};

// Two monochrome frames: bit 0 of the value goes to the first screen, bit 1 to the second.
class TPxOkeanMono2Screen : public TPxScreen1 {
public:
  explicit TPxOkeanMono2Screen(uint8_t *ABits);
  static int32_t GetFileSize();
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
};

// The palette search over the sets AFirstSet..ALastSet: each set's palette (FindBestOkeanPalette: its 4
// colours; FindBestOkeanMixPalette: its mixes within the options' MaxFlickering) is built in AWorkPalette,
// a copy of AImage is fitted to its luminance range and dithered onto it with the options, and the set
// whose copy has the least squared error wins (the lower set on equal errors).  AProgress (may be
// nullptr) is stepped once per set.  Returns the best set and its error, or -1 and 0 for an empty range.
// AImage is only read (its caches must be filled when several searches share it); EAbort when the cancel
// byte is set.
int32_t FindBestOkeanPalette(TPxCancel ACancel, const TPxImage &AImage, int32_t AFirstSet, int32_t ALastSet,
                             TPxDestProgress *AProgress, const TPxDestEngineOptions &AOptions,
                             TPxPalette256 &AWorkPalette, double &AError);
int32_t FindBestOkeanMixPalette(TPxCancel ACancel, const TPxImage &AImage, int32_t AFirstSet, int32_t ALastSet,
                                TPxDestProgress *AProgress, const TPxDestEngineOptions &AOptions,
                                TPxPalette256 &AWorkPalette, double &AError);

// One range of the parallel search, with a scratch palette of its own; after the run BestSet and
// BestError hold its result.  TPxOkean2EngineJob searches the two-frame mixes.
class TPxOkean1EngineJob : public TPxJob {
public:
  TPxOkean1EngineJob(TPxCancel ACancel, const TPxImage &AImage, int32_t AFirstSet, int32_t ALastSet,
                     TPxDestProgress *AProgress, const TPxDestEngineOptions &AOptions);
  ~TPxOkean1EngineJob() override;
  void Execute() override;
  int32_t BestSet = -1;
  double BestError = 0;

protected:
  virtual int32_t Search(TPxPalette256 &APalette, double &AError);
  TPxCancel FCancel;
  const TPxImage &FImage;
  int32_t FFirstSet, FLastSet;
  TPxDestProgress *FProgress;
  const TPxDestEngineOptions &FOptions;
  std::unique_ptr<TPxPalette256> FPalette;
};

class TPxOkean2EngineJob : public TPxOkean1EngineJob {
public:
  using TPxOkean1EngineJob::TPxOkean1EngineJob;

protected:
  int32_t Search(TPxPalette256 &APalette, double &AError) override;
};

// The automatic choice: the best of sets 1..7 for the picture, serially below 2 processors, else split
// into min(7, processors) ranges on the job pool (the earlier range wins equal errors).  AGigascreen
// searches the mixes.  Both ways give the same set.
int32_t FindBestOkeanSet(TPxCancel ACancel, const TPxImage &AImage, TPxDestProgress *AProgress,
                         TPxDestEngineOptions &AOptions, bool AGigascreen);

// Registers "256x256x2", "256x256x4 Gigascreen", "512x256x1" and "512x256x2 Gigascreen".
void RegisterPlatformOkean240(TPxDestEngineList &AList);
