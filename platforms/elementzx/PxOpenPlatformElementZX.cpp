/*
 * Recognises and decodes the eLeMeNt ZX screen files, one engine class per format. Each CanOpen
 * goes through Answer, which accepts a file by its exact size and, for layered formats, by the
 * range of its last byte. The shared base keeps a pointer into the load source, so the source must
 * outlive the engine, and GetBitmap reads from it at fixed offsets without further bounds checks.
 * Formats with two frames or layers build two TPxElementZxFrame views and share DecodeGiga or
 * DecodeLayers, while the HRXC formats share their own palette and index helpers. The registration
 * function lists the constants made by the macro.
 */
#include "PxOpenPlatformElementZX.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformElementZX.h"
#include "PxPlatformHiRes512.h"
#include "PxPlatformTimex.h"
#include "PxPlatformZxSpectrum.h"
#include "PxPlatformZxSpectrumUlaPlus.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"

#include <cstring>
#include <string>

namespace {

// Entry "1:2" of the pixel-aspect table: the 512-pixel screens.
constexpr uint8_t AspectHalfWide = 1;

// One frame or layer of an attribute screen in the file: its bitmap and its attributes.  Standard screens
// are in ZX line order with 8 x 8 cells, HRC screens linear with 8 x 4 cells.
struct TPxElementZxFrame {
  // Points at the start of one frame, not of the file, so the same address functions serve the
  // first and the second frame. The frame does not own the bytes.
  const uint8_t *Bits;
  bool Hrc;

  int32_t Columns() const { return Hrc ? 64 : 32; }
  uint8_t Byte(int32_t AColumn, int32_t ALine) const {
    // The HRC address function takes a pixel position, hence AColumn * 8, while the standard
    // screen adds the byte column to the start of the line.
    return Bits[Hrc ? ElementZxHrcByteAddress(AColumn * 8, ALine) : ZxLineAddress(ALine) + AColumn];
  }
  uint8_t Attribute(int32_t AColumn, int32_t ALine) const {
    return Bits[Hrc ? ElementZxHrcAttrAddress(AColumn, ALine / 4) : ElementZxScrAttrAddress(AColumn, ALine / 8)];
  }
  // The base colour (0..15) of pixel AX of line ALine.
  int32_t Color(int32_t AX, int32_t ALine) const {
    // The leftmost pixel is the top bit: pixel 10 lies in column 1 under the mask 0x80 >> 2 =
    // 0x20. A set bit shows the ink, a clear one the paper.
    int32_t paper, ink;
    TPxSourceEngine::SplitZxAttribute(Attribute(AX / 8, ALine), paper, ink);
    return (Byte(AX / 8, ALine) & (0x80 >> (AX & 7))) ? ink : paper;
  }
};

// A screen file over the bytes of its load source.  CanOpen accepted the exact size, so every offset lies
// in the file.
class TPxElementZXScreenEngine : public TPxSourceEngine {
public:
  TPxElementZXScreenEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource, int32_t AWidth, int32_t AHeight,
                           int32_t ABitsPerPixel, std::string_view ASuffix, bool AHalfWide)
      : TPxSourceEngine(AClass, ASource), FData(ASource.Data()), FSize(ASource.Size()) {
    Width = AWidth;
    Height = AHeight;
    BitsPerPixel = ABitsPerPixel;
    if (AHalfWide)
      PixelAspect = AspectHalfWide;
    Description = "eLeMeNt ZX" + SizeSuffix() + std::string(ASuffix) + " image";
  }

protected:
  // The exact size, and with ALastLimit >= 0 a last byte of at most that value.
  static uint8_t Answer(TPxLoadSource &ASource, int32_t ASize, std::string_view AExtension, int32_t ALastLimit) {
    // The size has to be accepted before the last byte is read, since only then is ASize - 1 known
    // to lie in the file. A limit of -1 switches the second test off.
    const uint8_t answer = PxExactSizeAnswer(ASource, ASize, AExtension);
    if (answer != 0 && ALastLimit >= 0 && ASource.Data()[ASize - 1] > ALastLimit)
      return 0;
    return answer;
  }

