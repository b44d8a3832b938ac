/*
 * Reads the MSX2 bitmap screens, SCREEN 5 to 8, in three storage forms: memory dumps behind a
 * BSAVE header, run-length packed screens, and COPY rectangles with their own size in front. Each
 * form is one class template, set up per screen by constants, and works in the same order: CanOpen
 * scores the file, the constructor sets the geometry and looks for companion files, GetBitmap
 * fills the palette and unpacks the pixels. The constructors and GetBitmap lean on the sizes
 * CanOpen has checked. The registration at the end lists these readers together with those of the
 * other MSX modules.
 */
#include "PxOpenPlatformMSX.h"

#include "PxOpenPlatformG9B.h"
#include "PxOpenPlatformMSXBase.h"
#include "PxOpenPlatformMSXPacked.h"
#include "PxOpenPlatformMSXPattern.h"
#include "PxOpenPlatformMSXYjk.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformMSX.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"
#include "PxTextCompare.h"
#include "SysUtils.h"
#include "zorvSwap.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- BSAVE screen files ----

// What distinguishes the SCREEN 5 to 8 readers.
struct TPxMSXScreenTraits {
  int32_t Screen;
  const char *Extensions[5]; // own extensions, the first the plain screen file's
  // The unused zeros cannot match a file, because CanOpen refuses sizes up to the header's before
  // it searches here.
  int64_t Sizes[4];          // exact file sizes (0: unused)
  // Counted without the BSAVE header, unlike Sizes and PageFileSize, which are sizes of whole
  // files.
  int32_t MinimumData;
  int32_t PaletteAddress; // -1: none (SCREEN 8)
  int32_t Width;
  int32_t Bits;
  int32_t LineBytes;
  int32_t PageFileSize;      // second page size
  const char *SecondPageExt; // "s15"
  const char *PaletteExt;    // companion of the ".srN" name, or nullptr
  // Far enough to take in both tables below; with less data the sprites are not drawn.
  int32_t SpriteData;        // screen data needed for sprites
  int32_t SpriteAttributes;
  int32_t SpritePatterns;
  uint8_t Aspect;
  uint8_t InterlacedAspect;
};

// 0x6A00 is 212 lines of 128 bytes, and with the 7 bytes of the BSAVE header it makes the listed
// size 27143. The sprite patterns run from 0x7800 for 2048 bytes, so sprites need data up to
// 0x8000, which is the listed size 32775.
constexpr TPxMSXScreenTraits Sc5Traits{5,
                                       {"sc5", "s05", "sr5", "ge5", nullptr},
                                       {27143, 30375, 30471, 32775},
                                       0x6A00,
                                       MsxScreen5PaletteAddress,
                                       256,
                                       4,
                                       MsxScreen5LineBytes,
                                       MsxScreen5PageFileSize,
                                       "s15",
                                       "pl5",
                                       0x8000,
                                       0x7600,
                                       0x7800,
                                       12,
                                       18};
// The same memory layout as SCREEN 5: 512 pixels at 2 bits fill the same 128 bytes as 256 pixels
// at 4 bits.
constexpr TPxMSXScreenTraits Sc6Traits{6,
                                       {"sc6", "s06", "sr6", nullptr, nullptr},
                                       {27143, 30351, 30375, 32775},
                                       0x6A00,
                                       MsxScreen5PaletteAddress,
                                       512,
                                       2,
                                       MsxScreen5LineBytes,
                                       MsxScreen5PageFileSize,
                                       "s16",
                                       "pl6",
                                       0x8000,
                                       0x7600,
                                       0x7800,
                                       2,
                                       12};
// Lines are twice as long as in SCREEN 5, so the picture alone takes 212 * 256 = 0xD400 bytes.
// Here the sprite attributes lie above the patterns: 0xFA00 plus 128 bytes gives the 64128 needed.
constexpr TPxMSXScreenTraits Sc7Traits{7,
                                       {"sc7", "s07", "sr7", "ge7", nullptr},
                                       {54279, 64167, 0, 0},
                                       0xD400,
                                       MsxScreen7PaletteAddress,
                                       512,
                                       4,
                                       MsxScreen7LineBytes,
                                       MsxScreen8FileSize,
                                       "s17",
                                       "pl7",
                                       64128,
                                       0xFA00,
                                       0xF000,
                                       2,
                                       12};
