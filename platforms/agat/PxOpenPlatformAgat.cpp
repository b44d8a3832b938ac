/*
 * Recognises Agat picture files by exact size and turns them into bitmaps. A static CanOpen reads
 * the length word in the header and answers 0 for a refusal. The engine's constructor then checks
 * the size again, finds the data and, in the full form, the trailer, and has SetupMode record
 * geometry, palette type and description. GetBitmap decodes later from that recorded state,
 * building the palette from PaletteType before it sets any pixel. The full form takes its mode
 * from the trailer; the fixed forms take theirs from template arguments, and both share one base
 * class with all the decoders.
 */
#include "PxOpenPlatformAgat.h"

#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPixelPacking.h"
#include "PxPlatformAgat.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"
#include "SysUtils.h"
#include "zorvSwap.h"

#include <memory>
#include <string>

namespace {

constexpr uint8_t AspectAgat = 13;    // "1:0.75"
constexpr uint8_t Aspect512x256 = 7;  // "2:3"
constexpr uint8_t Aspect128x256 = 19; // "8:3"

// The three pixel depths in the file: 1, 2 and 4 bits. SetupMode derives the expected data length
// from the value and GetBitmap picks the decoder by it.
enum class TAgatSetup : uint8_t { BlackWhite, FourColors, SixteenColors };

// The data length of a file: the word at 42 (0 for a file too short to hold it).
int32_t DataLengthOf(const TPxLoadSource &ASource) {
  // The 0 is no valid length anywhere: both CanOpen functions refuse it and the base constructor
  // throws on it.
  if (!ASource.Data() || ASource.Size() < AgatFilHeaderSize)
    return 0;
  return LE16(ASource.Data() + AgatFilLengthOffset);
}

uint8_t ExtensionAnswer(const TPxLoadSource &ASource) {
  // Both answers differ from 0, so a file with another extension is still accepted, only with the
  // lower number.
  return ASource.Ext() == ".fil" ? 11 : 9;
}

// Mode set-up and every decoder.  AData points at the picture data the recognition accepted.
class TPxAgatBaseSourceEngine : public TPxSourceEngine {
public:
  // ALength counts the data bytes alone, without header and trailer. ATrailerSize is 0 for the
  // fixed forms, which leaves FTrailer null.
  TPxAgatBaseSourceEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource, int32_t ALength,
                          int32_t ATrailerSize)
      : TPxSourceEngine(AClass, ASource), FLength(ALength) {
    // The recognition checked the size; an engine made without it must not read past the file.
    if (!ASource.Data() || ALength <= 0 ||
        static_cast<int64_t>(ASource.Size()) != int64_t{AgatFilHeaderSize} + ALength + ATrailerSize)
      throw Exception("Not an Agat picture of " + std::to_string(ALength) + " data bytes");
    // Set only after the size check, whose sum is taken in 64 bits so that a large length cannot
    // overflow it.
    FData = ASource.Data() + AgatFilHeaderSize;
    if (ATrailerSize > 0)
      FTrailer = FData + ALength;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    // Tested first because the band-palette mode also has FSetup at SixteenColors and would
    // otherwise be decoded as plain 4-bit pixels.
    if (FHam)
      return DecodeHam();
    switch (FSetup) {
    case TAgatSetup::BlackWhite: return DecodeBlackWhite();
    case TAgatSetup::FourColors: return DecodeColors(2);
    case TAgatSetup::SixteenColors: return DecodeColors(4);
    }
    return nullptr;
  }

protected:
  // The set-up of a mode: APaletteByte < 0 for the fixed forms, which have none.
  void SetupMode(TAgatSetup ASetup, int32_t AWidth, int32_t AHeight, uint8_t AAspect, bool ATwoFrames, bool ASplit,
                 int32_t APaletteByte) {
    // Runs at the end of each engine's constructor. It records what Row, DecodePlanes and
    // DecodeHam later rely on, and raises EOSError for a length or palette byte that does not fit
    // the mode.
    FSetup = ASetup;
    FTwoFrames = ATwoFrames;
    FSplit = ASplit;
    Width = AWidth;
    Height = AHeight;
    PixelAspect = AAspect;
    const int32_t frames = ATwoFrames ? 2 : 1;
    // The decoders read exactly the mode's data: a length that differs (an engine made for bytes the
    // recognition did not check) is refused here.
    const int32_t bits = ASetup == TAgatSetup::BlackWhite ? 1 : ASetup == TAgatSetup::FourColors ? 2 : 4;
    const bool ham = ASetup == TAgatSetup::SixteenColors && APaletteByte == AgatPaletteHam;
    // The band-palette mode has a length of its own, since its colour table follows the screen.
    // The others follow from the geometry: 256 x 256 at 2 bits is 16384 bytes, or 32768 with two
    // frames.
    if (FLength != (ham ? AgatHamDataSize : AWidth * AHeight * bits / 8 * frames))
      RaiseLastOSError(ERROR_INVALID_PARAMETER);
    const std::string gigascreen = ATwoFrames ? " gigascreen" : "";
    std::string kind;
    switch (ASetup) {
    case TAgatSetup::BlackWhite:
      BitsPerPixel = frames;
      Description = "Agat" + SizeSuffix() + " B/W" + gigascreen + " image";
      return;
    case TAgatSetup::FourColors:
      BitsPerPixel = 2 * frames;
      // Without a palette byte the file does not say which colours it wants, so a default is set
      // and all four palettes are listed as choices. With one, the byte fixes the type.
      if (APaletteByte < 0) {
        PaletteType = ptColoredBRGB;
        PaletteTypes = {ptColoredBRGB, ptColoredWRGB, ptGrayBRGB, ptGrayWRGB};
      } else
        switch (APaletteByte) {
        case 0: SetType(ptColoredBRGB, kind, " color"); break;
        case 16: SetType(ptColoredWRGB, kind, " color"); break;
        case 128: SetType(ptGrayBRGB, kind, " gray"); break;
        case 144: SetType(ptGrayWRGB, kind, " gray"); break;
        case 240: SetType(ptColored4096, kind, " palette"); break;
        default: RaiseLastOSError(ERROR_INVALID_PARAMETER);
        }
      break;
    case TAgatSetup::SixteenColors: {
      // A picture that uses only colours 0 to 7 is reported with 3 bits per pixel and an 8-colour
      // palette, although the file stores 4 bits for each pixel.
      const bool upper = UsesUpperColors(AWidth * AHeight / 2 * frames);
      if (APaletteByte < 0) {
        BitsPerPixel = (upper ? 4 : 3) * frames;
        PaletteType = upper ? ptColored16 : ptColored8;
        if (upper)
          PaletteTypes = {ptColored16, ptGray16};
        else
          PaletteTypes = {ptColored8, ptColored16, ptGray8, ptGray16};
        break;
      }
      switch (APaletteByte) {
      case 0:
      case 128: {
        const bool gray = APaletteByte == 128;
        kind = gray ? " gray" : " color";
        BitsPerPixel = (upper ? 4 : 3) * frames;
        PaletteType = upper ? (gray ? ptGray16 : ptColored16) : (gray ? ptGray8 : ptColored8);
        // With colours 8 to 15 in use an 8-colour palette could not hold the picture, so the
        // choice of both sizes is given only when they are absent.
        if (!upper)
          PaletteTypes = {gray ? ptGray8 : ptColored8, gray ? ptGray16 : ptColored16};
        break;
      }
      case AgatPaletteHam:
        BitsPerPixel = 4 * frames;
        PaletteType = ptColored4096;
        // Switches GetBitmap to DecodeHam. The description is completed here because the return
        // skips the common one below.
        FHam = true;
        Description = "Agat" + SizeSuffix() + " palette" + gigascreen + " HAM image";
        return;
      case 240:
        kind = " palette";
        BitsPerPixel = 4 * frames;
        PaletteType = ptColored4096;
        break;
      default: RaiseLastOSError(ERROR_INVALID_PARAMETER);
      }
      break;
    }
    }
    if (ASetup == TAgatSetup::FourColors)
      BitsPerPixel = 2 * frames;
    Description = "Agat" + SizeSuffix() + kind + gigascreen + " image";
  }

private:
  void SetType(TPxPaletteType AType, std::string &AKind, const char *AName) {
    PaletteType = AType;
    AKind = AName;
  }

