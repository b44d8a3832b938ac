// Internal to the image conversions: the scan loop with error diffusion, written once for every
// conversion that reduces a TPxImage pixel by pixel.
//
// Bit-exactness: the conversions are defined on the image's TPxColorValue records (a diffused error is added
// to the target's linear value with GetLinRGB, add, SetLinRGB).  The loop keeps the rows that can still
// receive error in a small window of plain linear values instead, loaded from the records before the first
// error can reach them, and adds each error there with the same double operations in the same order; a
// flag per cell records whether SetLinRGB would have changed the record.  When the scan reaches a pixel
// whose cell changed, the record is given the cell's value exactly as the last of those SetLinRGB calls
// would have left it, so the pixel's own getters (luminance included) see what they would have seen.
// The window is three rows of 32-byte cells, whatever the image's height.
#pragma once

#include "PxBitmaps.h"
#include "PxDitherKernels.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "SysUtils.h"

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace pxscan {

struct TSettings {
  // Never nullptr (see Settings).
  const std::atomic<uint8_t> *Abort;
  // Kernel index; 0 when nothing is diffused (also for strength 0, which changes no target).
  int32_t Kernel;
  // ErrorDiffusion / 100.
  double Strength;
  bool Serpentine;
};

// The scan settings of a conversion from its options and abort byte.
TSettings Settings(const std::atomic<uint8_t> *AAbort, const TPxDestEngineOptions &AOptions);

inline void CheckAbort(const std::atomic<uint8_t> &AAbort) {
  if (AAbort.load(std::memory_order_relaxed) != 0)
    throw EAbort();
}

// Reads a palette in the hot loop.  A TPxPalette256 is searched through its packed table and its entries'
// values are read from local copies (the same values its getters return); any other palette (level
// palettes, which search without listing their colours) through its virtual operations.
class TPaletteReader {
public:
  explicit TPaletteReader(TPxPalette &APalette) : FPalette(&APalette) {
    F256 = dynamic_cast<TPxPalette256 *>(&APalette);
    if (!F256)
      return;
    int n = F256->GetCount();
    FLin.resize(n);
    FGray.resize(n);
    FQuad.resize(n);
    for (int i = 0; i < n; ++i) {
      FLin[i] = F256->GetLinRGB(i);
      FGray[i] = F256->GetLinGray(i);
      FQuad[i] = F256->GetRGBQuad(i);
    }
    FTable = &F256->NearestTable();
  }

  TPxPalette &Palette() { return *FPalette; }
  int Count() const { return FPalette->GetCount(); }
  int Nearest(const TPxLinRGBColor &C) { return FTable ? FTable->Find(C) : FPalette->FindNearest(C); }
  int NearestByLuminance(TPxColorValue &C) {
    return F256 ? F256->IndexOfNearestLuminance(C.GetLuminance()) : FPalette->FindNearestByLuminance(C);
  }
  TPxLinRGBColor LinRGB(int AIndex) { return F256 ? FLin[AIndex] : FPalette->GetLinRGB(AIndex); }
  double LinGray(int AIndex) { return F256 ? FGray[AIndex] : FPalette->GetLinGray(AIndex); }
  uint32_t RGBQuad(int AIndex) { return F256 ? FQuad[AIndex] : FPalette->GetRGBQuad(AIndex); }

private:
  TPxPalette *FPalette;
  TPxPalette256 *F256 = nullptr;
  const TPxNearestTable *FTable = nullptr;
  std::vector<TPxLinRGBColor> FLin;
  std::vector<double> FGray;
  std::vector<uint32_t> FQuad;
};

// Clears a screen's mirror flag when the conversion ends, however it ends, so the plane reads in plain
// order afterwards.
class TScreenMirrorReset {
public:
  explicit TScreenMirrorReset(TPxData *AScreen) : FScreen(AScreen) {}
  ~TScreenMirrorReset() {
    if (FScreen)
      FScreen->SetMirror(false);
  }
  TScreenMirrorReset(const TScreenMirrorReset &) = delete;
  TScreenMirrorReset &operator=(const TScreenMirrorReset &) = delete;

private:
  TPxData *FScreen;
};

// ---- Error windows ----

// Linear colours, for DiffuseError: a cell is marked changed only when SetLinRGB would have stored the
// value (it stores only a value that differs), and a changed cell is written back into its record exactly
// as the last of those SetLinRGB calls would have left it.
struct TRGBCells {
  struct TCell {
    double R, G, B;
    uint64_t Changed;
  };
  using TValue = TPxLinRGBColor;

  static TCell Load(TPxColorValue &APixel) {
    TPxLinRGBColor c = APixel.GetLinRGB();
    return {c.R, c.G, c.B, 0};
  }
  static TValue Sync(TPxColorValue &APixel, const TCell &ACell) {
    if (ACell.Changed) {
      APixel.InvalidateCaches();
      APixel.SetLinRGB({ACell.R, ACell.G, ACell.B});
    }
    return {ACell.R, ACell.G, ACell.B};
  }
  static TValue Error(const TValue &AOrig, const TValue &AChosen, double AStrength) {
    return {(AOrig.R - AChosen.R) * AStrength, (AOrig.G - AChosen.G) * AStrength, (AOrig.B - AChosen.B) * AStrength};
  }
  static void Add(TCell &ACell, const TValue &AError, double AWeight, double ADivisor) {
    double r = ACell.R + AError.R * AWeight / ADivisor;
    double g = ACell.G + AError.G * AWeight / ADivisor;
    double b = ACell.B + AError.B * AWeight / ADivisor;
    if (r != ACell.R || g != ACell.G || b != ACell.B) {
      ACell.R = r;
      ACell.G = g;
      ACell.B = b;
      ACell.Changed = 1;
    }
  }
};

// Luminances, for DiffuseGrayError, which reads a target's luminance, adds, and stores the sum as its
// luminance: a plain double per pixel carries exactly that value, and the conversion sets the pixel's
// final grey itself.
struct TGrayCells {
  using TCell = double;
  using TValue = double;

  static TCell Load(TPxColorValue &APixel) { return APixel.GetLuminance(); }
  static TValue Sync(TPxColorValue &, const TCell &ACell) { return ACell; }
  static TValue Error(TValue AOrig, TValue AChosen, double AStrength) { return (AOrig - AChosen) * AStrength; }
  static void Add(TCell &ACell, TValue AError, double AWeight, double ADivisor) {
    ACell = ACell + AError * AWeight / ADivisor;
  }
};

// Three rows of cells, row Y in slot Y mod 3, indexed by physical column.
template <class TCells> class TWindow {
public:
  using TCell = typename TCells::TCell;
  explicit TWindow(int32_t AWidth) : FWidth(AWidth), FCells(static_cast<size_t>(AWidth) * 3) {}
  // Loads row AY from its records ARecords.
  void Load(TPxColorValue *ARecords, int32_t AY) {
    TCell *row = Row(AY);
    for (int32_t i = 0; i < FWidth; ++i)
      row[i] = TCells::Load(ARecords[i]);
  }
  TCell *Row(int32_t AY) { return FCells.data() + static_cast<size_t>(AY % 3) * static_cast<size_t>(FWidth); }

private:
  int32_t FWidth;
  std::vector<TCell> FCells;
};

// One tap: the target is X + dx in scan coordinates (bounds tested there), stored at APhys + ADir * dx.
template <int32_t K, int32_t I, class TCells>
inline void DiffuseTap(typename TCells::TCell *const ARows[3], int32_t AX, int32_t APhys, int32_t ADir, int32_t AY,
                       int32_t AWidth, int32_t AHeight, const typename TCells::TValue &AError) {
  constexpr TPxKernelTap t = PxKernels[K].Taps[I];
  if constexpr (t.DX < 0) {
    if (AX + t.DX < 0)
      return;
  } else if constexpr (t.DX > 0) {
    if (AX + t.DX >= AWidth)
      return;
  }
  if constexpr (t.DY > 0) {
    if (AY + t.DY >= AHeight)
      return;
  }
  TCells::Add(ARows[t.DY][APhys + ADir * t.DX], AError, t.Weight, PxKernels[K].Divisor);
}

template <int32_t K, class TCells, size_t... I>
inline void DiffuseTaps(std::index_sequence<I...>, typename TCells::TCell *const ARows[3], int32_t AX, int32_t APhys,
                        int32_t ADir, int32_t AY, int32_t AWidth, int32_t AHeight,
                        const typename TCells::TValue &AError) {
  (DiffuseTap<K, static_cast<int32_t>(I), TCells>(ARows, AX, APhys, ADir, AY, AWidth, AHeight, AError), ...);
}

// The size and serpentine cursor of a scan whose rows do not live in a TPxImage (TImage's SetMirror flips
// its cursor the same way).
class TRowCursor {
public:
  TRowCursor(int32_t AWidth, int32_t AHeight) : FWidth(AWidth), FHeight(AHeight) {}
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  bool Mirror() const { return FMirror; }
  void SetMirror(bool AValue) { FMirror = AValue; }

private:
  int32_t FWidth, FHeight;
  bool FMirror = false;
};

// Where the scan finds the records of each row: the image's own rows.  Another source (TCopiedRows) gives
// each row's records from a buffer of its own.  Prepare(Y) runs once per row, in ascending order, before the
// row's records are first read; Done(Y) after the row was scanned.
struct TImageRows {
  TPxColorValue *Pixels;
  int32_t Width;
  TPxColorValue *Row(int32_t AY) { return Pixels + static_cast<size_t>(AY) * static_cast<size_t>(Width); }
  void Prepare(int32_t) {}
  void Done(int32_t) {}
};

// The common frame of the conversions: rows top-down, each pixel in its row's scan direction (the
// image's Mirror), the abort byte tested before each pixel, Mirror flipped after each row when
// serpentine.  AOp.BeginRow(Y, AMirror) runs at the start of each row; AOp.Pixel(X, Y, APhys, APixel,
// AValue) chooses the pixel's colour, writes its outputs and returns the chosen value, whose difference to
// AValue (times the strength) is diffused.  APixel is the record at physical column APhys, AValue its
// current linear value (TRGBCells) or luminance (TGrayCells).  AImage gives the size and the serpentine
// cursor (Width, Height, Mirror, SetMirror): a TPxImage, or a TRowCursor when the rows come from elsewhere.
template <int32_t K, class TCells, class TOp, class TRows, class TImage>
void ScanRows(TImage &AImage, const TSettings &S, TOp &AOp, TRows &ARows) {
  constexpr int32_t rows = PxKernels[K].Rows;
  const int32_t w = AImage.Width(), h = AImage.Height();
  TWindow<TCells> window(w);
  for (int32_t r = 0; r < rows - 1 && r < h; ++r) {
    ARows.Prepare(r);
    window.Load(ARows.Row(r), r);
  }
  const std::atomic<uint8_t> &abort = *S.Abort;
  for (int32_t y = 0; y < h; ++y) {
    if (y + rows - 1 < h) {
      ARows.Prepare(y + rows - 1);
      window.Load(ARows.Row(y + rows - 1), y + rows - 1);
    }
    const bool mirror = AImage.Mirror();
    AOp.BeginRow(y, mirror);
    typename TCells::TCell *const r3[3] = {window.Row(y), window.Row(y + 1), window.Row(y + 2)};
    TPxColorValue *line = ARows.Row(y);
    const int32_t dir = mirror ? -1 : 1;
    int32_t phys = mirror ? w - 1 : 0;
    for (int32_t x = 0; x < w; ++x, phys += dir) {
      CheckAbort(abort);
      TPxColorValue &px = line[phys];
      const typename TCells::TValue value = TCells::Sync(px, r3[0][phys]);
      const typename TCells::TValue chosen = AOp.Pixel(x, y, phys, px, value);
      if constexpr (K != 0)
        DiffuseTaps<K, TCells>(std::make_index_sequence<PxKernels[K].TapCount>{}, r3, x, phys, dir, y, w, h,
                               TCells::Error(value, chosen, S.Strength));
    }
    ARows.Done(y);
    if (S.Serpentine)
      AImage.SetMirror(!mirror);
  }
}

// Runs the scan with the options' kernel, over ARows' records.
template <class TCells, class TOp, class TRows, class TImage>
void Scan(TImage &AImage, const TSettings &S, TOp &AOp, TRows &ARows) {
  switch (S.Kernel) {
  case 1: ScanRows<1, TCells>(AImage, S, AOp, ARows); break;
  case 2: ScanRows<2, TCells>(AImage, S, AOp, ARows); break;
  case 3: ScanRows<3, TCells>(AImage, S, AOp, ARows); break;
  case 4: ScanRows<4, TCells>(AImage, S, AOp, ARows); break;
  case 5: ScanRows<5, TCells>(AImage, S, AOp, ARows); break;
  case 6: ScanRows<6, TCells>(AImage, S, AOp, ARows); break;
  case 7: ScanRows<7, TCells>(AImage, S, AOp, ARows); break;
  case 8: ScanRows<8, TCells>(AImage, S, AOp, ARows); break;
  default: ScanRows<0, TCells>(AImage, S, AOp, ARows); break;
  }
}

// Runs the scan with the options' kernel over the image's own records.
template <class TCells, class TOp> void Scan(TPxImage &AImage, const TSettings &S, TOp &AOp) {
  TImageRows rows{AImage.PixelData(), AImage.Width()};
  Scan<TCells>(AImage, S, AOp, rows);
}

template <class TOp> void ScanRGB(TPxImage &AImage, const TSettings &S, TOp &AOp) {
  Scan<TRGBCells>(AImage, S, AOp);
}

// The squeeze of TPxImage::FitLuminanceToPalette, pixel by pixel: into the luminance range of the palette's
// entries that are not excluded.
class TLuminanceFit {
public:
  explicit TLuminanceFit(TPxPalette256 &APalette);
  void Apply(TPxColorValue &AColor) const;

private:
  double FMin = 1, FMax = 0;
};

// The lightness and saturation fix of TPxImage::ApplyLightnessSaturation, pixel by pixel.
class TLightnessSaturation {
public:
  TLightnessSaturation(int32_t ALightness, int32_t ASaturation);
  // False when both are 0 (nothing changes).
  bool Active() const { return FLightness != 0 || FSaturation != 0; }
  void Apply(TPxColorValue &AColor) const;

private:
  int32_t FLightness, FSaturation;
  bool FLighten = false;
  double FFactor = 1, FS = 0;
};

} // namespace pxscan
