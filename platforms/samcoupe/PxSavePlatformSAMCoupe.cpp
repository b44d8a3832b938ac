/*
 * Converts pictures to SAM Coupé screens and writes them as file streams. The fixed-palette engine
 * serves mode 3, mode 4 and the interlaced mode from one description each: Convert lays a screen
 * over the first stream's memory, converts the picture onto it and then writes the working palette
 * as colour numbers. The HAM engine plans one register change a line, lets TPxSAMCoupeHAMImage
 * collect the changes as records, and appends them behind the palette. In both, palette bytes must
 * use table colours, or the number search throws.
 */
#include "PxSavePlatformSAMCoupe.h"

#include "PxBitmaps.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPanelBuilder.h"
#include "PxPlatformSAMCoupe.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <cstring>
#include <string>

// ---------------------------------------------------------------------------------------------------------
// Options

void TPxSAMCoupeEngineOptions::DoUpdatePalette() {
  // The master palette is the full table in colour-number order.
  FillSamCoupePalette(GetMasterPalette256());
}

TPxSize64 TPxSAMCoupeMode3EngineOptions::GetNativeSize() const {
  return PxMakeSize(512, 192);
}

// The base Create runs first, so the settings below replace what it sets.
void TPxSAMCoupeMode3EngineOptions::Create() {
  TPxSAMCoupeEngineOptions::Create();
  SetPixelAspect(1); // "1:2"
  // Of the engines here, mode 3 alone allows this palette mode; Convert throws for it in the
  // others.
  SetPaletteMode(TPxPaletteMode::ColorBright);
  SetErrorDiffusion(80);
}

TPxSize64 TPxSAMCoupeMode4EngineOptions::GetNativeSize() const {
  return PxMakeSize(256, 192);
}

void TPxSAMCoupeMode4EngineOptions::Create() {
  TPxSAMCoupeEngineOptions::Create();
  SetPaletteMode(TPxPaletteMode::Color);
  SetErrorDiffusion(90);
}

TPxSize64 TPxSAMCoupeMode4InterlacedEngineOptions::GetNativeSize() const {
  return PxMakeSize(256, 384);
}

void TPxSAMCoupeMode4InterlacedEngineOptions::Create() {
  TPxSAMCoupeEngineOptions::Create();
  SetPixelAspect(17); // "2:1"
  SetPaletteMode(TPxPaletteMode::Color);
  SetErrorDiffusion(90);
}

// ---------------------------------------------------------------------------------------------------------
// Interlaced screen

TPxSAMCoupeMode4InterlacedScreen::TPxSAMCoupeMode4InterlacedScreen(uint8_t *ABits) : TPxScreen4(256, 384, ABits) {}

int32_t TPxSAMCoupeMode4InterlacedScreen::GetPixel(int32_t, int32_t) const {
  return 0;
}

// Writes a pixel into one of two complete screen files that lie one after the other: for x = 5, y
// = 3 after mirroring, the low nibble of byte 24617 + 128 + 2 = 24747. The coordinates are not
// checked.
void TPxSAMCoupeMode4InterlacedScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  // Mirroring comes first because x then chooses both the byte and the nibble.
  x = MirrorX(x);
  uint8_t &byte = FBits[(y % 2) * SamScreenFileSize + (y / 2) * SamLineBytes + x / 2];
  // Two pixels share a byte, so the neighbour's nibble is kept.
  if (x % 2 == 0)
    byte = static_cast<uint8_t>((byte & 0x0F) | ((color & 0x0F) << 4));
  else
    byte = static_cast<uint8_t>((byte & 0xF0) | (color & 0x0F));
}

// ---------------------------------------------------------------------------------------------------------
// Per-line palettes

TPxSAMCoupeHAMImage::TPxSAMCoupeHAMImage(const TPxImage &APicture, uint8_t *ATrailer)
    : TPxHAMImage(APicture.Width(), APicture.Height()), FTrailer(ATrailer),
      FRegisters(std::make_unique<TPxPalette256>()) {
  CopyRowsFrom(APicture, 0);
  // The list is closed from the start, so it is valid even when no register ever changes.
  FRecords[0] = SamEndMark;
}

