// Internal to the image conversions: the scan loop with error diffusion, written once for every
// conversion that reduces a TPxImage pixel by pixel.
//
// Bit-exactness: the conversions are defined on the image's TPxColor records (a diffused error is added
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
  int NearestByLuminance(TPxColor &C) {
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

// ---- RGB error window ----

struct TCell {
  double R, G, B;
  uint64_t Changed;
};

class TWindow {
public:
  explicit TWindow(int32_t AWidth) : FWidth(AWidth), FCells(static_cast<size_t>(AWidth) * 3) {}
  void Load(TPxColor *APixels, int32_t AY) {
    TCell *row = Row(AY);
    TPxColor *src = APixels + static_cast<size_t>(AY) * static_cast<size_t>(FWidth);
    for (int32_t i = 0; i < FWidth; ++i) {
      TPxLinRGBColor c = src[i].GetLinRGB();
      row[i] = {c.R, c.G, c.B, 0};
    }
  }
  TCell *Row(int32_t AY) { return FCells.data() + static_cast<size_t>(AY % 3) * static_cast<size_t>(FWidth); }

private:
  int32_t FWidth;
  std::vector<TCell> FCells;
};

// One tap: the target is X + dx in scan coordinates (bounds tested there), stored at APhys + ADir * dx.
template <int32_t K, int32_t I>
inline void DiffuseTap(TCell *const ARows[3], int32_t AX, int32_t APhys, int32_t ADir, int32_t AY, int32_t AWidth,
                       int32_t AHeight, double ER, double EG, double EB) {
  constexpr TPxKernelTap t = PxKernels[K].Taps[I];
  constexpr double w = t.Weight;
  constexpr double d = PxKernels[K].Divisor;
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
  TCell &c = ARows[t.DY][APhys + ADir * t.DX];
  double r = c.R + ER * w / d;
  double g = c.G + EG * w / d;
  double b = c.B + EB * w / d;
  // SetLinRGB stores only a value that differs.
  if (r != c.R || g != c.G || b != c.B) {
    c.R = r;
    c.G = g;
    c.B = b;
    c.Changed = 1;
  }
}

template <int32_t K, size_t... I>
inline void DiffuseTaps(std::index_sequence<I...>, TCell *const ARows[3], int32_t AX, int32_t APhys, int32_t ADir,
                        int32_t AY, int32_t AWidth, int32_t AHeight, double ER, double EG, double EB) {
  (DiffuseTap<K, static_cast<int32_t>(I)>(ARows, AX, APhys, ADir, AY, AWidth, AHeight, ER, EG, EB), ...);
}

// The scan of Part "common frame": rows top-down, each pixel in its row's scan direction (the image's
// Mirror), the abort byte tested before each pixel, Mirror flipped after each row when serpentine.
// AOp.BeginRow(Y, AMirror) runs at the start of each row; AOp.Pixel(X, Y, APhys, APixel, AOrig) chooses the
// pixel's colour, writes its outputs and returns the colour whose difference to AOrig is diffused (times
// the strength).  APixel is the record at physical column APhys; AOrig its linear value.
template <int32_t K, class TOp> void ScanRowsRGB(TPxImage &AImage, const TSettings &S, TOp &AOp) {
  constexpr int32_t rows = PxKernels[K].Rows;
  const int32_t w = AImage.Width(), h = AImage.Height();
  TWindow window(w);
  TPxColor *pixels = AImage.PixelData();
  for (int32_t r = 0; r < rows - 1 && r < h; ++r)
    window.Load(pixels, r);
  const std::atomic<uint8_t> &abort = *S.Abort;
  for (int32_t y = 0; y < h; ++y) {
    if (y + rows - 1 < h)
      window.Load(pixels, y + rows - 1);
    const bool mirror = AImage.Mirror();
    AOp.BeginRow(y, mirror);
    TCell *const r3[3] = {window.Row(y), window.Row(y + 1), window.Row(y + 2)};
    TPxColor *line = pixels + static_cast<size_t>(y) * static_cast<size_t>(w);
    const int32_t dir = mirror ? -1 : 1;
    int32_t phys = mirror ? w - 1 : 0;
    for (int32_t x = 0; x < w; ++x, phys += dir) {
      CheckAbort(abort);
      TCell &c = r3[0][phys];
      TPxColor &px = line[phys];
      if (c.Changed) {
        px.InvalidateCaches();
        px.SetLinRGB({c.R, c.G, c.B});
      }
      const TPxLinRGBColor orig{c.R, c.G, c.B};
      const TPxLinRGBColor chosen = AOp.Pixel(x, y, phys, px, orig);
      if constexpr (K != 0)
        DiffuseTaps<K>(std::make_index_sequence<PxKernels[K].TapCount>{}, r3, x, phys, dir, y, w, h,
                       (orig.R - chosen.R) * S.Strength, (orig.G - chosen.G) * S.Strength,
                       (orig.B - chosen.B) * S.Strength);
    }
    if (S.Serpentine)
      AImage.SetMirror(!mirror);
  }
}

template <class TOp> void ScanRGB(TPxImage &AImage, const TSettings &S, TOp &AOp) {
  switch (S.Kernel) {
  case 1: ScanRowsRGB<1>(AImage, S, AOp); break;
  case 2: ScanRowsRGB<2>(AImage, S, AOp); break;
  case 3: ScanRowsRGB<3>(AImage, S, AOp); break;
  case 4: ScanRowsRGB<4>(AImage, S, AOp); break;
  case 5: ScanRowsRGB<5>(AImage, S, AOp); break;
  case 6: ScanRowsRGB<6>(AImage, S, AOp); break;
  case 7: ScanRowsRGB<7>(AImage, S, AOp); break;
  case 8: ScanRowsRGB<8>(AImage, S, AOp); break;
  default: ScanRowsRGB<0>(AImage, S, AOp); break;
  }
}

} // namespace pxscan
