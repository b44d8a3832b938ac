#include "PxOpenPlatformAmstradCPC.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxPalette.h"
#include "PxPlatformAmstradCPC.h"
#include "PxSourceEngines.h"
#include "PxTextCompare.h"
#include "SysUtils.h"
#include "zorvSwap.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class TCpcKind : uint8_t { Standard, Overscan, Hgb, Mode5, ModeR, ModeB0, ModeB1 };

struct TCpcVariant {
  TCpcKind Kind;
  int32_t Mode; // screen mode 0..2 of Standard and Overscan
};

constexpr uint8_t ContentFlag = 1, ExtensionFlag = 2, SizeFlag = 8;
constexpr uint8_t AspectHalfWide = 1;    // "1:2"
constexpr uint8_t AspectDoubleWide = 17; // "2:1"

// The file of the same name with another extension (".pal"), nullptr when there is none.
const TPxLoadSourceRec *Companion(const TPxLoadSource &ASource, std::string_view AExtension) {
  return ASource.GetFile(std::string(PxWithoutExtension(ASource.FileName())) + std::string(AExtension));
}

bool HasHeaderFields(const uint8_t *AData, int32_t ASize, uint8_t AType, uint16_t ALength, uint16_t ALoad,
                     uint16_t AEntry) {
  return CheckAmsdosHeader(AData, ASize, AType, ALength) && LE16(AData + 19) == ALength && LE16(AData + 21) == ALoad &&
         LE16(AData + 26) == AEntry;
}

bool IsCpcPalFile(const TPxLoadSourceRec *AFile, int32_t AMode) {
  if (!AFile || !AFile->Data || AFile->Size != CpcPalFileSize ||
      !HasHeaderFields(AFile->Data, AFile->Size, AmsdosTypeBinary, CpcPalDataSize, CpcPalLoad, CpcPalLoad))
    return false;
  const uint8_t *data = AFile->Data + AmsdosHeaderSize;
  return data[0] == AMode && data[1] == 0 && data[2] == 0;
}

// The ".pal" beside a screen when it is whole and made for one of the three modes: such a file names the
// mode that takes the screen (also one other than the screen's own mode byte names).  nullptr for none, and
// for one that is there but cannot be used (cut short, unreadable, of another form): the screen is then
// shown as it is without one, and says which file it does without.
const TPxLoadSourceRec *WholePalFile(TPxLoadSource &ASource) {
  const TPxLoadSourceRec *pal = Companion(ASource, ".pal");
  if (!pal || !pal->Data || pal->Size != CpcPalFileSize)
    return nullptr;
  const uint8_t mode = pal->Data[AmsdosHeaderSize];
  return mode <= 2 && IsCpcPalFile(pal, mode) ? pal : nullptr;
}

bool IsCpcKitFile(const TPxLoadSourceRec *AFile) {
  if (!AFile || !AFile->Data || AFile->Size != CpcKitFileSize ||
      !HasHeaderFields(AFile->Data, AFile->Size, AmsdosTypeBinary, CpcKitDataSize, CpcPalLoad, CpcPalLoad))
    return false;
  for (int32_t i = 0; i < 16; ++i)
    if (LE16(AFile->Data + AmsdosHeaderSize + 2 * i) >= 0x1000)
      return false;
  return true;
}

uint8_t ExtensionAnswer(const TPxLoadSource &ASource, std::string_view AExtension) {
  return ASource.Ext() == AExtension ? ExtensionFlag : 0;
}

// ---- Recognition ----

// Whether the gap after a standard screen is empty, as tools that save the bare screen leave it: its mode
// byte and its 16 inks all zero.  Such a gap names neither the inks nor the mode; any other gap is what the
// file states, whatever its inks are.
bool GapIsEmpty(const uint8_t *AScreen) {
  const uint8_t *gap = AScreen + CpcScreenModeOffset;
  return std::all_of(gap, gap + 17, [](uint8_t AByte) { return AByte == 0; });
}