  // Two frames shown alternately: entry 16 x frame-1 colour + frame-2 colour of the Giga palette.
  std::unique_ptr<TPxBitmap> DecodeGiga(const TPxElementZxFrame &AFirst, const TPxElementZxFrame &ASecond) {
    // Two colours of 0..15 make an index of 0..255, so the bitmap needs 8 bits per pixel. Colour 2
    // in frame 1 and colour 5 in frame 2 give entry 2 * 16 + 5 = 37.
    FillElementZxGigaPalette(*Palette);
    auto bitmap = std::make_unique<TPxBitmap8>(Width, Height, Palette.get());
    for (int32_t y = 0; y < Height; ++y)
      for (int32_t c = 0; c < AFirst.Columns(); ++c) {
        // The attributes are fetched again for each line although several lines share them. This
        // lets one loop serve both cell heights, as the frame does the division.
        int32_t p1, i1, p2, i2;
        SplitZxAttribute(AFirst.Attribute(c, y), p1, i1);
        SplitZxAttribute(ASecond.Attribute(c, y), p2, i2);
        PutTwo1BitPlanePixels(*bitmap, nullptr, nullptr, AFirst.Byte(c, y), ASecond.Byte(c, y), p1, i1, p2, i2, c, y,
                              8);
      }
    return bitmap;
  }

  // Layer 1 over layer 2: a layer-1 colour that is transparent (ATransparent; 0 and 8 when it is 0 or 8)
  // lets layer 2 show.
  std::unique_ptr<TPxBitmap> DecodeLayers(const TPxElementZxFrame &AFirst, const TPxElementZxFrame &ASecond,
                                          uint8_t ATransparent) {
    FillElementZxPalette(*Palette);
    // The bytes 0 and 8 are treated as one, so either makes both colours see-through. Any other
    // value matches exactly: with 2, colour 2 is transparent and colour 10 stays opaque.
    const int32_t transparent = ATransparent == 8 ? 0 : ATransparent;
    auto bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
    for (int32_t y = 0; y < Height; ++y)
      for (int32_t x = 0; x < Width; ++x) {
        // Layer 2 is drawn as it is, even where it has the transparent colour itself, because
        // nothing lies below it.
        const int32_t d = AFirst.Color(x, y);
        const bool see = transparent == 0 ? (d == 0 || d == 8) : d == transparent;
        bitmap->SetPixel(x, y, see ? ASecond.Color(x, y) : d);
      }
    return bitmap;
  }

  const uint8_t *FData;
  // The HRC engine uses the size to tell its coloured form from the bare bitmap.
  int32_t FSize;
};

class TPxElementZXSCRGigaEngine final : public TPxElementZXScreenEngine {
public:
  TPxElementZXSCRGigaEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxElementZXScreenEngine(AClass, ASource, 256, 192, 4, " Giga", false) {}
  static uint8_t CanOpen(TPxLoadSource &ASource) { return Answer(ASource, ElementZxScrGigaSize, ".sgs", -1); }
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    // The second frame follows directly after the first, with its own bitmap and attributes.
    return DecodeGiga({FData, false}, {FData + ElementZxScrSize, false});
  }
};

class TPxElementZXSCRLayerEngine final : public TPxElementZXScreenEngine {
public:
  TPxElementZXSCRLayerEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxElementZXScreenEngine(AClass, ASource, 256, 192, 4, " Layer", false) {}
  // The limit 15 keeps the transparent colour within the 16 base colours that a frame can yield.
  static uint8_t CanOpen(TPxLoadSource &ASource) { return Answer(ASource, ElementZxScrLayerSize, ".skl", 15); }
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    return DecodeLayers({FData, false}, {FData + ElementZxScrSize, false}, FData[ElementZxScrGigaSize]);
  }
};

