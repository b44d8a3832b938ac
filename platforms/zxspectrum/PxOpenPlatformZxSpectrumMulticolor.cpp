// The ZX Spectrum pictures beyond one attribute per 8 x 8 cell: multicolour screens with an attribute per
// line or per two lines, attribute-only multicolour pictures of 64 pixels a line, and two-frame
// (gigascreen) pictures whose screens the machine shows alternately.  Every reader accepts exact sizes
// only (and, where the format has one, a header or viewer routine checked in place), so every offset it
// decodes lies inside the file.
#include "PxBitmaps.h"
#include "PxOpenPlatformZxSpectrumScreens.h"
#include "PxPalette.h"
#include "PxPlatformZxSpectrum.h"
#include "PxReaderToolkit.h"

#include <algorithm>
#include <string>

// ---------------------------------------------------------------------------------------------------------
// The two-frame base

TPxBaseZxSpectrumGigaEngine::TPxBaseZxSpectrumGigaEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource,
                                                         int32_t AWidth, int32_t AHeight, std::string_view AKind)
    : TPxZxScreenEngine(AClass, ASource, AWidth, AHeight, 8, AKind, true) {
  ColorModels = 3; // "Standard" and "Linear"
  ColorModel = 0;
}

// Refills both palettes from the current PaletteType and ColorModel, so a decode after a settings
// change gets the new colours. The readers call it before CreateGigaBitmap, which passes these
// palettes to the picture and its frames.
void TPxBaseZxSpectrumGigaEngine::BuildGigaPalettes() {
  // Comes first because the next line dereferences FramePalette.
  NeedFramePalette();
  FillZxSpectrumPalette(*FramePalette, PaletteType);
  FillZxGigascreenPalette(*Palette, PaletteType, ColorModel == 1, false);
}

// The caller owns the returned picture. AFrame0 and AFrame1 are plain pointers to frames added to
// it, to be used only while that picture exists. Size comes from Width and Height, so the 64 x 48
// reader shares this with the full-screen ones.
std::unique_ptr<TPxBitmap> TPxBaseZxSpectrumGigaEngine::CreateGigaBitmap(TPxBitmap *&AFrame0,
                                                                         TPxBitmap *&AFrame1) const {
  auto bitmap = std::make_unique<TPxBitmap8>(Width, Height, Palette.get());
  AFrame0 = &bitmap->AddFrame(FramePalette.get());
  AFrame1 = &bitmap->AddFrame(FramePalette.get());
  return bitmap;
}

// Decodes one row of both screens at once: 32 pattern bytes and 32 attributes per frame give 256
// pixels. The main picture gets the colour pair as one index, 16 * first + second, which
// FillZxGigascreenPalette's palette must match; the frames get their plain colours. Colour 2 in
// the first frame over colour 7 in the second gives index 39. It writes straight into the rows,
// hence the strict check of depths and width.
void TPxBaseZxSpectrumGigaEngine::PutGigaLine(TPxBitmap &AMain, TPxBitmap &AFrame0, TPxBitmap &AFrame1, int32_t ARow,
                                              const uint8_t *APixels0, const uint8_t *APixels1,
                                              const uint8_t *AAttributes0, const uint8_t *AAttributes1) {
  // Rows of a fresh 8-bit picture and 4-bit frames, 256 pixels wide (CreateGigaBitmap's).
  if (AMain.BitsPerPixel() != 8 || AFrame0.BitsPerPixel() != 4 || AFrame1.BitsPerPixel() != 4 || AMain.Width() != 256 ||
      AFrame0.Width() != 256 || AFrame1.Width() != 256 || AMain.Mirror() || AFrame0.Mirror() || AFrame1.Mirror())
    RaiseInternalError();
  uint8_t *main = AMain.GetScanline(ARow), *frame0 = AFrame0.GetScanline(ARow), *frame1 = AFrame1.GetScanline(ARow);
  for (int32_t c = 0; c < 32; ++c) {
    int32_t paper0, ink0, paper1, ink1;
    SplitZxAttribute(AAttributes0[c], paper0, ink0);
    SplitZxAttribute(AAttributes1[c], paper1, ink1);
    // Steps by two pixels because a byte of a 4-bit frame row holds two; the main row takes one
    // byte per pixel.
    for (int32_t i = 0; i < 8; i += 2) {
      int32_t a[2], b[2];
      for (int32_t h = 0; h < 2; ++h) {
        // Bit 7 is the leftmost pixel: i = 6 tests 0x02 for h = 0 and 0x01 for h = 1.
        const auto mask = static_cast<uint8_t>(0x80 >> (i + h));
        a[h] = (APixels0[c] & mask) ? ink0 : paper0;
        b[h] = (APixels1[c] & mask) ? ink1 : paper1;
        main[8 * c + i + h] = static_cast<uint8_t>(16 * a[h] + b[h]);
      }
      // The left pixel goes into the high nibble. For c = 1 and i = 6 this is byte 7 of the frame
      // row, pixels 14 and 15. The whole byte is replaced, so earlier contents of the row do not
      // matter.
      frame0[4 * c + i / 2] = static_cast<uint8_t>((a[0] << 4) | a[1]);
      frame1[4 * c + i / 2] = static_cast<uint8_t>((b[0] << 4) | b[1]);
    }
  }
}