// No palette address and no palette extension: the 256 colours are fixed, and GetBitmap fills them
// in without reading the file.
constexpr TPxMSXScreenTraits Sc8Traits{8,
                                       {"sc8", "s08", "sr8", "ge8", "pic"},
                                       {54279, 64135, 0, 0},
                                       0xD400,
                                       -1,
                                       256,
                                       8,
                                       MsxScreen7LineBytes,
                                       MsxScreen8FileSize,
                                       "s18",
                                       nullptr,
                                       64128,
                                       0xFA00,
                                       0xF000,
                                       12,
                                       18};

bool IsOwnExtension(const TPxMSXScreenTraits &ATraits, const std::string &AExt) {
  // The comparison starts behind the dot. The length test comes first because compare with a start
  // past the end of an empty string throws, and the empty slots of the table are skipped.
  for (const char *e : ATraits.Extensions)
    if (e && AExt.size() > 1 && AExt.compare(1, std::string::npos, e) == 0)
      return true;
  return false;
}

template <const TPxMSXScreenTraits &Traits> class TPxSCEngine final : public TPxBaseMSXEngine {
public:
  TPxSCEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource) : TPxBaseMSXEngine(AClass, ASource) {
    // Relies on CanOpen having refused files no longer than the header; otherwise the unsigned
    // length below would wrap round.
    FData = ASource.Data() + MsxBsaveHeaderSize;
    FLength = static_cast<size_t>(ASource.Size()) - MsxBsaveHeaderSize;
    // A screen saved only as far as its picture goes: the lines its header holds, the rest blank.
    if (FLength < static_cast<size_t>(Traits.MinimumData))
      FLength = std::min(FLength, static_cast<size_t>(MsxPartialScreenLength(ASource.Data(), ASource.Size())));
    const std::string ext = ASource.Ext();
    const std::string base = std::string(PxWithoutExtension(ASource.FileName()));
    // The extension decides which companions are looked for: the plain one a second page by
    // extension, the ".s0N" one a second page by digit and then a palette file, the ".srN" one a
    // palette by extension. With any other extension the file stands alone.
    if (ext == std::string(".") + Traits.Extensions[0]) {
      FindSecondPage(base + "." + Traits.SecondPageExt, Traits.PageFileSize);
      // Tested on the length after the cut above, and for the plain extension alone: the other
      // names never show sprites.
      FSprites = FLength >= static_cast<size_t>(Traits.SpriteData);
    } else if (ext == std::string(".") + Traits.Extensions[1]) {
      // "pic0.s05" looks for "pic1.s05"; a name that does not end in 0 has no partner.
      if (!base.empty() && base.back() == '0')
        FindSecondPageByDigit(base.substr(0, base.size() - 1) + "1" + ext);
      // Has to follow the page search, since whether a second page was found is passed on.
      if (Traits.PaletteAddress >= 0)
        FindPaletteBsave(base, FPage2 != nullptr);
    } else if (ext == std::string(".") + Traits.Extensions[2] && Traits.PaletteExt)
      LoadCompanionPalette(Traits.PaletteExt, GetPaletteColorCount());
    Width = Traits.Width;
    // Two pages are woven line by line, which doubles the height; the aspect below changes with
    // it.
    Height = FPage2 ? 2 * MsxScreenLines : MsxScreenLines;
    BitsPerPixel = Traits.Bits;
    PixelAspect = FPage2 ? Traits.InterlacedAspect : Traits.Aspect;
    Description =
        "MSX2" + SizeSuffix() + " screen " + std::to_string(Traits.Screen) + (FPage2 ? " interlaced" : "") + " image";
    SetMsxPaletteTypes();
    // A second page or palette file that is there but cannot be used is left out: the picture is the one
    // this file shows alone, and that is said.
    if (FPageLeftOut)
      SaySecondPageLeftOut(*FPageLeftOut, FPageNeeded);
    SayPalettesLeftOut(ScreenPaletteShown(FData, FLength, Traits.PaletteAddress, GetPaletteColorCount()));
    // A file that ends before its header's end address (the lines are all there: less data is refused)
    // may lack the palette registers and the sprite tables the whole file holds.
    int64_t stated = 0;
    if (MsxBsaveEndsEarly(ASource.Data(), ASource.Size(), stated)) {
      const int64_t held = ASource.Size() - static_cast<int64_t>(MsxBsaveHeaderSize);
      const int64_t paletteEnd = int64_t{Traits.PaletteAddress} + MsxPaletteEntrySize * GetPaletteColorCount();
      // The palette is reported missing when the header promises data past its end, the file stops
      // before that end, and no companion has supplied the colours instead.
      const bool palette = Traits.PaletteAddress >= 0 && !HasCompanion() && !HasPaletteBsave() &&
                           stated >= paletteEnd && held < paletteEnd;
      const bool sprites = ext == std::string(".") + Traits.Extensions[0] && stated >= Traits.SpriteData && !FSprites;
      SayScreenEndsEarly("SCREEN " + std::to_string(Traits.Screen), 0, palette, sprites);
    }
  }

  // SCREEN 8 answers 16 as well, though its 256 colours come from FillMsxScreen8Palette and not
  // from this count.
  int32_t GetPaletteColorCount() const override { return Traits.Bits == 2 ? 4 : 16; }

  // Own extension: 3 with the minimum data and the id, 11 with an exact size too, and 3 for less data
  // when the header starts at 0 and holds at least one whole line; another extension: 9 for an exact size
  // with a header at 0 executing at 0.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    const int64_t size = ASource.Size();
    // Besides refusing empty files, this keeps the subtraction of the header size below above
    // zero.
    if (size <= static_cast<int64_t>(MsxBsaveHeaderSize))
      return 0;
    const bool exact = std::find(std::begin(Traits.Sizes), std::end(Traits.Sizes), size) != std::end(Traits.Sizes);
    if (IsOwnExtension(Traits, ASource.Ext())) {
      // A SCREEN 5 file of 10007 bytes has 10000 of the 27136 data bytes, so it goes this way and
      // its header decides.
      if (size - static_cast<int64_t>(MsxBsaveHeaderSize) < Traits.MinimumData)
        return MsxPartialScreenLength(ASource.Data(), size) >= Traits.LineBytes ? 3 : 0;
      if (!IsBsaveHeader(ASource.Data(), static_cast<size_t>(size)))
        return 0;
      return exact ? 11 : 3;
    }
    // Without a fitting extension the size and the header are the only evidence, so both must
    // match exactly.
    return exact && CheckBsaveHeader(ASource.Data(), static_cast<size_t>(size), size, 0, 0) ? 9 : 0;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    std::unique_ptr<TPxBitmap> bitmap;
    if (Traits.Bits == 8) {
      FillMsxScreen8Palette(*Palette, Scale31());
      // Sprites in SCREEN 8 have colours of their own beside the 256 of the picture, so with
      // sprites the bitmap holds RGB values and the pixels are converted as they are read.
      bitmap = FSprites ? std::unique_ptr<TPxBitmap>(std::make_unique<TPxBitmap24>(Width, Height))
                        : std::make_unique<TPxBitmap8>(Width, Height, Palette.get());
    } else {
      LoadScreenPalette(FData, FLength, Traits.PaletteAddress, true, GetPaletteColorCount());
      bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
    }
    const int32_t perByte = 8 / Traits.Bits;
    // Each line's pixels as far as the data goes, written at once.
    std::vector<int32_t> pixels(static_cast<size_t>(Traits.LineBytes) * perByte);
    for (int32_t y = 0; y < Height; ++y) {
      const bool second = FPage2 && y % 2 != 0;
      const int32_t line = FPage2 ? y / 2 : y;
      const uint8_t *data = second ? FPage2 : FData;
      const size_t length = second ? FPage2Length : FLength;
      const size_t start = static_cast<size_t>(line) * Traits.LineBytes;
      int32_t count = 0;
      for (int32_t column = 0; column < Traits.LineBytes; ++column) {
        // Each page is held to its own length. At the end of the data count stays short, and the
        // rest of the line keeps what the new bitmap had.
        if (start + column >= length)
          break;
        const uint8_t byte = data[start + column];
        for (int32_t i = 0; i < perByte; ++i) {
          // The leftmost pixel is in the highest bits. At 2 bits the shifts are 6, 4, 2 and 0, so
          // a byte 0x1B gives 0, 1, 2, 3; at 8 bits the shift is 0 and the byte is the value.
          const int32_t shift = 8 - Traits.Bits * (i + 1);
          const int32_t value = (byte >> shift) & ((1 << Traits.Bits) - 1);
          pixels[static_cast<size_t>(count++)] =
              FSprites && Traits.Bits == 8 ? ToRGB(Palette->GetStdRGB(value)) : value;
        }
      }
      bitmap->SetPixels(0, y, pixels.data(), count);
    }
    // Comes last because the sprites lie over the picture. Their tables are read from this file
    // even when there are two pages.
    if (FSprites)
      DrawSprites(*bitmap, Traits.Screen, FData, FLength, Traits.SpriteAttributes, Traits.SpritePatterns,
                  FPage2 != nullptr);
    return bitmap;
  }

