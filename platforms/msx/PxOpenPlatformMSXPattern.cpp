/*
 * Reads the pattern screens SCREEN 2, 3 and 4 through one class template, with a traits record for
 * what differs between them. CanOpen scores a file and must have accepted it before an engine is
 * built, because the constructor subtracts the header size without checking. The constructor
 * decides between MSX and MSX2, looks for a palette file and words what is missing. GetBitmap
 * relies on those decisions: it loads the palette, draws the picture from the tables and puts the
 * sprites on top. Table bytes past the end of the data read as 0, so a short file still gives a
 * full-size picture.
 */
#include "PxOpenPlatformMSXPattern.h"

#include "PxBitmaps.h"
#include "PxOpenPlatformMSXBase.h"
#include "PxPaletteType.h"
#include "PxPlatformMSX.h"
#include "PxPlatformMSXPattern.h"
#include "PxPlatformTMS9918.h"
#include "PxReaderToolkit.h"
#include "PxTextCompare.h"

#include <algorithm>
#include <string>

namespace {

// What distinguishes the three readers.
struct TPxMSXPatternTraits {
  // Also selects the drawing: 3 takes the multicolour layout without sprites, the others the
  // pattern tables.
  int32_t Screen;
  // The first one is special: sprites are drawn only for a file that bears it. Unused places are
  // null and are skipped in CanOpen.
  const char *Extensions[4];   // own extensions
  // These count the BSAVE header, while MinimumData does not.
  int32_t Sizes[2];            // exact file sizes
  int32_t MinimumData;         // screen data an own extension needs
  // It need not be among Extensions: ".s04" is not, so such a file gets in only by its exact size.
  const char *PaletteBsaveExt; // the extension whose name looks for a ".pal" file
  int32_t PaletteAddress;
  int32_t Width, Height;
};

// The sizes are those of Sc4Traits too, so under a foreign extension both readers give the same
// score; only the extension tells the two screens apart.
constexpr TPxMSXPatternTraits Sc2Traits{2,
                                        {".sc2", ".s02", ".sr2", ".grp"},
                                        {MsxScr2FileSize, MsxScr4FileSize},
                                        0x3800,
                                        ".s02",
                                        MsxScr2PaletteAddress,
                                        TmsWidth,
                                        TmsHeight};
constexpr TPxMSXPatternTraits Sc4Traits{4,
                                        {".sc4", ".sr4", nullptr, nullptr},
                                        {MsxScr2FileSize, MsxScr4FileSize},
                                        0x3800,
                                        ".s04",
                                        MsxScr2PaletteAddress,
                                        TmsWidth,
                                        TmsHeight};
constexpr TPxMSXPatternTraits Sc3Traits{3,
                                        {".sc3", ".s03", ".sr3", nullptr},
                                        {MsxScr3FileSize, MsxScr4FileSize},
                                        TmsMulticolorTableSize,
                                        ".s03",
                                        MsxScr3PaletteAddress,
                                        TmsMulticolorWidth,
                                        TmsMulticolorHeight};

template <const TPxMSXPatternTraits &Traits> class TPxMSXPatternEngine final : public TPxBaseMSXEngine {
public:
  TPxMSXPatternEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource) : TPxBaseMSXEngine(AClass, ASource) {
    FData = ASource.Data() + MsxBsaveHeaderSize;
    // Unsigned, and above 0 only because CanOpen refuses a file no longer than its header.
    FLength = static_cast<size_t>(ASource.Size()) - MsxBsaveHeaderSize;
    const std::string &ext = ASource.Ext();
    if (ext == Traits.PaletteBsaveExt)
      FindPaletteBsave(std::string(PxWithoutExtension(ASource.FileName())), false);
    const bool wholeMemory = FLength >= static_cast<size_t>(MsxScr2SpriteDataSize);
    // The data must reach the end of the sprite tables; a ".sr2" or ".grp" shows no sprites even
    // when it does.
    FSprites = Traits.Screen != 3 && ext == Traits.Extensions[0] && wholeMemory;
    // Both uses of the minimum belong together: when the data stops before the palette address,
    // the pointer stays at its end and the length is 0 instead of wrapping.
    const bool registers = MsxPaletteValid(FData + std::min(FLength, size_t(Traits.PaletteAddress)),
                                           FLength - std::min(FLength, size_t(Traits.PaletteAddress)), 16);
    // A file that ends before its header's end address: a SCREEN 2 saved as the whole 16 KB is an MSX2
    // screen all the same; what it may lack of the whole file is said.
    int64_t stated = 0;
    const bool endsEarly = MsxBsaveEndsEarly(ASource.Data(), ASource.Size(), stated);
    // The length the file had when whole, so a cut file is classed as the full one would be.
    const int64_t saved = endsEarly ? stated : static_cast<int64_t>(FLength);
    switch (Traits.Screen) {
    // The full memory size, valid palette registers or a usable palette file each suffice to make
    // it MSX2.
    case 2: FMsx2 = saved == MsxScr2SpriteDataSize || registers || HasPaletteBsave(); break;
    case 4: FMsx2 = true; break;
    default: FMsx2 = registers || HasPaletteBsave(); break;
    }
    Width = Traits.Width;
    Height = Traits.Height;
    BitsPerPixel = 4;
    PixelAspect = 12; // "1.138:1"
    Description =
        std::string(FMsx2 ? "MSX2" : "MSX") + SizeSuffix() + " screen " + std::to_string(Traits.Screen) + " image";
    if (FMsx2)
      SetMsxPaletteTypes();
    // Set for a plain MSX screen as well, which offers no palette types, so that Scale31 is false
    // for it.
    PaletteType = ptMSX9938;
    // A ".pal" there that cannot be used is left out: the screen is read as without it, and that is said.
    SayPalettesLeftOut(ScreenPaletteShown(FData, FLength, Traits.PaletteAddress, 16));
    if (endsEarly) {
      const int64_t paletteEnd = int64_t{Traits.PaletteAddress} + MsxPaletteAreaSize;
      // The palette counts as lost only if the whole file reached past it and this one does not;
      // with a palette file in use its loss would not show.
      const bool palette = !HasPaletteBsave() && stated >= paletteEnd && static_cast<int64_t>(FLength) < paletteEnd;
      const bool sprites =
          Traits.Screen != 3 && ext == Traits.Extensions[0] && stated >= MsxScr2SpriteDataSize && !wholeMemory;
      // The line count is 0, so a cut in the picture tables is not put into words; only the
      // palette and the sprites are.
      SayScreenEndsEarly("SCREEN " + std::to_string(Traits.Screen), 0, palette, sprites);
    }
  }