// The standard screen reader of mode AMode: a ".pal" names the mode, else the byte after the screen.  An
// empty gap names no mode: each of the three fits alike.
uint8_t StandardAnswer(TPxLoadSource &ASource, int32_t AMode) {
  const uint8_t *data = ASource.Data();
  const int32_t size = ASource.Size();
  if (!data || (size != CpcScreenFileSize && size != CpcShortScreenFileSize) ||
      !HasHeaderFields(data, size, AmsdosTypeBinary, static_cast<uint16_t>(size - AmsdosHeaderSize), CpcScreenLoad,
                       CpcScreenEntry))
    return 0;
  const uint8_t fits = SizeFlag | ContentFlag | ExtensionAnswer(ASource, ".scr");
  if (const TPxLoadSourceRec *pal = WholePalFile(ASource))
    return IsCpcPalFile(pal, AMode) ? fits : 0;
  const uint8_t *screen = data + AmsdosHeaderSize;
  return screen[CpcScreenModeOffset] == AMode || GapIsEmpty(screen) ? fits : 0;
}

bool OverscanFits(TPxLoadSource &ASource, int32_t AMode) {
  const uint8_t *data = ASource.Data();
  const int32_t size = ASource.Size();
  if (!data || size != CpcOverscanFileSize ||
      !HasHeaderFields(data, size, AmsdosTypeBasic, CpcOverscanDataSize, CpcOverscanLoad, 0))
    return false;
  if (const TPxLoadSourceRec *pal = WholePalFile(ASource))
    return IsCpcPalFile(pal, AMode);
  const uint8_t *body = data + AmsdosHeaderSize;
  if (body[CpcLoaderModeOffset] != AMode + 14)
    return false;
  // A whole ".kit" replaces the Plus colours the screen stores, so the screen must store such colours; one
  // that cannot be used is left out, as the ".pal" is.
  const uint8_t kind = body[CpcLoaderPaletteKindOffset];
  if (IsCpcKitFile(Companion(ASource, ".kit")))
    return kind == 1;
  return kind <= 1;
}

bool IsCpcGfxFile(const TPxLoadSourceRec *AFile) {
  return AFile && AFile->Data && AFile->Size == CpcGfxSize;
}

// A ".eve" or ".odd" frame file: a header of type 2 and ALength data bytes.
bool IsCpcFrameFile(const TPxLoadSourceRec *AFile, int32_t ALength) {
  return AFile && AFile->Data && AFile->Size == ALength + AmsdosHeaderSize &&
         CheckAmsdosHeader(AFile->Data, AFile->Size, AmsdosTypeBinary, static_cast<uint16_t>(ALength));
}

bool HasFrameFiles(TPxLoadSource &ASource, int32_t ALength) {
  return IsCpcFrameFile(Companion(ASource, ".eve"), ALength) && IsCpcFrameFile(Companion(ASource, ".odd"), ALength);
}

uint8_t PphKindOf(TCpcKind AKind) {
  return AKind == TCpcKind::ModeR ? CpcPphModeR : AKind == TCpcKind::ModeB0 ? CpcPphModeB0 : CpcPphModeB1;
}

// The data length of each frame file that a ".pph" of reader AKind names; 0 when the file is no such ".pph".
int32_t PphFrameLength(const TPxLoadSource &ASource, TCpcKind AKind) {
  const uint8_t *data = ASource.Data();
  const int32_t size = ASource.Size();
  const int32_t inks = AKind == TCpcKind::ModeB1 ? 4 : 16;
  const int32_t expected = AmsdosHeaderSize + CpcPphInkOffset + inks;
  if (!data || size != expected ||
      !CheckAmsdosHeader(data, size, AmsdosTypeBinary, static_cast<uint16_t>(size - AmsdosHeaderSize)))
    return 0;
  const uint8_t *body = data + AmsdosHeaderSize;
  const int32_t w = LE16(body + 1), h = LE16(body + 3);
  return body[0] == PphKindOf(AKind) && w >= 1 && w <= 384 && w % 4 == 0 && h >= 1 && h <= 272 && body[5] == 1
             ? w * h / 4
             : 0;
}

bool PphFits(TPxLoadSource &ASource, TCpcKind AKind) {
  const int32_t length = PphFrameLength(ASource, AKind);
  return length > 0 && HasFrameFiles(ASource, length);
}