TPxSAMCoupeHAMImage::~TPxSAMCoupeHAMImage() = default;

// Takes the registers of the first row and writes them as the trailer. This must come before any
// ChangePaletteRegister, which compares against FRegisters. The trailer's end mark is later
// overwritten by the record list.
void TPxSAMCoupeHAMImage::SetInitialPalette(TPxPalette256 &, TPxPalette256 &ARowPalette) {
  FRegisters->Assign(&ARowPalette);
  WriteSamPaletteTrailer4(*FRegisters, FTrailer);
}

// Records that a register takes a new colour from ARow on. ARow must be at least 1, since the
// record stores the line minus 1 and row 0 would wrap to 255.
void TPxSAMCoupeHAMImage::ChangePaletteRegister(TPxPalette256 &AOutPalette, int32_t ARegister,
                                                const TPxStdRGBColor *AColor, int32_t ARow) {
  // The conversion names a register on every row, also where nothing changes (a filler holding the
  // register's own colour): only a real change counts against the limit.
  if (ARegister < 0 || ARegister >= FRegisters->GetCount() || !AColor)
    RaiseInternalError();
  // Leaves before the limit test, so a filler is accepted even when all 127 records are used.
  if (FRegisters->GetStdRGB(ARegister) == *AColor)
    return;
  if (FRecordCount >= SamMaxRecords)
    RaiseInternalError();
  // The copy follows each change, so the next comparison sees the colour the register really holds
  // on that row.
  FRegisters->GetPColor(ARegister)->SetStdRGB(*AColor);
  // The index is stored as a colour number, which holds only while AOutPalette lists the table in
  // number order, as Convert below fills it.
  const auto number = static_cast<uint8_t>(AOutPalette.ExactIndexOfStdRGB(*AColor));
  uint8_t *record = FRecords + SamRecordSize * FRecordCount;
  // A change at row 1 is stored as 0 and one at row 191 as 190, the range the reader accepts.
  record[0] = static_cast<uint8_t>(ARow - 1);
  record[1] = static_cast<uint8_t>(ARegister);
  record[2] = number;
  record[3] = number;
  ++FRecordCount;
  // The mark follows the newest record, and the next record overwrites it. With 127 records the
  // list takes 4 * 127 + 1 = 509 bytes.
  record[SamRecordSize] = SamEndMark;
}

// ---------------------------------------------------------------------------------------------------------
// Engines

namespace {

constexpr std::string_view PlatformSAMCoupe = "SAM Coupé";

// Lightness and saturation are applied to the picture once, here; the options copy then holds 0 for both
// so that no later step applies them again.
void ApplyAndClearFixes(TPxImage &AImage, TPxDestEngineOptions &AOptions) {
  AImage.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
  AOptions.SetLightnessFix(0);
  AOptions.SetSaturationFix(0);
}

// What the three fixed-palette modes differ in.
struct TPxSAMCoupeModeKind {
  std::string_view ModeName;
  int32_t Width, Height;
  // The first stream and its size.
  const char *Extension;
  // For the interlaced mode this is the complete file with both trailers; for modes 3 and 4 it is
  // the raw form, the screen and its bare colour numbers.
  int32_t FileSize;
  // Colours of the mode; result palette columns.
  int32_t ColorLimit;
  // One bit per palette mode: the panel offers these modes and Convert refuses the rest.
  uint32_t PaletteModes;
};

constexpr uint32_t Mode4PaletteModes =
    PxPaletteModeBit(TPxPaletteMode::BlackWhite) | PxPaletteModeBit(TPxPaletteMode::Gray) |
    PxPaletteModeBit(TPxPaletteMode::Color) | PxPaletteModeBit(TPxPaletteMode::Custom);

constexpr TPxSAMCoupeModeKind Mode3Kind{"3 512x192x2",
                                        512,
                                        192,
                                        "ssx",
                                        SamMode3RawSize,
                                        4,
                                        Mode4PaletteModes | PxPaletteModeBit(TPxPaletteMode::ColorBright)};
constexpr TPxSAMCoupeModeKind Mode4Kind{"4 256x192x4", 256, 192, "ssx", SamMode4RawSize, 16, Mode4PaletteModes};
constexpr TPxSAMCoupeModeKind InterlacedKind{"4 256x384x4 Interlaced", 256, 384, "lce", SamInterlacedSize, 16,
                                             Mode4PaletteModes};

// Holds all the work of the three modes, while the derived classes add just a description and
// their options. The description is kept by reference, so it must have static storage, as the
// constants above do.
class TPxSAMCoupeFixedPaletteEngine : public TPxDestEngineClass {
public:
  explicit constexpr TPxSAMCoupeFixedPaletteEngine(const TPxSAMCoupeModeKind &AKind) : FKind(AKind) {}