  // Own extension: 3 with the minimum data and the id, 11 with an exact size too; another extension: 9
  // for an exact size with a header at 0 executing at 0.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    const int64_t size = ASource.Size();
    if (size <= static_cast<int64_t>(MsxBsaveHeaderSize))
      return 0;
    const bool exact = std::find(std::begin(Traits.Sizes), std::end(Traits.Sizes), size) != std::end(Traits.Sizes);
    const std::string &ext = ASource.Ext();
    if (std::any_of(std::begin(Traits.Extensions), std::end(Traits.Extensions),
                    [&](const char *e) { return e && ext == e; })) {
      // An own extension is not enough: with too little data or no BSAVE header the file is
      // refused, even at an exact size.
      if (size - static_cast<int64_t>(MsxBsaveHeaderSize) < Traits.MinimumData ||
          !IsBsaveHeader(ASource.Data(), static_cast<size_t>(size)))
        return 0;
      return exact ? 11 : 3;
    }
    // A ".bin" of an exact size scores 9 here, below the 11 that the same file would get under an
    // own extension.
    return exact && CheckBsaveHeader(ASource.Data(), static_cast<size_t>(size), size, 0, 0) ? 9 : 0;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    // No companion palette is looked up in this class, so the colours come from the ".pal" file,
    // the stored registers or the default that FMsx2 selects.
    LoadScreenPalette(FData, FLength, Traits.PaletteAddress, FMsx2, 16);
    auto bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
    if (Traits.Screen == 3) {
      for (int32_t y = 0; y < Height; ++y)
        for (int32_t x = 0; x < Width; x += 2) {
          // One byte holds two pixels, the left one in the high nibble, hence the step of 2.
          const uint8_t byte = At(TmsNibbleByte(x, y));
          bitmap->SetPixel(x, y, byte >> 4);
          bitmap->SetPixel(x + 1, y, byte & 15);
        }
      return bitmap;
    }
    for (int32_t row = 0; row < Height / 8; ++row)
      for (int32_t column = 0; column < Width / 8; ++column) {
        // The name table has 32 names a row: row 2, column 5 is entry 69.
        const int32_t name = At(MsxScr2NameAddress + 32 * row + column);
        for (int32_t k = 0; k < 8; ++k) {
          const int32_t at = 8 * (256 * (row / 8) + name) + k;
          const uint8_t colors = At(MsxScr2ColorAddress + at);
          Put1BitPixels(*bitmap, At(MsxScr2PatternAddress + at), colors & 15, colors >> 4, column, 8 * row + k, 8);
        }
      }
    // Comes after the tiles, which would otherwise paint over the sprites. SCREEN 4 differs from
    // SCREEN 2 in the attribute address and, through the screen number, in the sprite mode.
    if (FSprites)
      DrawSprites(*bitmap, Traits.Screen, FData, FLength,
                  Traits.Screen == 4 ? MsxScr4SpriteAttributes : MsxScr2SpriteAttributes, MsxScr2SpritePatterns, false);
    return bitmap;
  }

private:
  // A byte of the screen data; 0 past its end.
  uint8_t At(int32_t AAddress) const { return static_cast<size_t>(AAddress) < FLength ? FData[AAddress] : 0; }

  // Points behind the header into the source's bytes, so table addresses serve directly as
  // offsets.
  const uint8_t *FData = nullptr;
  size_t FLength = 0;
  bool FSprites = false;
  bool FMsx2 = false;
};

using TPxSC2Engine = TPxMSXPatternEngine<Sc2Traits>;
using TPxSC3Engine = TPxMSXPatternEngine<Sc3Traits>;
using TPxSC4Engine = TPxMSXPatternEngine<Sc4Traits>;

// These objects live as long as the program, so the references handed out below can be kept as
// pointers in a reader list.
const TPxReaderClass<TPxSC2Engine> SC2Class("TPxSC2Engine", &TPxSC2Engine::CanOpen);
const TPxReaderClass<TPxSC3Engine> SC3Class("TPxSC3Engine", &TPxSC3Engine::CanOpen);
const TPxReaderClass<TPxSC4Engine> SC4Class("TPxSC4Engine", &TPxSC4Engine::CanOpen);

} // namespace

const TPxSourceEngineClass &MsxSC2Reader() {
  return SC2Class;
}
const TPxSourceEngineClass &MsxSC3Reader() {
  return SC3Class;
}
const TPxSourceEngineClass &MsxSC4Reader() {
  return SC4Class;
}
