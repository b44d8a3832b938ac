/*
 * Turns a bitmap of one exact size into Amstrad CPC picture files and, in the same pass, a
 * preview. A constant mode record gives an engine its size, memory layout, options factory and
 * offered palette modes. Convert reduces the picture to inks the hardware has, then lets the image
 * code write colour numbers through a screen object that packs them straight into the bytes of an
 * output stream. Engines keep no state between calls: the palettes live in the options object,
 * which Convert changes, and the stream list reaches the caller as the last step before the
 * preview is returned.
 */
#include "PxSavePlatformAmstradCPC.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "PxPlatformAmstradCPC.h"
#include "PxQuantization.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "zorvSwap.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

// ---------------------------------------------------------------------------------------------------------
// Streams

TPxAmstradCPCStream::TPxAmstradCPCStream(const std::string &AExtension, uint16_t ALoad, uint16_t ALength,
                                         uint16_t AEntry, uint8_t AType)
    : TPxStream(AExtension) {
  // The length is widened to 64 bits before the header size is added, so a data length near 65535
  // cannot wrap. Clearing has to come before the header is written, and it means that data bytes
  // nobody sets later are zero in the file.
  SetSize(AmsdosHeaderSize + int64_t{ALength});
  std::memset(Memory(), 0, static_cast<size_t>(GetSize()));
  InitAmsdosHeader(Memory(), AType, ALoad, ALength, AEntry);
}

// The name lies inside the header bytes that the AMSDOS checksum sums, so the checksum is worked
// out again after the name is stored. With the two calls swapped, the header would carry the sum
// for the old name.
void TPxAmstradCPCStream::SetFileName(const std::string &AFileName) {
  SetAmsdosFileName(Memory(), AFileName);
  SetAmsdosChecksum(Memory());
}

// ---------------------------------------------------------------------------------------------------------
// Options

TPxSize64 TPxAmstradCPCEngineOptions::GetNativeSize() const {
  return PxMakeSize(FWidth, FHeight);
}

// The base class sets its defaults first and the palette type is then put on top. The
// mode-specific options call this in turn before adding their own, so the most specific setting
// wins.
void TPxAmstradCPCEngineOptions::Create() {
  TPxDestFixedSizeEngineOptions::Create();
  SetPaletteType(ptCPCGateArray);
}

// Rebuilds two palettes from the current type and mode: the working palette, cleared first so that
// old colours do not linger, and the master palette, which holds the full range of the type
// whatever the mode.
void TPxAmstradCPCEngineOptions::DoUpdatePalette() {
  TPxPalette256 &work = GetPalette();
  work.Clear();
  // With this type only black-and-white and gray fill the working palette; the other modes leave
  // it empty here, and Convert fills it from the picture.
  if (PaletteType() == ptCPCPlus) {
    if (PaletteMode() == TPxPaletteMode::BlackWhite)
      work.SetBlackWhite();
    else if (PaletteMode() == TPxPaletteMode::Gray)
      work.Assign(TPxPaletteRGB::CreateBits(4, 4, 4, true)->GrayPalette());
    // Four bits a channel give 16 * 16 * 16 = 4096 colours. That is more than a 256-entry palette
    // can hold, so the master is set as an RGB palette object and the fill at the end of the
    // method is skipped.
    SetMasterPalette(TPxPaletteRGB::CreateBits(4, 4, 4, false));
    return;
  }
  switch (PaletteMode()) {
  case TPxPaletteMode::BlackWhite: FillAmstradCpcBlackWhitePalette(work, PaletteType()); break;
  case TPxPaletteMode::Gray: FillAmstradCpcGrayPalette(work, PaletteType()); break;
  case TPxPaletteMode::ColorBright: FillAmstradCpcBrightPalette(work, PaletteType()); break;
  // Color and Custom start from the same full palette; they part only later, when the inks are
  // chosen.
  case TPxPaletteMode::Color:
  case TPxPaletteMode::Custom: FillAmstradCpcPalette(work, PaletteType()); break;
  default: RaiseLastOSError(ERROR_INVALID_PARAMETER);
  }
  FillAmstradCpcPalette(GetMasterPalette256(), PaletteType());
}

// ---------------------------------------------------------------------------------------------------------
// Screens

TPxAmstradCPCScreen::TPxAmstradCPCScreen(int32_t AWidth, int32_t AHeight, uint8_t *AData, TCpcLayout ALayout,
                                         int32_t AMode)
    : TPxBitmapData(AWidth, AHeight, AData), FLayout(ALayout), FMode(AMode) {}

// The screen is a write-only target: reading gives 0 for any position, so code that needs the
// pixels back has to use the preview bitmap.
int32_t TPxAmstradCPCScreen::GetPixel(int32_t, int32_t) const {
  return 0;
}

// Finds the byte that holds a pixel. A byte packs 2, 4 or 8 pixels in modes 0, 1 and 2, hence the
// shifts by 1, 2 and 3: mirrored x = 159 in mode 0, 319 in mode 1 and 639 in mode 2 all give
// column 79. The layout then decides how column and line combine; the frame layout is plainly
// linear.
int32_t TPxAmstradCPCScreen::ByteOffset(int32_t x, int32_t y) const {
  const int32_t column = MirrorX(x) >> (FMode == 0 ? 1 : FMode == 1 ? 2 : 3);
  switch (FLayout) {
  case TCpcLayout::Standard: return CpcScreenOffset(column, y);
  case TCpcLayout::Overscan: return CpcOverscanOffset(column, y);
  case TCpcLayout::Hgb: return CpcHgbOffset(column, y);
  default: return y * CpcFrameLineBytes + column;
  }
}

// Changes one pixel and keeps its neighbours, by reading the shared byte, replacing the bits of
// that pixel and storing it back. The position passed on is mirrored just as in ByteOffset; if
// only one of them were, the bits would land in the wrong byte. The buffer is a parameter so that
// the two-frame screen can use the same code for both of its frames.
void TPxAmstradCPCScreen::PutPixel(uint8_t *AData, int32_t x, int32_t y, int32_t AColor) {
  uint8_t &byte = AData[ByteOffset(x, y)];
  const int32_t position = MirrorX(x);
  if (FMode == 0)
    byte = CpcSetMode0Pixel(byte, position, AColor);
  else if (FMode == 1)
    byte = CpcSetMode1Pixel(byte, position, AColor);
  else
    byte = CpcSetMode2Pixel(byte, position, AColor);
}

void TPxAmstradCPCScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  PutPixel(FBits, x, y, color);
}

TPxAmstradCPCTwoFrameScreen::TPxAmstradCPCTwoFrameScreen(int32_t AWidth, int32_t AHeight, uint8_t *AFirst,
                                                         uint8_t *ASecond, int32_t AMode, int32_t ADivisor)
    : TPxAmstradCPCScreen(AWidth, AHeight, AFirst, TCpcLayout::Frame, AMode), FSecond(ASecond), FDivisor(ADivisor) {
  // SetPixel divides by this number, so zero must be refused here. It is the ink count of the
  // frames, which means an empty ink palette stops at this point.
  if (ADivisor <= 0)
    RaiseInternalError();
}

// A colour number stands for a pair of inks, first * divisor + second. With 16 inks, 37 puts ink 2
// in the first frame and ink 5 in the second; with 4 inks, 7 gives 1 and 3.
void TPxAmstradCPCTwoFrameScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  PutPixel(FBits, x, y, color / FDivisor);
  PutPixel(FSecond, x, y, color % FDivisor);
}

// ---------------------------------------------------------------------------------------------------------
// Pair histogram of the two-frame modes

void BuildCpcPairHistogram(TPxCancel ACancel, TPxDestEngineOptions &AOptions, const TPxImage &AImage,
                           TPxPalette256 &AHardwarePalette, TCpcPairHistogram &AHistogram) {
  // Callers pass a histogram that was never filled, so the counts must be cleared before anything
  // is added.
  for (auto &row : AHistogram)
    row.fill(0);
  TPxPalette256 mix;
  // Entry i * n + j of the mix palette is the blend of colours i and j, the numbering that the
  // division and remainder below undo.
  mix.BuildMixPalette(&AHardwarePalette, AOptions.MaxFlickering(), 0);
  const int32_t n = AHardwarePalette.GetCount();
  // Dithering overwrites the pixels, so it runs on a copy and the caller's picture stays as it was
  // for the real conversion.
  std::unique_ptr<TPxImage> copy = TPxImage::CreateCopy(AImage);
  copy->DitherInPlace(ACancel, AOptions, &mix, false);
  // The first mix entry of each colour, as an exact search of the palette finds it.
  std::unordered_map<uint32_t, int32_t> first;
  // emplace ignores a key that is already there, so of entries with equal colour the lowest index
  // is kept. With 27 colours, pair (2, 5) is entry 59 and (5, 2) is entry 137; if both blend to
  // the same colour, the pixels count for 59, thus row 2, column 5. The chooser relies on this, as
  // it reads only cells with row <= column. The mask drops the top byte, which is not part of the
  // colour.
  for (int32_t k = 0; k < mix.GetCount(); ++k)
    first.emplace(mix.GetRGBQuad(k) & 0xFFFFFF, k);
  TPxColorValue *pixels = copy->PixelData();
  for (size_t i = 0; i < copy->PixelCount(); ++i) {
    // After dithering, a pixel must equal a mix entry exactly. A miss means the palette and the
    // picture no longer agree, and that is raised as an internal error, not rounded to a near
    // colour.
    const auto found = first.find(pixels[i].GetRGBQuad() & 0xFFFFFF);
    if (found == first.end())
      RaiseInternalError();
    ++AHistogram[static_cast<size_t>(found->second / n)][static_cast<size_t>(found->second % n)];
  }
}

// Fills the palette up to ACount colours by greedy choice: take the pair that covers the most
// pixels, add its two colours, wipe its counts and search again. The histogram is used up in the
// process, so a second choice needs a newly built one.
void ChooseCpcPairColors(TCpcPairHistogram &AHistogram, int32_t ACount, TPxPalette256 &AHardwarePalette,
                         TPxPalette256 &APalette) {
  // Colours already in the palette were put there by the caller and keep their places; only those
  // added from here on are sorted at the end.
  const int32_t start = APalette.GetCount();
  // Pairs past the palette's colours were never counted; a pair (0, n - 1) comes first with at least
  // their score.
  const size_t n = static_cast<size_t>(std::min(AHardwarePalette.GetCount(), CpcColorCount));
  while (APalette.GetCount() < ACount) {
    uint64_t best = 0;
    size_t bestI = 0, bestJ = 0;
    for (size_t i = 0; i < n; ++i)
      for (size_t j = i + 1; j < n; ++j) {
        // The score is the number of pixels that two inks can show between them: each one plain,
        // plus their blend. Counts of 500 for (0, 0), 300 for (0, 3) and 200 for (3, 3) give pair
        // 0 and 3 a score of 1000. The sum is made in 64 bits so that it cannot wrap.
        const uint64_t score = uint64_t{AHistogram[i][i]} + AHistogram[i][j] + AHistogram[j][j];
        // The strict comparison lets the earliest pair win a tie, which keeps the result
        // repeatable.
        if (score > best) {
          best = score;
          bestI = i;
          bestJ = j;
        }
      }
    // No counted pixels are left to cover, so the palette may end up shorter than ACount. Callers
    // must use its real count.
    if (best == 0)
      break;
    // The colour with more plain pixels goes first. This matters when one slot is left, because
    // then only the first of the two gets in.
    size_t firstEntry = bestI, secondEntry = bestJ;
    if (AHistogram[bestJ][bestJ] > AHistogram[bestI][bestI])
      std::swap(firstEntry, secondEntry);
    APalette.AddUniqueStdRGB(AHardwarePalette.GetStdRGB(static_cast<int>(firstEntry)));
    // Checked again because the first colour may have taken the last slot. Neither add is sure to
    // lengthen the palette, as a colour already present is not added twice.
    if (APalette.GetCount() < ACount)
      APalette.AddUniqueStdRGB(AHardwarePalette.GetStdRGB(static_cast<int>(secondEntry)));
    // Wiping the three cells keeps the pair from winning again and makes the loop end even when
    // both colours were already in the palette. It also lowers the score of other pairs that share
    // one of these colours.
    AHistogram[bestI][bestI] = AHistogram[bestI][bestJ] = AHistogram[bestJ][bestJ] = 0;
  }
  APalette.SortByLuminance(start);
}