class TPxElementZXTimexHiColorEngine final : public TPxElementZXScreenEngine {
public:
  TPxElementZXTimexHiColorEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxElementZXScreenEngine(AClass, ASource, 256, 192, 4, " Timex HiColor", false) {}
  static uint8_t CanOpen(TPxLoadSource &ASource) { return Answer(ASource, ElementZxTimexHiColorSize, ".thc", -1); }
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    FillElementZxPalette(*Palette);
    auto bitmap = std::make_unique<TPxBitmap4>(256, 192, Palette.get());
    for (int32_t y = 0; y < 192; ++y)
      for (int32_t c = 0; c < 32; ++c) {
        // The attribute address depends on the line itself, not on a cell row, so each group of
        // eight pixels can have its own two colours on each line. The bitmap bytes keep the ZX
        // line order.
        int32_t paper, ink;
        SplitZxAttribute(FData[TimexHiColorAttrAddress(y, c)], paper, ink);
        Put1BitPixels(*bitmap, FData[ZxLineAddress(y) + c], paper, ink, c, y, 8);
      }
    return bitmap;
  }
};

class TPxElementZXTimexHiResEngine final : public TPxElementZXScreenEngine {
public:
  TPxElementZXTimexHiResEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxElementZXScreenEngine(AClass, ASource, 512, 192, 1, " Timex HiRes", true) {}
  static uint8_t CanOpen(TPxLoadSource &ASource) { return Answer(ASource, ElementZxTimexHiResSize, ".thr", -1); }
  // Paper (clear bits) is entry 0, the ink of the mode byte entry 1.
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    PaletteColumns = 2;
    return DecodeTimexHiResScreen(FData, FData[TimexHiResModeByte], *Palette);
  }
};

class TPxElementZXRadastanEngine final : public TPxElementZXScreenEngine {
public:
  TPxElementZXRadastanEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxElementZXScreenEngine(AClass, ASource, ElementZxRadastanWidth, ElementZxRadastanHeight, 4, " Radastan",
                                 false) {}
  static uint8_t CanOpen(TPxLoadSource &ASource) { return Answer(ASource, ElementZxRadastanSize, ".rds", -1); }
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    Palette->Clear();
    // The palette is stored in the file as 16 ULAplus colour bytes, and it is always expanded with
    // the ptV11 levels. The bitmap's 4-bit values index these entries directly.
    for (int32_t i = 0; i < 16; ++i)
      Palette->AddStdRGB(UlaPlusColorToRgb(FData[ElementZxRadastanPalette + i], ptV11));
    auto bitmap = std::make_unique<TPxBitmap4>(ElementZxRadastanWidth, ElementZxRadastanHeight, Palette.get());
    // A line is 64 bytes with two pixels in each, 128 pixels in all. It is copied whole, as the
    // file packs pixels in the same way as the 4-bit bitmap.
    for (int32_t y = 0; y < ElementZxRadastanHeight; ++y)
      std::memcpy(bitmap->GetScanline(y), FData + y * 64, 64);
    return bitmap;
  }
};

class TPxElementZXHRCEngine final : public TPxElementZXScreenEngine {
public:
  // Two file forms share this engine. The full size has attributes and reports 4 bits per pixel,
  // the bare bitmap reports 1.
  TPxElementZXHRCEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxElementZXScreenEngine(AClass, ASource, 512, 192, ASource.Size() == ElementZxHrcSize ? 4 : 1, " HRC", true) {}
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    // The coloured size is tried first and the bitmap size only when that fails. As both sizes are
    // exact, a file can match just one of them.
    const uint8_t colour = Answer(ASource, ElementZxHrcSize, ".hrc", -1);
    return colour != 0 ? colour : Answer(ASource, ElementZxHrcBitmapSize, ".hrc", -1);
  }
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    if (FSize != ElementZxHrcSize) {
      SetBWPalette(true);
      auto bitmap = std::make_unique<TPxBitmap1>(512, 192, Palette.get());
      // The bare bitmap is linear, 64 bytes for 512 pixels, so its lines are copied without going
      // through a frame.
      for (int32_t y = 0; y < 192; ++y)
        std::memcpy(bitmap->GetScanline(y), FData + y * 64, 64);
      return bitmap;
    }
    FillElementZxPalette(*Palette);
    auto bitmap = std::make_unique<TPxBitmap4>(512, 192, Palette.get());
    const TPxElementZxFrame frame{FData, true};
    for (int32_t y = 0; y < 192; ++y)
      for (int32_t c = 0; c < 64; ++c) {
        int32_t paper, ink;
        SplitZxAttribute(frame.Attribute(c, y), paper, ink);
        Put1BitPixels(*bitmap, frame.Byte(c, y), paper, ink, c, y, 8);
      }
    return bitmap;
  }
};

