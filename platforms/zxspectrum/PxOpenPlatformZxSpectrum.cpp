/*
 * Recognises raw ZX Spectrum screen dumps by exact size and extension, and decodes them into
 * palette bitmaps. Each engine pairs a static CanOpen, which scores a source, with a GetBitmap
 * that fills the palette first, creates a bitmap on it and then expands the 8-pixel cells. The
 * decoders read the source bytes without bounds tests and so depend on the size check in CanOpen.
 * The shared base constructor sets the dimensions and description. One static class object per
 * engine goes into the reader list, interleaved with those of the multicolor, border and SXG/Next
 * readers.
 */
#include "PxOpenPlatformZxSpectrum.h"

#include "PxBitmaps.h"
#include "PxOpenPlatformZxSpectrumScreens.h"
#include "PxPalette.h"
#include "PxPlatformZxSpectrum.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"

#include <string>

// The size must match exactly; the extension merely raises the score. A 768-byte source tested for
// ".atr" gives 10 under that extension and 8 under another, while 769 bytes give 0. An empty AExt2
// stands for no second extension and is not compared.
uint8_t ZxSizeAnswer(const TPxLoadSource &ASource, int32_t ASize, std::string_view AExt1, std::string_view AExt2) {
  if (ASource.Size() != ASize || !ASource.Data())
    return 0;
  return (ASource.Ext() == AExt1 || (!AExt2.empty() && ASource.Ext() == AExt2)) ? 10 : 8;
}

// FData points into the source's own bytes, so the source must outlive the engine. AZxColors is
// false for the B/W and tricolor engines, which build their palettes without PaletteType.
TPxZxScreenEngine::TPxZxScreenEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource, int32_t AWidth,
                                     int32_t AHeight, int32_t ABitsPerPixel, std::string_view AKind, bool AZxColors)
    : TPxSourceEngine(AClass, ASource), FData(ASource.Data()) {
  Width = AWidth;
  Height = AHeight;
  BitsPerPixel = ABitsPerPixel;
  Description = "ZX Spectrum" + SizeSuffix() + std::string(AKind) + " image";
  if (AZxColors)
    PaletteType = SetZxColorModelPaletteTypes();
}

// Draws one bitmap-plus-attributes screen, line y going to row AFirstRow + AStep * y, so that two
// screens can be woven into one bitmap. ABitmap must have rows up to AFirstRow + AStep * 191.
void TPxZxScreenEngine::DecodeColorScreen(TPxBitmap &ABitmap, const uint8_t *AScreen, int32_t AFirstRow,
                                          int32_t AStep) {
  for (int32_t y = 0; y < 192; ++y)
    for (int32_t c = 0; c < 32; ++c) {
      int32_t paper, ink;
      SplitZxAttribute(AScreen[ZxBitmapSize + 32 * (y / 8) + c], paper, ink);
      Put1BitPixels(ABitmap, AScreen[ZxLineAddress(y) + c], paper, ink, c, AFirstRow + AStep * y, 8);
    }
}

namespace {

class TPxZxSpectrumBWEngine final : public TPxZxScreenEngine {
public:
  TPxZxSpectrumBWEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxZxScreenEngine(AClass, ASource, 256, 192, 1, " B/W", false) {}
  // Shares ".scr" with the colour screens; the size, without attributes, tells them apart.
  static uint8_t CanOpen(TPxLoadSource &ASource) { return ZxSizeAnswer(ASource, ZxBitmapSize, ".scr"); }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    SetBWPalette(true);
    auto bitmap = std::make_unique<TPxBitmap1>(256, 192, Palette.get());
    for (int32_t y = 0; y < 192; ++y)
      std::copy_n(FData + ZxLineAddress(y), 32, bitmap->GetScanline(y));
    return bitmap;
  }
};

class TPxZxSpectrumColorEngine final : public TPxZxScreenEngine {
public:
  TPxZxSpectrumColorEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxZxScreenEngine(AClass, ASource, 256, 192, 4, "", true) {}
  static uint8_t CanOpen(TPxLoadSource &ASource) { return ZxSizeAnswer(ASource, ZxScreenSize, ".scr"); }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    FillZxSpectrumPalette(*Palette, PaletteType);
    auto bitmap = std::make_unique<TPxBitmap4>(256, 192, Palette.get());
    DecodeColorScreen(*bitmap, FData, 0, 1);
    return bitmap;
  }
};

class TPxZxSpectrumFlashColorEngine final : public TPxZxScreenEngine {
public:
  TPxZxSpectrumFlashColorEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxZxScreenEngine(AClass, ASource, 256, 192, 8, " FlashColor", true) {}

