// Preview bitmaps: the result of a conversion in the target's own pixels, with its palette and any
// further frames (the second picture of a flicker mode, interlaced fields).
//
// The pixels live in a TPxDIB laid out as a Windows device-independent bitmap: rows bottom-up, each
// padded to 32 bits, with a colour table of RGB quads, so the window can wrap it in an image and a BMP
// file is its header, table and rows as they are.  A bitmap is used by one thread at a time: the
// conversion fills it on its thread and hands it over when it has finished.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "PxColor.h"
#include "PxData.h"
#include "TBitmap32.h"

class TPxPalette256;
class TPxBitmapList;

// The stand-in for a DIB section: the BITMAPINFOHEADER values that vary, the colour table
// (biClrUsed = biClrImportant = its size) and the pixel rows.
struct TPxDIB {
  int32_t Width = 0;
  int32_t Height = 0; // positive: the first row in Bits is the bottom row
  uint16_t BitCount = 0;
  uint32_t SizeImage = 0;           // BytesPerLine * Height
  std::vector<uint32_t> ColorTable; // $00RRGGBB, which is the RGBQUAD byte order in memory
  TPxLargeVector<uint8_t> Bits;     // SizeImage bytes
};

// Bytes of a DIB row: width * bits rounded up to 32 bits (15 bits per pixel are stored in 16).
int32_t PxDIBBytesPerLine(int32_t width, int32_t bitsPerPixel);
// Colour-table entries of a DIB: 2^bits for 1..8 bits, else 0.
int32_t PxPaletteSizeForBits(int32_t bitsPerPixel);
// The pixels as a saved picture shows them, top row first, alpha 255: indexed values (1, 4 or 8 bits)
// through the DIB's own colour table (0 for a value beyond it), 24 bits as they are.  This is the picture
// that saving writes, also for a bitmap made without palette, whose 1-bit table is black and white
// while TPxBitmap::ToBitmap32 reads its empty palette.  "Internal error" for other depths or too few bits.
TBitmap32 PxDIBToBitmap32(const TPxDIB &dib);

class TPxBitmap : public TPxBitmapData {
public:
  ~TPxBitmap() override;

  // The bitmap's own palette (a copy of the one it was made with; empty when none was given).
  TPxPalette256 &Palette() const { return *FPalette; }
  int32_t BitsPerPixel() const { return FBitsPerPixel; }
  // The pixel memory, or nullptr once detached.
  TPxDIB *Handle() const { return FHandle.get(); }
  // Further frames, or nullptr before the first AddFrame.
  TPxBitmapList *Frames() const { return FFrames.get(); }

  // Rows are bottom-up: row 0 (the top) is the last row in memory.
  uint8_t *GetScanline(int32_t index) const override;
  // Stores count values in row y from column x on, each as SetPixel stores it (mirrored while Mirror is
  // set).  No bounds checks: callers keep the run inside the bitmap.  A decoder writing a run of pixels
  // makes one call for it instead of a virtual call per pixel.
  void SetPixels(int32_t x, int32_t y, const int32_t *values, int32_t count);

  // A 32-bit picture, each pixel (read with GetPixel) a block of scaleX x scaleY, alpha 255.  Indexed
  // bitmaps take the palette's RGB quad of the value, 0 for a value beyond the palette.  "Internal
  // error" for a factor below 1.
  virtual TBitmap32 ToBitmap32(int32_t scaleX, int32_t scaleY) const;
  // An empty bitmap of the same class (and palette, where the class keeps one).
  virtual std::unique_ptr<TPxBitmap> CreateSame(int32_t width, int32_t height) const = 0;
  virtual TPxStdRGBColor GetStdRGBPixel(int32_t x, int32_t y) const = 0;
  // CreateSame of the scaled size, each pixel value repeated over its block.  "Internal error" for a
  // factor below 1.
  std::unique_ptr<TPxBitmap> CreateScaledCopy(int32_t scaleX, int32_t scaleY) const;