namespace {

constexpr std::string_view PlatformAmstradCPC = "Amstrad CPC";

constexpr uint8_t AspectHalfWide = 1;    // "1:2"
constexpr uint8_t AspectDoubleWide = 17; // "2:1"

// Lightness and saturation are applied to the picture once, here; the options copy then holds 0 for both
// so that no later step applies them again.
void ApplyAndClearFixes(TPxImage &AImage, TPxDestEngineOptions &AOptions) {
  AImage.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
  AOptions.SetLightnessFix(0);
  AOptions.SetSaturationFix(0);
}

// Each mode's defaults on top of the palette type.
enum class TCpcDefaults : uint8_t { Mode0, Mode1, Mode2, Hgb, B0, B1 };

// The size and the defaults are template arguments, so the constructor needs nothing but the key.
// That lets one plain function pointer in a mode record stand for a complete set of options.
template <int32_t AWidth, int32_t AHeight, TCpcDefaults ADefaults>
class TPxAmstradCPCModeOptions final : public TPxAmstradCPCEngineOptions {
public:
  explicit TPxAmstradCPCModeOptions(TCreateKey AKey) : TPxAmstradCPCEngineOptions(AKey, AWidth, AHeight) {}

protected:
  // The base call comes first, since it sets the general defaults that the lines below override.
  void Create() override {
    TPxAmstradCPCEngineOptions::Create();
    switch (ADefaults) {
    case TCpcDefaults::Mode0:
    case TCpcDefaults::B0:
      SetPaletteMode(TPxPaletteMode::Color);
      SetPixelAspect(AspectDoubleWide);
      SetErrorDiffusion(90);
      break;
    case TCpcDefaults::Mode1:
    case TCpcDefaults::B1:
      SetPaletteMode(TPxPaletteMode::ColorBright);
      SetErrorDiffusion(80);
      break;
    // Shared by Mode2 and Hgb; the header choice is the one setting in which they differ.
    default:
      SetPaletteMode(TPxPaletteMode::Color);
      SetPixelAspect(AspectHalfWide);
      if (ADefaults == TCpcDefaults::Hgb)
        SetWriteFileHeader(false);
      break;
    }
    // Comes on top of the Mode0 or Mode1 style defaults set above: the two-frame modes blend inks
    // by alternating frames, so they also need a flicker limit.
    if (ADefaults == TCpcDefaults::B0 || ADefaults == TCpcDefaults::B1)
      SetMaxFlickering(100);
  }
};

using TOptionsFactory = std::unique_ptr<TPxDestEngineOptions> (*)();

template <class TOptions> std::unique_ptr<TPxDestEngineOptions> MakeOptions() {
  return PxCreateOptions<TOptions>();
}

// What the engines of one kind differ in.
struct TCpcModeKind {
  std::string_view ModeName;
  int32_t Width, Height;
  int32_t Mode; // 0, 1 or 2 (the frames' mode for B0 and B1)
  TCpcLayout Layout;
  TOptionsFactory CreateOptions;
  // A bit mask tested by CheckPaletteMode. Zero marks a mode with no palette choice, for which the
  // custom palette editor is left unfilled as well.
  uint32_t PaletteModes; // offered palette modes
};

constexpr uint32_t Mode0PaletteModes =
    PxPaletteModeBit(TPxPaletteMode::BlackWhite) | PxPaletteModeBit(TPxPaletteMode::Gray) |
    PxPaletteModeBit(TPxPaletteMode::Color) | PxPaletteModeBit(TPxPaletteMode::Custom);
constexpr uint32_t Mode1PaletteModes = Mode0PaletteModes | PxPaletteModeBit(TPxPaletteMode::ColorBright);
// BlackWhite is absent from both two-frame masks, and ColorBright from that of B0. The switch in
// their Convert depends on this: its default branch takes whatever is left to be Custom.
constexpr uint32_t B0PaletteModes = PxPaletteModeBit(TPxPaletteMode::Gray) | PxPaletteModeBit(TPxPaletteMode::Color) |
                                    PxPaletteModeBit(TPxPaletteMode::Custom);
constexpr uint32_t B1PaletteModes = B0PaletteModes | PxPaletteModeBit(TPxPaletteMode::ColorBright);

// In these records the width and height are given twice, once for the engine and once as template
// arguments for the options. They must agree: the options report the native size, while CheckSize
// compares the picture with the record.
constexpr TCpcModeKind Mode0Kind{"0 160x200x4",
                                 160,
                                 200,
                                 0,
                                 TCpcLayout::Standard,
                                 &MakeOptions<TPxAmstradCPCModeOptions<160, 200, TCpcDefaults::Mode0>>,
                                 Mode0PaletteModes};
constexpr TCpcModeKind Mode0ExKind{"0 192x272x4 overscan",
                                   192,
                                   272,
                                   0,
                                   TCpcLayout::Overscan,
                                   &MakeOptions<TPxAmstradCPCModeOptions<192, 272, TCpcDefaults::Mode0>>,
                                   Mode0PaletteModes};
constexpr TCpcModeKind Mode1Kind{"1 320x200x2",
                                 320,
                                 200,
                                 1,
                                 TCpcLayout::Standard,
                                 &MakeOptions<TPxAmstradCPCModeOptions<320, 200, TCpcDefaults::Mode1>>,
                                 Mode1PaletteModes};
constexpr TCpcModeKind Mode1ExKind{"1 384x272x2 overscan",
                                   384,
                                   272,
                                   1,
                                   TCpcLayout::Overscan,
                                   &MakeOptions<TPxAmstradCPCModeOptions<384, 272, TCpcDefaults::Mode1>>,
                                   Mode1PaletteModes};
constexpr TCpcModeKind Mode2Kind{"2 640x200x1",
                                 640,
                                 200,
                                 2,
                                 TCpcLayout::Standard,
                                 &MakeOptions<TPxAmstradCPCModeOptions<640, 200, TCpcDefaults::Mode2>>,
                                 0};
constexpr TCpcModeKind Mode2ExKind{"2 768x272x1 overscan",
                                   768,
                                   272,
                                   2,
                                   TCpcLayout::Overscan,
                                   &MakeOptions<TPxAmstradCPCModeOptions<768, 272, TCpcDefaults::Mode2>>,
                                   0};
constexpr TCpcModeKind HgbKind{"2 512x256x1",
                               512,
                               256,
                               2,
                               TCpcLayout::Hgb,
                               &MakeOptions<TPxAmstradCPCModeOptions<512, 256, TCpcDefaults::Hgb>>,
                               0};
constexpr TCpcModeKind B0Kind{
    "B0 192x272x8", 192, 272, 0, TCpcLayout::Frame, &MakeOptions<TPxAmstradCPCModeOptions<192, 272, TCpcDefaults::B0>>,
    B0PaletteModes};
constexpr TCpcModeKind B1Kind{
    "B1 384x272x4", 384, 272, 1, TCpcLayout::Frame, &MakeOptions<TPxAmstradCPCModeOptions<384, 272, TCpcDefaults::B1>>,
    B1PaletteModes};

const std::vector<TPxPaletteType> CpcPaletteTypes{ptCPCGateArray, ptCPCGateArrayRGB, ptCPCASIC, ptCPCASICRGB};
// Offered for overscan screens only, since just their ink writer can store the 12-bit colour
// words.
const std::vector<TPxPaletteType> CpcPlusPaletteTypes{ptCPCGateArray, ptCPCGateArrayRGB, ptCPCASIC, ptCPCASICRGB,
                                                      ptCPCPlus};

// Raises an error for a palette mode the engine does not offer. The range test stands first
// because a 32-bit mask has no bit for a value of 32 or more.
void CheckPaletteMode(const TCpcModeKind &AKind, TPxPaletteMode AMode) {
  if (static_cast<uint32_t>(AMode) >= 32 || (AKind.PaletteModes & PxPaletteModeBit(AMode)) == 0)
    RaiseLastOSError(ERROR_INVALID_PASSWORD);
}

// The 16 inks of a picture palette into a standard ".scr" (firmware numbers, entry 0 beyond its count),
// with its border and the ".pal" companion.
void WriteStandardInks(TPxAmstradCPCStream &AStream, uint8_t AMode, TPxPalette256 &AHardware, TPxPalette256 &APicture,
                       uint32_t ABorder) {
  uint8_t *data = AStream.Data();
  data[CpcScreenModeOffset] = AMode;
  for (int32_t i = 0; i < 16; ++i)
    data[CpcScreenInkOffset + i] =
        static_cast<uint8_t>(CpcFirmwareOf(AHardware, APicture, i < APicture.GetCount() ? i : 0));
  data[CpcScreenBorderOffset] = static_cast<uint8_t>(CpcBorderFirmware(AHardware, ABorder));
  // The companion is filled before it is moved, because the main stream owns it from then on and
  // the local pointer is empty.
  auto pal = std::make_unique<TPxAmstradCPCStream>("pal", CpcPalLoad, CpcPalDataSize, CpcPalLoad, AmsdosTypeBinary);
  InitCpcPalData(pal->Data(), AMode, AHardware, APicture, ABorder);
  AStream.AddSubStream(std::move(pal));
}

// The inks of an overscan ".scr": hardware numbers (0x54 beyond the picture palette) and a ".pal", or
// with the CPC Plus palette the colour words at 1681 and in a ".kit".
void WriteOverscanInks(TPxAmstradCPCStream &AStream, uint8_t AMode, TPxPalette &AHardware, TPxPalette256 &APicture,
                       uint32_t ABorder) {
  uint8_t *data = AStream.Data();
  // The class of the palette object selects the format: an RGB palette means 12-bit colour words
  // and kind 1, a 256-entry palette means hardware numbers and kind 0.
  if (auto *rgb = dynamic_cast<TPxPaletteRGB *>(&AHardware)) {
    data[CpcLoaderPaletteKindOffset] = 1;
    auto kit = std::make_unique<TPxAmstradCPCStream>("kit", CpcPalLoad, CpcKitDataSize, CpcPalLoad, AmsdosTypeBinary);
    for (int32_t i = 0; i < 16 && i < APicture.GetCount(); ++i) {
      // The index in the 4096-colour palette is itself the colour, four bits a channel. Index
      // 0xF80, for instance, splits into 15, 8 and 0 before packing.
      const int32_t v = rgb->FindNearest(APicture.GetLinRGB(i));
      const uint16_t word = PackCpcPlusColor((v >> 8) & 15, (v >> 4) & 15, v & 15);
      // The same word goes into the companion and into the screen file, so the two cannot
      // disagree. Companion words past the picture's count stay zero from the stream constructor.
      for (uint8_t *at : {kit->Data() + 2 * i, data + CpcOverscanKitOffset + 2 * i})
        PutLE16(at, word);
    }
    AStream.AddSubStream(std::move(kit));
    return;
  }
  // The reference form of the cast throws std::bad_cast for any other kind of palette, so a wrong
  // object cannot be read as if it had 256 entries.
  auto &hardware = dynamic_cast<TPxPalette256 &>(AHardware);
  data[CpcLoaderPaletteKindOffset] = 0;
  for (int32_t i = 0; i < 16; ++i)
    data[CpcOverscanInkOffset + i] =
        i < APicture.GetCount() ? CpcHardwareNumber(CpcFirmwareOf(hardware, APicture, i)) : CpcHardwareNumber(0);
  auto pal = std::make_unique<TPxAmstradCPCStream>("pal", CpcPalLoad, CpcPalDataSize, CpcPalLoad, AmsdosTypeBinary);
  InitCpcPalData(pal->Data(), AMode, hardware, APicture, ABorder);
  AStream.AddSubStream(std::move(pal));
}

// The ".scr" of a standard or overscan screen, its layout prepared (routine or loader, mode).
TPxAmstradCPCStream &AddScreenStream(TPxStreamList &AStreams, const TCpcModeKind &AKind) {
  const bool overscan = AKind.Layout == TCpcLayout::Overscan;
  auto stream =
      overscan ? std::make_unique<TPxAmstradCPCStream>("scr", CpcOverscanLoad, CpcOverscanDataSize, 0, AmsdosTypeBasic)
               : std::make_unique<TPxAmstradCPCStream>("scr", CpcScreenLoad, CpcScreenDataSize, CpcScreenEntry,
                                                       AmsdosTypeBinary);
  uint8_t *data = stream->Data();
  if (overscan) {
    // The loader is copied to the start of the data first, and the mode byte is set afterwards so
    // that the copy cannot overwrite it. The stored value is 14, 15 or 16 for modes 0, 1 and 2.
    std::memcpy(data, CpcOverscanLoader(), CpcLoaderSize);
    data[CpcLoaderModeOffset] = static_cast<uint8_t>(14 + AKind.Mode);
  } else {
    std::memcpy(data + CpcDisplayRoutineOffset, CpcDisplayRoutine(), CpcDisplayRoutineSize);
    data[CpcScreenModeOffset] = static_cast<uint8_t>(AKind.Mode);
  }
  // The reference is taken before the move, which empties the local pointer. The stream object
  // itself stays at its address, owned by the list, so the result is good for as long as the list
  // lives.
  auto &result = *stream;
  AStreams.AddStream(std::move(stream));
  return result;
}

// What the engines share: answers read from the mode record, and the size check that must run
// before a screen is written.
class TPxAmstradCPCEngineBase : public TPxDestEngineClass {
public:
  explicit constexpr TPxAmstradCPCEngineBase(const TCpcModeKind &AKind) : FKind(AKind) {}
  std::string_view PlatformName() const override { return PlatformAmstradCPC; }
  std::string_view ModeName() const override { return FKind.ModeName; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override { return FKind.CreateOptions(); }
  bool CanEditCustomPalette(const TPxDestEngineOptions &AOptions) const override {
    return AOptions.PaletteType() != ptCPCPlus;
  }
  // The editor offers the 27 colours of the type, 9 a row.
  void FillCustomPalette(const TPxDestEngineOptions &AOptions, TPxPalette256 &APalette,
                         int32_t &AColumns) const override {
    // Returns with both output parameters untouched, so the caller's own values stand when there
    // are no 27 colours to pick from.
    if (AOptions.PaletteType() == ptCPCPlus || FKind.PaletteModes == 0)
      return;
    FillAmstradCpcPalette(APalette, AOptions.PaletteType());
    AColumns = 9;
  }

protected:
  void CheckSize(const TBitmap32 &ASource) const {
    // The screens do no bounds checks: a picture of another size would write past the stream.
    if (ASource.Width() != FKind.Width || ASource.Height() != FKind.Height)
      RaiseInternalError();
  }

  // Only a reference is held, so the record must outlive the engine; the records here are
  // constants with static lifetime.
  const TCpcModeKind &FKind;
};

// Modes 0 and 1, standard and overscan.
class TPxAmstradCPCColorEngine final : public TPxAmstradCPCEngineBase {
public:
  using TPxAmstradCPCEngineBase::TPxAmstradCPCEngineBase;

  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddPaletteSeparator();
    ABuilder.AddCustomPaletteCombo(FKind.Layout == TCpcLayout::Overscan ? CpcPlusPaletteTypes : CpcPaletteTypes,
                                   AOptions.PaletteType());
    ABuilder.AddPaletteModeControls(FKind.PaletteModes);
    ABuilder.AddResultPalette(16, 2, true);
    ABuilder.AddFixedPaletteControls(16, 1);
    ABuilder.AddDitheringControls(false, false);
  }