  std::string_view PlatformName() const override { return PlatformSAMCoupe; }
  std::string_view ModeName() const override { return FKind.ModeName; }
  // The custom palette editor offers the 128 colours, 16 a row.
  void FillCustomPalette(const TPxDestEngineOptions &, TPxPalette256 &APalette, int32_t &AColumns) const override {
    FillSamCoupePalette(APalette);
    AColumns = 16;
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddPaletteSeparator();
    ABuilder.AddPaletteModeControls(FKind.PaletteModes);
    ABuilder.AddResultPalette(FKind.ColorLimit, 1, true);
    ABuilder.AddFixedPaletteControls(16, 1);
    ABuilder.AddDitheringControls(false, false);
  }

  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    // The screens do no bounds checks: a picture of another size would write past the stream.
    if (ASource.Width() != FKind.Width || ASource.Height() != FKind.Height)
      RaiseInternalError();
    const TPxPaletteMode mode = AOptions.PaletteMode();
    // A mode number of 32 or more has no bit in the 32-bit mask, so that test comes before the bit
    // is formed.
    if (static_cast<uint32_t>(mode) >= 32 || (FKind.PaletteModes & PxPaletteModeBit(mode)) == 0)
      throw EOSError(87);
    // The list is built locally and handed over at the end, so an exception on the way leaves
    // AStreams as it was.
    auto streams = std::make_unique<TPxStreamList>();
    TPxStream &first = streams->Add(FKind.Extension, FKind.FileSize);
    TPxImage image(ASource);
    ApplyAndClearFixes(image, AOptions);
    std::unique_ptr<TPxData> screen = CreateScreen(first.Memory());
    // The conversion has to finish first: it settles the working palette and fills the pixels that
    // WritePalette copies to the other streams.
    std::unique_ptr<TPxBitmap> preview = ConvertPicture(ACancel, image, *screen, AOptions);
    WritePalette(AOptions.GetPalette(), *streams);
    AStreams = std::move(streams);
    return preview;
  }

private:
  // The screens write straight into AMemory, the start of the first stream. The height is tested
  // first because the interlaced mode has 16 colours just like mode 4.
  std::unique_ptr<TPxData> CreateScreen(uint8_t *AMemory) const {
    if (FKind.Height == 384)
      return std::make_unique<TPxSAMCoupeMode4InterlacedScreen>(AMemory);
    if (FKind.ColorLimit == 4)
      return std::make_unique<TPxScreen2>(512, 192, AMemory);
    return std::make_unique<TPxScreen4>(256, 192, AMemory);
  }

