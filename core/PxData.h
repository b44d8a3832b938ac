// The raster interface shared by preview bitmaps and native screen planes: pixel values by (X, Y)
// with a horizontal mirror flag.  Serpentine scanning flips Mirror per row instead of walking X
// backwards, so one kernel serves both directions.  A raster is used by one thread at a time.
#pragma once

#include <cstdint>

class TPxData {
public:
  TPxData(int32_t width, int32_t height) : FWidth(width), FHeight(height) {}
  virtual ~TPxData() = default;
  TPxData(const TPxData &) = delete;
  TPxData &operator=(const TPxData &) = delete;

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  // While set, column X addresses column Width - 1 - X.
  bool Mirror() const { return FMirror; }
  void SetMirror(bool mirror) { FMirror = mirror; }

  // No bounds checks: callers keep 0 <= X < Width and 0 <= Y < Height.  SetPixel stores the bits of
  // the value that fit the pixel.
  virtual int32_t GetPixel(int32_t x, int32_t y) const = 0;
  virtual void SetPixel(int32_t x, int32_t y, int32_t color) = 0;

protected:
  int32_t MirrorX(int32_t x) const { return FMirror ? FWidth - 1 - x : x; }

  int32_t FWidth;
  int32_t FHeight;
  bool FMirror = false;
};

// A raster over a block of rows in memory, which this class does not own.
class TPxBitmapData : public TPxData {
public:
  TPxBitmapData(int32_t width, int32_t height, uint8_t *bits) : TPxData(width, height), FBits(bits) {}

  int32_t BytesPerLine() const { return FBytesPerLine; }
  uint8_t *Bits() const { return FBits; }
  // Address of row index (0 = top).  Here rows are top-down: Bits + index * BytesPerLine.
  virtual uint8_t *GetScanline(int32_t index) const { return FBits + static_cast<intptr_t>(index) * FBytesPerLine; }

protected:
  int32_t FBytesPerLine = 0; // set by the concrete class's constructor
  uint8_t *FBits;
};