  // Runs in a fixed order: apply the fixes, choose the hardware palette, prepare the file, pick
  // the inks, convert the pixels into the file, write the inks. The inks come last because only
  // then is it settled which palette the pixel numbers refer to. AStreams is assigned at the end,
  // so an exception on the way leaves the caller's list alone.
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    CheckSize(ASource);
    const bool overscan = FKind.Layout == TCpcLayout::Overscan;
    const int32_t limit = FKind.Mode == 0 ? 16 : 4;
    auto streams = std::make_unique<TPxStreamList>();
    TPxImage image(ASource);
    ApplyAndClearFixes(image, AOptions);
    const TPxPaletteType type = AOptions.PaletteType();
    // The 4096-colour path needs both the overscan layout and the palette type.
    const bool plus = overscan && type == ptCPCPlus;
    // A custom set picks from the 27 colours and has no meaning among 4096, so Color takes its
    // place. The change is made in the options, where later steps and the caller see it, and
    // before the mode is read and checked.
    if (plus && AOptions.PaletteMode() == TPxPaletteMode::Custom)
      AOptions.SetPaletteMode(TPxPaletteMode::Color);
    const TPxPaletteMode mode = AOptions.PaletteMode();
    // The hardware palette: the 27 colours of the type, or the 4096 of the CPC Plus.
    std::unique_ptr<TPxPalette> hardware;
    if (plus) {
      hardware = TPxPaletteRGB::CreateBits(4, 4, 4, mode == TPxPaletteMode::Gray);
    } else {
      auto colors = std::make_unique<TPxPalette256>();
      FillAmstradCpcPalette(*colors, type);
      hardware = std::move(colors);
    }
    CheckPaletteMode(FKind, mode);
    TPxAmstradCPCStream &stream = AddScreenStream(*streams, FKind);
    TPxAmstradCPCScreen screen(FKind.Width, FKind.Height, stream.Data(), FKind.Layout, FKind.Mode);
    TPxPalette256 &work = AOptions.GetPalette();
    TPxPalette256 &fixed = AOptions.GetFixedPalette();
    // Points to the palette whose entry numbers the pixels hold. Black-and-white and gray switch
    // it to the fixed palette, the other modes stay with the working one. Ink writing depends on
    // this being right.
    TPxPalette256 *picture = &work;
    std::unique_ptr<TPxBitmap> preview;
    int32_t dark = 0, light = 0;
    switch (mode) {
    case TPxPaletteMode::BlackWhite:
      // The two inks are the ends of the hardware palette: entries 0 and 26 of the 27 colours, or
      // 0 and 4095 of the large one. A standard screen uses the working palette as the options
      // left it.
      if (overscan) {
        const TPxLinRGBColor first = hardware->GetLinRGB(0), last = hardware->GetLinRGB(hardware->GetCount() - 1);
        work.Clear();
        work.AddLinRGB(first);
        work.AddLinRGB(last);
      }
      // Puts the pair into the fixed palette and reports which entries serve as dark and light;
      // the conversion then draws with those two numbers.
      fixed.MergeColorPair(&work, limit, dark, light);
      preview = image.ConvertToTwoColors(ACancel, AOptions, &screen, &fixed, dark, light);
      picture = &fixed;
      break;
    case TPxPaletteMode::Gray: {
      TPxPalette *candidates = &work;
      if (plus)
        candidates = static_cast<TPxPaletteRGB &>(*hardware).GrayPalette();
      else if (overscan)
        FillAmstradCpcGrayPalette(work, type);
      // The result picks the conversion: true means the gray palette is used as a whole, false
      // means that just the dark and light entries are, as in black-and-white mode.
      if (PrepareGrayPalette(ACancel, image, *candidates, limit, AOptions, dark, light)) {
        if (overscan && !plus)
          image.FitLuminanceToPalette(work);
        preview = image.ConvertToPalette(ACancel, AOptions, &screen, &work, &fixed);
      } else {
        preview = image.ConvertToTwoColors(ACancel, AOptions, &screen, &fixed, dark, light);
      }
      picture = &fixed;
      break;
    }
    // Works like the default branch, but the quantizer may choose only from a small set of bright
    // colours. With the large palette these are first snapped to colours the hardware has.
    case TPxPaletteMode::ColorBright: {
      TPxPalette256 bright;
      if (plus)
        bright.FillPrimaries16GBRSnapped(hardware.get());
      else
        FillAmstradCpcBrightPalette(bright, type);
      QuantizePalette(ACancel, image, bright, limit, AOptions);
      image.FitLuminanceToPalette(work);
      preview = image.ConvertToPalette(ACancel, AOptions, &screen, &work, nullptr);
      break;
    }
    default:
      // The chosen inks end up in the options' palette, to which work refers. The luminance fit
      // and the conversion both read that palette, so they have to follow in this order.
      QuantizePalette(ACancel, image, *hardware, limit, AOptions);
      image.FitLuminanceToPalette(work);
      preview = image.ConvertToPalette(ACancel, AOptions, &screen, &work, nullptr);
      break;
    }
    // The cast for the standard screen holds because the RGB palette is created for overscan only.
    if (overscan)
      WriteOverscanInks(stream, static_cast<uint8_t>(FKind.Mode), *hardware, *picture, AOptions.BorderColor());
    else
      WriteStandardInks(stream, static_cast<uint8_t>(FKind.Mode), static_cast<TPxPalette256 &>(*hardware), *picture,
                        AOptions.BorderColor());
    // Brings the options' palette in line with the numbers in the pixels, since these two modes
    // drew with the fixed palette.
    if (picture == &fixed)
      work.Assign(&fixed);
    AStreams = std::move(streams);
    return preview;
  }
};