private:
  // Both callers have tested the size and the header first, which the subtraction needs. The bytes
  // are not copied, so the source's record must remain while the engine is in use.
  void SetSecondPage(const TPxLoadSourceRec *APage) {
    FPage2 = APage->Data + MsxBsaveHeaderSize;
    FPage2Length = static_cast<size_t>(APage->Size) - MsxBsaveHeaderSize;
  }

  // The page of the same name with the second page's extension: at least AMinSize bytes after a BSAVE
  // id.  One that is there but shorter, unreadable or without the id is left out.
  void FindSecondPage(const std::string &AName, int32_t AMinSize) {
    const TPxLoadSourceRec *page = Source->GetFile(AName);
    if (!page)
      return;
    if (page->Size >= AMinSize && IsBsaveHeader(page->Data, static_cast<size_t>(page->Size)))
      SetSecondPage(page);
    else {
      FPageLeftOut = page;
      // A zero tells that the length was sufficient and something else was wrong with the page.
      FPageNeeded = page->Size < AMinSize ? AMinSize : 0;
    }
  }

  // "name1" beside "name0": exactly the page's size with its header.  Such a file that is unreadable,
  // has the page's size but not its header, or is shorter and begins as the page's header does (a page cut
  // short) is left out; a file of another size and header is a picture of its own (pictures numbered
  // 0, 1, 2) and is passed over unsaid.
  void FindSecondPageByDigit(const std::string &AName) {
    const TPxLoadSourceRec *page = Source->GetFile(AName);
    if (!page)
      return;
    const int32_t size = page->Size;
    // A header alone is not enough here, since a neighbour ending in 1 may well be a separate
    // picture.
    if (size == Traits.PageFileSize && CheckBsaveHeader(page->Data, static_cast<size_t>(size), size, 0, 0)) {
      SetSecondPage(page);
      return;
    }
    // Builds the header a complete page would have and compares as much of it as the file holds: a
    // file of 3 bytes is compared over 3 bytes, and an empty one counts as cut.
    uint8_t header[MsxBsaveHeaderSize];
    WriteBsaveHeader(header, Traits.PageFileSize - static_cast<int32_t>(MsxBsaveHeaderSize), 0);
    const bool cut = size < Traits.PageFileSize &&
                     std::equal(page->Data, page->Data + std::min<size_t>(size, MsxBsaveHeaderSize), header);
    if (page->Unreadable || size == Traits.PageFileSize || cut) {
      FPageLeftOut = page;
      FPageNeeded = Traits.PageFileSize;
    }
  }

  // Points behind the BSAVE header into the load source's bytes.
  const uint8_t *FData = nullptr;
  // Bytes of screen data to use, which can be fewer than the file holds when only part of the
  // screen was saved.
  size_t FLength = 0;
  // Null means a single page. Height, aspect, the choice of lines and the sprite drawing depend on
  // this pointer.
  const uint8_t *FPage2 = nullptr;
  size_t FPage2Length = 0;
  bool FSprites = false;
  const TPxLoadSourceRec *FPageLeftOut = nullptr; // a second page there but not used
  int32_t FPageNeeded = 0;
};

