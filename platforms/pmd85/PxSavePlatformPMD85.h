// The writers of the platform "PMD 85" over its 288 x 256 screen memory (PxPlatformPMD85.h):
// "288x256x2", cells of 6 x 1 pixels whose lit pixels show one of the colours of the chosen attribute
// palette, written as ".85A" to ".85G" by palette type; and "288x256x2 ColorAce", cells of 6 x 2 pixels
// showing one of seven colours, written as ".85H".  Registered through RegisterPlatformPMD85.
#pragma once

#include "PxCellImage.h"
#include "PxCellPalette.h"
#include "PxDestEngineOptions.h"
#include "PxScreens.h"

#include <cstdint>
#include <memory>

class TPxDestEngineList;
class TPxPalette256;

// "288x256x2": 288 x 256, cells 6 x 1, palette type "Standard", "Сolor", Jarvis, Judice and Ninke at 90 %
// without block limits, attribute colours FFFFFF, 00FFFF, FFFF00, FF0000 for "Custom".  The working palette
// is FillPmd85Palette of the type.
class TPxPMD85EngineOptions : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
  TPxSize64 GetNativeSize() const override;
  int32_t GetCellWidth() const override;

protected:
  // Not while an update is open; EOSError 87 for a type without a PMD 85 attribute palette.
  void DoUpdatePalette() override;
  void Create() override;
};

// "288x256x2 ColorAce": cells 6 x 2 (two lines pick one colour together), palette type "ColorAce",
// "Сolor", Jarvis, Judice and Ninke at 60 % without block limits.  The engine fills the palette.
class TPxPMD85CAEngineOptions : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
  TPxSize64 GetNativeSize() const override;
  int32_t GetCellWidth() const override;
  int32_t GetCellHeight() const override;

protected:
  void Create() override;
};

// The screen file over 16384 bytes the caller owns.  Pixel x of line y is bit x mod 6 of byte
// y * 64 + x / 6, set for any non-zero value; the attribute of cell column c (0..47) of line y is bits 6-7
// of byte y * 64 + c.  The mirror flag reverses x (287 - x) and the cell column (47 - c).  Bytes 48..63 of
// every line are never written.
class TPxPMD85Screen : public TPxCellScreen {
public:
  explicit TPxPMD85Screen(uint8_t *ABits);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
  int32_t GetAttr(int32_t cellX, int32_t cellY) const override;
  // ACellY is the line; AAttr's low two bits are stored.
  void SetAttr(int32_t cellX, int32_t cellY, int32_t attr) override;
  // SetAttr of every column of every line.
  void SetAllAttributes(int32_t AAttr);
};

// Cells of two lines: the attribute is the 4-bit ColorAce code, bits 0-1 in the cell's even line 2 ACellY
// and bits 2-3 in its odd line.
class TPxPMD85CAScreen : public TPxPMD85Screen {
public:
  using TPxPMD85Screen::TPxPMD85Screen;
  int32_t GetAttr(int32_t cellX, int32_t cellY) const override;
  void SetAttr(int32_t cellX, int32_t cellY, int32_t attr) override;
};

// The candidates over a working palette of N entries: the single colours (i, i) for 0..N-1, then the
// pairs (0, i) for 1..N-1 (black and one lit colour).
class TPxPMD85PaletteList : public TPxCellPaletteList {
public:
  explicit TPxPMD85PaletteList(TPxPalette256 &APalette);
};

class TPxPMD85CAPaletteList : public TPxPMD85PaletteList {
public:
  using TPxPMD85PaletteList::TPxPMD85PaletteList;
};

// The cell image of "288x256x2": a cell palette (f, s) writes attribute s - 1 (0 for the black cell
// (0, 0)); a pixel is lit for colour number 1 and in every single-colour cell but black; the preview
// shows s for 1 and f for 0 over the working palette.
class TPxPMD85Image : public TPxCellImage {
public:
  using TPxCellImage::TPxCellImage;
  TPxCellPaletteList *CreatePaletteList() override;
  void EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY, TPxCellPalette *ACellPalette) override;
  void PutPreviewPixel(TPxBitmap *APreview, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                       int32_t AColorIndex) override;
  void PutScreenPixel(TPxData *AScreen, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                      int32_t AColorIndex) override;

protected:
  std::unique_ptr<TPxBitmap> CreatePreviewBitmap() override;
  // The attribute of a cell whose lit pixels show entry ASecond.
  virtual int32_t Attribute(int32_t ASecond) const;
};

// The ColorAce cell image: the attribute is the ColorAce code of the lit colour.
class TPxPMD85CAImage : public TPxPMD85Image {
public:
  using TPxPMD85Image::TPxPMD85Image;
  TPxCellPaletteList *CreatePaletteList() override;

protected:
  int32_t Attribute(int32_t ASecond) const override;
};

// Registers "288x256x2" and "288x256x2 ColorAce".
void RegisterPlatformPMD85(TPxDestEngineList &AList);