// Mode 2 (standard and overscan) and ".hgb": firmware colours 0 and 26 of the type in the file, whatever
// the palette mode; a black-and-white preview.
class TPxAmstradCPCMode2Engine final : public TPxAmstradCPCEngineBase {
public:
  using TPxAmstradCPCEngineBase::TPxAmstradCPCEngineBase;

  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddDitheringControls(false, false);
    if (FKind.Layout == TCpcLayout::Hgb) {
      ABuilder.AddFileFormatSeparator();
      ABuilder.AddFileFormatCheckBox("AMSDos header");
    }
  }
  bool CanEditCustomPalette(const TPxDestEngineOptions &) const override { return false; }

  // The inks are known before the picture is looked at, so unlike in the colour modes they are
  // written first and the pixels follow. All layouts meet in one data pointer, which the screen
  // then writes through.
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    CheckSize(ASource);
    auto streams = std::make_unique<TPxStreamList>();
    TPxPalette256 hardware;
    FillAmstradCpcPalette(hardware, AOptions.PaletteType());
    TPxPalette256 &work = AOptions.GetPalette();
    FillAmstradCpcBlackWhitePalette(work, AOptions.PaletteType());
    uint8_t *data = nullptr;
    if (FKind.Layout == TCpcLayout::Hgb) {
      // With a header the pixels start after it, at Data(); without one they start at the first
      // byte of the stream. The picture takes 512 / 8 * 256 = 16384 bytes either way, so its
      // length fits the 16-bit header field.
      if (AOptions.WriteFileHeader()) {
        auto stream =
            std::make_unique<TPxAmstradCPCStream>("hgb", 0, static_cast<uint16_t>(CpcHgbSize), 0, AmsdosTypeBinary);
        data = stream->Data();
        streams->AddStream(std::move(stream));
      } else {
        data = streams->Add("hgb", CpcHgbSize).Memory();
      }
    } else {
      TPxAmstradCPCStream &stream = AddScreenStream(*streams, FKind);
      data = stream.Data();
      if (FKind.Layout == TCpcLayout::Overscan)
        WriteOverscanInks(stream, 2, hardware, work, AOptions.BorderColor());
      else
        WriteStandardInks(stream, 2, hardware, work, AOptions.BorderColor());
    }
    TPxAmstradCPCScreen screen(FKind.Width, FKind.Height, data, FKind.Layout, 2);
    // The lightness and saturation fixes stay in the options: the two-colour conversion applies them.  The
    // preview is pure black (0, dark) and white (1, light) in every layout, whatever inks a ".scr" names.
    TPxImage image(ASource);
    std::unique_ptr<TPxBitmap> preview = image.ConvertToTwoColors(ACancel, AOptions, &screen, nullptr, 0, 1);
    AStreams = std::move(streams);
    return preview;
  }
};

