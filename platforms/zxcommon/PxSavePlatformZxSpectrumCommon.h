// The pieces every ZX Spectrum family writer shares: the options of the fixed-size modes, the native
// screen layouts (6912-byte screen with 8x8, 8x2 or 8x1 attributes, the linear multicolour copy, the
// interlaced 256 x 384 multicolour pair, the two-frame gigascreen pair), the candidate lists of two-colour
// attribute cells and of two-frame cells.  Registers no engine of its own.
//
// Screens lie over memory the caller owns (an output stream's bytes) and do no bounds checks.  With the
// mirror flag set, x stands for Width - 1 - x and a cell column for Columns - 1 - column, so the serpentine
// cell conversion hands over coordinates in scan order.
#pragma once

#include "PxCellPalette.h"
#include "PxDestEngineOptions.h"
#include "PxPlatformZxSpectrum.h"
#include "PxScreens.h"

#include <array>
#include <cstdint>
#include <memory>

class TPxPalette256;

// ---------------------------------------------------------------------------------------------------------
// Options

// The fixed-size ZX modes: 256 x 192 native pixels, attribute cells 8 x 8.
class TPxZxSpectrumEngineOptions : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
  TPxSize64 GetNativeSize() const override;
  int32_t GetCellWidth() const override;
  int32_t GetCellHeight() const override;
};

// 8x1 multicolour: "Сolor" on the linear colour model, dither method 2 at 90 %, no error limits.
class TPxZxSpectrumMultiColor1EngineOptions : public TPxZxSpectrumEngineOptions {
public:
  using TPxZxSpectrumEngineOptions::TPxZxSpectrumEngineOptions;
  int32_t GetCellHeight() const override;

protected:
  // The grey model palette in palette mode "Gray", the colour model otherwise.
  void DoUpdatePalette() override;
  void Create() override;
};

// The interlaced 8x1 multicolour pair: 256 x 384 native pixels shown at pixel aspect "2:1".
class TPxZxSpectrumMultiColor1EngineInterlacedOptions : public TPxZxSpectrumMultiColor1EngineOptions {
public:
  using TPxZxSpectrumMultiColor1EngineOptions::TPxZxSpectrumMultiColor1EngineOptions;
  TPxSize64 GetNativeSize() const override;

protected:
  void Create() override;
};

// ---------------------------------------------------------------------------------------------------------
// Screens

// The 256 x 192 colour screen: the bitmap in ZX line order (1 = ink), then one attribute byte per cell,
// row-major, 32 per row (bits 0-2 ink, 3-5 paper, 6 bright, 7 flash).  The cell height only decides how
// many attribute rows follow: the memory must hold 6144 bytes plus 32 per cell row.
class TPxZxSpectrumColorScreen : public TPxCellScreen {
public:
  explicit TPxZxSpectrumColorScreen(uint8_t *AMemory);
  // The address of pixel line AIndex (ZX line order).
  uint8_t *GetScanline(int32_t AIndex) const override;
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
  int32_t GetAttr(int32_t cellX, int32_t cellY) const override;
  void SetAttr(int32_t cellX, int32_t cellY, int32_t attr) override;
};

// The ".mc" form of an 8x1 multicolour screen (12288 bytes): the bitmap lines in natural order.
class TPxZxSpectrumMulticolor1Screen : public TPxZxSpectrumColorScreen {
public:
  using TPxZxSpectrumColorScreen::TPxZxSpectrumColorScreen;
  // Writes ASource's 192 bitmap lines in order 0..191, then its 6144 attribute bytes unchanged.  Reads the
  // source memory directly, so its mirror flag does not matter.
  void CopyLinear(const TPxZxSpectrumColorScreen &ASource);
};

// A write-only 256 x 384 multicolour plane over 24576 bytes: two 8x1 screens of 12288 bytes, even lines in
// the first and odd lines in the second, each in ZX line order; attribute lines follow the same ZX order.
// GetPixel and GetAttr return 0.
class TPxZxSpectrumMultiColor1InterlacedScreen : public TPxCellScreen {
public:
  TPxZxSpectrumMultiColor1InterlacedScreen(int32_t AWidth, int32_t AHeight, uint8_t *AMemory);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
  int32_t GetAttr(int32_t cellX, int32_t cellY) const override;
  void SetAttr(int32_t cellX, int32_t cellY, int32_t attr) override;
};

// Two standard 6912-byte screens back to back (13824 bytes): frame 0, then frame 1.
class TPxZxSpectrumGigascreenScreen : public TPxCellGigaScreen {
public:
  explicit TPxZxSpectrumGigascreenScreen(uint8_t *AMemory);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
  int32_t GetAttr(int32_t cellX, int32_t cellY) const override;
  void SetAttr(int32_t cellX, int32_t cellY, int32_t attr) override;
  int32_t GetPixel2(int32_t x, int32_t y) const override;
  void SetPixel2(int32_t x, int32_t y, int32_t color) override;
  int32_t GetAttr2(int32_t cellX, int32_t cellY) const override;
  void SetAttr2(int32_t cellX, int32_t cellY, int32_t attr) override;

protected:
  // Another arrangement of the two frames: each frame's bitmap (ZX line order) and its attribute rows (32
  // bytes a row) at these offsets of AMemory.
  TPxZxSpectrumGigascreenScreen(uint8_t *AMemory, int32_t ABitmap0, int32_t AAttributes0, int32_t ABitmap1,
                                int32_t AAttributes1);

  // The byte of the attribute of cell (cellX, cellY) of AFrame (0 or 1) in the layout above; the column
  // mirrors with the picture.
  uint8_t &AttributeByte(int32_t AFrame, int32_t cellX, int32_t cellY) const;

private:
  int32_t FBitmap[2];
  int32_t FAttributes[2];
};