// Returns the attribute cell height whose file size and header both fit, or 0 when none does. The
// size is compared first, so the header check runs only on a file of the right length. Height 1 is
// left out because its attributes are laid out differently; TPxZxSpectrumGigaMG1Engine handles it.
int32_t DetectMgCellHeight(const TPxLoadSource &ASource) {
  for (int32_t n : {8, 4, 2})
    if (ASource.Size() == ZxMghFileSize(n) &&
        CheckMghHeader(ASource.Data(), static_cast<size_t>(ASource.Size()), static_cast<uint8_t>(n)))
      return n;
  return 0;
}

namespace {

// The answer of a reader that checks content and an exact size: 11 with its extension, 9 without.
uint8_t ContentAnswer(const TPxLoadSource &ASource, std::string_view AExt) {
  // Call this only once the content has been accepted: it ranks the file but cannot refuse it.
  return ASource.Ext() == AExt ? 11 : 9;
}

// ---------------------------------------------------------------------------------------------------------
// Multicolour screens: the bitmap of 192 lines with an attribute per line (".mlt", ".mc") or per two lines
// (".ifl"); ".mc" keeps its bitmap lines in natural order.

enum class TMulticolorLayout : uint8_t { Mlt, Mc, Ifl };

// Shared decoder of the three layouts, which differ only in where a line's pixels and attributes
// are found. The derived classes supply the layout and the accepted size.
class TPxZxMulticolorEngine : public TPxZxScreenEngine {
public:
  TPxZxMulticolorEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource, TMulticolorLayout ALayout)
      : TPxZxScreenEngine(AClass, ASource, 256, 192, 4, " multicolor", true), FLayout(ALayout) {}

  // Attributes follow the 6144 bitmap bytes in top-to-bottom order, whatever the order of the
  // bitmap lines. With one set per line the last byte read is 6144 + 32 * 191 + 31 = 12287; with
  // one per two lines it is 9215. Both are the last byte of the sizes that CanOpen asks for.
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    FillZxSpectrumPalette(*Palette, PaletteType);
    auto bitmap = std::make_unique<TPxBitmap4>(256, 192, Palette.get());
    for (int32_t y = 0; y < 192; ++y) {
      const int32_t pixels = FLayout == TMulticolorLayout::Mc ? 32 * y : ZxLineAddress(y);
      const int32_t attributes = ZxBitmapSize + 32 * (FLayout == TMulticolorLayout::Ifl ? y / 2 : y);
      for (int32_t c = 0; c < 32; ++c) {
        int32_t paper, ink;
        SplitZxAttribute(FData[attributes + c], paper, ink);
        Put1BitPixels(*bitmap, FData[pixels + c], paper, ink, c, y, 8);
      }
    }
    return bitmap;
  }

private:
  TMulticolorLayout FLayout;
};