  // 14 (the secondary-name flag 4) for "name.flash.scr", which marks a screen drawn for its flashing cells.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (ASource.Size() != ZxScreenSize || !ASource.Data())
      return 0;
    if (ASource.Ext() != ".scr")
      return 8;
    // Strips the last extension to look at the one before it: "demo.flash.scr" leaves
    // "demo.flash", hence ".flash" and 14. A plain "demo.scr" gets 10, the same as from the colour
    // engine.
    const std::string &name = ASource.FileName();
    const std::string stem = name.substr(0, name.size() - ASource.Ext().size());
    return PxLowerExtension(stem) == ".flash" ? 14 : 10;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    // The palette holds colour pairs, entry 16 x a + b being the mix of a and b. Indices up to 15
    // keep the largest entry at 17 x 15 = 255, within 8 bits.
    FillZxGigascreenAveragePalette(*Palette, PaletteType);
    auto bitmap = std::make_unique<TPxBitmap8>(256, 192, Palette.get());
    for (int32_t y = 0; y < 192; ++y)
      for (int32_t c = 0; c < 32; ++c) {
        // Steady colours use the pair of a colour with itself, 17 x n. With paper 7 and ink 2 a
        // steady cell draws entries 119 and 34, while a flashing one draws 16 x 7 + 2 = 114 on set
        // pixels and entry 0 on the others.
        const uint8_t attr = FData[ZxBitmapSize + 32 * (y / 8) + c];
        int32_t paper, ink;
        SplitZxAttribute(attr, paper, ink);
        // A flashing cell alternates ink and paper on its set pixels: they show the pair's mix.
        if (attr & 0x80)
          Put1BitPixels(*bitmap, FData[ZxLineAddress(y) + c], 0, 16 * paper + ink, c, y, 8);
        else
          Put1BitPixels(*bitmap, FData[ZxLineAddress(y) + c], 17 * paper, 17 * ink, c, y, 8);
      }
    return bitmap;
  }
};

class TPxZxSpectrumColorInterlacedEngine final : public TPxZxScreenEngine {
public:
  TPxZxSpectrumColorInterlacedEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxZxScreenEngine(AClass, ASource, 256, 384, 4, " interlaced", true) {
    PixelAspect = 17; // "2:1" of PxPixelAspects
  }
  static uint8_t CanOpen(TPxLoadSource &ASource) { return ZxSizeAnswer(ASource, 2 * ZxScreenSize, ".lce"); }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    FillZxSpectrumPalette(*Palette, PaletteType);
    auto bitmap = std::make_unique<TPxBitmap4>(256, 384, Palette.get());
    DecodeColorScreen(*bitmap, FData, 0, 2);
    DecodeColorScreen(*bitmap, FData + ZxScreenSize, 1, 2);
    return bitmap;
  }
};

class TPxZxSpectrumAtrEngine final : public TPxZxScreenEngine {
public:
  TPxZxSpectrumAtrEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxZxScreenEngine(AClass, ASource, 256, 192, 4, "", true) {}
  // 32 x 24 cells of one attribute byte each make the 768 bytes.
  static uint8_t CanOpen(TPxLoadSource &ASource) { return ZxSizeAnswer(ASource, 768, ".atr"); }

  // Each cell drawn as a checkerboard of its ink and paper.
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    FillZxSpectrumPalette(*Palette, PaletteType);
    auto bitmap = std::make_unique<TPxBitmap4>(256, 192, Palette.get());
    for (int32_t y = 0; y < 192; ++y)
      for (int32_t c = 0; c < 32; ++c) {
        int32_t paper, ink;
        // There is no bitmap in front, so the attributes start at offset 0, unlike in
        // DecodeColorScreen.
        SplitZxAttribute(FData[32 * (y / 8) + c], paper, ink);
        // The two masks are each other's complement, which shifts the pattern by one pixel on
        // every other line; each has four set bits, so ink and paper cover half the cell each.
        Put1BitPixels(*bitmap, (y & 1) ? 0xAA : 0x55, paper, ink, c, y, 8);
      }
    return bitmap;
  }
};

class TPxZxSpectrumTricolorEngine final : public TPxZxScreenEngine {
public:
  TPxZxSpectrumTricolorEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxZxScreenEngine(AClass, ASource, 256, 192, 3, " tricolor", false), FIs3(ASource.Ext() == ".3") {}
  static uint8_t CanOpen(TPxLoadSource &ASource) { return ZxSizeAnswer(ASource, 3 * ZxBitmapSize, ".3", ".rgb"); }

