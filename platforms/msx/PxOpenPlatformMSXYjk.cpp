#include "PxOpenPlatformMSXYjk.h"

#include "PxBitmaps.h"
#include "PxOpenPlatformMSXBase.h"
#include "PxPlatformMSX.h"
#include "PxReaderToolkit.h"
#include "PxTextCompare.h"
#include "zorvSwap.h"

#include <algorithm>
#include <string>

namespace {

constexpr int32_t YjkLineBytes = 256;
constexpr int32_t SpriteAttributes = 0xFA00;
constexpr int32_t SpritePatterns = 0xF000;
// Screen data beyond the sprite tables: the sprites are shown.
constexpr int64_t SpriteData = 64127;

// Lists of up to four extensions with their dots, unused places nullptr.
using TExtensions = const char *[4];

bool HasExtension(const std::string &AExt, const TExtensions &AList) {
  for (const char *e : AList)
    if (e && AExt == e)
      return true;
  return false;
}

// What distinguishes SCREEN 10/11 from SCREEN 12.
struct TPxYjkScreenTraits {
  bool Attributes; // palette pixels (odd Y)
  int32_t Bits;
  const char *Screen;              // " screen 10/11"
  const char *ScreenExtensions[4]; // the first the plain screen file's, with a second page and sprites
  const char *CopyExtensions[4];
  int64_t MinimumSize;
  int64_t Sizes[3];
  const char *SecondPage;
};

const TPxYjkScreenTraits Scr10Traits{
    true,          14,   " screen 10/11", {".sca", nullptr, nullptr, nullptr}, {".gla", ".sha", ".glb", ".shb"}, 64167,
    {64167, 0, 0}, "s1a"};
const TPxYjkScreenTraits Scr12Traits{false,
                                     15,
                                     " screen 12",
                                     {".scc", ".srs", ".yjk", ".s12"},
                                     {".glc", ".gls", ".shc", nullptr},
                                     49159,
                                     {49159, 54279, 64167},
                                     "s1c"};

class TPxYjkEngine : public TPxBaseMSXEngine {
public:
  TPxYjkEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource, const TPxYjkScreenTraits &ATraits)
      : TPxBaseMSXEngine(AClass, ASource), FTraits(ATraits) {
    // Decoded in the V9958's colours; no choice offered.
    PaletteType = ptMSX9958;
  }

protected:
  void DecodeGroup(TPxBitmap &ABitmap, int32_t AGroup, int32_t ALine, const uint8_t *&AData, int64_t &ARemaining) {
    if (FTraits.Attributes)
      DecodeYjkYaeGroup(ABitmap, AGroup, ALine, AData, ARemaining, *Palette);
    else
      DecodeYjkGroup(ABitmap, AGroup, ALine, AData, ARemaining);
  }

  const TPxYjkScreenTraits &FTraits;
};

// ---- BSAVE screen files ----