class TPxZxSpectrumMulticolorMLTEngine final : public TPxZxMulticolorEngine {
public:
  TPxZxSpectrumMulticolorMLTEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxZxMulticolorEngine(AClass, ASource, TMulticolorLayout::Mlt) {}
  // 6144 bitmap bytes plus 192 * 32 attributes. The ".mc" and ".lcm" readers ask for the same
  // 12288 bytes, so the size alone cannot tell these formats apart and the extension passed here
  // matters.
  static uint8_t CanOpen(TPxLoadSource &ASource) { return ZxSizeAnswer(ASource, 12288, ".mlt"); }
};

class TPxZxSpectrumMulticolorMCEngine final : public TPxZxMulticolorEngine {
public:
  TPxZxSpectrumMulticolorMCEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxZxMulticolorEngine(AClass, ASource, TMulticolorLayout::Mc) {}
  static uint8_t CanOpen(TPxLoadSource &ASource) { return ZxSizeAnswer(ASource, 12288, ".mc"); }
};

class TPxZxSpectrumMulticolor2Engine final : public TPxZxMulticolorEngine {
public:
  TPxZxSpectrumMulticolor2Engine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxZxMulticolorEngine(AClass, ASource, TMulticolorLayout::Ifl) {}
  // 6144 bitmap bytes plus 96 rows of 32 attributes.
  static uint8_t CanOpen(TPxLoadSource &ASource) { return ZxSizeAnswer(ASource, 9216, ".ifl"); }
};

// Attribute pictures: lines of 32 attribute bytes, each byte two pixels (paper, then ink); wide pixels
// ("4:1" for the 192 lines of ".mtl", "2:1" for the 96 of ".afl") fill the screen's proportions.
class TPxZxAttributePictureEngine : public TPxZxScreenEngine {
public:
  TPxZxAttributePictureEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource, int32_t ALines,
                              uint8_t APixelAspect)
      : TPxZxScreenEngine(AClass, ASource, 64, ALines, 4, " multicolor", true) {
    // Both aspects lead to a 4:3 picture: 64 * 4 by 192 and 64 * 2 by 96.
    PixelAspect = APixelAspect;
  }

  // There is no bitmap in these files: both colours of an attribute are shown side by side, so 32
  // bytes make 64 pixels. Height is the line count given to the constructor and also bounds the
  // reading, up to byte 32 * Height - 1.
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    FillZxSpectrumPalette(*Palette, PaletteType);
    auto bitmap = std::make_unique<TPxBitmap4>(64, Height, Palette.get());
    for (int32_t y = 0; y < Height; ++y)
      for (int32_t c = 0; c < 32; ++c) {
        int32_t paper, ink;
        SplitZxAttribute(FData[32 * y + c], paper, ink);
        bitmap->SetPixel(2 * c, y, paper);
        bitmap->SetPixel(2 * c + 1, y, ink);
      }
    return bitmap;
  }
};

class TPxZxSpectrumMulticolorMTLEngine final : public TPxZxAttributePictureEngine {
public:
  TPxZxSpectrumMulticolorMTLEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxZxAttributePictureEngine(AClass, ASource, 192, 20) {} // "4:1" of PxPixelAspects
  static uint8_t CanOpen(TPxLoadSource &ASource) { return ZxSizeAnswer(ASource, 192 * 32, ".mtl"); }
};

class TPxZxSpectrumMulticolor2AFLEngine final : public TPxZxAttributePictureEngine {
public:
  TPxZxSpectrumMulticolor2AFLEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxZxAttributePictureEngine(AClass, ASource, 96, 17) {} // "2:1"
  // The 3072 bytes are also the size of an ".stl" file, so the extension is what separates the
  // two.
  static uint8_t CanOpen(TPxLoadSource &ASource) { return ZxSizeAnswer(ASource, 96 * 32, ".afl"); }
};

// ---------------------------------------------------------------------------------------------------------
// Two-frame pictures

// ".lcm": two pixel planes (the first frame at 0, the second at 6144), a set bit black.
class TPxZxSpectrumBWGigaEngine final : public TPxZxScreenEngine {
public:
  TPxZxSpectrumBWGigaEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxZxScreenEngine(AClass, ASource, 256, 192, 3, " B/W gigascreen", false) {
    // The picture has fixed black-and-white colours, so the choices of palette and colour model
    // are withdrawn.
    PaletteTypes.clear();
    ColorModels = 0;
  }
  static uint8_t CanOpen(TPxLoadSource &ASource) { return ZxSizeAnswer(ASource, 2 * ZxBitmapSize, ".lcm"); }