  // Whether any of the first ACount data bytes holds a nibble of 8 or more.
  bool UsesUpperColors(int32_t ACount) const {
    // The mask 0x88 tests the top bit of both nibbles at once: 0x35 gives 0, while 0x3A gives 0x08
    // and ends the search.
    for (int32_t i = 0; i < ACount && i < FLength; ++i)
      if (FData[i] & 0x88)
        return true;
    return false;
  }

  // The file's own colours (ACount of them, nibble x 17) or the Agat palette of the palette type.
  void FillColors(int32_t ACount) {
    // Reads PaletteType at decoding time, so the value it has when GetBitmap is called decides the
    // colours. ACount matters only for the file's own colours.
    if (PaletteType == ptColored4096 && FTrailer) {
      Palette->Clear();
      for (int32_t i = 0; i < ACount; ++i) {
        // Red, green and blue are separate tables with two colours to a byte, the even one in the
        // high nibble. Colour 5 is the low nibble of byte 2 in each table; a nibble of 10 becomes
        // 170.
        const auto nibble = [&](int32_t AOffset) {
          const uint8_t byte = FTrailer[AOffset + i / 2];
          return static_cast<uint8_t>(((i % 2 == 0) ? byte >> 4 : byte & 0x0F) * 17);
        };
        Palette->AddRGB(nibble(AgatFilRedOffset), nibble(AgatFilGreenOffset), nibble(AgatFilBlueOffset));
      }
    } else
      FillAgatPalette(*Palette, PaletteType);
    PaletteColumns = Palette->GetCount();
  }