template <const TPxYjkScreenTraits &Traits> class TPxSCYjkEngine final : public TPxYjkEngine {
public:
  TPxSCYjkEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource) : TPxYjkEngine(AClass, ASource, Traits) {
    FData = ASource.Data() + MsxBsaveHeaderSize;
    FLength = ASource.Size() - int64_t(MsxBsaveHeaderSize);
    // A screen saved only as far as its picture goes: the lines its header holds.
    int64_t screenBytes = FLength;
    if (ASource.Size() < Traits.MinimumSize) {
      screenBytes = MsxPartialScreenLength(ASource.Data(), ASource.Size());
      FLength = std::min(FLength, screenBytes);
    }
    // A second page there but shorter than a page, unreadable or without the BSAVE id is left out: the
    // picture is this file's alone, and that is said.
    const TPxLoadSourceRec *pageLeftOut = nullptr;
    if (ASource.Ext() == Traits.ScreenExtensions[0]) {
      const TPxLoadSourceRec *page =
          ASource.GetFile(std::string(PxWithoutExtension(ASource.FileName())) + "." + Traits.SecondPage);
      if (page && page->Size >= MsxScreen8FileSize && IsBsaveHeader(page->Data, size_t(page->Size))) {
        FPage2 = page->Data + MsxBsaveHeaderSize;
        FPage2Length = page->Size - int64_t(MsxBsaveHeaderSize);
      } else if (page)
        pageLeftOut = page;
      FSprites = FLength > SpriteData;
    }
    Width = 256;
    const int32_t lines = Traits.Attributes
                              ? MsxScreenLines
                              : static_cast<int32_t>(std::min<int64_t>(screenBytes / YjkLineBytes, MsxScreenLines));
    Height = FPage2 ? 2 * lines : lines;
    BitsPerPixel = Traits.Bits;
    PixelAspect = FPage2 ? 18 : 12;
    Description = "MSX2+" + SizeSuffix() + Traits.Screen + (FPage2 ? " interlaced" : "") + " image";
    if (pageLeftOut)
      SaySecondPageLeftOut(*pageLeftOut, pageLeftOut->Size < MsxScreen8FileSize ? MsxScreen8FileSize : 0);
    // A file that ends before its header's end address (at least the minimum size: less is refused) may
    // lack lines of a SCREEN 12 picture (two rows each beside a second page), the sprite tables and the
    // palette registers the whole file holds.
    int64_t stated = 0;
    if (MsxBsaveEndsEarly(ASource.Data(), ASource.Size(), stated)) {
      const int64_t held = ASource.Size() - int64_t(MsxBsaveHeaderSize);
      const int32_t statedLines =
          Traits.Attributes ? lines : static_cast<int32_t>(std::min<int64_t>(stated / YjkLineBytes, MsxScreenLines));
      const int64_t paletteEnd = MsxScreen7PaletteAddress + MsxPaletteAreaSize;
      const bool palette = (Traits.Attributes || FSprites) && stated >= paletteEnd && held < paletteEnd;
      const bool sprites = ASource.Ext() == Traits.ScreenExtensions[0] && stated > SpriteData && !FSprites;
      SayScreenEndsEarly("SCREEN" + std::string(Traits.Screen).substr(7), (statedLines - lines) * (FPage2 ? 2 : 1),
                         palette, sprites);
    }
  }

  // Own extension: 3 with the minimum size and the BSAVE id, and 3 for a shorter file whose header starts
  // at 0 and holds at least one whole line; another extension: 1 for an exact size with a header at 0
  // executing at 0.  8 more for an exact size.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    const int64_t size = ASource.Size();
    const bool exact =
        size > 0 && std::find(std::begin(Traits.Sizes), std::end(Traits.Sizes), size) != std::end(Traits.Sizes);
    if (HasExtension(ASource.Ext(), Traits.ScreenExtensions)) {
      if (size < Traits.MinimumSize)
        return MsxPartialScreenLength(ASource.Data(), size) >= YjkLineBytes ? 3 : 0;
      if (!IsBsaveHeader(ASource.Data(), size_t(size)))
        return 0;
      return exact ? 11 : 3;
    }
    return exact && CheckBsaveHeader(ASource.Data(), size_t(size), size, 0, 0) ? 9 : 0;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    // The registers at 0xFA80 when they hold a palette, else the default palette.
    if (Traits.Attributes || FSprites)
      LoadScreenPalette(FData, size_t(FLength), MsxScreen7PaletteAddress, true, 16);
    auto bitmap = std::make_unique<TPxBitmap24>(Width, Height);
    for (int32_t y = 0; y < Height; ++y) {
      const bool second = FPage2 && y % 2 != 0;
      const int64_t start = int64_t(FPage2 ? y / 2 : y) * YjkLineBytes;
      const int64_t length = second ? FPage2Length : FLength;
      const uint8_t *at = (second ? FPage2 : FData) + std::min(start, length);
      for (int32_t group = 0; group < Width / 4; ++group) {
        int64_t remaining = std::clamp<int64_t>(length - start - 4 * group, 0, 4);
        DecodeGroup(*bitmap, group, y, at, remaining);
      }
    }
    // The sprites (mode 2) in the palette's colours; with a second page, row y shows screen line y div 2.
    if (FSprites)
      DrawSprites(*bitmap, Traits.Attributes ? 10 : 12, FData, size_t(FLength), SpriteAttributes, SpritePatterns,
                  FPage2 != nullptr);
    return bitmap;
  }

