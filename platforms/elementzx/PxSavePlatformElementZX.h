// The writer of the platform "eLeMeNt ZX": twelve modes over the machine's standard (256 x 192, 8 x 8
// cells) and HRC (512 x 192, 8 x 4 cells) screens: plain attribute screens, two frames shown alternately
// (Giga), an overlay screen over a base screen (KLayer), the ULAplus and Timex screens, the 128 x 96
// Radastan screen of 16 ULAplus colours and the HRXC screens with a free palette of 16 inks and 16
// papers.  File layouts: PxPlatformElementZX.h.
//
// Screens lie over the stream's bytes and do no bounds checks; with the mirror flag set, x stands for
// Width - 1 - x and a cell column for Columns - 1 - column.
#pragma once

#include "PxCellImage.h"
#include "PxCellPalette.h"
#include "PxOptionTypes.h"
#include "PxSavePlatformZxSpectrumCommon.h"
#include "PxScreens.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TPxDestEngineList;
class TPxPalette256;

// ---------------------------------------------------------------------------------------------------------
// Screens

// The HRC screen: the linear 512 x 192 bitmap (64 bytes a line, a set bit is the ink) and one attribute
// per 8 x 4 cell, 64 a cell row, at 12288.
class TPxElementZXHRCScreen : public TPxCellScreen {
public:
  explicit TPxElementZXHRCScreen(uint8_t *AMemory);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
  int32_t GetAttr(int32_t cellX, int32_t cellY) const override;
  void SetAttr(int32_t cellX, int32_t cellY, int32_t attr) override;
};

// Two HRC screens in one file: the first frame (SetPixel, SetAttr) at AFirst, the second (SetPixel2,
// SetAttr2) at ASecond, each laid out as a ".hrc" file.  The Giga file puts the first frame first; the
// KLayer files put the second (the overlay) first.
class TPxElementZXHRCPairScreen : public TPxCellGigaScreen {
public:
  TPxElementZXHRCPairScreen(uint8_t *AMemory, int32_t AFirst, int32_t ASecond);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
  int32_t GetAttr(int32_t cellX, int32_t cellY) const override;
  void SetAttr(int32_t cellX, int32_t cellY, int32_t attr) override;
  int32_t GetPixel2(int32_t x, int32_t y) const override;
  void SetPixel2(int32_t x, int32_t y, int32_t color) override;
  int32_t GetAttr2(int32_t cellX, int32_t cellY) const override;
  void SetAttr2(int32_t cellX, int32_t cellY, int32_t attr) override;

private:
  int32_t FOffset[2];
};

// The ".skl" screen: the overlay screen (second frame) at 0 and 6144, the base screen (first frame) at
// 6912 and 13056, both standard screens.
class TPxElementZXSCRLayerScreen : public TPxZxSpectrumGigascreenScreen {
public:
  explicit TPxElementZXSCRLayerScreen(uint8_t *AMemory);
};

// ---------------------------------------------------------------------------------------------------------
// Cell palettes and candidate lists

// A two-frame cell: frame-1 paper P1 and ink I1, frame-2 paper P2 and ink I2 (base colours 0..15).  Its
// colours are the mixes (P1, P2), (P1, I2), (I1, P2), (I1, I2) in that order, repeats kept: colour c
// shows frame-1 bit c div 2 and frame-2 bit c mod 2.  Compact.
class TPxElementZXGigaCellPalette : public TPxCellPalette {
public:
  TPxElementZXGigaCellPalette(TPxPalette256 &AGigaPalette, int32_t AP1, int32_t AI1, int32_t AP2, int32_t AI2);
  int32_t P1, I1, P2, I2;
};