  // The data row of screen line Y of plane APlane.
  const uint8_t *Row(int32_t APlane, int32_t Y, int32_t ABytesPerLine) const {
    const int32_t row = FSplit ? Y / 2 + (Y % 2) * (Height / 2) : Y;
    // The second frame starts halfway through the data, which is why SetupMode insists on the
    // exact length for two frames.
    return FData + APlane * (FLength / 2) + row * ABytesPerLine;
  }

  static int32_t PixelOf(const uint8_t *ARow, int32_t X, int32_t ABits) {
    switch (ABits) {
    case 1: return GetPacked1(ARow, X);
    case 2: return GetPacked2(ARow, X);
    default: return GetPacked4(ARow, X);
    }
  }

  // Pixels of ABits bits, one or two frames; the frames' colours are n = the palette's count.
  std::unique_ptr<TPxBitmap> DecodePlanes(int32_t ABits) {
    const int32_t bytesPerLine = Width * ABits / 8;
    // A single frame keeps the file's pixel values as palette indices; 2-bit pixels go into a
    // 4-bit bitmap too.
    if (!FTwoFrames) {
      std::unique_ptr<TPxBitmap> bitmap;
      if (ABits == 1)
        bitmap = std::make_unique<TPxBitmap1>(Width, Height, Palette.get());
      else
        bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
      for (int32_t y = 0; y < Height; ++y) {
        const uint8_t *row = Row(0, y, bytesPerLine);
        for (int32_t x = 0; x < Width; ++x)
          bitmap->SetPixel(x, y, PixelOf(row, x, ABits));
      }
      return bitmap;
    }
    // The callers have filled Palette with one frame's colours by now. From here on FramePalette
    // serves the single frames and Palette the combined picture.
    MakeMixPalette();
    const int32_t n = FramePalette->GetCount();
    std::unique_ptr<TPxBitmap> bitmap;
    // Two frames of 4 colours make 16 combinations and fit 4 bits; two frames of 16 colours make
    // 256 and need 8.
    if (Palette->GetCount() > 16)
      bitmap = std::make_unique<TPxBitmap8>(Width, Height, Palette.get());
    else
      bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
    TPxBitmap &frameA = bitmap->AddFrame(FramePalette.get());
    TPxBitmap &frameB = bitmap->AddFrame(FramePalette.get());
    for (int32_t y = 0; y < Height; ++y) {
      const uint8_t *rowA = Row(0, y, bytesPerLine), *rowB = Row(1, y, bytesPerLine);
      for (int32_t x = 0; x < Width; ++x) {
        const int32_t a = PixelOf(rowA, x, ABits), b = PixelOf(rowB, x, ABits);
        frameA.SetPixel(x, y, a);
        frameB.SetPixel(x, y, b);
        // The pair of frame colours is the index of the mix: with n = 4, a = 2 and b = 3 give 11.
        // The order of a and b has to match the order of the mixed palette.
        bitmap->SetPixel(x, y, a * n + b);
      }
    }
    return bitmap;
  }

  std::unique_ptr<TPxBitmap> DecodeBlackWhite() {
    SetBWPalette(false);
    return DecodePlanes(1);
  }

  std::unique_ptr<TPxBitmap> DecodeColors(int32_t ABits) {
    // Gives 4 or 16 colours. The palette must be complete before DecodePlanes, which hands it to
    // the bitmap.
    FillColors(1 << ABits);
    return DecodePlanes(ABits);
  }