uint8_t Answer(const TCpcVariant &AVariant, TPxLoadSource &ASource) {
  switch (AVariant.Kind) {
  case TCpcKind::Standard: return StandardAnswer(ASource, AVariant.Mode);
  case TCpcKind::Overscan:
    return OverscanFits(ASource, AVariant.Mode) ? SizeFlag | ContentFlag | ExtensionAnswer(ASource, ".scr") : 0;
  case TCpcKind::Hgb:
    if (!ASource.Data())
      return 0;
    if (ASource.Size() == CpcScreenFileSize &&
        CheckAmsdosHeader(ASource.Data(), ASource.Size(), AmsdosTypeBinary, CpcHgbSize))
      return SizeFlag | ContentFlag | ExtensionAnswer(ASource, ".hgb");
    return ASource.Size() == CpcHgbSize ? SizeFlag | ExtensionAnswer(ASource, ".hgb") : 0;
  case TCpcKind::Mode5: {
    if (!ASource.Data() || ASource.Size() != CpcCm5Size || ASource.Ext() != ".cm5")
      return 0;
    return IsCpcGfxFile(Companion(ASource, ".gfx")) ? SizeFlag | ExtensionFlag : 0;
  }
  default: return PphFits(ASource, AVariant.Kind) ? SizeFlag | ContentFlag | ExtensionAnswer(ASource, ".pph") : 0;
  }
}

// ---- Engines ----

const char *SuffixOf(const TCpcVariant &AVariant) {
  static const char *const Standard[] = {" Mode 0", " Mode 1", " Mode 2"};
  static const char *const Overscan[] = {" Mode 0 Overscan", " Mode 1 Overscan", " Mode 2 Overscan"};
  switch (AVariant.Kind) {
  case TCpcKind::Standard: return Standard[AVariant.Mode];
  case TCpcKind::Overscan: return Overscan[AVariant.Mode];
  case TCpcKind::Hgb: return " HGB";
  case TCpcKind::Mode5: return " Mode 5";
  case TCpcKind::ModeR: return " Mode R";
  case TCpcKind::ModeB0: return " Mode B0";
  default: return " Mode B1";
  }
}

// The colour of firmware number AFirmware in the 27-colour palette (colour 0 for a number beyond it).
TPxStdRGBColor FirmwareColor(TPxPalette256 &AColors, int32_t AFirmware) {
  return AColors.GetStdRGB(AFirmware >= 0 && AFirmware < CpcColorCount ? AFirmware : 0);
}