// B0 and B1: two frames that share one set of inks.
class TPxAmstradCPCTwoFrameEngine final : public TPxAmstradCPCEngineBase {
public:
  using TPxAmstradCPCEngineBase::TPxAmstradCPCEngineBase;

  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddPaletteSeparator();
    ABuilder.AddCustomPaletteCombo(CpcPaletteTypes, AOptions.PaletteType());
    ABuilder.AddPaletteModeControls(FKind.PaletteModes);
    ABuilder.AddResultPalette(16, FKind.Mode == 0 ? 16 : 4, true);
    ABuilder.AddFixedPaletteControls(16, 1);
    ABuilder.AddMaxFlickeringControls();
    ABuilder.AddDitheringControls(false, false);
  }

  // Chooses one set of inks, then converts against the palette of all their blends. A pixel number
  // thus names two inks, which the screen splits over the ".eve" and ".odd" streams. Both hang
  // below the ".pph" stream, which describes them.
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    CheckSize(ASource);
    const bool b0 = FKind.Mode == 0;
    const int32_t inks = b0 ? 16 : 4;
    auto streams = std::make_unique<TPxStreamList>();
    TPxPalette256 hardware;
    FillAmstradCpcPalette(hardware, AOptions.PaletteType());
    TPxImage image(ASource);
    ApplyAndClearFixes(image, AOptions);
    const TPxPaletteMode mode = AOptions.PaletteMode();
    CheckPaletteMode(FKind, mode);
    TPxPalette256 &work = AOptions.GetPalette();
    TPxPalette256 &fixed = AOptions.GetFixedPalette();
    // Names the palette that goes into the header and sets the divisor: the fixed palette for
    // gray, the working one otherwise.
    TPxPalette256 *frame = &work;
    TPxQuantization quantization;
    switch (mode) {
    case TPxPaletteMode::Gray: {
      AOptions.SetUseAsGrayPalette(true);
      int32_t dark = 0, light = 0;
      fixed.MergeCellPalette(&work, inks, dark, light);
      frame = &fixed;
      break;
    }
    // Reached by B1 only, as the mask of B0 lacks this mode, so four inks are asked for. The fixed
    // colours are added to the bright ones because the quantizer must find them in the set it may
    // choose from.
    case TPxPaletteMode::ColorBright: {
      TPxPalette256 space;
      FillAmstradCpcBrightPalette(space, AOptions.PaletteType());
      for (int32_t i = 0; i < fixed.GetCount(); ++i)
        space.AddUniqueStdRGB(fixed.GetStdRGB(i));
      work.Clear();
      quantization.QuantizeImage(ACancel, image, 4, false, work, &fixed, &space);
      break;
    }
    case TPxPaletteMode::Color:
      if (b0) {
        ChooseB0Inks(ACancel, AOptions, image, hardware, fixed, fixed, false);
      } else {
        work.Clear();
        quantization.QuantizeImage(ACancel, image, 4, false, work, &fixed, &hardware);
      }
      break;
    default: // Custom
      if (b0) {
        ChooseCustomB0Inks(ACancel, AOptions, image, hardware);
      } else {
        work.Clear();
        quantization.QuantizeImageWithColorSet(ACancel, image, 4, false, work, &fixed, &hardware,
                                               AOptions.CustomColorSet1());
      }
      break;
    }
    // The real number of inks, which can be below 16 or 4 when the picture needs fewer. Splitting
    // pixel numbers with the nominal count instead would give wrong inks.
    const int32_t divisor = frame->GetCount();
    const uint8_t code = b0 ? CpcPphModeB0 : CpcPphModeB1;
    auto pph = std::make_unique<TPxAmstradCPCStream>("pph", CpcPphLoad, static_cast<uint16_t>(CpcPphInkOffset + inks),
                                                     0, AmsdosTypeBinary);
    // B0 pixels are twice as wide, so its width is stored doubled: 192 * 2 = 384, the same as for
    // B1.
    InitPphHeader(pph->Data(), code, static_cast<uint16_t>(b0 ? FKind.Width * 2 : FKind.Width),
                  static_cast<uint16_t>(FKind.Height), hardware, *frame);
    auto eve = std::make_unique<TPxAmstradCPCStream>("eve", CpcFrameLoad, static_cast<uint16_t>(CpcFrameDataSize), 0,
                                                     AmsdosTypeBinary);
    auto odd = std::make_unique<TPxAmstradCPCStream>("odd", CpcFrameLoad, static_cast<uint16_t>(CpcFrameDataSize), 0,
                                                     AmsdosTypeBinary);
    // Takes the addresses of both frame buffers before the streams are moved. A move hands over
    // ownership only, so the buffers stay where they are and the conversion below can still write
    // to them.
    TPxAmstradCPCTwoFrameScreen screen(FKind.Width, FKind.Height, eve->Data(), odd->Data(), FKind.Mode, divisor);
    pph->AddSubStream(std::move(eve));
    pph->AddSubStream(std::move(odd));
    streams->AddStream(std::move(pph));
    TPxPalette256 mix;
    // Built from the final inks, so it must follow the switch above. The picture's luminance is
    // then fitted to the blends, not to the plain inks, since blends are what the eye sees.
    mix.BuildMixPalette(&work, AOptions.MaxFlickering(), 0);
    image.FitLuminanceToPalette(mix);
    std::unique_ptr<TPxBitmap> preview =
        image.ConvertToFlickerPalette(ACancel, AOptions, &screen, mix, mode == TPxPaletteMode::Gray ? &fixed : nullptr);
    if (mode == TPxPaletteMode::Gray)
      work.Assign(&fixed);
    // Must come last: it replaces the inks in the working palette with a display grid, after which
    // the ink count and the ink numbers can no longer be read from it.
    ShowPairGrid(work, AOptions.MaxFlickering(), b0 ? 16 : 4);
    AStreams = std::move(streams);
    return preview;
  }