  // Frames white (0) and black (1); the picture 2a + b over their four mixes.
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    // Both palette calls come before the bitmaps are made, since the picture takes Palette and the
    // frames take FramePalette.
    SetBWPalette(true);
    MakeMixPalette();
    auto bitmap = std::make_unique<TPxBitmap4>(256, 192, Palette.get());
    TPxBitmap &frame0 = bitmap->AddFrame(FramePalette.get());
    TPxBitmap &frame1 = bitmap->AddFrame(FramePalette.get());
    for (int32_t y = 0; y < 192; ++y)
      for (int32_t c = 0; c < 32; ++c) {
        // One interleaved offset serves both planes, the second lying 6144 bytes further on. A
        // pixel set in the first plane and clear in the second becomes index 2, the reverse index
        // 1.
        const int32_t at = ZxLineAddress(y) + c;
        PutTwoPlanePixelsMsb(*bitmap, frame0, frame1, FData[at], FData[ZxBitmapSize + at], c, y, 8);
      }
    return bitmap;
  }
};

// ".img": two standard screens.
class TPxZxSpectrumGigaEngine final : public TPxBaseZxSpectrumGigaEngine {
public:
  TPxZxSpectrumGigaEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseZxSpectrumGigaEngine(AClass, ASource, 256, 192, " gigascreen") {}
  static uint8_t CanOpen(TPxLoadSource &ASource) { return ZxSizeAnswer(ASource, 2 * ZxScreenSize, ".img"); }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    BuildGigaPalettes();
    TPxBitmap *frame0, *frame1;
    auto bitmap = CreateGigaBitmap(frame0, frame1);
    const uint8_t *second = FData + ZxScreenSize;
    for (int32_t y = 0; y < 192; ++y) {
      const int32_t pixels = ZxLineAddress(y), attributes = ZxBitmapSize + 32 * (y / 8);
      PutGigaLine(*bitmap, *frame0, *frame1, y, FData + pixels, second + pixels, FData + attributes,
                  second + attributes);
    }
    return bitmap;
  }
};

// ".mg8", ".mg4", ".mg2": the "MGH" header, both bitmaps, the attributes of cells 8 x n of each frame.
class TPxZxSpectrumGigaMGEngine final : public TPxBaseZxSpectrumGigaEngine {
public:
  TPxZxSpectrumGigaMGEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseZxSpectrumGigaEngine(AClass, ASource, 256, 192, " gigascreen"),
        FCellHeight(DetectMgCellHeight(ASource)) {
    // Detection runs again here because the decoder divides by FCellHeight; a zero must not get
    // past the constructor.
    if (FCellHeight == 0)
      throw Exception("Not a multi-gigascreen file");
    // Replaces the general description given to the base, as the cell height is known only after
    // detection.
    Description = "ZX Spectrum" + SizeSuffix() + " gigascreen MG" + std::to_string(FCellHeight) + " image";
    // From here on FData points at the first bitmap, and GetBitmap's offsets count from there, not
    // from the start of the file.
    FData += ZxMghHeaderSize;
  }
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    const int32_t n = DetectMgCellHeight(ASource);
    if (n == 0)
      return 0;
    return ContentAnswer(ASource, ".mg" + std::to_string(n));
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    BuildGigaPalettes();
    TPxBitmap *frame0, *frame1;
    auto bitmap = CreateGigaBitmap(frame0, frame1);
    // Bytes in one frame's attributes, 32 * (192 / n): 768 for cells 8 lines high, 1536 for 4 and
    // 3072 for 2.
    const int32_t attributeSet = ZxBitmapSize / FCellHeight;
    for (int32_t y = 0; y < 192; ++y) {
      const uint8_t *pixels = FData + ZxLineAddress(y), *attributes = FData + 2 * ZxBitmapSize + 32 * (y / FCellHeight);
      PutGigaLine(*bitmap, *frame0, *frame1, y, pixels, pixels + ZxBitmapSize, attributes, attributes + attributeSet);
    }
    return bitmap;
  }

private:
  int32_t FCellHeight;
};