  // The picture onto the working palette, by the palette mode; the working palette ends as the colours
  // the screen's values index.
  std::unique_ptr<TPxBitmap> ConvertPicture(TPxCancel ACancel, TPxImage &AImage, TPxData &AScreen,
                                            TPxDestEngineOptions &AOptions) const {
    // WritePalette later reads this palette, so each branch must leave in it the colours that the
    // screen's values index.
    TPxPalette256 &work = AOptions.GetPalette();
    TPxPalette256 &fixed = AOptions.GetFixedPalette();
    const int32_t limit = FKind.ColorLimit;
    std::unique_ptr<TPxBitmap> preview;
    int32_t dark = 0, light = 0;
    switch (AOptions.PaletteMode()) {
    case TPxPaletteMode::BlackWhite:
      work.SetBlackWhite();
      fixed.MergeColorPair(&work, limit, dark, light);
      preview = AImage.ConvertToTwoColors(ACancel, AOptions, &AScreen, &fixed, dark, light);
      // The screen was converted against the fixed palette, so that one becomes the working
      // palette.
      work.Assign(&fixed);
      return preview;
    case TPxPaletteMode::Gray:
      FillSamCoupeGrays(work);
      // Decides between a conversion to several greys and one to two colours, for which it
      // supplies the indices dark and light. Both paths end with the fixed palette as the working
      // one.
      if (PrepareGrayPalette(ACancel, AImage, work, limit, AOptions, dark, light))
        preview = AImage.ConvertToPalette(ACancel, AOptions, &AScreen, &work, &fixed);
      else
        // The screen takes the fixed palette's indices of the two colours, which its palette bytes name.
        preview = AImage.ConvertToTwoColors(ACancel, AOptions, &AScreen, &fixed, dark, light);
      work.Assign(&fixed);
      return preview;
    default: {
      // The candidates to choose from: the snapped primaries for ColorBright, all 128 colours for
      // Color and Custom. Every candidate is a table colour, so the number search can find it.
      TPxPalette256 space;
      if (AOptions.PaletteMode() == TPxPaletteMode::ColorBright)
        FillSamCoupePrimaries(space);
      else
        FillSamCoupePalette(space);
      // The chosen colours come back through AOptions, in the working palette that the next two
      // calls use.
      QuantizePalette(ACancel, AImage, space, limit, AOptions);
      AImage.FitLuminanceToPalette(work);
      return AImage.ConvertToPalette(ACancel, AOptions, &AScreen, &work, nullptr);
    }
    }
  }

  // The first stream's palette bytes, then the second stream (or the two fields of the interlaced mode).
  void WritePalette(TPxPalette256 &AWork, TPxStreamList &AStreams) const {
    uint8_t *first = AStreams.GetStream(0).Memory();
    if (FKind.Height == 384) {
      // Both fields get the same palette, so the reader finds them equal and decodes to a 4-bit
      // bitmap.
      WriteSamPaletteTrailer4(AWork, first + SamInterlacedTrailer1);
      WriteSamPaletteTrailer4(AWork, first + SamInterlacedTrailer2);
      TPxStream &even = AStreams.Add("odd.ss4", SamScreenFileSize);
      // Each half is a complete 24617-byte screen file, trailer included, so the trailers must be
      // written before the halves are copied.
      std::memcpy(even.Memory(), first, SamScreenFileSize);
      TPxStream &odd = even.AddNewSubStream("eve.ss4", SamScreenFileSize);
      std::memcpy(odd.Memory(), first + SamScreenFileSize, SamScreenFileSize);
      return;
    }
    // The raw form ends with these bytes: mode 3 has 24576 + 4 = 24580, mode 4 has 24592.
    WriteSamColorNumbers(AWork, first + SamScreenSize, FKind.ColorLimit);
    const bool mode3 = FKind.ColorLimit == 4;
    TPxStream &second = AStreams.Add(mode3 ? "ss3" : "ss4", SamScreenFileSize);
    // Only the screen is copied, as the bare colour numbers behind it give way to a full trailer.
    std::memcpy(second.Memory(), first, SamScreenSize);
    // Mode 3 needs its own writer because the trailer swaps entries 1 and 2, while the raw bytes
    // above keep palette order.
    if (mode3)
      WriteSamPaletteTrailer3(AWork, second.Memory() + SamScreenSize);
    else
      WriteSamPaletteTrailer4(AWork, second.Memory() + SamScreenSize);
  }

  const TPxSAMCoupeModeKind &FKind;
};

class TPxSAMCoupeMode3Engine final : public TPxSAMCoupeFixedPaletteEngine {
public:
  constexpr TPxSAMCoupeMode3Engine() : TPxSAMCoupeFixedPaletteEngine(Mode3Kind) {}
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxSAMCoupeMode3EngineOptions>();
  }
};