// The black-and-white ".scr": the 6144-byte ZX bitmap alone, a set bit being a dark pixel (ink under the
// usual black-on-white attributes).  SetPixel clears the bit for a non-zero (light) value; GetPixel returns
// 1 for a clear bit; there are no attributes.
class TPxZxSpectrumBWScreen : public TPxCellScreen {
public:
  explicit TPxZxSpectrumBWScreen(uint8_t *AMemory);
  uint8_t *GetScanline(int32_t AIndex) const override;
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
  int32_t GetAttr(int32_t cellX, int32_t cellY) const override;
  void SetAttr(int32_t cellX, int32_t cellY, int32_t attr) override;
};

// ---------------------------------------------------------------------------------------------------------
// Candidate lists of two-colour cells over the 16-colour working palette (ZX colour numbers).  Every entry
// is a TPxCellPaperIncPalette (paper, ink); one-colour cells (i, i) come first unless ASuppressSingle (the
// options' cell method: present with V1, absent with V2).

// Colour usage 0, 1, 2: the dark colours 0..7; usage 0, 3: the bright colours 8..15; dark and bright
// colours never share a cell.
class TPxZxSpectrumColorPaletteList : public TPxCellPaletteList {
public:
  TPxZxSpectrumColorPaletteList(TPxColorUsage AColorUsage, TPxPalette256 &APalette, bool ASuppressSingle);
};

// Any two of the 16 colours.
class TPxZxSpectrumColorNoFlashPaletteList : public TPxCellPaletteList {
public:
  TPxZxSpectrumColorNoFlashPaletteList(TPxPalette256 &APalette, bool ASuppressSingle);
};

// Black, white and bright white: (0, 7) and (8, 15).  The colour usage is not used.
class TPxZxSpectrumGrayPaletteList : public TPxCellPaletteList {
public:
  TPxZxSpectrumGrayPaletteList(TPxColorUsage AColorUsage, TPxPalette256 &APalette, bool ASuppressSingle);
};

// Black, white and bright white in any pair: (0, 7), (7, 15), (0, 15).
class TPxZxSpectrumGrayNoFlashPaletteList : public TPxCellPaletteList {
public:
  TPxZxSpectrumGrayNoFlashPaletteList(TPxPalette256 &APalette, bool ASuppressSingle);
};

// ---------------------------------------------------------------------------------------------------------
// Two-frame (gigascreen) cells

// The colours one two-frame attribute cell shows: frame 0 has paper A and ink B, frame 1 paper C and ink D;
// each distinct mix of the pair palette (entry x * 16 + y = colour x in frame 0 with y in frame 1) is one
// entry of Palette, with the combination that produced it (bit 1: frame 0 pixel, bit 0: frame 1 pixel).
// A compact cell palette: its at most four colours are kept as its entries, and Palette() is made only
// when asked for, so a list of 1,475 candidates takes under 1 MB instead of ~80 MB.
class TPxZxSpectrumGigascreenPalette : public TPxCellPalette {
public:
  // Bound to the 256-entry pair palette, which must outlive it.
  explicit TPxZxSpectrumGigascreenPalette(TPxPalette256 &APairPalette);

  // Replaces the colours: the mixes of combinations 0 (A, C), 1 (A, D), 2 (B, C), 3 (B, D) in that order,
  // excluded pair entries left out, a repeated colour kept once with its first combination.
  void SetColors(int32_t A, int32_t B, int32_t C, int32_t D);
  // Adds the mix of pair entry AX * 16 + AY for combination ACombination unless the entry is excluded.
  void AddMix(uint8_t ACombination, int32_t AX, int32_t AY);

  int32_t ColorA() const { return FColors[0]; }
  int32_t ColorB() const { return FColors[1]; }
  int32_t ColorC() const { return FColors[2]; }
  int32_t ColorD() const { return FColors[3]; }
  // Luminance of the pure colour A, B, C or D (AIndex 0..3): pair entry colour * 17.
  double PureLuminance(int32_t AIndex) const { return FLuminances[AIndex]; }
  // Number of distinct colours (0..4); Codes() holds their $RRGGBB codes ascending.
  int32_t ColorCount() const { return FCount; }
  const std::array<uint32_t, 4> &Codes() const { return FCodes; }
  // The combination that produced colour AIndex of Palette.
  uint8_t Combination(int32_t AIndex) const { return FCombinations[AIndex]; }

private:
  // AddMix on the colours collected in APalette.
  void AddMixTo(TPxPalette256 &APalette, uint8_t ACombination, int32_t AX, int32_t AY);
  // The codes and the entries from the colours collected in APalette.
  void TakeMixes(TPxPalette256 &APalette);

  TPxPalette256 &FPairPalette;
  int32_t FColors[4] = {};
  double FLuminances[4] = {};
  int32_t FCount = 0;
  std::array<uint32_t, 4> FCodes{};
  uint8_t FCombinations[4] = {};
};

// Every distinct two-frame cell a colour usage allows, largest colour sets first, sets contained in an
// earlier larger set removed; plus the union of all their colours sorted by luminance.
class TPxZxSpectrumGigascreenPaletteList : public TPxCellPaletteList {
public:
  // ASamePair: both frames use the same paper and ink (A = C, B = D).  APairPalette must outlive the list.
  TPxZxSpectrumGigascreenPaletteList(TPxColorUsage AColorUsage, TPxPalette256 &APairPalette, bool ASamePair);
  ~TPxZxSpectrumGigascreenPaletteList() override;

  TPxZxSpectrumGigascreenPalette &GetGigaPalette(int32_t AIndex) const;
  TPxPalette256 &UnionPalette() const { return *FUnionPalette; }

private:
  std::unique_ptr<TPxPalette256> FUnionPalette;
};