  // Appends a frame of the same size: 1, 4 or 8 bits with the palette for palettes of at most 2, 16 or
  // 256 colours, else (or without palette) 24 bits.  The frame belongs to Frames.
  TPxBitmap &AddFrame(const TPxPalette256 *palette);
  // Hands the frame list (or nullptr) to the caller.
  std::unique_ptr<TPxBitmapList> ExtractFrames();
  // Hands the pixel memory to the caller.  Bits keep pointing into it, so the bitmap may only be
  // freed afterwards.
  std::unique_ptr<TPxDIB> DetachHandle();

protected:
  // Copies palette (nullptr: an empty palette).
  TPxBitmap(int32_t width, int32_t height, const TPxPalette256 *palette);
  // Creates the pixel memory, zero-filled, and its colour table: PxPaletteSizeForBits entries, fewer
  // when the palette has fewer colours, its RGB quads; when the bitmap was made without palette, black
  // and white for 1 bit, else zeros.  Refuses sizes beyond the program's picture limits.
  void AllocateDIB(int32_t bitsPerPixel, bool withPalette);
  // The palette's RGB quad for each value of bitsPerPixel bits, 0 beyond the palette.
  std::vector<uint32_t> ValueColors(int32_t bitsPerPixel) const;

private:
  std::unique_ptr<TPxPalette256> FPalette;
  int32_t FBitsPerPixel = 0;
  std::unique_ptr<TPxDIB> FHandle;
  std::unique_ptr<TPxBitmapList> FFrames;
};

// 1 bit per pixel: pixel X is bit 7 - X % 8 of byte X / 8; SetPixel stores 1 for any non-zero value.
class TPxBitmap1 final : public TPxBitmap {
public:
  TPxBitmap1(int32_t width, int32_t height, const TPxPalette256 *palette = nullptr);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
  // A bitmap without palette, whatever this one has.
  std::unique_ptr<TPxBitmap> CreateSame(int32_t width, int32_t height) const override;
  // White for 1, black for 0; the palette is not consulted.
  TPxStdRGBColor GetStdRGBPixel(int32_t x, int32_t y) const override;
  // Every value v becomes 1 - v.
  void InvertPixels();
};

// 4 bits per pixel: even X in the high nibble of byte X / 2; SetPixel stores the low 4 bits.
class TPxBitmap4 final : public TPxBitmap {
public:
  TPxBitmap4(int32_t width, int32_t height, const TPxPalette256 *palette = nullptr);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
  std::unique_ptr<TPxBitmap> CreateSame(int32_t width, int32_t height) const override;
  // The palette entry's sRGB bytes.
  TPxStdRGBColor GetStdRGBPixel(int32_t x, int32_t y) const override;
};

// 8 bits per pixel: byte X; SetPixel stores the low 8 bits.
class TPxBitmap8 final : public TPxBitmap {
public:
  TPxBitmap8(int32_t width, int32_t height, const TPxPalette256 *palette = nullptr);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
  std::unique_ptr<TPxBitmap> CreateSame(int32_t width, int32_t height) const override;
  TPxStdRGBColor GetStdRGBPixel(int32_t x, int32_t y) const override;
};

// 24 bits per pixel: bytes 3X, 3X+1, 3X+2 are blue, green, red; pixel values are $00RRGGBB.
class TPxBitmap24 final : public TPxBitmap {
public:
  TPxBitmap24(int32_t width, int32_t height);
  // The picture's size and colours, alpha dropped.
  explicit TPxBitmap24(const TBitmap32 &bitmap);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
  std::unique_ptr<TPxBitmap> CreateSame(int32_t width, int32_t height) const override;
  TPxStdRGBColor GetStdRGBPixel(int32_t x, int32_t y) const override;
  // The pixels' own colours.
  TBitmap32 ToBitmap32(int32_t scaleX, int32_t scaleY) const override;
};

// Owned lists of bitmaps in the order added; adding hands the bitmap over.  GetBitmap raises
// EListError for an index outside the list.  Bitmaps are freed last first.
class TPxBitmapList {
public:
  TPxBitmapList() = default;
  ~TPxBitmapList();
  TPxBitmapList(const TPxBitmapList &) = delete;
  TPxBitmapList &operator=(const TPxBitmapList &) = delete;

  int32_t Add(std::unique_ptr<TPxBitmap> bitmap);
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TPxBitmap &GetBitmap(int32_t index) const;

private:
  std::vector<std::unique_ptr<TPxBitmap>> FItems;
};

class TPxBitmap32List {
public:
  TPxBitmap32List() = default;
  ~TPxBitmap32List();
  TPxBitmap32List(const TPxBitmap32List &) = delete;
  TPxBitmap32List &operator=(const TPxBitmap32List &) = delete;

  int32_t Add(std::unique_ptr<TBitmap32> bitmap);
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TBitmap32 &GetBitmap(int32_t index) const;

private:
  std::vector<std::unique_ptr<TBitmap32>> FItems;
};