class TPxElementZXHRCGigaEngine final : public TPxElementZXScreenEngine {
public:
  TPxElementZXHRCGigaEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxElementZXScreenEngine(AClass, ASource, 512, 192, 4, " HRC Giga", true) {}
  static uint8_t CanOpen(TPxLoadSource &ASource) { return Answer(ASource, ElementZxHrcGigaSize, ".hgs", -1); }
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    return DecodeGiga({FData, true}, {FData + ElementZxHrcSize, true});
  }
};

class TPxElementZXHRCLayerEngine final : public TPxElementZXScreenEngine {
public:
  TPxElementZXHRCLayerEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxElementZXScreenEngine(AClass, ASource, 512, 192, 4, " HRC Layer", true) {}
  static uint8_t CanOpen(TPxLoadSource &ASource) { return Answer(ASource, ElementZxHrcLayerSize, ".hkl", 15); }
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    return DecodeLayers({FData, true}, {FData + ElementZxHrcSize, true}, FData[ElementZxHrcGigaSize]);
  }
};

// The HRXC screens: one attribute per 8 x 4 cell, the low nibble the colour of set bits (0..15), the high
// nibble that of clear bits (16..31), over a palette of 32 colours stored blue, green, red.
class TPxElementZXHRXCBaseEngine : public TPxElementZXScreenEngine {
public:
  using TPxElementZXScreenEngine::TPxElementZXScreenEngine;

protected:
  // Appends 32 entries and does not clear, so a caller must empty the palette first. The layer
  // engine relies on this to join two palettes.
  void AddHrxcPalette(const uint8_t *AScreen) {
    for (int32_t i = 0; i < 32; ++i) {
      const uint8_t *entry = AScreen + ElementZxHrxcPalette + 3 * i;
      // The stored order is blue, green, red, so the bytes are passed in reverse. Colour 5 starts
      // 15 bytes into the palette.
      Palette->AddRGB(entry[2], entry[1], entry[0]);
    }
  }
  // The palette index (0..31) of pixel AX of line ALine of the HRXC screen at AScreen.
  static int32_t HrxcIndex(const uint8_t *AScreen, int32_t AX, int32_t ALine) {
    // The row is the line divided by the cell height of 4. The attribute address takes a byte
    // column, the bitmap address on the next line a pixel position.
    const uint8_t attribute = AScreen[ElementZxHrcAttrAddress(AX / 8, ALine / 4)];
    const bool set = AScreen[ElementZxHrcByteAddress(AX, ALine)] & (0x80 >> (AX & 7));
    // With attribute 0x35, set bits give index 5 and clear bits 16 + 3 = 19, so the two halves of
    // the palette never mix.
    return set ? attribute & 15 : 16 + (attribute >> 4);
  }
};

class TPxElementZXHRXCEngine final : public TPxElementZXHRXCBaseEngine {
public:
  TPxElementZXHRXCEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxElementZXHRXCBaseEngine(AClass, ASource, 512, 192, 4, " HRXC", true) {}
  static uint8_t CanOpen(TPxLoadSource &ASource) { return Answer(ASource, ElementZxHrxcSize, ".hrx", -1); }
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    Palette->Clear();
    AddHrxcPalette(FData);
    // Indexes run to 31 and do not fit in 4 bits, hence the 8-bit bitmap.
    auto bitmap = std::make_unique<TPxBitmap8>(512, 192, Palette.get());
    for (int32_t y = 0; y < 192; ++y)
      for (int32_t x = 0; x < 512; ++x)
        bitmap->SetPixel(x, y, HrxcIndex(FData, x, y));
    return bitmap;
  }
};