class TPxAmstradCPCEngine final : public TPxSourceEngine {
public:
  TPxAmstradCPCEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource, const TCpcVariant &AVariant)
      : TPxSourceEngine(AClass, ASource), FVariant(AVariant) {
    // Recognition accepted the bytes and companions; they are checked again so that an engine made
    // without it never reads past them.
    if (Answer(AVariant, ASource) == 0)
      throw Exception("Not an Amstrad CPC picture");
    const uint8_t *data = ASource.Data();
    FScreen = data + AmsdosHeaderSize;
    bool paletteTypes = true;
    switch (AVariant.Kind) {
    case TCpcKind::Standard: {
      SetScreenSize(AVariant.Mode == 0 ? 160 : AVariant.Mode == 1 ? 320 : 640, 200);
      const TPxLoadSourceRec *pal = Companion(ASource, ".pal");
      if (IsCpcPalFile(pal, AVariant.Mode))
        FInks = pal->Data + AmsdosHeaderSize;
      else
        FPowerOnInks = GapIsEmpty(FScreen);
      if (FPowerOnInks)
        Note = "Shown in the power-on inks, as the file stores none";
      // Recognition took the screen as it is without a ".pal" that cannot be used.
      if (pal && !FInks)
        SetCompanionLeftOut("palette file", *pal, CpcPalFileSize,
                            FPowerOnInks ? "the picture shows the power-on inks"
                                         : "the picture shows the mode and inks its screen stores");
      break;
    }
    case TCpcKind::Overscan: {
      SetScreenSize(AVariant.Mode == 0 ? 192 : AVariant.Mode == 1 ? 384 : 768, 272);
      const TPxLoadSourceRec *pal = Companion(ASource, ".pal");
      const TPxLoadSourceRec *kit = nullptr;
      if (IsCpcPalFile(pal, AVariant.Mode)) {
        FInks = pal->Data + AmsdosHeaderSize;
      } else {
        kit = Companion(ASource, ".kit");
        if (IsCpcKitFile(kit))
          FPlusWords = kit->Data + AmsdosHeaderSize;
        else if (FScreen[CpcLoaderPaletteKindOffset] == 1)
          FPlusWords = FScreen + CpcOverscanKitOffset;
      }
      paletteTypes = FPlusWords == nullptr;
      SayOverscanLeftOut(pal, kit);
      break;
    }
    case TCpcKind::Hgb:
      FScreen = data + (ASource.Size() - CpcHgbSize);
      Width = 512;
      Height = 256;
      BitsPerPixel = 1;
      PixelAspect = AspectHalfWide;
      paletteTypes = false;
      break;
    case TCpcKind::Mode5:
      FScreen = data;
      FGfx = Companion(ASource, ".gfx")->Data;
      Width = 288;
      Height = 256;
      BitsPerPixel = 2;
      break;
    default: {
      const int32_t w = LE16(FScreen + 1);
      Height = LE16(FScreen + 3);
      FFrameA = Companion(ASource, ".eve")->Data + AmsdosHeaderSize;
      FFrameB = Companion(ASource, ".odd")->Data + AmsdosHeaderSize;
      FLineBytes = w / 4;
      if (AVariant.Kind == TCpcKind::ModeR) {
        Width = w + 1;
        BitsPerPixel = 8;
      } else if (AVariant.Kind == TCpcKind::ModeB0) {
        Width = w / 2;
        BitsPerPixel = 8;
        PixelAspect = AspectDoubleWide;
      } else {
        Width = w;
        BitsPerPixel = 4;
      }
      break;
    }
    }
    Description = "Amstrad CPC" + SizeSuffix() + SuffixOf(AVariant) + " image";
    if (paletteTypes) {
      PaletteTypes = {ptCPCGateArray, ptCPCGateArrayRGB, ptCPCASIC, ptCPCASICRGB};
      PaletteType = ptCPCGateArray;
    }
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    switch (FVariant.Kind) {
    case TCpcKind::Standard:
    case TCpcKind::Overscan: return DecodeScreen();
    case TCpcKind::Hgb: return DecodeHgb();
    case TCpcKind::Mode5: return DecodeMode5();
    case TCpcKind::ModeR: return DecodeModeR();
    default: return DecodeModeB();
    }
  }