  // 128 x 128 pixels of 3 bits a band colour, 32 bands of 8 colours after the screen.
  std::unique_ptr<TPxBitmap> DecodeHam() {
    const uint8_t *bands = FData + AgatHamScreenSize;
    // A colour takes three bytes, of which only the low four bits count: 0x0A becomes 10 x 17 =
    // 170.
    const auto bandColor = [&](int32_t ABand, int32_t AIndex) {
      const uint8_t *c = bands + ABand * AgatHamBandSize + 3 * AIndex;
      return TPxStdRGBColor{static_cast<uint8_t>((c[0] & 15) * 17), static_cast<uint8_t>((c[1] & 15) * 17),
                            static_cast<uint8_t>((c[2] & 15) * 17)};
    };
    // 32 bands of 8 colours: never more than 256 distinct colours.
    Palette->Clear();
    for (int32_t b = 0; b < AgatHamBandCount; ++b)
      for (int32_t i = 0; i < AgatHamBandColors; ++i)
        Palette->AddUniqueStdRGB(bandColor(b, i));
    // Sorting moves the entries, so the bands' indices are looked up only afterwards.
    Palette->SortByLuminance(0);
    PaletteColumns = 16;
    std::unique_ptr<TPxBitmap> bitmap;
    if (Palette->GetCount() <= 16)
      bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
    else
      bitmap = std::make_unique<TPxBitmap8>(Width, Height, Palette.get());
    int32_t indices[AgatHamBandColors];
    for (int32_t b = 0; b < AgatHamBandCount && b * AgatHamBandLines < Height; ++b) {
      // Resolves the band's eight colours once, so that each pixel needs only a table access. The
      // exact search relies on every band colour having been added above.
      for (int32_t i = 0; i < AgatHamBandColors; ++i)
        indices[i] = Palette->ExactIndexOfStdRGB(bandColor(b, i));
      for (int32_t j = 0; j < AgatHamBandLines; ++j) {
        const int32_t y = b * AgatHamBandLines + j;
        // Two pixels share a byte, so a line of 128 pixels takes 64 bytes. Lines are stored in
        // screen order here, without Row and its split.
        const uint8_t *row = FData + y * (Width / 2);
        // The mask drops the nibble's top bit, which keeps the index inside the eight entries: 13
        // selects colour 5.
        for (int32_t x = 0; x < Width; ++x)
          bitmap->SetPixel(x, y, indices[GetPacked4(row, x) & 7]);
      }
    }
    return bitmap;
  }

protected:
  // Points into the load source's bytes and is not owned; the same holds for FTrailer.
  const uint8_t *FData = nullptr;
  const uint8_t *FTrailer = nullptr;
  bool FHam = false;

private:
  int32_t FLength;
  TAgatSetup FSetup = TAgatSetup::BlackWhite;
  bool FTwoFrames = false;
  bool FSplit = false;
};

// The full form: header, data, trailer.
class TPxAgatSourceEngine final : public TPxAgatBaseSourceEngine {
public:
  TPxAgatSourceEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxAgatBaseSourceEngine(AClass, ASource, DataLengthOf(ASource), AgatFilTrailerSize) {
    // The base constructor has already matched the file size with header, data and trailer, so the
    // trailer can be read here.
    std::string comment = AgatBytesToText(FTrailer + AgatFilCommentOffset, AgatFilCommentLength);
    // Trailing asterisks go first and blanks after them: "FISH  ***" becomes "FISH". Asterisks
    // elsewhere in the text stay.
    while (!comment.empty() && comment.back() == '*')
      comment.pop_back();
    Comment = Trim(comment);
    const uint8_t mode = FTrailer[2], palette = FTrailer[3];
    // A two-frame mode is its one-frame mode plus 13, for example 29 = 16 + 13 and 141 = 128 + 13.
    // A new mode must be entered here as well as in the switch.
    const bool two = mode == 29 || mode == 77 || mode == 93 || mode == 109 || mode == 125 || mode == 141;
    // The modes from 96 up store their lines split into even and odd halves; the lower ones store
    // them in order.
    switch (mode) {
    case 16:
    case 29: SetupMode(TAgatSetup::BlackWhite, 256, 256, AspectAgat, two, false, palette); break;
    case 64:
    case 77: SetupMode(TAgatSetup::SixteenColors, 64, 64, AspectAgat, two, false, palette); break;
    case 80:
    case 93: SetupMode(TAgatSetup::SixteenColors, 128, 128, AspectAgat, two, false, palette); break;
    case 96:
    case 109: SetupMode(TAgatSetup::FourColors, 256, 256, AspectAgat, two, true, palette); break;
    case 112:
    case 125: SetupMode(TAgatSetup::BlackWhite, 512, 256, Aspect512x256, two, true, palette); break;
    case 128:
    case 141: SetupMode(TAgatSetup::SixteenColors, 128, 256, Aspect128x256, two, true, palette); break;
    default: RaiseLastOSError(ERROR_INVALID_PARAMETER);
    }
  }