// The candidates of the Giga modes under colour usage AUsage: for n = 4, 3, 2 distinct mixes, the blocks
// (0, 0) for usage 0..2, (0, 8) for usage 0 and (8, 8) for usage 0 and 3 (frame-1 and frame-2 colours of
// the dark or bright half).  In colour every P1 <= I1 of the block's first half with every P2 <= I2 of its
// second; in grey the black and the white of each half in any order.  A combination is listed when it
// shows exactly n distinct mixes and no listed candidate holds all of them.  AGigaPalette
// (FillElementZxGigaPalette) must outlive the list.
class TPxElementZXGigaPaletteList : public TPxCellPaletteList {
public:
  TPxElementZXGigaPaletteList(TPxColorUsage AUsage, bool AGray, TPxPalette256 &AGigaPalette);
  // Combinations examined while the list was built.
  int32_t Examined() const { return FExamined; }

private:
  void AddCandidates(int32_t A, int32_t B, int32_t ACount);
  void AddCandidate(int32_t AP1, int32_t AI1, int32_t AP2, int32_t AI2, int32_t ACount);

  TPxPalette256 &FGigaPalette;
  bool FGray;
  int32_t FExamined = 0;
  // The colour of every Giga entry as the first entry of the same bytes, and the listed candidates that
  // show each such colour, with their colours.
  std::array<int32_t, 256> FColorId{};
  std::array<std::vector<int32_t>, 256> FByColor;
  std::vector<std::array<int32_t, 4>> FCandidateColors;
  std::vector<int32_t> FCandidateCounts;
};

// A cell of up to three colours of a platform palette: paper (colour 0), ink (colour 1) and an overlay
// colour (colour 2, Index3 -1 for none).  A single-colour cell holds only its non-negative indices and
// tells in PaperInc which half of the attribute holds its colour (1 paper, 0 ink).  Compact.
class TPxCellPaperIncIncPalette : public TPxCellPalette {
public:
  TPxCellPaperIncIncPalette(TPxPalette256 &APalette, int32_t APaper, int32_t AInk, int32_t AOverlay);
  TPxCellPaperIncIncPalette(TPxPalette256 &APalette, int32_t APaper, int32_t AInk, bool ASingleColor,
                            uint8_t APaperInc);
  int32_t Index1 = -1, Index2 = -1, Index3 = -1;
  bool SingleColor = false;
  uint8_t PaperInc = 0;
};

// The KLayer candidates over the 16 base colours.  Grey: (0, 7, 15) alone.  Colour: with cell method V1
// first the singles (i, i) of every colour but bright black; then, within each half, every paper below an
// ink with an overlay colour above the ink in the same half or any non-black one of the other half (the
// pair without overlay when the ink is the half's white).
class TPxElementZXLayerPaletteList : public TPxCellPaletteList {
public:
  TPxElementZXLayerPaletteList(TPxPalette256 &APalette, bool AGray, TPxCellMethod AMethod);
};

// The HRXC candidates over the working palette (inks 0..15, papers 16..31 and, with ALayer, overlays
// 32..47).  With cell method V1 first the singles: each ink, then each paper whose colour no earlier
// single holds.  Then every ink i with every paper j of another colour (with ALayer: and every overlay k
// of a third colour) whose colours no listed candidate holds all of.  A palette without such a pair
// (triple) - one colour, or black and white under ALayer - lists for ALayer the pairs of different
// colours without overlay, and the singles whatever the cell method, so every picture converts.
class TPxElementZXHRXCPaletteList : public TPxCellPaletteList {
public:
  TPxElementZXHRXCPaletteList(TPxPalette256 &APalette, bool ALayer, TPxCellMethod AMethod);
};

// Places the quantised colours c0..c(n-1) (n <= 17) of AColors into AWorking, made of AEntries black
// entries (32 or 64): inks 0..n-2 are c0..c(n-2), papers 16..16+n-2 are c1..c(n-1), so every pair of
// different colours has an ink and a paper; one colour stands at ink 0 and paper 16.  More than 17
// colours raise "Internal error".
void SplitElementZxHrxcPalette(TPxPalette256 &AColors, TPxPalette256 &AWorking, int32_t AEntries);

// Registers the twelve modes of the platform "eLeMeNt ZX" in their list order.
void RegisterPlatformElementZX(TPxDestEngineList &AList);
