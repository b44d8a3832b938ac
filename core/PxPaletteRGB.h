// Level palettes: palettes defined by per-channel level tables (a DAC of a few bits per channel, 5-6-5
// colour, pulse-width-modulated levels), searched without listing their colours.
#pragma once

#include "PxPalette.h"
#include "PxPaletteType.h"

#include <cstdint>
#include <memory>

// One channel's levels, ascending.  Each linear level and its sRGB byte are made together (the byte is
// LinearToSRGBByte of the level).  Only the first Count entries are used.
struct TPxChannelLevels {
  int Count = 0;
  double LinLevels[256];
  uint8_t StdLevels[256];
};

// 2^ABits evenly spaced sRGB levels: level i is the sRGB decoding of i / (2^ABits - 1).  ABits is 1..8;
// anything else is "Internal error".
void FillLevelsBits(int ABits, TPxChannelLevels &ALevels);
// The eight levels 0, 4, 9, 13, 18, 22, 27, 31 of a 0..31 sRGB scale (bytes 0, 33, 74, 107, 148, 181, 222,
// 255).
void FillLevelsScale31(TPxChannelLevels &ALevels);
// The levels around V: both 0 when V <= the first level, both ACount - 1 when V >= the last, otherwise the
// first i with ALevels[i] <= V <= ALevels[i + 1] as (i, i + 1).  "Internal error" when V cannot be
// bracketed (a NaN).
void FindLevelBracket(double V, int ACount, const double *ALevels, int &ALow, int &AHigh);

// A palette of every combination of one red, one green and one blue level.  Colour (r, g, b) has index
// (r * GreenLevelCount + g) * BlueLevelCount + b: red varies slowest.  Up to 16,777,216 colours.
//
// It may carry a grey palette: colours of the palette along a ramp of greys, for conversions that use it
// as a grey scale.  FindNearestByLuminance answers with an index into that grey palette, not into this
// palette.
//
// After construction the palette is read-only: its searches and getters write nothing, so any number of
// threads may use it (its grey palette follows TPxPalette256's rules).
//
// FindNearest brackets each channel in its levels (a lookup table of starting points, then an exact walk)
// and compares the eight corner colours in index order, keeping the first of the least distance.  The
// result is the colour a scan of every listed colour would find, lower index winning ties, for channel
// values within +-1000; beyond that, double sums can absorb the differences between levels and a full scan
// would tie colours that the corners tell apart.  The class is final, so calls through a TPxPaletteRGB
// pointer are direct; FindNearestLevels is the non-virtual search itself.
class TPxPaletteRGB final : public TPxPalette {
public:
  // No levels, no grey palette.
  TPxPaletteRGB();
  ~TPxPaletteRGB() override;
  TPxPaletteRGB(const TPxPaletteRGB &) = delete;
  TPxPaletteRGB &operator=(const TPxPaletteRGB &) = delete;

  // 2^bits evenly spaced sRGB levels per channel (1..8 bits each).  With AGrayPalette, a grey palette of
  // 2^(least of the bit counts) entries: for each evenly spaced sRGB grey, the palette colour nearest to it
  // (not necessarily neutral when the bit counts differ).
  static std::unique_ptr<TPxPaletteRGB> CreateBits(int ARedBits, int AGreenBits, int ABlueBits, bool AGrayPalette);
  // The eight 0..31-scale levels on every channel; the grey palette holds those eight levels as greys.
  static std::unique_ptr<TPxPaletteRGB> CreateRGB333Scale31(bool AGrayPalette);
  // Red and green with the eight 0..31-scale levels, blue with 0, 11, 21, 31 of 31: 256 colours, no grey
  // palette.
  static std::unique_ptr<TPxPaletteRGB> CreateRGB332Scale31();
  // The pulse-width-modulated DAC levels of ptEvoEGA .. ptPentEvoPWM3 (4, 7, 13 or 25 levels, the same on
  // every channel; the grey palette holds each level as a grey); ptVideoDAC is CreateBits (5, 5, 5).  Any
  // other type is "Internal error".
  static std::unique_ptr<TPxPaletteRGB> CreateEvoPWM(TPxPaletteType AType, bool AGrayPalette);
  // The level-defined palette types: ptRGB888 .. ptRGB111, ptMSX9938, ptMSX9958 and ptEvoEGA ..
  // ptPentEvoPWM3.  Any other type is "Internal error".
  static std::unique_ptr<TPxPaletteRGB> CreateFromType(TPxPaletteType AType, bool AGrayPalette);

  std::unique_ptr<TPxPalette> Clone() const override;
  // False for an empty APalette; otherwise whether every byte of every colour is one of its channel's
  // level bytes.
  bool ContainsAll(TPxPalette256 *APalette) override;
  int FindNearest(const TPxLinRGBColor &C) override { return FindNearestLevels(C); }
  int GetCount() const override { return FRed.Count * FGreen.Count * FBlue.Count; }
  // "Internal error" for an index beyond the palette (as for GetLinGray, GetStdRGB and GetRGBQuad).
  TPxLinRGBColor GetLinRGB(int AIndex) override;
  double GetLinGray(int AIndex) override;
  TPxStdRGBColor GetStdRGB(int AIndex) override;
  uint32_t GetRGBQuad(int AIndex) override;
  // An index into GrayPalette(); "Internal error" without a grey palette.
  int FindNearestByLuminance(TPxColorValue &C) override;

  // The nearest colour's index.  "Internal error" for a NaN channel.
  int FindNearestLevels(const TPxLinRGBColor &C) const;

  // The level numbers of C's bytes (the first matching level of each channel); "Internal error" when a
  // byte is not a level.  Platform engines turn palette colours into hardware level numbers with it.
  void StdRGBToLevels(const TPxStdRGBColor &C, uint8_t &ARed, uint8_t &AGreen, uint8_t &ABlue) const;

  const TPxChannelLevels &RedLevels() const { return FRed; }
  const TPxChannelLevels &GreenLevels() const { return FGreen; }
  const TPxChannelLevels &BlueLevels() const { return FBlue; }
  int RedLevelCount() const { return FRed.Count; }
  int GreenLevelCount() const { return FGreen.Count; }
  int BlueLevelCount() const { return FBlue.Count; }

  bool HasGrayPalette() const { return FHasGrayPalette; }
  // Owned by this palette; nullptr without a grey palette.
  TPxPalette256 *GrayPalette() const { return FGrayPalette.get(); }

private:
  // Starting points of the bracket search: for each of HintBuckets equal slices of the range between a
  // channel's first and last level, the first level at or above the slice's start.  Only a hint; the
  // search walks from it to the exact answer.
  static constexpr int HintBuckets = 4096;
  struct TChannelSearch {
    double First = 0, Last = 0, Scale = 0;
    uint8_t Hint[HintBuckets];
  };

  void LevelsChanged();
  void SplitIndex(int AIndex, int &ARed, int &AGreen, int &ABlue) const;
  void BuildGrayFromBits(int ABits);
  void BuildGrayFromRedLevels();
  static void PrepareSearch(const TPxChannelLevels &ALevels, TChannelSearch &ASearch);
  static void Bracket(double V, const TPxChannelLevels &ALevels, const TChannelSearch &ASearch, int &ALow, int &AHigh);

  bool FHasGrayPalette = false;
  TPxChannelLevels FRed, FGreen, FBlue;
  std::unique_ptr<TPxPalette256> FGrayPalette;
  TChannelSearch FRedSearch, FGreenSearch, FBlueSearch;
};