// ---- Run-length files ----

template <int32_t Screen, int32_t W, int32_t Bits, uint8_t Aspect> class TPxSREngine final : public TPxBaseMSXEngine {
public:
  TPxSREngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource) : TPxBaseMSXEngine(AClass, ASource) {
    Width = W;
    Height = MsxScreenLines;
    BitsPerPixel = Bits;
    PixelAspect = Aspect;
    Description = "MSX2" + SizeSuffix() + " screen " + std::to_string(Screen) + " image";
    SetMsxPaletteTypes();
    // The two names are enough because the 4-bit readers made from this template are those of
    // SCREEN 5 and 7; SCREEN 8 has no palette to load.
    if (Bits == 4)
      LoadCompanionPalette(Screen == 5 ? "pl5" : "pl7", 16);
    SayPalettesLeftOut("the picture shows the default palette");
  }

  static uint8_t CanOpen(TPxLoadSource &ASource) {
    const int64_t size = ASource.Size();
    // The length is tested before the header bytes are looked at. A file that is only a header
    // passes and gives a picture without any unpacked pixels.
    if (size < static_cast<int64_t>(MsxBsaveHeaderSize) ||
        !CheckBsaveHeaderFD(ASource.Data(), static_cast<size_t>(size), size, 0, 0))
      return 0;
    // TPxSCEngine takes the ".srN" names too, so the name does not settle which form a file has;
    // the header check before this does.
    return ASource.Ext() == ".sr" + std::to_string(Screen) ? 11 : 9;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    std::unique_ptr<TPxBitmap> bitmap;
    if (Bits == 8) {
      FillMsxScreen8Palette(*Palette, Scale31());
      bitmap = std::make_unique<TPxBitmap8>(Width, Height, Palette.get());
    } else {
      LoadPalette(16);
      bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
    }
    TPxMsxRunReader reader(Source->Data() + MsxBsaveHeaderSize,
                           static_cast<size_t>(Source->Size()) - MsxBsaveHeaderSize);
    const int64_t total = int64_t{Width} * Height;
    uint8_t byte = 0;
    for (int64_t at = 0; at < total && reader.Next(byte);) {
      if (Bits == 8)
        bitmap->SetPixel(static_cast<int32_t>(at % Width), static_cast<int32_t>(at / Width), byte), ++at;
      else
        for (int32_t i = 0; i < 2 && at < total; ++i, ++at)
          bitmap->SetPixel(static_cast<int32_t>(at % Width), static_cast<int32_t>(at / Width),
                           i == 0 ? byte >> 4 : byte & 15);
    }
    return bitmap;
  }
};