// ".mg1": columns 8..23 with an attribute per line, the side columns with one per 8 x 8 cell.
class TPxZxSpectrumGigaMG1Engine final : public TPxBaseZxSpectrumGigaEngine {
public:
  TPxZxSpectrumGigaMG1Engine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseZxSpectrumGigaEngine(AClass, ASource, 256, 192, " gigascreen MG1") {
    // GetBitmap's offsets are relative to the first bitmap, which relies on ZxMghBitmap0 being
    // equal to ZxMghHeaderSize.
    FData += ZxMghHeaderSize;
  }
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (ASource.Size() != ZxMghFileSize(1) || !CheckMghHeader(ASource.Data(), static_cast<size_t>(ASource.Size()), 1))
      return 0;
    return ContentAnswer(ASource, ".mg1");
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    BuildGigaPalettes();
    TPxBitmap *frame0, *frame1;
    auto bitmap = CreateGigaBitmap(frame0, frame1);
    constexpr int32_t lines0 = ZxMg1LineAttributes0 - ZxMghBitmap0, lines1 = ZxMg1LineAttributes1 - ZxMghBitmap0;
    constexpr int32_t sides0 = ZxMg1SideAttributes0 - ZxMghBitmap0, sides1 = ZxMg1SideAttributes1 - ZxMghBitmap0;
    // PutGigaLine wants 32 consecutive attributes, but here a line's are split over two tables, so
    // they are gathered into these buffers first.
    uint8_t attributes0[32], attributes1[32];
    for (int32_t y = 0; y < 192; ++y) {
      for (int32_t c = 0; c < 32; ++c) {
        const bool middle = c >= 8 && c < 24;
        const int32_t at = middle ? 16 * y + c - 8 : 16 * (y / 8) + (c < 8 ? c : c - 16);
        attributes0[c] = FData[(middle ? lines0 : sides0) + at];
        attributes1[c] = FData[(middle ? lines1 : sides1) + at];
      }
      const uint8_t *pixels = FData + ZxLineAddress(y);
      PutGigaLine(*bitmap, *frame0, *frame1, y, pixels, pixels + ZxBitmapSize, attributes0, attributes1);
    }
    return bitmap;
  }
};

// ".hlr": the viewer routine, 8 pattern bytes that every cell shows in both frames, then 768 attributes of
// each frame.
class TPxZxSpectrumHlrEngine final : public TPxBaseZxSpectrumGigaEngine {
public:
  // CanOpen demands exactly this size, which keeps the two attribute tables read by GetBitmap
  // inside the file.
  static constexpr int32_t FileSize = ZxHlrViewerCodeSize + 8 + 2 * 768;

  TPxZxSpectrumHlrEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseZxSpectrumGigaEngine(AClass, ASource, 256, 192, " gigascreen"), FFile(ASource.Data()),
        FAttributes(ASource.Data() + ZxHlrViewerCodeSize + 8) {}
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (ASource.Size() != FileSize || !CheckHlrViewerCode(ASource.Data(), static_cast<size_t>(ASource.Size())))
      return 0;
    return ContentAnswer(ASource, ".hlr");
  }

  // Both frames get the same pattern row, so they can differ only in their attributes.
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    BuildGigaPalettes();
    TPxBitmap *frame0, *frame1;
    auto bitmap = CreateGigaBitmap(frame0, frame1);
    uint8_t pattern[32];
    for (int32_t y = 0; y < 192; ++y) {
      std::fill_n(pattern, 32, FFile[ZxHlrViewerCodeSize + (y & 7)]);
      const uint8_t *attributes = FAttributes + 32 * (y / 8);
      PutGigaLine(*bitmap, *frame0, *frame1, y, pattern, pattern, attributes, attributes + 768);
    }
    return bitmap;
  }

private:
  const uint8_t *FFile;
  // Start of the first frame's attributes; the second frame's are 768 bytes further on.
  const uint8_t *FAttributes;
};