private:
  // An overscan screen shown without a ".pal" or ".kit" that is there but cannot be used (recognition took
  // it as it is without them) says so.  APal and AKit are the companions found, the ".kit" looked up only
  // when no ".pal" gives the inks.
  void SayOverscanLeftOut(const TPxLoadSourceRec *APal, const TPxLoadSourceRec *AKit) {
    if (FInks)
      return;
    const bool kitLeftOut = AKit && !IsCpcKitFile(AKit);
    if (!APal && !kitLeftOut)
      return;
    std::string shown;
    if (IsCpcKitFile(AKit))
      shown = "the picture shows the Plus colours of \"" + AKit->Name + "\"";
    else
      shown = FPlusWords ? "the picture shows the Plus colours its screen stores"
                         : "the picture shows the inks its screen stores";
    if (!APal) {
      SetCompanionLeftOut("Plus palette file", *AKit, CpcKitFileSize, shown);
      return;
    }
    if (kitLeftOut)
      shown += " (its Plus palette file \"" + AKit->Name + "\" is left out too, as it " +
               CompanionFault(*AKit, CpcKitFileSize) + ")";
    SetCompanionLeftOut("palette file", *APal, CpcPalFileSize, shown);
  }

  void SetScreenSize(int32_t AWidth, int32_t AHeight) {
    Width = AWidth;
    Height = AHeight;
    BitsPerPixel = FVariant.Mode == 0 ? 4 : FVariant.Mode == 1 ? 2 : 1;
    PixelAspect = FVariant.Mode == 0 ? AspectDoubleWide : FVariant.Mode == 1 ? 10 : AspectHalfWide;
  }

  int32_t InkCount() const { return FVariant.Mode == 0 ? 16 : FVariant.Mode == 1 ? 4 : 2; }

  void FillScreenPalette() {
    Palette->Clear();
    const int32_t inks = InkCount();
    if (FPlusWords) {
      for (int32_t i = 0; i < inks; ++i) {
        const uint16_t w = LE16(FPlusWords + 2 * i);
        Palette->AddRGB(static_cast<uint8_t>(((w >> 4) & 15) * 17), static_cast<uint8_t>(((w >> 8) & 15) * 17),
                        static_cast<uint8_t>((w & 15) * 17));
      }
      return;
    }
    TPxPalette256 colors;
    FillAmstradCpcPalette(colors, PaletteType);
    for (int32_t i = 0; i < inks; ++i) {
      int32_t firmware;
      if (FInks)
        firmware = CpcFirmwareNumber(FInks[3 + 12 * i]);
      else if (FVariant.Kind == TCpcKind::Overscan)
        firmware = CpcFirmwareNumber(FScreen[CpcOverscanInkOffset + i]);
      else if (FPowerOnInks)
        firmware = CpcPowerOnInks[i];
      else
        firmware = FScreen[CpcScreenInkOffset + i];
      Palette->AddStdRGB(FirmwareColor(colors, firmware));
    }
  }

  const uint8_t *ScreenRow(int32_t y) const {
    if (FVariant.Kind == TCpcKind::Overscan)
      return FScreen + CpcOverscanOffset(0, y);
    return FScreen + CpcScreenOffset(0, y);
  }

  std::unique_ptr<TPxBitmap> DecodeScreen() {
    FillScreenPalette();
    if (FVariant.Mode == 2) {
      auto bitmap = std::make_unique<TPxBitmap1>(Width, Height, Palette.get());
      for (int32_t y = 0; y < Height; ++y)
        std::memcpy(bitmap->GetScanline(y), ScreenRow(y), static_cast<size_t>(Width / 8));
      return bitmap;
    }
    auto bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
    for (int32_t y = 0; y < Height; ++y) {
      const uint8_t *row = ScreenRow(y);
      for (int32_t x = 0; x < Width; ++x)
        bitmap->SetPixel(x, y, FVariant.Mode == 0 ? CpcMode0Pixel(row[x / 2], x) : CpcMode1Pixel(row[x / 4], x));
    }
    return bitmap;
  }

  std::unique_ptr<TPxBitmap> DecodeHgb() {
    Palette->Clear();
    Palette->AddRGB(0, 0, 0);
    Palette->AddRGB(255, 255, 255);
    PaletteColumns = 2;
    auto bitmap = std::make_unique<TPxBitmap1>(Width, Height, Palette.get());
    for (int32_t y = 0; y < Height; ++y)
      std::memcpy(bitmap->GetScanline(y), FScreen + CpcHgbOffset(0, y), 64);
    return bitmap;
  }

  std::unique_ptr<TPxBitmap> DecodeMode5() {
    FillAmstradCpcPalette(*Palette, PaletteType);
    PaletteColumns = 9;
    auto bitmap = std::make_unique<TPxBitmap8>(Width, Height, Palette.get());
    int32_t pens[4];
    pens[3] = CpcFirmwareNumber(FScreen[0]);
    for (int32_t y = 0; y < Height; ++y) {
      const uint8_t *colors = FScreen + 1 + 8 * y;
      pens[2] = CpcFirmwareNumber(colors[0]);
      pens[1] = CpcFirmwareNumber(colors[1]);
      const uint8_t *row = FGfx + 72 * y;
      for (int32_t segment = 0; segment < 6; ++segment) {
        pens[0] = CpcFirmwareNumber(colors[2 + segment]);
        for (int32_t i = 0; i < 48; ++i) {
          const int32_t x = 48 * segment + i;
          bitmap->SetPixel(x, y, pens[CpcMode1Pixel(row[x / 4], x)]);
        }
      }
    }
    return bitmap;
  }

  // The frame palette from the ".pph" inks and every pair of them mixed.
  void FillPairPalette(int32_t AInks) {
    NeedFramePalette();
    FramePalette->Clear();
    Palette->Clear();
    TPxPalette256 colors;
    FillAmstradCpcPalette(colors, PaletteType);
    // The colours keep the type's own linear values, from which the mixes are averaged.
    for (int32_t i = 0; i < AInks; ++i) {
      const int32_t firmware = FScreen[CpcPphInkOffset + i];
      FramePalette->AddLinRGB(colors.GetLinRGB(firmware < CpcColorCount ? firmware : 0));
    }
    Palette->BuildMixPalette(FramePalette.get(), 100, 0);
    PaletteColumns = AInks;
  }

  std::unique_ptr<TPxBitmap> DecodeModeB() {
    const bool b0 = FVariant.Kind == TCpcKind::ModeB0;
    const int32_t inks = b0 ? 16 : 4;
    FillPairPalette(inks);
    auto bitmap = std::make_unique<TPxBitmap8>(Width, Height, Palette.get());
    TPxBitmap &first = bitmap->AddFrame(FramePalette.get());
    TPxBitmap &second = bitmap->AddFrame(FramePalette.get());
    for (int32_t y = 0; y < Height; ++y) {
      const uint8_t *rowA = FFrameA + y * FLineBytes, *rowB = FFrameB + y * FLineBytes;
      for (int32_t x = 0; x < Width; ++x) {
        const int32_t a = b0 ? CpcMode0Pixel(rowA[x / 2], x) : CpcMode1Pixel(rowA[x / 4], x);
        const int32_t b = b0 ? CpcMode0Pixel(rowB[x / 2], x) : CpcMode1Pixel(rowB[x / 4], x);
        first.SetPixel(x, y, a);
        second.SetPixel(x, y, b);
        bitmap->SetPixel(x, y, a * inks + b);
      }
    }
    return bitmap;
  }

  // The value of column x of a frame drawn with shift AShift (0 where the frame does not reach), or -1.
  int32_t ModeRValue(const uint8_t *ARow, int32_t x, int32_t AShift) const {
    const int32_t at = x - AShift;
    if (at < 0 || at >= 4 * FLineBytes)
      return -1;
    return CpcMode0Pixel(ARow[at / 4], (at % 4) / 2);
  }

  static int32_t Quad(const TPxStdRGBColor &AColor) { return (AColor.R << 16) | (AColor.G << 8) | AColor.B; }

  std::unique_ptr<TPxBitmap> DecodeModeR() {
    FillPairPalette(16);
    auto bitmap = std::make_unique<TPxBitmap24>(Width, Height);
    TPxBitmap &first = bitmap->AddFrame(FramePalette.get());
    TPxBitmap &second = bitmap->AddFrame(FramePalette.get());
    const int32_t last = Width - 1;
    for (int32_t y = 0; y < Height; ++y) {
      const uint8_t *rowA = FFrameA + y * FLineBytes, *rowB = FFrameB + y * FLineBytes;
      const int32_t shiftA = y % 2, shiftB = 1 - shiftA;
      for (int32_t x = 0; x <= last; ++x) {
        const int32_t a = ModeRValue(rowA, x, shiftA), b = ModeRValue(rowB, x, shiftB);
        first.SetPixel(x, y, a < 0 ? 0 : a);
        second.SetPixel(x, y, b < 0 ? 0 : b);
        if (x == 0 || x == last) {
          // One frame does not reach the edge column: the other one's colour mixed with black.
          const int32_t shown = x == 0 ? (shiftA == 0 ? a : b) : (shiftA == 1 ? a : b);
          const TPxLinRGBColor c = AverageLinRGB(FramePalette->GetLinRGB(shown < 0 ? 0 : shown), LinBlack);
          bitmap->SetPixel(x, y, Quad({LinearToSRGBByte(c.R), LinearToSRGBByte(c.G), LinearToSRGBByte(c.B)}));
        } else {
          bitmap->SetPixel(x, y, Quad(Palette->GetStdRGB(a * 16 + b)));
        }
      }
    }
    return bitmap;
  }

  TCpcVariant FVariant;
  const uint8_t *FScreen = nullptr;
  const uint8_t *FInks = nullptr;      // ".pal" data
  bool FPowerOnInks = false;           // a standard screen whose gap is empty
  const uint8_t *FPlusWords = nullptr; // 16 CPC Plus colour words
  const uint8_t *FGfx = nullptr;
  const uint8_t *FFrameA = nullptr;
  const uint8_t *FFrameB = nullptr;
  int32_t FLineBytes = 0;
};

