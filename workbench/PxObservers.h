// Observer interfaces of the workbench model.  A component registers with AddClient and is told through
// whichever of these interfaces it implements (found with dynamic_cast), in registration order.  All
// notifications run on the main thread; the objects passed stay owned by the sender.
#pragma once

#include <cstdint>
#include <string>

#include "PxOptionTypes.h"

class TBitmap32;
class TPxBitmapList;
class TPxDest;
class TPxPalette256;
class TPxSource;

// Root of every client; clients are not owned by the lists they join.
class IPxObserver {
public:
  virtual ~IPxObserver() = default;
};

class IPxSourceClient : public virtual IPxObserver {
public:
  // The whole picture changed (nullptr: closed).
  virtual void SourceBitmapChanged(const TBitmap32 *ABitmap) = 0;
  // The region picture or the palettes changed (nullptr when nothing is open; palettes may be nullptr).
  virtual void SourceRegionChanged(const TBitmap32 *ABitmap, TPxPalette256 *APalette1, TPxPalette256 *APalette2) = 0;
  // The source is being destroyed: forget it (it unlinks every client itself).
  virtual void SourceFreed(TPxSource *) {}
};

class IPxSourceFilesClient : public virtual IPxObserver {
public:
  virtual void SourceFilesChanged() = 0;
};

class IPxPaletteListClient : public virtual IPxObserver {
public:
  virtual void PaletteListChanged() = 0;
};

// AFlag is true when the notification comes from a restart (the old picture is gone, a new one is being
// made).
class IPxDestClient : public virtual IPxObserver {
public:
  virtual void DestSourceChanged(int32_t AScale, const TBitmap32 *ABitmap, bool AFlag) = 0;
  virtual void DestResultChanged(TPxSize64 AAspect, int32_t AScale, const TBitmap32 *AResult, TPxBitmapList *AFrames,
                                 bool AFlag) = 0;
  // The result palette and the palette numbers the engine reported (-1: none).
  virtual void DestPaletteChanged(TPxPalette256 *APalette, int32_t AIndex1, int32_t AIndex2) = 0;
  // The latest request's conversion failed: there is no result, and the message (UTF-8) says why.  Sent
  // after DestResultChanged; the next DestResultChanged ends it.
  virtual void DestResultFailed(const std::string & /*AMessage*/) {}
  // The driver is being destroyed.
  virtual void DestFreed(TPxDest *) {}
};

class IPxDestProgressClient : public virtual IPxObserver {
public:
  virtual void DestProgressChanged(int32_t ATotal, int32_t ADone) = 0;
};

// Settings controls that need the driver.
class IPxWantDest : public virtual IPxObserver {
public:
  virtual void SetDest(TPxDest *ADest) = 0;
};