// ".stl": 64 x 48 two-frame attribute picture; a line is 16 groups of the bytes A0, A1 (first frame) and
// B0, B1 (second), each attribute two pixels (paper, then ink).
class TPxZxSpectrumStlEngine final : public TPxBaseZxSpectrumGigaEngine {
public:
  TPxZxSpectrumStlEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseZxSpectrumGigaEngine(AClass, ASource, 64, 48, " gigascreen") {}
  static uint8_t CanOpen(TPxLoadSource &ASource) { return ZxSizeAnswer(ASource, 48 * 64, ".stl"); }

  // Sets pixels one by one, because PutGigaLine accepts only rows 256 pixels wide.
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    BuildGigaPalettes();
    TPxBitmap *frame0, *frame1;
    auto bitmap = CreateGigaBitmap(frame0, frame1);
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t g = 0; g < 16; ++g) {
        // A group covers 4 pixels with 4 bytes, so a line takes 64 bytes.
        const uint8_t *group = FData + 64 * y + 4 * g;
        for (int32_t half = 0; half < 2; ++half) {
          int32_t paper0, ink0, paper1, ink1;
          // The halves pair A0 with B0 and A1 with B1. In group 3, half 1 combines bytes 13 and 15
          // of the line into pixels 14 and 15.
          SplitZxAttribute(group[half], paper0, ink0);
          SplitZxAttribute(group[2 + half], paper1, ink1);
          const int32_t x = 4 * g + 2 * half;
          const std::pair<int32_t, int32_t> pixels[2] = {{paper0, paper1}, {ink0, ink1}};
          for (int32_t i = 0; i < 2; ++i) {
            // The same index rule as in PutGigaLine, since both use the palette from
            // BuildGigaPalettes.
            bitmap->SetPixel(x + i, y, 16 * pixels[i].first + pixels[i].second);
            frame0->SetPixel(x + i, y, pixels[i].first);
            frame1->SetPixel(x + i, y, pixels[i].second);
          }
        }
      }
    return bitmap;
  }
};

// Defines one class object per reader, named after the engine with "Class" appended, and ties it
// to that engine's static CanOpen. The engine's own name becomes the string passed along, so
// renaming an engine changes that string too.
#define PX_ZX_CLASS(AEngine) const TPxReaderClass<AEngine> AEngine##Class(#AEngine, &AEngine::CanOpen)
PX_ZX_CLASS(TPxZxSpectrumMulticolorMLTEngine);
PX_ZX_CLASS(TPxZxSpectrumMulticolorMTLEngine);
PX_ZX_CLASS(TPxZxSpectrumMulticolorMCEngine);
PX_ZX_CLASS(TPxZxSpectrumMulticolor2Engine);
PX_ZX_CLASS(TPxZxSpectrumMulticolor2AFLEngine);
PX_ZX_CLASS(TPxZxSpectrumBWGigaEngine);
PX_ZX_CLASS(TPxZxSpectrumGigaEngine);
PX_ZX_CLASS(TPxZxSpectrumGigaMGEngine);
PX_ZX_CLASS(TPxZxSpectrumGigaMG1Engine);
PX_ZX_CLASS(TPxZxSpectrumHlrEngine);
PX_ZX_CLASS(TPxZxSpectrumStlEngine);
#undef PX_ZX_CLASS

} // namespace

// The set is built on the first call and the same object is returned afterwards. The initialisers
// are positional, so their order has to follow the declaration of TPxZxMulticolorReaderClasses; a
// new reader needs its PX_ZX_CLASS line above as well as its place here.
const TPxZxMulticolorReaderClasses &ZxMulticolorReaderClasses() {
  static const TPxZxMulticolorReaderClasses classes{TPxZxSpectrumMulticolorMLTEngineClass,
                                                    TPxZxSpectrumMulticolorMTLEngineClass,
                                                    TPxZxSpectrumMulticolorMCEngineClass,
                                                    TPxZxSpectrumMulticolor2EngineClass,
                                                    TPxZxSpectrumMulticolor2AFLEngineClass,
                                                    TPxZxSpectrumBWGigaEngineClass,
                                                    TPxZxSpectrumGigaEngineClass,
                                                    TPxZxSpectrumGigaMGEngineClass,
                                                    TPxZxSpectrumGigaMG1EngineClass,
                                                    TPxZxSpectrumHlrEngineClass,
                                                    TPxZxSpectrumStlEngineClass};
  return classes;
}