// What a Mode 5 or two-frame picture file that no reader took tells the user when a companion it cannot be
// shown without (the pixels, a frame) is there but cannot be used: the file and each such companion, with
// what is wrong with it.  Empty for any other file, and when every such companion is whole or missing.
std::string CompanionRefusal(const TCpcVariant &AVariant, const TPxLoadSource &ASource) {
  struct TNeeded {
    const char *What;
    const TPxLoadSourceRec *File;
    int32_t Size;
    bool Fits;
  };
  std::vector<TNeeded> needed;
  if (AVariant.Kind == TCpcKind::Mode5) {
    if (ASource.Ext() != ".cm5" || !ASource.Data() || ASource.Size() != CpcCm5Size)
      return {};
    const TPxLoadSourceRec *gfx = Companion(ASource, ".gfx");
    needed.push_back({"pixel file", gfx, CpcGfxSize, IsCpcGfxFile(gfx)});
  } else if (AVariant.Kind == TCpcKind::ModeR || AVariant.Kind == TCpcKind::ModeB0 ||
             AVariant.Kind == TCpcKind::ModeB1) {
    const int32_t length = ASource.Ext() == ".pph" ? PphFrameLength(ASource, AVariant.Kind) : 0;
    if (length == 0)
      return {};
    const TPxLoadSourceRec *eve = Companion(ASource, ".eve"), *odd = Companion(ASource, ".odd");
    needed.push_back({"first frame", eve, length + AmsdosHeaderSize, IsCpcFrameFile(eve, length)});
    needed.push_back({"second frame", odd, length + AmsdosHeaderSize, IsCpcFrameFile(odd, length)});
  }
  std::string faults;
  for (const TNeeded &companion : needed)
    if (companion.File && !companion.Fits)
      faults += std::string(faults.empty() ? " without its " : ", and its ") + companion.What + " \"" +
                companion.File->Name + "\", which " + TPxSourceEngine::CompanionFault(*companion.File, companion.Size);
  if (faults.empty())
    return {};
  return "The Amstrad CPC" + std::string(SuffixOf(AVariant)) + " picture \"" + ASource.FileName() +
         "\" cannot be shown" + faults;
}