  // Checks from cheap to specific: known length, exact file size, then marker, mode and palette in
  // the trailer. Several modes share a length, 8192 for instance, so the length alone does not
  // settle the mode.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    const int32_t length = DataLengthOf(ASource);
    switch (length) {
    case 2048:
    case 4096:
    case 8192:
    case AgatHamDataSize:
    case 16384:
    case 32768: break;
    default: return 0;
    }
    // A length from the list above also means that the source has data and a complete header, as
    // DataLengthOf would have returned 0 otherwise.
    if (ASource.Size() != length + AgatFilExtraSize)
      return 0;
    const uint8_t *trailer = ASource.Data() + AgatFilHeaderSize + length;
    if (LE16(trailer) != AgatFilMarker || !AgatFilModeAccepted(length, trailer[2], trailer[3]))
      return 0;
    return ExtensionAnswer(ASource);
  }
};

// The fixed forms: header and data of one known length.
template <int32_t ALength, TAgatSetup ASetup, int32_t AWidth, int32_t AHeight, uint8_t AAspect, bool ASplit>
class TPxAgatSourceFixedEngine final : public TPxAgatBaseSourceEngine {
public:
  TPxAgatSourceFixedEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxAgatBaseSourceEngine(AClass, ASource, ALength, 0) {
    // The -1 stands for the absent palette byte and makes SetupMode offer a choice of palettes for
    // the colour modes.
    SetupMode(ASetup, AWidth, AHeight, AAspect, false, ASplit, -1);
  }
  static int32_t DataLength() { return ALength; }
  // Only length and size can be compared, so several forms may accept the same file: 8192 data
  // bytes suit both 128x128x4 and 256x256x1, with equal answers.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (DataLengthOf(ASource) != ALength || ASource.Size() != ALength + AgatFilHeaderSize)
      return 0;
    return ExtensionAnswer(ASource);
  }
};

using TPxAgatSource64x64x4Engine = TPxAgatSourceFixedEngine<2048, TAgatSetup::SixteenColors, 64, 64, AspectAgat, false>;
using TPxAgatSource128x128x4Engine =
    TPxAgatSourceFixedEngine<8192, TAgatSetup::SixteenColors, 128, 128, AspectAgat, false>;
using TPxAgatSource128x256x4Engine =
    TPxAgatSourceFixedEngine<16384, TAgatSetup::SixteenColors, 128, 256, Aspect128x256, true>;
using TPxAgatSource256x256x1Engine =
    TPxAgatSourceFixedEngine<8192, TAgatSetup::BlackWhite, 256, 256, AspectAgat, false>;
using TPxAgatSource256x256x2Engine =
    TPxAgatSourceFixedEngine<16384, TAgatSetup::FourColors, 256, 256, AspectAgat, true>;
using TPxAgatSource512x256x1Engine =
    TPxAgatSourceFixedEngine<16384, TAgatSetup::BlackWhite, 512, 256, Aspect512x256, true>;

// Defines one constant object per engine, named after it with "Class" appended, which ties the
// engine's name to its recognition function.
#define PX_AGAT_CLASS(AEngine) const TPxReaderClass<AEngine> AEngine##Class(#AEngine, &AEngine::CanOpen)
PX_AGAT_CLASS(TPxAgatSourceEngine);
PX_AGAT_CLASS(TPxAgatSource64x64x4Engine);
PX_AGAT_CLASS(TPxAgatSource128x128x4Engine);
PX_AGAT_CLASS(TPxAgatSource128x256x4Engine);
PX_AGAT_CLASS(TPxAgatSource256x256x1Engine);
PX_AGAT_CLASS(TPxAgatSource256x256x2Engine);
PX_AGAT_CLASS(TPxAgatSource512x256x1Engine);
#undef PX_AGAT_CLASS

} // namespace

// The list receives addresses of the constants above, which live as long as the program, so nobody
// has to free them. A new engine needs its constant and a line here.
void RegisterOpenPlatformAgat(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&TPxAgatSourceEngineClass);
  AList.push_back(&TPxAgatSource64x64x4EngineClass);
  AList.push_back(&TPxAgatSource128x128x4EngineClass);
  AList.push_back(&TPxAgatSource128x256x4EngineClass);
  AList.push_back(&TPxAgatSource256x256x1EngineClass);
  AList.push_back(&TPxAgatSource256x256x2EngineClass);
  AList.push_back(&TPxAgatSource512x256x1EngineClass);
}