private:
  // The working palette for B0 from APalette (the fixed palette or one made from it): 16 colours as they
  // are; more: the best pairs among them; fewer: AStart (with AStartWithPalette, APalette itself) topped
  // up with the best pairs of the 27 colours.
  static void ChooseB0Inks(TPxCancel ACancel, TPxDestEngineOptions &AOptions, const TPxImage &AImage,
                           TPxPalette256 &AHardware, TPxPalette256 &APalette, TPxPalette256 &AStartAbove,
                           bool AStartAboveWithIt) {
    TPxPalette256 &work = AOptions.GetPalette();
    TCpcPairHistogram histogram;
    if (APalette.GetCount() == 16) {
      work.Assign(&APalette);
    } else if (APalette.GetCount() > 16) {
      BuildCpcPairHistogram(ACancel, AOptions, AImage, APalette, histogram);
      // Colours put in at this point are certain to be kept, and pairs fill only the places left
      // up to 16.
      if (AStartAboveWithIt)
        work.Assign(&AStartAbove);
      else
        work.Clear();
      ChooseCpcPairColors(histogram, 16, APalette, work);
    } else {
      BuildCpcPairHistogram(ACancel, AOptions, AImage, AHardware, histogram);
      work.Assign(&APalette);
      ChooseCpcPairColors(histogram, 16, AHardware, work);
    }
  }

  // Palette mode 20 of B0: a fixed palette of 16 or more as in mode 14; a smaller one joined by the
  // colours picked in the custom set.
  static void ChooseCustomB0Inks(TPxCancel ACancel, TPxDestEngineOptions &AOptions, const TPxImage &AImage,
                                 TPxPalette256 &AHardware) {
    TPxPalette256 &fixed = AOptions.GetFixedPalette();
    if (fixed.GetCount() >= 16) {
      ChooseB0Inks(ACancel, AOptions, AImage, AHardware, fixed, fixed, false);
      return;
    }
    TPxPalette256 custom;
    custom.Assign(&fixed);
    const TPxColorSet &set = AOptions.CustomColorSet1();
    // The set is indexed by the entry number in the hardware palette. A colour that is also in the
    // fixed palette is not added again, so it does not use up a second ink.
    for (int32_t i = 0; i < AHardware.GetCount(); ++i)
      if (set[static_cast<size_t>(i)])
        custom.AddUniqueStdRGB(AHardware.GetStdRGB(i));
    custom.SortByLuminance(fixed.GetCount());
    ChooseB0Inks(ACancel, AOptions, AImage, AHardware, custom, fixed, true);
    // Joins two separately sorted runs into one. With 3 fixed colours, 5 picked and 8 found by
    // pairs, entries 3 to 7 and 8 to 15 were each in order; now 3 to 15 are. The fixed colours
    // keep their numbers.
    AOptions.GetPalette().SortByLuminance(fixed.GetCount());
  }

  // The working palette becomes the grid the panel shows: row i, column j holds the mix of inks i and j
  // (j >= i), everything else black and excluded.
  static void ShowPairGrid(TPxPalette256 &AWork, int32_t AMaxFlickering, int32_t ARows) {
    const int32_t n = AWork.GetCount();
    TPxPalette256 mix;
    mix.BuildMixPalette(&AWork, AMaxFlickering, 0);
    AWork.Clear();
    for (int32_t i = 0; i < ARows; ++i)
      for (int32_t j = 0; j < 16; ++j) {
        // The blends are numbered with n a row but the grid with 16. For four inks, pair (1, 3) is
        // read from blend 7 and shown in cell 19. Pairs with j < i would repeat a cell above the
        // diagonal and are left out.
        if (i < n && j < n && j >= i) {
          AWork.AddColor(*mix.GetPColor(i * n + j));
        } else {
          // The filler keeps later cells in their columns when there are fewer inks than columns;
          // the mark tells it apart from a real black.
          AWork.AddRGB(0, 0, 0);
          AWork.GetPColor(AWork.GetCount() - 1)->Excluded = true;
        }
      }
  }
};