class TPxAmstradCPCReaderClass final : public TPxSourceEngineClass {
public:
  constexpr TPxAmstradCPCReaderClass(std::string_view AName, TCpcVariant AVariant) : FName(AName), FVariant(AVariant) {}
  std::string_view ClassName() const override { return FName; }
  uint8_t CanOpen(TPxLoadSource &ASource) const override { return Answer(FVariant, ASource); }
  std::unique_ptr<TPxSourceEngine> Create(TPxLoadSource &ASource) const override {
    return std::make_unique<TPxAmstradCPCEngine>(*this, ASource, FVariant);
  }
  std::string RefusalOf(const TPxLoadSource &ASource) const override { return CompanionRefusal(FVariant, ASource); }

private:
  std::string_view FName;
  TCpcVariant FVariant;
};

const TPxAmstradCPCReaderClass Readers[] = {
    {"TPxAmstradCPCMode0SourceEngine", {TCpcKind::Standard, 0}},
    {"TPxAmstradCPCMode0ExSourceEngine", {TCpcKind::Overscan, 0}},
    {"TPxAmstradCPCMode1SourceEngine", {TCpcKind::Standard, 1}},
    {"TPxAmstradCPCMode1ExSourceEngine", {TCpcKind::Overscan, 1}},
    {"TPxAmstradCPCMode2SourceEngine", {TCpcKind::Standard, 2}},
    {"TPxAmstradCPCMode2ExSourceEngine", {TCpcKind::Overscan, 2}},
    {"TPxAmstradCPCMode2HGBSourceEngine", {TCpcKind::Hgb, 2}},
    {"TPxAmstradCPCMode5SourceEngine", {TCpcKind::Mode5, 1}},
    {"TPxAmstradCPCModeRSourceEngine", {TCpcKind::ModeR, 0}},
    {"TPxAmstradCPCModeB0SourceEngine", {TCpcKind::ModeB0, 0}},
    {"TPxAmstradCPCModeB1SourceEngine", {TCpcKind::ModeB1, 1}},
};

} // namespace

void RegisterOpenPlatformAmstradCPC(std::vector<const TPxSourceEngineClass *> &AList) {
  for (const TPxAmstradCPCReaderClass &reader : Readers)
    AList.push_back(&reader);
}