// ---- COPY pictures ----

template <int32_t Screen, int32_t Bits, uint8_t Aspect> class TPxGLEngine final : public TPxBaseMSXEngine {
public:
  TPxGLEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource) : TPxBaseMSXEngine(AClass, ASource) {
    // The width and then the height, low byte first: 00 01 D4 00 is 256 by 212. They come from the
    // file, so they are checked before any bitmap is made.
    Width = ASource.Data()[0] | (ASource.Data()[1] << 8);
    Height = ASource.Data()[2] | (ASource.Data()[3] << 8);
    PxCheckReaderPictureSize(Width, Height);
    BitsPerPixel = Bits;
    PixelAspect = Aspect;
    Description = "MSX2" + SizeSuffix() + " screen " + std::to_string(Screen) + " image";
    SetMsxPaletteTypes();
    if (Bits != 8)
      LoadCompanionPalette(Screen == 5 ? "pl5" : Screen == 6 ? "pl6" : "pl7", GetPaletteColorCount());
    SayPalettesLeftOut("the picture shows the default palette");
  }

  int32_t GetPaletteColorCount() const override { return Bits == 2 ? 4 : 16; }

  // Rounds up once for the whole picture, not for each row: 3 by 3 pixels at 4 bits are 36 bits
  // and take 5 bytes, where padded rows would take 6. The 64-bit arguments keep the largest 16-bit
  // sizes from overflowing.
  static int64_t ExactSize(int64_t AWidth, int64_t AHeight) {
    return (AWidth * AHeight * Bits + 7) / 8 + static_cast<int64_t>(MsxCopyHeaderSize);
  }

  static uint8_t CanOpen(TPxLoadSource &ASource) {
    const int64_t size = ASource.Size();
    if (size <= static_cast<int64_t>(MsxCopyHeaderSize) ||
        !CheckCopyImageSize(ASource.Data(), static_cast<size_t>(size)))
      return 0;
    const uint8_t *d = ASource.Data();
    // GetBitmap reads its pixels without testing for the end of the data and depends on this
    // equality. A file with even one byte too many is refused.
    if (size != ExactSize(LE16(d), LE16(d + 2)))
      return 0;
    const std::string ext = ASource.Ext(), n = std::to_string(Screen);
    return ext == ".gl" + n || ext == ".sh" + n ? 11 : 9;
  }

  // The pixels run on from row to row inside a byte.
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    std::unique_ptr<TPxBitmap> bitmap;
    if (Bits == 8) {
      FillMsxScreen8Palette(*Palette, Scale31());
      bitmap = std::make_unique<TPxBitmap8>(Width, Height, Palette.get());
    } else {
      LoadPalette(GetPaletteColorCount());
      bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
    }
    const uint8_t *pixels = Source->Data() + MsxCopyHeaderSize;
    const int64_t total = int64_t{Width} * Height;
    const int32_t perByte = 8 / Bits;
    for (int64_t at = 0; at < total; ++at) {
      // At 2 bits, pixel 5 is in byte 1 with a shift of 4, whatever the width; a row of odd width
      // simply ends inside a byte and the next one goes on from there.
      const uint8_t byte = pixels[at / perByte];
      const int32_t shift = 8 - Bits * static_cast<int32_t>(at % perByte + 1);
      bitmap->SetPixel(static_cast<int32_t>(at % Width), static_cast<int32_t>(at / Width),
                       (byte >> shift) & ((1 << Bits) - 1));
    }
    return bitmap;
  }
};