  // Pixel value 2 x plane 0 + plane 2 + 4 x plane 1 names the palette entry; the two palettes make the
  // planes red, green, blue (".rgb") or blue, red, green (".3").
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    static constexpr uint8_t Rgb[8] = {0, 1, 2, 3, 4, 5, 6, 7};   // bit 0 blue, bit 1 red, bit 2 green
    static constexpr uint8_t Three[8] = {0, 4, 1, 5, 2, 6, 3, 7}; // black, green, blue, cyan, red, ...
    Palette->Clear();
    // The file kind changes just the palette, and the pixel loop stays the same. A pixel set in
    // plane 0 alone has value 2: Rgb[2] = 2 makes it red, Three[2] = 1 makes it blue.
    for (uint8_t c : FIs3 ? Three : Rgb)
      Palette->AddLinRGB({(c & 2) ? 1.0 : 0.0, (c & 4) ? 1.0 : 0.0, (c & 1) ? 1.0 : 0.0});
    auto bitmap = std::make_unique<TPxBitmap4>(256, 192, Palette.get());
    for (int32_t y = 0; y < 192; ++y)
      for (int32_t c = 0; c < 32; ++c) {
        const int32_t at = ZxLineAddress(y) + c;
        // The three planes follow one another, each a full bitmap with the same line order, so one
        // offset serves all of them.
        const uint8_t p0 = FData[at], p1 = FData[ZxBitmapSize + at], p2 = FData[2 * ZxBitmapSize + at];
        for (int32_t i = 0; i < 8; ++i) {
          // The highest bit is the leftmost pixel.
          const int32_t bit = 7 - i;
          bitmap->SetPixel(8 * c + i, y, 2 * ((p0 >> bit) & 1) + ((p2 >> bit) & 1) + 4 * ((p1 >> bit) & 1));
        }
      }
    return bitmap;
  }

private:
  // Set for ".3" alone; a source accepted by size under another extension is read in the ".rgb"
  // plane order.
  bool FIs3;
};

// Defines a static object named after the engine with "Class" appended, and passes the engine's
// name as a string too, so renaming an engine changes that string as well.
#define PX_ZX_CLASS(AEngine) const TPxReaderClass<AEngine> AEngine##Class(#AEngine, &AEngine::CanOpen)
PX_ZX_CLASS(TPxZxSpectrumBWEngine);
PX_ZX_CLASS(TPxZxSpectrumColorEngine);
PX_ZX_CLASS(TPxZxSpectrumFlashColorEngine);
PX_ZX_CLASS(TPxZxSpectrumColorInterlacedEngine);
PX_ZX_CLASS(TPxZxSpectrumAtrEngine);
PX_ZX_CLASS(TPxZxSpectrumTricolorEngine);
#undef PX_ZX_CLASS

} // namespace

const TPxSourceEngineClass &ZxSpectrumBWEngineClass() {
  return TPxZxSpectrumBWEngineClass;
}

const TPxSourceEngineClass &ZxSpectrumColorEngineClass() {
  return TPxZxSpectrumColorEngineClass;
}

// The list receives addresses, so the class objects must outlive it; those defined here are
// static. The colour engine goes in ahead of FlashColor, and both give a plain ".scr" of full
// screen size the same score, so keep their relative order when adding readers.
void RegisterOpenPlatformZxSpectrum(std::vector<const TPxSourceEngineClass *> &AList) {
  const TPxZxMulticolorReaderClasses &multicolor = ZxMulticolorReaderClasses();
  const TPxZxBorderReaderClasses &border = ZxBorderReaderClasses();
  const TPxZxSxgNextReaderClasses &sxgNext = ZxSxgNextReaderClasses();
  AList.push_back(&TPxZxSpectrumBWEngineClass);
  AList.push_back(&TPxZxSpectrumColorEngineClass);
  AList.push_back(&TPxZxSpectrumFlashColorEngineClass);
  AList.push_back(&multicolor.Mlt);
  AList.push_back(&multicolor.Mtl);
  AList.push_back(&multicolor.Mc);
  AList.push_back(&multicolor.Multicolor2);
  AList.push_back(&multicolor.Afl);
  AList.push_back(&multicolor.BWGiga);
  AList.push_back(&multicolor.Giga);
  AList.push_back(&TPxZxSpectrumColorInterlacedEngineClass);
  AList.push_back(&multicolor.GigaMG);
  AList.push_back(&multicolor.GigaMG1);
  AList.push_back(&TPxZxSpectrumAtrEngineClass);
  AList.push_back(&multicolor.Hlr);
  AList.push_back(&multicolor.Stl);
  AList.push_back(&TPxZxSpectrumTricolorEngineClass);
  AList.push_back(&border.Chr);
  AList.push_back(&sxgNext.Sxg);
  AList.push_back(&border.Bsc);
  AList.push_back(&border.Bmc4);
  AList.push_back(&border.Bsp);
  AList.push_back(&sxgNext.NextNxi);
  AList.push_back(&sxgNext.NextSl2);
}