// Constants with static lifetime, so the references handed out at registration stay good until the
// program ends. They hold nothing that changes, and one object can serve any number of
// conversions.
const TPxAmstradCPCColorEngine Mode0Engine(Mode0Kind);
const TPxAmstradCPCColorEngine Mode0ExEngine(Mode0ExKind);
const TPxAmstradCPCColorEngine Mode1Engine(Mode1Kind);
const TPxAmstradCPCColorEngine Mode1ExEngine(Mode1ExKind);
const TPxAmstradCPCMode2Engine Mode2Engine(Mode2Kind);
const TPxAmstradCPCMode2Engine Mode2ExEngine(Mode2ExKind);
const TPxAmstradCPCMode2Engine HgbEngine(HgbKind);
const TPxAmstradCPCTwoFrameEngine B0Engine(B0Kind);
const TPxAmstradCPCTwoFrameEngine B1Engine(B1Kind);

} // namespace

// Adds the engines in the order standard before overscan, by rising mode number, with the
// two-frame modes at the end. The casts give the braced list a single element type, which could
// not be deduced from pointers to three different classes.
void RegisterPlatformAmstradCPC(TPxDestEngineList &AList) {
  for (const TPxDestEngineClass *engine :
       {static_cast<const TPxDestEngineClass *>(&Mode0Engine), //
        static_cast<const TPxDestEngineClass *>(&Mode0ExEngine), static_cast<const TPxDestEngineClass *>(&Mode1Engine),
        static_cast<const TPxDestEngineClass *>(&Mode1ExEngine), static_cast<const TPxDestEngineClass *>(&Mode2Engine),
        static_cast<const TPxDestEngineClass *>(&Mode2ExEngine), static_cast<const TPxDestEngineClass *>(&HgbEngine),
        static_cast<const TPxDestEngineClass *>(&B0Engine), static_cast<const TPxDestEngineClass *>(&B1Engine)})
    AList.AddEngine(*engine);
}