using TPxSC5Engine = TPxSCEngine<Sc5Traits>;
using TPxSC6Engine = TPxSCEngine<Sc6Traits>;
using TPxSC7Engine = TPxSCEngine<Sc7Traits>;
using TPxSC8Engine = TPxSCEngine<Sc8Traits>;
using TPxSR5Engine = TPxSREngine<5, 256, 4, 12>;
using TPxSR7Engine = TPxSREngine<7, 512, 4, 2>;
using TPxSR8Engine = TPxSREngine<8, 256, 8, 12>;
using TPxGL5Engine = TPxGLEngine<5, 4, 12>;
using TPxGL6Engine = TPxGLEngine<6, 2, 2>;
using TPxGL7Engine = TPxGLEngine<7, 4, 2>;
using TPxGL8Engine = TPxGLEngine<8, 8, 12>;

// One reader object per screen and form. The list stores their addresses, so they are defined at
// namespace scope and last as long as the program; their order here has no effect on the list.
const TPxReaderClass<TPxSC5Engine> SC5Class("TPxSC5Engine", &TPxSC5Engine::CanOpen);
const TPxReaderClass<TPxSR5Engine> SR5Class("TPxSR5Engine", &TPxSR5Engine::CanOpen);
const TPxReaderClass<TPxGL5Engine> GL5Class("TPxGL5Engine", &TPxGL5Engine::CanOpen);
const TPxReaderClass<TPxSC6Engine> SC6Class("TPxSC6Engine", &TPxSC6Engine::CanOpen);
const TPxReaderClass<TPxGL6Engine> GL6Class("TPxGL6Engine", &TPxGL6Engine::CanOpen);
const TPxReaderClass<TPxSC7Engine> SC7Class("TPxSC7Engine", &TPxSC7Engine::CanOpen);
const TPxReaderClass<TPxSR7Engine> SR7Class("TPxSR7Engine", &TPxSR7Engine::CanOpen);
const TPxReaderClass<TPxGL7Engine> GL7Class("TPxGL7Engine", &TPxGL7Engine::CanOpen);
const TPxReaderClass<TPxSC8Engine> SC8Class("TPxSC8Engine", &TPxSC8Engine::CanOpen);
const TPxReaderClass<TPxSR8Engine> SR8Class("TPxSR8Engine", &TPxSR8Engine::CanOpen);
const TPxReaderClass<TPxGL8Engine> GL8Class("TPxGL8Engine", &TPxGL8Engine::CanOpen);

} // namespace

// The readers in their list order: SCREEN 2 to 4, SCREEN 5 (CMP after GL5), SCREEN 6 (STP and PCT after
// GL6), SCREEN 7 and 8, then the SCREEN 10/12 and the V9990 readers.
void RegisterOpenPlatformMSX(std::vector<const TPxSourceEngineClass *> &AList) {
  // A reader defined above is not offered until its address stands in this list.
  AList.insert(AList.end(), {&MsxSC2Reader(), &MsxSC3Reader(), &MsxSC4Reader(), &SC5Class, &SR5Class, &GL5Class,
                             &MsxCMPReader(), &SC6Class, &GL6Class, &MsxSTPReader(), &MsxPCTReader(), &SC7Class,
                             &SR7Class, &GL7Class, &SC8Class, &SR8Class, &GL8Class});
  RegisterOpenPlatformMSXYjk(AList);
  RegisterOpenPlatformG9B(AList);
}