private:
  const uint8_t *FData = nullptr;
  int64_t FLength = 0;
  const uint8_t *FPage2 = nullptr;
  int64_t FPage2Length = 0;
  bool FSprites = false;
};

// ---- COPY pictures ----

template <const TPxYjkScreenTraits &Traits> class TPxGLYjkEngine final : public TPxYjkEngine {
public:
  TPxGLYjkEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource) : TPxYjkEngine(AClass, ASource, Traits) {
    const uint8_t *d = ASource.Data();
    Width = LE16(d);
    Height = LE16(d + 2);
    PxCheckReaderPictureSize(Width, Height);
    BitsPerPixel = Traits.Attributes ? 12 : 15;
    PixelAspect = 12;
    Description = "MSX2" + SizeSuffix() + Traits.Screen + " image";
    if (Traits.Attributes)
      LoadCompanionPalette(ASource.Ext() == ".glb" || ASource.Ext() == ".shb" ? "plb" : "pla", 16);
    SayPalettesLeftOut("the picture shows the default palette");
  }

  // 11 with an own extension, 9 with another, for a picture of exactly width x height + 4 bytes.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    const int64_t size = ASource.Size();
    if (size <= int64_t(MsxCopyHeaderSize) || !CheckCopyImageSize(ASource.Data(), size_t(size)))
      return 0;
    const uint8_t *d = ASource.Data();
    if (size != int64_t(LE16(d)) * int64_t(LE16(d + 2)) + int64_t(MsxCopyHeaderSize))
      return 0;
    return HasExtension(ASource.Ext(), Traits.CopyExtensions) ? 11 : 9;
  }

  // One running data pointer: a line takes exactly width bytes, its last group fewer than 4 when the
  // width is not a multiple of 4.
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    if (Traits.Attributes)
      LoadPalette(16);
    auto bitmap = std::make_unique<TPxBitmap24>(Width, Height);
    const uint8_t *at = Source->Data() + MsxCopyHeaderSize;
    for (int32_t y = 0; y < Height; ++y) {
      int64_t remaining = Width;
      for (int32_t group = 0; group < (Width + 3) / 4; ++group)
        DecodeGroup(*bitmap, group, y, at, remaining);
    }
    return bitmap;
  }
};

using TPxSCAEngine = TPxSCYjkEngine<Scr10Traits>;
using TPxGLAEngine = TPxGLYjkEngine<Scr10Traits>;
using TPxSCCEngine = TPxSCYjkEngine<Scr12Traits>;
using TPxGLCEngine = TPxGLYjkEngine<Scr12Traits>;

const TPxReaderClass<TPxSCAEngine> SCAClass("TPxSCAEngine", &TPxSCAEngine::CanOpen);
const TPxReaderClass<TPxGLAEngine> GLAClass("TPxGLAEngine", &TPxGLAEngine::CanOpen);
const TPxReaderClass<TPxSCCEngine> SCCClass("TPxSCCEngine", &TPxSCCEngine::CanOpen);
const TPxReaderClass<TPxGLCEngine> GLCClass("TPxGLCEngine", &TPxGLCEngine::CanOpen);

} // namespace

void RegisterOpenPlatformMSXYjk(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.insert(AList.end(), {&SCAClass, &GLAClass, &SCCClass, &GLCClass});
}