class TPxSAMCoupeMode4Engine final : public TPxSAMCoupeFixedPaletteEngine {
public:
  constexpr TPxSAMCoupeMode4Engine() : TPxSAMCoupeFixedPaletteEngine(Mode4Kind) {}
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxSAMCoupeMode4EngineOptions>();
  }
};

class TPxSAMCoupeMode4InterlacedEngine final : public TPxSAMCoupeFixedPaletteEngine {
public:
  constexpr TPxSAMCoupeMode4InterlacedEngine() : TPxSAMCoupeFixedPaletteEngine(InterlacedKind) {}
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxSAMCoupeMode4InterlacedEngineOptions>();
  }
};

// 16 registers, one of which may take a new colour at the start of each line, on at most 127 lines.
class TPxSAMCoupeMode4HAMEngine final : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return PlatformSAMCoupe; }
  std::string_view ModeName() const override { return "4 256x192x4 HAM1/127"; }
  // Shares the mode 4 options, though Convert does not look at their palette mode.
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxSAMCoupeMode4EngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddPaletteSeparator();
    ABuilder.AddResultPalette(16, 8, true);
    ABuilder.AddDitheringControls(false, false);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    // The screen is fixed at 256 x 192 and the stream is sized for it, so another picture size is
    // refused before anything is written.
    if (ASource.Width() != 256 || ASource.Height() != 192)
      RaiseInternalError();
    auto streams = std::make_unique<TPxStreamList>();
    TPxStream &stream = streams->Add("ss4", SamScreenFileSize);
    TPxPalette256 colors;
    // Number order matters: the records take their colour numbers from positions in this palette.
    FillSamCoupePalette(colors);
    TPxScreen4 screen(256, 192, stream.Memory());
    TPxImage image(ASource);
    ApplyAndClearFixes(image, AOptions);
    // Dithering happens here, ahead of the plan, so that the plan is made from the table colours
    // the picture will really show.
    image.DitherInPlace(ACancel, AOptions, &colors, false);
    // Plans 16 registers with one change a line and at most 127 changes, the limit that
    // ChangePaletteRegister enforces.
    TPxHAMPalette plan(ACancel, image, &colors, 16, 1, SamMaxRecords, 2);
    // Keeps a pointer to the trailer inside the stream's memory, so its conversion has to be done
    // before the write below makes the stream grow.
    TPxSAMCoupeHAMImage ham(image, stream.Memory() + SamScreenSize);
    // The picture holds table colours already: each pixel takes its row's nearest register as it is.
    AOptions.SetDitherMethod(TPxDitherMethod::None);
    std::unique_ptr<TPxBitmap> preview = ham.Convert(ACancel, AOptions, &screen, plan, colors);
    TPxPalette256 &work = AOptions.GetPalette();
    // Cleared first, so the working palette ends empty when the conversion reports no used
    // colours.
    work.Clear();
    if (ham.UsedColors())
      work.Assign(ham.UsedColors());
    // The records replace the trailer's end mark; the stream grows to 24616 + 4 N + 1 bytes.
    stream.SetPosition(SamScreenSize + SamTrailerPaletteSize);
    // Writing starts at offset 24616, on the end mark. Two records take 9 bytes and make the file
    // 24625 bytes long; the list brings its own end mark.
    stream.Write(ham.RecordList(), ham.RecordListSize());
    AStreams = std::move(streams);
    return preview;
  }
};

// These engines hold no state that a conversion changes, so one static object of each kind is
// enough.
const TPxSAMCoupeMode3Engine SAMCoupeMode3Engine;
const TPxSAMCoupeMode4Engine SAMCoupeMode4Engine;
const TPxSAMCoupeMode4InterlacedEngine SAMCoupeMode4InterlacedEngine;
const TPxSAMCoupeMode4HAMEngine SAMCoupeMode4HAMEngine;

} // namespace

void RegisterPlatformSAMCoupe(TPxDestEngineList &AList) {
  AList.AddEngine(SAMCoupeMode3Engine);
  AList.AddEngine(SAMCoupeMode4Engine);
  AList.AddEngine(SAMCoupeMode4InterlacedEngine);
  AList.AddEngine(SAMCoupeMode4HAMEngine);
}