// Layer 1 (at 0) over layer 2 (at 15456): a layer-1 index equal to the last byte lets layer 2 show.
// Entries 0..31 are layer 2's colours, 32..63 layer 1's.
class TPxElementZXHRXCLayerEngine final : public TPxElementZXHRXCBaseEngine {
public:
  TPxElementZXHRXCLayerEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxElementZXHRXCBaseEngine(AClass, ASource, 512, 192, 4, " HRXC Layer", true) {}
  static uint8_t CanOpen(TPxLoadSource &ASource) { return Answer(ASource, ElementZxHrxcLayerSize, ".xkl", 31); }
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    // One screen takes 64 * 192 = 12288 bitmap bytes, 64 * 48 = 3072 attribute bytes and 32 * 3 =
    // 96 palette bytes, which makes the 15456 at which layer 2 starts.
    const uint8_t *second = FData + ElementZxHrxcSize;
    const int32_t transparent = FData[ElementZxHrxcLayerSize - 1];
    Palette->Clear();
    // Layer 2's palette must be added first: its indexes are stored unchanged, while those of
    // layer 1 are moved up by 32. In the other order each layer would show the other's colours.
    AddHrxcPalette(second);
    AddHrxcPalette(FData);
    auto bitmap = std::make_unique<TPxBitmap8>(512, 192, Palette.get());
    for (int32_t y = 0; y < 192; ++y)
      for (int32_t x = 0; x < 512; ++x) {
        // The comparison uses the index before the shift, as the last byte is 0..31 too. If that
        // byte is 19, an index of 19 shows layer 2, while an index of 20 is stored as 52.
        const int32_t v = HrxcIndex(FData, x, y);
        bitmap->SetPixel(x, y, v == transparent ? HrxcIndex(second, x, y) : v + 32);
      }
    return bitmap;
  }
};

// Defines a constant named after the engine with "Class" appended. It holds the engine's name as
// text and the address of its CanOpen.
#define PX_ELEMENTZX_CLASS(AEngine) const TPxReaderClass<AEngine> AEngine##Class(#AEngine, &AEngine::CanOpen)
PX_ELEMENTZX_CLASS(TPxElementZXSCRGigaEngine);
PX_ELEMENTZX_CLASS(TPxElementZXSCRLayerEngine);
PX_ELEMENTZX_CLASS(TPxElementZXTimexHiColorEngine);
PX_ELEMENTZX_CLASS(TPxElementZXTimexHiResEngine);
PX_ELEMENTZX_CLASS(TPxElementZXRadastanEngine);
PX_ELEMENTZX_CLASS(TPxElementZXHRCEngine);
PX_ELEMENTZX_CLASS(TPxElementZXHRCGigaEngine);
PX_ELEMENTZX_CLASS(TPxElementZXHRCLayerEngine);
PX_ELEMENTZX_CLASS(TPxElementZXHRXCEngine);
PX_ELEMENTZX_CLASS(TPxElementZXHRXCLayerEngine);
#undef PX_ELEMENTZX_CLASS

} // namespace

// Each constant made by the macro needs its own line here, or its format does not get into the
// list. The constants have static storage, so the pointers stay valid after the call.
void RegisterOpenPlatformElementZX(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&TPxElementZXSCRGigaEngineClass);
  AList.push_back(&TPxElementZXSCRLayerEngineClass);
  AList.push_back(&TPxElementZXTimexHiColorEngineClass);
  AList.push_back(&TPxElementZXTimexHiResEngineClass);
  AList.push_back(&TPxElementZXRadastanEngineClass);
  AList.push_back(&TPxElementZXHRCEngineClass);
  AList.push_back(&TPxElementZXHRCGigaEngineClass);
  AList.push_back(&TPxElementZXHRCLayerEngineClass);
  AList.push_back(&TPxElementZXHRXCEngineClass);
  AList.push_back(&TPxElementZXHRXCLayerEngineClass);
}
