// What the ZX Spectrum screen readers share inside their module: the answer of fixed-size readers, the
// screen reader base and the base of the two-frame (gigascreen) readers, and the class objects of the
// multicolour and two-frame readers for the module's registration.
//
// Engines keep a pointer into the load source's bytes; the source must outlive them.
#pragma once

#include "PxSourceEngines.h"

#include <cstdint>
#include <string>
#include <string_view>

class TPxBitmap;

// The answer of a reader that knows only an exact size: 10 with its extension, 8 without, 0 for another
// size or a source without bytes.
uint8_t ZxSizeAnswer(const TPxLoadSource &ASource, int32_t ASize, std::string_view AExt1, std::string_view AExt2 = {});

// A screen reader over the bytes of its load source, described as "ZX Spectrum", the size suffix, AKind and
// " image"; with AZxColors it offers the three ZX colour models.  Its CanOpen accepted the size, so every
// decoding step has the whole file.
class TPxZxScreenEngine : public TPxSourceEngine {
public:
  TPxZxScreenEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource, int32_t AWidth, int32_t AHeight,
                    int32_t ABitsPerPixel, std::string_view AKind, bool AZxColors);

protected:
  // Decodes the 6912-byte colour screen at AScreen into rows AFirstRow, AFirstRow + AStep, ... of ABitmap.
  static void DecodeColorScreen(TPxBitmap &ABitmap, const uint8_t *AScreen, int32_t AFirstRow, int32_t AStep);

  const uint8_t *FData;
};

// The two-frame readers: the ZX colour models and both mix calculations ("Standard" first chosen).  Their
// pictures hold pair indices 16a + b (a shown in the first frame, b in the second) over Palette, with the
// two frames (plain colours a and b over FramePalette) as extra bitmaps.
class TPxBaseZxSpectrumGigaEngine : public TPxZxScreenEngine {
public:
  TPxBaseZxSpectrumGigaEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource, int32_t AWidth,
                              int32_t AHeight, std::string_view AKind);

protected:
  // FramePalette: the 16 colours of the palette type; Palette: the 256 pair mixes of the mix calculation.
  void BuildGigaPalettes();
  // A TPxBitmap8 of the engine's size over Palette with its two frames, after BuildGigaPalettes.
  std::unique_ptr<TPxBitmap> CreateGigaBitmap(TPxBitmap *&AFrame0, TPxBitmap *&AFrame1) const;
  // One screen line of 256 pixels into row ARow of CreateGigaBitmap's picture and frames: byte column c
  // shows the bits of APixels0[c] (first frame) and APixels1[c] (second) with the paper and ink of
  // AAttributes0[c] and AAttributes1[c].  Written a row at a time, not pixel by pixel.
  static void PutGigaLine(TPxBitmap &AMain, TPxBitmap &AFrame0, TPxBitmap &AFrame1, int32_t ARow,
                          const uint8_t *APixels0, const uint8_t *APixels1, const uint8_t *AAttributes0,
                          const uint8_t *AAttributes1);
};

// The class objects of the multicolour and two-frame readers (PxOpenPlatformZxSpectrumMulticolor.cpp).
struct TPxZxMulticolorReaderClasses {
  const TPxSourceEngineClass &Mlt, &Mtl, &Mc, &Multicolor2, &Afl, &BWGiga, &Giga, &GigaMG, &GigaMG1, &Hlr, &Stl;
};
const TPxZxMulticolorReaderClasses &ZxMulticolorReaderClasses();

// The class objects of the character-set and border readers (PxOpenPlatformZxSpectrumBorder.cpp).
struct TPxZxBorderReaderClasses {
  const TPxSourceEngineClass &Chr, &Bsc, &Bmc4, &Bsp;
};
const TPxZxBorderReaderClasses &ZxBorderReaderClasses();

// The class objects of the ZX Evolution and ZX Spectrum Next readers (PxOpenPlatformZxSpectrumSxgNext.cpp).
struct TPxZxSxgNextReaderClasses {
  const TPxSourceEngineClass &Sxg, &NextNxi, &NextSl2;
};
const TPxZxSxgNextReaderClasses &ZxSxgNextReaderClasses();

// The attribute cell height (8, 4 or 2) of a multi-gigascreen file of the matching size whose header names
// it; 0 for any other file.
int32_t DetectMgCellHeight(const TPxLoadSource &ASource);
