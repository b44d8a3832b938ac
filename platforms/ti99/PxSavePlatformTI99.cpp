/*
 * Converts a picture into TI-99/4A and Geneve 9640 picture files plus a preview bitmap, with one
 * constant engine object per screen mode. An options class supplies a mode's native size, defaults
 * and working palette, and the engine's Convert reads and adjusts those options. The TMS9918A and
 * F18A modes create their file streams first and let the dithering write table bytes straight into
 * them through a screen object; the V9938 modes dither first and then run-length code the
 * preview's pixels. Streams are padded to whole sectors after their last write, and the caller's
 * stream list is replaced only at the very end, so a cancelled or failing conversion leaves it as
 * it was.
 */
#include "PxSavePlatformTI99.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "PxPlatformTI99.h"
#include "PxPlatformTMS9918.h"
#include "PxPlatformTMS9918Palettes.h"
#include "PxQuantization.h"
#include "PxTextCompare.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "zorvSwap.h"

#include <cstring>

// ---------------------------------------------------------------------------------------------------------
// Streams

TPxTiStream::TPxTiStream(std::string AExtension) : TPxStream(std::move(AExtension)) {}

// ADataSize counts the data without the header. The size is set first because the fill and the
// header need the memory in place, and the position ends at the first data byte.
void TPxTiStream::Setup(int32_t ADataSize, uint8_t AFill, bool AProgram) {
  SetSize(int64_t{ADataSize} + TiFilesHeaderSize);
  std::memset(Memory() + TiFilesHeaderSize, AFill, static_cast<size_t>(ADataSize));
  if (AProgram)
    InitTiFilesProgramHeader(Memory(), ADataSize);
  else
    InitTiFilesDataHeader(Memory(), ADataSize);
  Seek(TiFilesHeaderSize, TSeekOrigin::soBeginning);
}

std::unique_ptr<TPxTiStream> TPxTiStream::CreateProgram(std::string AExtension, int32_t ADataSize, uint8_t AFill) {
  std::unique_ptr<TPxTiStream> stream(new TPxTiStream(std::move(AExtension)));
  stream->Setup(ADataSize, AFill, true);
  return stream;
}

std::unique_ptr<TPxTiStream> TPxTiStream::CreateData(std::string AExtension, int32_t ADataSize, uint8_t AFill) {
  std::unique_ptr<TPxTiStream> stream(new TPxTiStream(std::move(AExtension)));
  stream->Setup(ADataSize, AFill, false);
  return stream;
}

uint8_t *TPxTiStream::GetData() {
  return Memory() + TiFilesHeaderSize;
}

// Pads the data to whole sectors: 34 bytes of data make a stream of 162 bytes, which grows to 384.
// The header is left alone, so it still records the unpadded size. Resizing may move the memory,
// so pointers from GetData, and screens built on them, must not be used afterwards.
void TPxTiStream::Finish() {
  const int64_t size = GetSize();
  const int64_t padded =
      TiFilesHeaderSize + (size - TiFilesHeaderSize + TiSectorSize - 1) / TiSectorSize * TiSectorSize;
  SetSize(padded);
  // Clears just the added tail; when the data already fills its sectors the length is 0.
  std::memset(Memory() + size, 0, static_cast<size_t>(padded - size));
}

// The extension stays part of the name here, its dot becoming "_": "PIC.TIA" is stored as
// "PIC_TIA". The derived streams drop the extension first.
void TPxTiStream::SetFileName(const std::string &AFileName) {
  SetTiFileName(GetHeader(), TiFileNameFromUtf8(AFileName));
}

// AKind indexes the letters "PCM" and must be 0 to 2: 0 gives the extension TIAP, 1 gives TIAC and
// 2 gives TIAM.
TPxTiPCMStream::TPxTiPCMStream(uint8_t AKind, int32_t ADataSize, uint8_t AFill)
    : TPxTiStream(std::string("TIA") + "PCM"[AKind]), FKind(AKind) {
  Setup(ADataSize, AFill, true);
}

// The files of one picture share a stem and differ in the last letter: "FLOWERS" becomes
// FLOWERS_P, FLOWERS_C and FLOWERS_M.
void TPxTiPCMStream::SetFileName(const std::string &AFileName) {
  SetTiFileName(GetHeader(), TiPcmFileName(PxWithoutExtension(AFileName), "PCM"[FKind]));
}

// Copies AData, so the vector must be complete by now, run words included; later changes to it do
// not reach the stream. Setup comes first, since it sizes the memory and would overwrite the data
// with its fill.
TPxTiGStream::TPxTiGStream(std::string AExtension, const std::vector<uint8_t> &AData)
    : TPxTiStream(std::move(AExtension)) {
  Setup(static_cast<int32_t>(AData.size()), 0, false);
  if (!AData.empty())
    std::memcpy(GetData(), AData.data(), AData.size());
}

void TPxTiGStream::SetFileName(const std::string &AFileName) {
  SetTiFileName(GetHeader(), TiFileNameFromUtf8(PxWithoutExtension(AFileName)));
}

// Lets the same run data be stored under a second mode byte without building it again. Data too
// short to have a second byte is left unchanged.
void TPxTiGStream::SetModeByte(uint8_t AValue) {
  if (DataSize() > 1)
    GetData()[1] = AValue;
}

// ---------------------------------------------------------------------------------------------------------
// Shared pieces

void WriteF18APaletteWords(uint8_t *ADest, TPxPalette256 &APalette, const TPxPaletteRGB &AMaster, int32_t AFirst) {
  // Register AFirst + i holds colour i: more colours than registers would run past the 32 bytes.
  if (APalette.GetCount() > 16 - AFirst)
    RaiseLastOSError(ERROR_INVALID_PARAMETER);
  // Registers before AFirst and after the last colour keep what ADest held, which is zero in a
  // newly created table.
  for (int32_t i = 0; i < APalette.GetCount(); ++i) {
    uint8_t r = 0, g = 0, b = 0;
    AMaster.StdRGBToLevels(APalette.GetStdRGB(i), r, g, b);
    uint8_t *word = ADest + 2 * (AFirst + i);
    // The levels 15, 8 and 0 give the bytes 0x0F and 0x80, the big-endian word 0x0F80 that
    // DecodeF18APalette reads back.
    word[0] = r;
    word[1] = static_cast<uint8_t>((g << 4) | b);
  }
}

// Codes APixels row by row as run words at the end of AData. A run ends where the colour changes
// and at the end of its row, so a plain area of several rows takes one word per row. Colours must
// be below 16 for Graphics 6 and below 256 for Graphics 7, or they would not fit the word.
void AppendMyArtRuns(std::vector<uint8_t> &AData, const std::vector<uint8_t> &APixels, int32_t AWidth, bool AG7) {
  const auto put = [&](int32_t AColor, int32_t ALength) {
    // A full row of colour 5 gives 0x5200 in Graphics 6, the length 512 being 0x200, and 0x0500 in
    // Graphics 7, where 256 wraps to 0.
    const int32_t word = AG7 ? (AColor << 8) | (ALength & 0xFF) : (AColor << 12) | ALength;
    AppendBE16(AData, static_cast<uint32_t>(word));
  };
  // AWidth is also the step of the loop and must be above 0. An incomplete last row is left out.
  for (size_t row = 0; row + static_cast<size_t>(AWidth) <= APixels.size(); row += static_cast<size_t>(AWidth)) {
    int32_t length = 0;
    int32_t color = -1;
    for (int32_t x = 0; x < AWidth; ++x) {
      const int32_t value = APixels[row + static_cast<size_t>(x)];
      // The length test keeps the starting colour -1 from being written as a run.
      if (length > 0 && value != color) {
        put(color, length);
        length = 0;
      }
      color = value;
      ++length;
    }
    // Closes the last run of the row, which no colour change has ended.
    if (length > 0)
      put(color, length);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Options

namespace {

constexpr uint32_t TmsModes = PxPaletteModeBit(TPxPaletteMode::BlackWhite) | PxPaletteModeBit(TPxPaletteMode::Gray) |
                              PxPaletteModeBit(TPxPaletteMode::Color);

// The Graphics II options: 256 x 192 in cells of 8 x 1, the Convert9918 palette, "Сolor", Jarvis, Judice
// and Ninke at 90 % without block limits, pixel aspect "1.138:1".
class TPxTi9918AEngineOptions : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
  TPxSize64 GetNativeSize() const override { return PxMakeSize(TmsWidth, TmsHeight); }
  int32_t GetCellWidth() const override { return 8; }

protected:
  // "Black/white" the two colours; with "Use as gray palette" the 15 colours turned grey; otherwise the
  // mode's colours, "Сolor" without colour 0 (TMS colours 1..15 at indices 0..14).
  void DoUpdatePalette() override {
    // The mode is tested before the check box, so "Black/white" keeps its two colours even with
    // "Use as gray palette" set.
    TPxPalette256 &work = GetPalette();
    work.Clear();
    if (PaletteMode() == TPxPaletteMode::BlackWhite) {
      FillTi99Palette(work, PaletteType(), TPxPaletteMode::BlackWhite);
    } else if (UseAsGrayPalette()) {
      FillTi99Colors15(work, PaletteType());
      work.MakeGray();
    } else {
      FillTi99Palette(work, PaletteType(), PaletteMode());
      // The "Gray" palette holds colours 1, 14 and 15 and has no colour 0, so a deletion there
      // would remove black.
      if (PaletteMode() == TPxPaletteMode::Color)
        work.Delete(0);
    }
    work.Changed();
  }
  // The base class sets its defaults first and the calls after it override them. The derived
  // options below follow the same pattern, so they state just what differs from these values.
  void Create() override {
    TPxDestFixedSizeEngineOptions::Create();
    SetPixelAspect(12); // "1.138:1"
    SetDitherMethod(TPxDitherMethod::JarvisJudiceNinke);
    SetPaletteType(ptTI99Convert9918);
    SetPaletteMode(TPxPaletteMode::Color);
    SetErrorDiffusion(90);
    SetLimitErrorInsideBlock(false);
    SetLimitErrorAtBlockBoundary(false);
  }
};

// 64 x 192, pixels 4 wide: "4.552:1", Floyd-Steinberg.
class TPxTi9918A64EngineOptions : public TPxTi9918AEngineOptions {
public:
  using TPxTi9918AEngineOptions::TPxTi9918AEngineOptions;
  TPxSize64 GetNativeSize() const override { return PxMakeSize(TmsMulticolorWidth, TmsHeight); }
  int32_t GetCellWidth() const override { return 1; }

protected:
  void Create() override {
    TPxTi9918AEngineOptions::Create();
    SetPixelAspect(21); // "4.552:1"
    SetDitherMethod(TPxDitherMethod::FloydSteinberg);
  }
};

// 64 x 48 blocks, no dithering.
class TPxTi9918A6448EngineOptions : public TPxTi9918AEngineOptions {
public:
  using TPxTi9918AEngineOptions::TPxTi9918AEngineOptions;
  TPxSize64 GetNativeSize() const override { return PxMakeSize(TmsMulticolorWidth, TmsMulticolorHeight); }
  int32_t GetCellWidth() const override { return 1; }

protected:
  void Create() override {
    TPxTi9918AEngineOptions::Create();
    SetDitherMethod(TPxDitherMethod::None);
  }
};

// Two frames: the working palette is the 15 x 15 mix palette of the mode's colours.
class TPxTi9918A6448GigaEngineOptions : public TPxTi9918A6448EngineOptions {
public:
  using TPxTi9918A6448EngineOptions::TPxTi9918A6448EngineOptions;

protected:
  void DoUpdatePalette() override {
    TPxPalette256 colors;
    FillTi99Palette(colors, PaletteType(), PaletteMode());
    // Deleted before the mixing, so that no pair contains the transparent colour.
    if (PaletteMode() == TPxPaletteMode::Color)
      colors.Delete(0);
    GetPalette().BuildMixPalette(&colors, MaxFlickering(), 15);
    GetPalette().Changed();
  }
};

// The F18A options: usage "Black + 15 colors", "Сolor", the Graphics II defaults.
class TPxTiF18AScanlineEngineOptions : public TPxTi9918AEngineOptions {
public:
  using TPxTi9918AEngineOptions::TPxTi9918AEngineOptions;

protected:
  // There is no single palette to show beforehand: ConvertLines clears the working palette and
  // then builds a new one for each line.
  void DoUpdatePalette() override {}
  void Create() override {
    TPxTi9918AEngineOptions::Create();
    SetPaletteType(ptRGB444);
    // Usage 1 takes 16 colours and puts black into the fixed palette; usage 0 takes 15 and leaves
    // register 0 unused.
    SetPaletteUsage(1);
  }
};

// The single palette's master palette is the F18A's 4096 colours.
class TPxTiF18AEngineOptions : public TPxTiF18AScanlineEngineOptions {
public:
  using TPxTiF18AScanlineEngineOptions::TPxTiF18AScanlineEngineOptions;

protected:
  // Just the master palette is set here; the 16 working colours are chosen from it during Convert,
  // when the picture is known.
  void DoUpdatePalette() override { SetMasterPalette(TPxPaletteRGB::CreateBits(4, 4, 4, false)); }
};

// Graphics 6: 512 x 212, "1.138:2", "Сolor"; the master palette is the V9938's 512 colours.
class TPxTiV9938G6EngineOptions : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
  TPxSize64 GetNativeSize() const override { return PxMakeSize(512, 212); }

protected:
  void DoUpdatePalette() override { SetMasterPalette(TPxPaletteRGB::CreateBits(3, 3, 3, false)); }
  void Create() override {
    TPxDestFixedSizeEngineOptions::Create();
    SetPixelAspect(2); // "1.138:2"
    SetErrorDiffusion(90);
    SetPaletteMode(TPxPaletteMode::Color);
  }
};

// Another native size and pixel aspect of the same options.
template <class TBase, int32_t AWidth, int32_t AHeight, uint8_t AAspect> class TPxTiSizedOptions : public TBase {
public:
  using TBase::TBase;
  TPxSize64 GetNativeSize() const override { return PxMakeSize(AWidth, AHeight); }

protected:
  void Create() override {
    TBase::Create();
    // The base is a template parameter, so its member is found only through this->. The call comes
    // after the base's Create, whose own aspect it replaces.
    this->SetPixelAspect(AAspect);
  }
};

// Graphics 7: 256 x 212, "1.138:1", Floyd-Steinberg, "Сolor".
class TPxTiV9938G7EngineOptions : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
  TPxSize64 GetNativeSize() const override { return PxMakeSize(256, 212); }

protected:
  void Create() override {
    TPxDestFixedSizeEngineOptions::Create();
    SetPixelAspect(12);
    SetDitherMethod(TPxDitherMethod::FloydSteinberg);
    SetErrorDiffusion(90);
    SetPaletteMode(TPxPaletteMode::Color);
  }
};

using TPxTiV9938G6_512x192EngineOptions = TPxTiSizedOptions<TPxTiV9938G6EngineOptions, 512, 192, 2>;
using TPxTiV9938G6_512x424EngineOptions = TPxTiSizedOptions<TPxTiV9938G6EngineOptions, 512, 424, 12>;
// The 192-line Graphics 7 options descend from the Graphics 6 options, as the original tool has them
// (same defaults as Graphics 7, no fixed palette in the panel).
using TPxTiV9938G7_256x192EngineOptions = TPxTiSizedOptions<TPxTiV9938G6EngineOptions, 256, 192, 12>;
using TPxTiV9938G7_256x424EngineOptions = TPxTiSizedOptions<TPxTiV9938G7EngineOptions, 256, 424, 18>;

// ---------------------------------------------------------------------------------------------------------
// Engines

template <class T> std::unique_ptr<TPxDestEngineOptions> MakeOptions() {
  // Used directly by the TMS9918A and F18A engines and, as a function pointer, by the V9938 mode
  // table.
  return PxCreateOptions<T>();
}

// The working palette of the options as UpdatePalette built it is put back when the conversion ends.
class TPxSavedPalette {
public:
  // Copies the palette, so Convert may refill it freely. The guard holds a reference, so the
  // options must outlive it.
  explicit TPxSavedPalette(TPxDestEngineOptions &AOptions) : FOptions(AOptions) {
    FCopy.Assign(&AOptions.GetPalette());
  }
  // Also runs when a cancel or an error unwinds Convert. The guard covers the palette alone; the
  // grey flag and the fixes that Convert sets in the options are not put back by it.
  ~TPxSavedPalette() { FOptions.GetPalette().Assign(&FCopy); }
  TPxSavedPalette(const TPxSavedPalette &) = delete;
  TPxSavedPalette &operator=(const TPxSavedPalette &) = delete;

private:
  TPxDestEngineOptions &FOptions;
  TPxPalette256 FCopy;
};

// AModes is a set of mode bits, the same set that the engine's panel offers, so a mode that
// reaches Convert by another way is rejected before anything is built.
void CheckMode(const TPxDestEngineOptions &AOptions, uint32_t AModes) {
  if ((PxPaletteModeBit(AOptions.PaletteMode()) & AModes) == 0)
    RaiseLastOSError(ERROR_INVALID_PARAMETER);
}

void CheckSize(const TBitmap32 &ASource, int32_t AWidth, int32_t AHeight) {
  // The screens do no bounds checks: a picture of another size would write past them.
  if (ASource.Width() != AWidth || ASource.Height() != AHeight)
    RaiseInternalError();
}

// Kind 0 must be added first, as the colour and palette tables become substreams of stream 0. The
// reference is taken before the move and stays usable, because the list takes over the owner and
// the object itself stays where it is.
TPxTiPCMStream &AddTable(std::unique_ptr<TPxStreamList> &AStreams, uint8_t AKind, int32_t ASize, uint8_t AFill) {
  auto stream = std::make_unique<TPxTiPCMStream>(AKind, ASize, AFill);
  TPxTiPCMStream &result = *stream;
  if (AKind == 0)
    AStreams->AddStream(std::move(stream));
  else
    AStreams->GetStream(0).AddSubStream(std::move(stream));
  return result;
}

// Pads the main streams and one level of substreams, which is as deep as AddTable nests them. The
// casts hold because these lists are filled by AddTable alone. Call it after the last write
// through a screen.
void FinishAll(TPxStreamList &AStreams) {
  for (int32_t i = 0; i < AStreams.Count(); ++i) {
    TPxStream &stream = AStreams.GetStream(i);
    static_cast<TPxTiStream &>(stream).Finish();
    for (int32_t k = 0; k < stream.SubStreamCount(); ++k)
      static_cast<TPxTiStream &>(stream.GetSubStream(k)).Finish();
  }
}

// The amounts are cleared once used, so a later step that reads the same options does not apply
// them a second time. Code that still needs them for another image must call
// ApplyLightnessSaturation itself.
void ApplyFixes(TPxImage &AImage, TPxDestEngineOptions &AOptions) {
  AImage.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
  AOptions.SetLightnessFix(0);
  AOptions.SetSaturationFix(0);
}

// The block limits are offered while the palette-mode combo does not show its first item.
void EnableBlockLimits(IPxPanelControls &AControls, const TPxDestEngineOptions &AOptions, TPxPaletteMode AFirst) {
  // A box that the panel does not have is passed over. AFirst differs by engine: "Black/white" for
  // the TMS9918A and "Gray" for the F18A, whose panel has no "Black/white".
  for (TPxPanelControl box :
       {TPxPanelControl::LimitErrorInsideBlockCheckBox, TPxPanelControl::LimitErrorAtBlockBoundaryCheckBox})
    if (AControls.HasControl(box))
      AControls.SetControlEnabled(box, AOptions.PaletteMode() != AFirst);
}

// The types offered in the panels. ptTI99Calculated has a colour table but is not among them.
const std::vector<TPxPaletteType> TmsPaletteTypes{ptTI99MSX, ptTI99Adam, ptTI99Convert9918};

class TPxBaseTiEngine : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return "TI-99/4A"; }
};

// ---- TMS9918A ----

class TPxTi9918AEngine : public TPxBaseTiEngine {
public:
  std::string_view ModeName() const override { return "9918A 256x192x4"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return MakeOptions<TPxTi9918AEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const override {
    DeclarePalette(ABuilder, AOptions);
    ABuilder.AddDitheringControls(true, true);
  }
  void UpdateControlStates(IPxPanelControls &AControls, const TPxDestEngineOptions &AOptions) const override {
    EnableBlockLimits(AControls, AOptions, TPxPaletteMode::BlackWhite);
  }
  // The screen object writes into the stream's data while the image is dithered, so the tables are
  // complete when the preview is returned. "Black/white" produces the pattern file alone; the
  // other modes add a colour table below it.
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    CheckMode(AOptions, TmsModes);
    CheckSize(ASource, TmsWidth, TmsHeight);
    TPxSavedPalette saved(AOptions);
    auto streams = std::make_unique<TPxStreamList>();
    TPxTiPCMStream &pattern = AddTable(streams, 0, TmsTableSize, 0);
    TPxPalette256 &work = AOptions.GetPalette();
    std::unique_ptr<TPxBitmap> preview;
    if (AOptions.PaletteMode() == TPxPaletteMode::BlackWhite) {
      FillTi99Palette(work, AOptions.PaletteType(), TPxPaletteMode::BlackWhite);
      TPxTiBWScreen screen(pattern.GetData());
      TPxImage image(ASource);
      // The two-entry palette has black at 0 and white at 1, the dark and light indices passed
      // here.
      preview = image.ConvertToTwoColors(ACancel, AOptions, &screen, &work, 0, 1);
    } else {
      TPxTiPCMStream &colors = AddTable(streams, 1, TmsTableSize, 0);
      // Filled with 16 entries in "Gray" as well, unlike the options' own palette. With colour 0
      // present but excluded, an index equals the TMS colour number; with the 15-entry palette it
      // would be one too low.
      FillTi99Palette(work, AOptions.PaletteType(), TPxPaletteMode::Color);
      if (AOptions.UseAsGrayPalette())
        work.MakeGray();
      TPxTiColorScreen screen(pattern.GetData(), colors.GetData());
      TPxTi9918AImage image(ASource);
      // "Gray" without the check box keeps the original colours in the palette and restricts the
      // choice through GrayList. With the box set, the palette has already been turned grey.
      if (AOptions.PaletteMode() == TPxPaletteMode::Gray && !AOptions.UseAsGrayPalette()) {
        AOptions.SetUseAsGrayPalette(true);
        image.GrayList = true;
      }
      // The fixes change the picture's brightness, so they must come before the luminance is
      // fitted to the palette.
      ApplyFixes(image, AOptions);
      image.FitLuminanceToPalette(work);
      preview = image.Convert(ACancel, AOptions, &AProgress, &screen);
      preview->SetMirror(false);
    }
    FinishAll(*streams);
    AStreams = std::move(streams);
    return preview;
  }

protected:
  // Position; palette type, mode, the result palette and the grey check box.
  static void DeclarePalette(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) {
    ABuilder.AddPositionControls(0);
    ABuilder.AddPaletteSeparator();
    ABuilder.AddCustomPaletteCombo(TmsPaletteTypes, AOptions.PaletteType());
    ABuilder.AddPaletteModeControls(TmsModes);
    ABuilder.AddResultPalette(15, 1, true);
    ABuilder.AddGrayPaletteCheckBox();
  }
};

// The nibble modes: 64 x 192 in the colour table and 64 x 48 in the multicolour pattern table.
class TPxTi9918A64Engine : public TPxTi9918AEngine {
public:
  // One Convert serves both nibble sizes. TableHeight selects the accepted picture height, the
  // screen class and which table receives the pixels.
  std::string_view ModeName() const override { return "9918A 64x192x4"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return MakeOptions<TPxTi9918A64EngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const override {
    DeclarePalette(ABuilder, AOptions);
    ABuilder.AddDitheringControls(false, false);
  }
  // Replaces the inherited rule for the block limits, as a cell is one pixel wide here.
  void UpdateControlStates(IPxPanelControls &, const TPxDestEngineOptions &) const override {}
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    CheckMode(AOptions, TmsModes);
    CheckSize(ASource, TmsMulticolorWidth, TableHeight());
    TPxSavedPalette saved(AOptions);
    auto streams = std::make_unique<TPxStreamList>();
    std::unique_ptr<TPxTi9918A64Screen> screen;
    // With 192 rows the pixels go into the colour table, two to a byte: 64 x 192 nibbles are 6144
    // bytes. With 48 rows they go into the multicolour pattern table, 1536 bytes, and there is no
    // colour file.
    if (TableHeight() == TmsHeight) {
      // Every pattern byte shows the colour of its 1 bits on the left four pixels, of its 0 bits on the right.
      AddTable(streams, 0, TmsTableSize, 0xF0);
      // Kind 1 attaches to stream 0, so the pattern table has to be added before this call.
      screen = std::make_unique<TPxTi9918A64Screen>(AddTable(streams, 1, TmsTableSize, 0).GetData());
    } else {
      screen = std::make_unique<TPxTi9918A6448Screen>(AddTable(streams, 0, TmsMulticolorTableSize, 0).GetData());
    }
    TPxImage image(ASource);
    ApplyFixes(image, AOptions);
    TPxPalette256 colors;
    FillTi99Colors15(colors, AOptions.PaletteType());
    const TPxPaletteMode mode = AOptions.PaletteMode();
    if (mode != TPxPaletteMode::BlackWhite)
      image.FitLuminanceToPalette(colors);
    std::unique_ptr<TPxBitmap> preview;
    if (mode == TPxPaletteMode::BlackWhite) {
      // In the palette without colour 0 black, colour 1, is at index 0 and white, colour 15, at
      // 14.
      preview = image.ConvertToTwoColors(ACancel, AOptions, screen.get(), &colors, 0, 14);
    } else if (mode == TPxPaletteMode::Color || AOptions.UseAsGrayPalette()) {
      if (AOptions.UseAsGrayPalette())
        colors.MakeGray();
      preview = image.ConvertToPalette(ACancel, AOptions, screen.get(), &colors, nullptr);
    } else {
      TPxPalette256 &work = AOptions.GetPalette();
      // Dithers with the three greys of the mode and passes the 15-colour palette as well, where
      // the same colours stand at 0, 13 and 14. The table nibbles have to name TMS colours, not
      // positions among the three greys.
      FillTi99Palette(work, AOptions.PaletteType(), TPxPaletteMode::Gray);
      AOptions.SetUseAsGrayPalette(true);
      preview = image.ConvertToPalette(ACancel, AOptions, screen.get(), &work, &colors);
    }
    FinishAll(*streams);
    AStreams = std::move(streams);
    return preview;
  }

protected:
  virtual int32_t TableHeight() const { return TmsHeight; }
};

class TPxTi9918A6448Engine final : public TPxTi9918A64Engine {
public:
  std::string_view ModeName() const override { return "9918A 64x48x4"; }
  // 64 x 48 blocks of 4 x 4 pixels cover the 256 x 192 screen.
  int32_t PixelScale() const override { return 4; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return MakeOptions<TPxTi9918A6448EngineOptions>();
  }

protected:
  // Sends the inherited Convert to its multicolour branch and makes it accept pictures of 48 rows.
  int32_t TableHeight() const override { return TmsMulticolorHeight; }
};

// Two multicolour pictures shown in turn, whose colours the eye mixes. The dithering runs over the
// mixed colours and the screen object splits the result between both tables.
class TPxTi9918A6448GigaEngine final : public TPxTi9918AEngine {
public:
  std::string_view ModeName() const override { return "9918A 64x48x8 Dual"; }
  int32_t PixelScale() const override { return 4; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return MakeOptions<TPxTi9918A6448GigaEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddPaletteSeparator();
    ABuilder.AddCustomPaletteCombo(TmsPaletteTypes, AOptions.PaletteType());
    // "Black/white" is left out, and Convert rejects it with the same set of bits.
    ABuilder.AddPaletteModeControls(PxPaletteModeBit(TPxPaletteMode::Gray) | PxPaletteModeBit(TPxPaletteMode::Color));
    ABuilder.AddResultPalette(15, 15, true);
    ABuilder.AddMaxFlickeringControls();
    ABuilder.AddDitheringControls(false, false);
  }
  void UpdateControlStates(IPxPanelControls &, const TPxDestEngineOptions &) const override {}
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    CheckMode(AOptions, PxPaletteModeBit(TPxPaletteMode::Gray) | PxPaletteModeBit(TPxPaletteMode::Color));
    CheckSize(ASource, TmsMulticolorWidth, TmsMulticolorHeight);
    TPxSavedPalette saved(AOptions);
    auto streams = std::make_unique<TPxStreamList>();
    TPxTiPCMStream &first = AddTable(streams, 0, TmsMulticolorTableSize, 0);
    // The second frame is a pattern table too, but it is stored as kind 1 and so takes the letter
    // C in its extension and TI name.
    TPxTiPCMStream &second = AddTable(streams, 1, TmsMulticolorTableSize, 0);
    TPxTi9918A6448GigaScreen screen(first.GetData(), second.GetData());
    TPxImage image(ASource);
    ApplyFixes(image, AOptions);
    TPxPalette256 colors;
    FillTi99Colors15(colors, AOptions.PaletteType());
    image.FitLuminanceToPalette(colors);
    TPxPalette256 &work = AOptions.GetPalette();
    std::unique_ptr<TPxBitmap> preview;
    if (AOptions.PaletteMode() == TPxPaletteMode::Gray) {
      AOptions.SetUseAsGrayPalette(true);
      TPxPalette256 grays;
      FillTi99Palette(grays, AOptions.PaletteType(), TPxPaletteMode::Gray);
      // Built from three greys, so the last argument is 3 here and 15 in the colour branch. The
      // options' palette is rebuilt because the picture is converted with the TMS colours prepared
      // above.
      work.BuildMixPalette(&grays, AOptions.MaxFlickering(), grays.GetCount());
      preview = image.ConvertToFlickerPalette(ACancel, AOptions, &screen, work, &colors);
    } else {
      // Index 0 of the base colours is black, colour 1; the transparent colour is not in colors
      // and so in no mix.
      work.BuildMixPalette(&colors, AOptions.MaxFlickering(), 15);
      preview = image.ConvertToFlickerPalette(ACancel, AOptions, &screen, work, nullptr);
    }
    FinishAll(*streams);
    AStreams = std::move(streams);
    return preview;
  }
};

// ---- F18A ----

// The F18A panels: usage, then (single palette) the modes, result and fixed palette.
constexpr uint8_t AllUsages = 0x07;

// One palette of up to 16 registers serves the whole picture. Convert settles that palette first,
// then converts the cells over it, and writes the register words last.
class TPxTiF18AEngine final : public TPxBaseTiEngine {
public:
  std::string_view ModeName() const override { return "F18A 256x192x4"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override { return MakeOptions<TPxTiF18AEngineOptions>(); }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddPaletteSeparator();
    ABuilder.AddUsageControls(AllUsages);
    ABuilder.AddPaletteModeControls(PxPaletteModeBit(TPxPaletteMode::Gray) | PxPaletteModeBit(TPxPaletteMode::Color));
    ABuilder.AddResultPalette(16, 1, true);
    ABuilder.AddFixedPaletteControlsOfClass("TPxTiEngineUIExFixedPaletteComboBox", 16, 1);
    ABuilder.AddDitheringControls(true, true);
  }
  void UpdateControlStates(IPxPanelControls &AControls, const TPxDestEngineOptions &AOptions) const override {
    EnableBlockLimits(AControls, AOptions, TPxPaletteMode::Gray);
  }
  // There is no TPxSavedPalette here, so the options keep the palette found for the picture after
  // the return.
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    CheckMode(AOptions, PxPaletteModeBit(TPxPaletteMode::Gray) | PxPaletteModeBit(TPxPaletteMode::Color));
    CheckSize(ASource, TmsWidth, TmsHeight);
    auto streams = std::make_unique<TPxStreamList>();
    TPxTiPCMStream &pattern = AddTable(streams, 0, TmsTableSize, 0);
    TPxTiPCMStream &colorTable = AddTable(streams, 1, TmsTableSize, 0);
    // 16 registers of two bytes.
    TPxTiPCMStream &palette = AddTable(streams, 2, 32, 0);
    // Usage 0 puts 15 colours into registers 1 to 15, so a palette index is one less than its
    // register and register 0 stays zero. The other usages fill registers 0 to 15 with index and
    // register equal.
    const bool usage0 = AOptions.PaletteUsage() == 0;
    const int32_t count = usage0 ? 15 : 16;
    const int32_t firstRegister = usage0 ? 1 : 0;
    const bool gray = AOptions.PaletteMode() == TPxPaletteMode::Gray;
    const std::unique_ptr<TPxPaletteRGB> master = TPxPaletteRGB::CreateBits(4, 4, 4, gray);
    TPxPalette256 &work = AOptions.GetPalette();
    TPxPalette256 &fixed = AOptions.GetFixedPalette();
    // Reads work through its reference capture, so the palette must be final before the call. The
    // image is made anew from ASource and carries nothing over from an image used for quantising.
    const auto convertCells = [&](bool AUseFixed) {
      TPxTiColorScreen screen(pattern.GetData(), colorTable.GetData());
      TPxTiColorImageEx image(ASource);
      image.UseFixedPalette = AUseFixed;
      image.PlusOne = usage0;
      ApplyFixes(image, AOptions);
      image.FitLuminanceToPalette(work);
      std::unique_ptr<TPxBitmap> result = image.Convert(ACancel, AOptions, &AProgress, &screen);
      result->SetMirror(false);
      return result;
    };
    std::unique_ptr<TPxBitmap> preview;
    if (gray) {
      AOptions.SetUseAsGrayPalette(true);
      // A reference into master, valid as long as master lives.
      TPxPalette256 &grays = *master->GrayPalette();
      grays.PrepareCaches();
      if (fixed.GetCount() > 0) {
        work.Assign(&grays);
        int32_t dark = 0, light = 0;
        // The result decides between cells over the merged palette and a picture of just two
        // colours; in the latter case dark and light are their indices in fixed.
        if (fixed.MergeCellPalette(&work, count, dark, light)) {
          preview = convertCells(true);
        } else {
          const int32_t plus = usage0 ? 1 : 0;
          // One byte serves for the whole colour table: light in the high nibble for 1 bits, dark
          // in the low one for 0 bits. With usage 0, light 1 and dark 0 give 0x21.
          std::memset(colorTable.GetData(), ((light + plus) << 4) | (dark + plus), TmsTableSize);
          TPxTiColorScreen screen(pattern.GetData(), colorTable.GetData());
          TPxImage image(ASource);
          ApplyFixes(image, AOptions);
          image.MakeGray();
          preview = image.ConvertToTwoColorsAsBits(ACancel, AOptions, &screen, &fixed, dark, light);
        }
        // Done after the conversion, because convertCells still works with the greys in work. The
        // register words below are written from work and need the merged palette.
        work.Assign(&fixed);
      } else if (!usage0) {
        // Four bits give 16 grey levels, which fit the 16 registers, so nothing has to be
        // quantised.
        work.Assign(&grays);
        preview = convertCells(false);
      } else {
        TPxImage image(ASource);
        ApplyFixes(image, AOptions);
        image.MakeGray();
        QuantizePalette(ACancel, image, grays, count, AOptions);
        preview = convertCells(false);
      }
    } else {
      // Supplies the black of usage 1. A fixed palette that already has colours is used as it
      // stands.
      if (AOptions.PaletteUsage() == 1 && fixed.GetCount() == 0)
        fixed.AddUniqueLinRGB({0, 0, 0});
      TPxImage image(ASource);
      // The fixes are applied without being cleared: convertCells starts again from ASource and
      // needs the same amounts, and the palette must be chosen for the picture as corrected.
      image.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
      QuantizePalette(ACancel, image, *master, count, AOptions);
      preview = convertCells(false);
    }
    // Placed after the branches, since work now holds the final registers in each of them. With
    // firstRegister 1 colour 0 goes to bytes 2 and 3.
    WriteF18APaletteWords(palette.GetData(), work, *master, firstRegister);
    FinishAll(*streams);
    AStreams = std::move(streams);
    return preview;
  }
};

// One palette per scanline: every line quantised with the line above it, then its 32 cells converted
// over the pairs of that palette.
class TPxTiF18AScanlineImage final : public TPxTi9918AImage {
public:
  using TPxTi9918AImage::TPxTi9918AImage;

  // AWords must hold 32 bytes per row, 6144 for 192 rows. The method drives the cell loop itself
  // instead of calling Convert, because the palette, and with it the list of colour pairs, changes
  // from row to row.
  std::unique_ptr<TPxBitmap> ConvertLines(TPxCancel ACancel, TPxDestEngineOptions &AOptions, TPxDestProgress *AProgress,
                                          TPxCellScreen &AScreen, uint8_t *AWords) {
    FUsage = AOptions.PaletteUsage();
    // Rejected before the palettes are touched, as usages 0 to 2 are the ones known here.
    if (FUsage > 2)
      RaiseLastOSError(ERROR_INVALID_PARAMETER);
    AOptions.GetPalette().Clear();
    // Colours the options bring along are dropped; the fixed palette then holds black for usage 1
    // and nothing otherwise.
    AOptions.GetFixedPalette().Clear();
    FColorCount = FUsage == 0 ? 15 : 16;
    if (FUsage == 1)
      AOptions.GetFixedPalette().AddLinRGB({0, 0, 0});
    // Held in a named object, so that it lives until the method returns and spans the loop over
    // the rows.
    const TConversionScope conversion =
        StartConversion(ACancel, AOptions, AProgress, {.CellMethod = TPxCellMethod::V1});
    // Allocated once with two rows, the line above and the current one, and refilled for each
    // line.
    FLine = std::make_unique<TPxImage>(Width(), 2);
    FMaster = TPxPaletteRGB::CreateBits(4, 4, 4, UseAsGrayPalette);
    auto preview = std::make_unique<TPxBitmap24>(Width(), Height());
    Preview = preview.get();
    Screen = &AScreen;
    CellTotal = CellColumns() * CellRows();
    CellDone = 0;
    SetMirror(false);
    for (int32_t row = 0; row < CellRows(); ++row) {
      // The palette must be built first, because the list below is made from it. The list is local
      // to the row and is set as the current one for its cells.
      BuildLinePalette(row, AWords);
      TPxTiColorPaletteListEx list(*Palette, nullptr, true);
      SetPaletteList(&list);
      BeginCellRow(row, Preview, Screen);
      for (int32_t c = 0; c < CellColumns(); ++c) {
        // Tested for each cell, so a cancel takes effect within a line. The exception leaves
        // through the engine's Convert before its streams are handed over.
        if (CancelFlag && CancelFlag->load(std::memory_order_relaxed) != 0)
          throw EAbort();
        CellX = c;
        const TRect rect = ScanCellRect(c, row, Mirror());
        TPxCellPalette *cellPalette = nullptr;
        TPxLinRGBColor range{0, 0, 0};
        ChooseCellPalette(c, row, rect, cellPalette, range);
        DitherCell(Preview, Screen, c, row, rect, cellPalette, range);
        ++CellDone;
        if (Progress)
          ReportProgress(Progress, CellTotal, CellDone);
      }
      // Detached before list is destroyed at the end of this pass, so no pointer to it is left
      // behind.
      SetPaletteList(nullptr);
      // Turns the scan direction for the next line; without serpentine scanning the rows keep
      // running the same way.
      if (SerpentineScanning)
        SetMirror(!Mirror());
    }
    // Both members point to objects this image does not own: the bitmap goes to the caller and the
    // screen belongs to the engine's Convert.
    Preview = nullptr;
    Screen = nullptr;
    preview->SetMirror(false);
    return preview;
  }

  // Turns palette indices into register numbers. Usage 0 starts at register 1, so index 0 is
  // stored as 1; the shift must match the one in BuildLinePalette.
  void EncodeCellAttribute(TPxData *AScreen, int32_t ACellX, int32_t ACellY, TPxCellPalette *ACellPalette) override {
    const auto &cell = *static_cast<TPxCellPaperIncPalette *>(ACellPalette);
    const int32_t plus = FUsage == 0 ? 1 : 0;
    PutColorByte(AScreen, ACellX, ACellY, cell.Index1 + plus, cell.Index2 + plus);
  }
  void PutPreviewPixel(TPxBitmap *APreview, int32_t X, int32_t Y, TPxCellPalette *ACellPalette,
                       int32_t AColorIndex) override {
    // The preview takes true colours as 0xRRGGBB. An index would be ambiguous, because it means
    // another colour on each line.
    const TPxStdRGBColor c = ACellPalette->Entry(AColorIndex).GetStdRGB();
    APreview->SetPixel(X, Y, (c.R << 16) | (c.G << 8) | c.B);
  }

private:
  // Line ARow's palette from the line and the one above it (as dithered so far), its registers into
  // group ARow of AWords.
  void BuildLinePalette(int32_t ARow, uint8_t *AWords) {
    const size_t width = static_cast<size_t>(Width());
    const TPxColorValue *source = PixelData();
    TPxColorValue *line = FLine->PixelData();
    // The first line has nothing above it and is copied twice, so the palette comes from that line
    // alone. Both copies read this image's own pixels, not ASource.
    std::memcpy(static_cast<void *>(line), source + width * static_cast<size_t>(ARow > 0 ? ARow - 1 : 0),
                width * sizeof(TPxColorValue));
    std::memcpy(static_cast<void *>(line + width), source + width * static_cast<size_t>(ARow),
                width * sizeof(TPxColorValue));
    // The pixels were replaced by a raw copy, so the values cached for the previous pair of lines
    // no longer match them.
    FLine->CacheLinearAndLuminance();
    TPxPalette256 &fixed = *FixedPalette;
    // Cleared before each line, so that black takes part in the quantisation whatever state the
    // flag was left in.
    if (fixed.GetCount() > 0)
      fixed.GetPColor(0)->Excluded = false;
    FQuantization.QuantizeImage(CancelFlag, *FLine, FColorCount, UseAsGrayPalette, *Palette, &fixed, FMaster.get());
    Palette->PrepareCaches();
    WriteF18APaletteWords(AWords + 32 * ARow, *Palette, *FMaster, FUsage == 0 ? 1 : 0);
  }

  uint8_t FUsage = 1;
  int32_t FColorCount = 16;
  std::unique_ptr<TPxImage> FLine;
  std::unique_ptr<TPxPaletteRGB> FMaster;
  TPxQuantization FQuantization;
};

class TPxTiF18AScanlineEngine final : public TPxBaseTiEngine {
public:
  std::string_view ModeName() const override { return "F18A 256x192x4 Scanline"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return MakeOptions<TPxTiF18AScanlineEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddPaletteSeparator();
    ABuilder.AddUsageControls(AllUsages);
    ABuilder.AddDitheringControls(true, false);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    // Also bounds the palette table: with 192 lines the groups of 32 bytes end within it.
    CheckSize(ASource, TmsWidth, TmsHeight);
    auto streams = std::make_unique<TPxStreamList>();
    TPxTiPCMStream &pattern = AddTable(streams, 0, TmsTableSize, 0);
    TPxTiPCMStream &colorTable = AddTable(streams, 1, TmsTableSize, 0);
    // 192 lines of 32 bytes are 6144 bytes, as many as the pattern of a 256 x 192 screen at one
    // bit per pixel.
    TPxTiPCMStream &palette = AddTable(streams, 2, TmsTableSize, 0);
    TPxTiColorScreen screen(pattern.GetData(), colorTable.GetData());
    TPxTiF18AScanlineImage image(ASource);
    std::unique_ptr<TPxBitmap> preview = image.ConvertLines(ACancel, AOptions, &AProgress, screen, palette.GetData());
    FinishAll(*streams);
    AStreams = std::move(streams);
    return preview;
  }
};

// ---- V9938 ----

constexpr uint32_t G6Modes = TmsModes | PxPaletteModeBit(TPxPaletteMode::Custom);

// What tells the six V9938 modes apart. G7 selects the palette handling and the run format,
// Interlaced the kind of file, and Options creates the matching options object.
struct TPxTiV9938Mode {
  const char *Name;
  std::unique_ptr<TPxDestEngineOptions> (*Options)();
  bool G7;
  bool Interlaced;
};

class TPxTiV9938Engine final : public TPxBaseTiEngine {
public:
  // Keeps a reference, so the mode passed in must live as long as the engine; the table below has
  // static storage.
  explicit constexpr TPxTiV9938Engine(const TPxTiV9938Mode &AMode) : FMode(AMode) {}
  std::string_view ModeName() const override { return FMode.Name; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override { return FMode.Options(); }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddPaletteSeparator();
    if (FMode.G7) {
      ABuilder.AddPaletteModeControls(TmsModes);
    } else {
      ABuilder.AddPaletteModeControls(G6Modes);
      ABuilder.AddResultPalette(16, 1, true);
      ABuilder.AddFixedPaletteControls(16, 1);
    }
    ABuilder.AddDitheringControls(false, false);
  }
  // Graphics 7 pixels name colours of a set of 256 that cannot be redefined, while Graphics 6 has
  // 16 registers to choose.
  bool CanEditCustomPalette(const TPxDestEngineOptions &) const override { return !FMode.G7; }
  void FillCustomPalette(const TPxDestEngineOptions &AOptions, TPxPalette256 &APalette,
                         int32_t &AColumns) const override {
    if (FMode.G7)
      return;
    AOptions.ListMasterPalette(APalette);
    // The 512 master colours make 16 rows of 32.
    AColumns = 32;
  }
  // Dithers to palette indices, writes border, mode and, for Graphics 6, the registers, then codes
  // the indices as runs. The dithering gets no screen object, since the file is made from the
  // preview afterwards. Rows may be up to 512 pixels wide in Graphics 6 and 256 in Graphics 7, the
  // longest runs a word can express.
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    CheckMode(AOptions, FMode.G7 ? TmsModes : G6Modes);
    TPxImage image(ASource);
    ApplyFixes(image, AOptions);
    TPxPalette256 &work = AOptions.GetPalette();
    std::unique_ptr<TPxBitmap> preview;
    // Border and mode byte, filled in later. For Graphics 7 the runs are appended directly behind
    // them, at MyArtG7RunOffset.
    std::vector<uint8_t> data{0, 0};
    if (FMode.G7) {
      TPxPalette256 colors;
      FillMsxScreen8Palette(colors, false);
      switch (AOptions.PaletteMode()) {
      case TPxPaletteMode::BlackWhite:
        // In the 256-colour palette 0 is black and 255 white.
        preview = image.ConvertToTwoColors(ACancel, AOptions, nullptr, &colors, 0, 255);
        break;
      case TPxPaletteMode::Gray:
        work.Clear();
        // The first four entries differ in blue alone, which has four levels here. Each level is
        // made a grey and replaced by the nearest of the 256 colours, as few exact greys exist
        // among them.
        for (int32_t i = 0; i < 4; ++i) {
          const uint8_t level = colors.GetStdRGB(i).B;
          work.AddStdRGB(colors.GetStdRGB(colors.FindNearestStdRGB(MakeStdRGBColor(level, level, level))));
        }
        AOptions.SetUseAsGrayPalette(true);
        // The run words must carry numbers of the 256-colour palette, not positions among the four
        // greys, so that palette is passed along.
        preview = image.ConvertToPalette(ACancel, AOptions, nullptr, &work, &colors);
        break;
      default:
        work.Assign(&colors);
        preview = image.ConvertToPalette(ACancel, AOptions, nullptr, &work, nullptr);
        break;
      }
      uint32_t border = AOptions.BorderColor();
      // The border byte is a colour number of the same 256, found from the 0xRRGGBB value of the
      // options.
      data[0] = static_cast<uint8_t>(colors.FindNearestStdRGB(MakeStdRGBColor(
          static_cast<uint8_t>(border >> 16), static_cast<uint8_t>(border >> 8), static_cast<uint8_t>(border))));
    } else {
      const std::unique_ptr<TPxPaletteRGB> model =
          TPxPaletteRGB::CreateBits(3, 3, 3, AOptions.PaletteMode() == TPxPaletteMode::Gray);
      TPxPalette256 &fixed = AOptions.GetFixedPalette();
      int32_t dark = 0, light = 0;
      switch (AOptions.PaletteMode()) {
      case TPxPaletteMode::BlackWhite:
        work.SetBlackWhite();
        // Brings black and white into the fixed palette within 16 entries; dark and light receive
        // their positions. The merged palette becomes the working one, so the stored registers and
        // the pixel indices agree.
        fixed.MergeColorPair(&work, 16, dark, light);
        work.Assign(&fixed);
        preview = image.ConvertToTwoColors(ACancel, AOptions, nullptr, &work, dark, light);
        break;
      case TPxPaletteMode::Gray: {
        TPxPalette256 &grays = *model->GrayPalette();
        grays.PrepareCaches();
        // True means that work holds greys to dither with; otherwise two colours of the fixed
        // palette do. In both cases the pixels refer to fixed, which is therefore copied to work
        // afterwards.
        if (PrepareGrayPalette(ACancel, image, grays, 16, AOptions, dark, light))
          preview = image.ConvertToPalette(ACancel, AOptions, nullptr, &work, &fixed);
        else
          preview = image.ConvertToTwoColors(ACancel, AOptions, nullptr, &fixed, dark, light);
        work.Assign(&fixed);
        break;
      }
      default:
        QuantizePalette(ACancel, image, *model, 16, AOptions);
        // Must follow the quantisation, which leaves its 16 colours in work.
        image.FitLuminanceToPalette(work);
        preview = image.ConvertToPalette(ACancel, AOptions, nullptr, &work, nullptr);
        break;
      }
      // A fixed palette of more than 16 colours can leave more in the working palette: its words would run
      // past the 16 registers and its indices past a nibble.
      if (work.GetCount() > 16)
        RaiseLastOSError(ERROR_INVALID_PARAMETER);
      // Here the border is a register number, so it can be looked up only once work has its final
      // colours.
      const uint32_t border = AOptions.BorderColor();
      data[0] = static_cast<uint8_t>(work.FindNearestStdRGB(MakeStdRGBColor(
          static_cast<uint8_t>(border >> 16), static_cast<uint8_t>(border >> 8), static_cast<uint8_t>(border))));
      // Reserves 2 + 16 x 2 = 34 bytes, so that the runs start at the right offset even with fewer
      // than 16 colours; unused registers stay zero.
      data.resize(MyArtG6RunOffset, 0);
      for (int32_t i = 0; i < work.GetCount(); ++i) {
        uint8_t r = 0, g = 0, b = 0;
        model->StdRGBToLevels(work.GetStdRGB(i), r, g, b);
        // Red 7, green 3 and blue 2 give the bytes 0x72 and 0x03, the layout that
        // DecodeGeneveG6Palette reads.
        data[static_cast<size_t>(MyArtG6PaletteOffset + 2 * i)] = static_cast<uint8_t>((r << 4) | b);
        data[static_cast<size_t>(MyArtG6PaletteOffset + 2 * i + 1)] = g;
      }
    }
    preview->SetMirror(false);
    // One byte per pixel, rows joined without gaps, as AppendMyArtRuns expects.
    std::vector<uint8_t> pixels(static_cast<size_t>(preview->Width()) * static_cast<size_t>(preview->Height()));
    for (int32_t y = 0; y < preview->Height(); ++y)
      for (int32_t x = 0; x < preview->Width(); ++x)
        pixels[static_cast<size_t>(y) * static_cast<size_t>(preview->Width()) + static_cast<size_t>(x)] =
            static_cast<uint8_t>(preview->GetPixel(x, y));
    AppendMyArtRuns(data, pixels, preview->Width(), FMode.G7);
    auto streams = std::make_unique<TPxStreamList>();
    if (FMode.Interlaced) {
      // The mode byte must be in place before the stream is made, because the stream copies data.
      data[1] = FMode.G7 ? YappG7InterlacedModeByte : YappG6InterlacedModeByte;
      auto yapp = std::make_unique<TPxTiGStream>("yapp", data);
      yapp->Finish();
      streams->AddStream(std::move(yapp));
    } else {
      data[1] = FMode.G7 ? MyArtG7ModeByte : MyArtG6ModeByte;
      auto myArt = std::make_unique<TPxTiGStream>(FMode.G7 ? "MyArtG700" : "MyArtG6FA", data);
      auto yapp = std::make_unique<TPxTiGStream>("yapp", data);
      // Both files carry the same runs. For Graphics 6 the mode byte is the same too; for Graphics
      // 7 MyArt uses 0x00 and YAPP 0xFE.
      yapp->SetModeByte(FMode.G7 ? YappG7ModeByte : MyArtG6ModeByte);
      myArt->Finish();
      yapp->Finish();
      // Moving yapp away leaves the local pointer empty, so it has to be finished before.
      myArt->AddSubStream(std::move(yapp));
      streams->AddStream(std::move(myArt));
    }
    AStreams = std::move(streams);
    return preview;
  }

private:
  const TPxTiV9938Mode &FMode;
};

// The two flags are G7 and Interlaced. The engines below refer to these entries by position, so a
// new mode needs an engine there as well.
const TPxTiV9938Mode V9938Modes[6] = {
    {"V9938 512x192x4 G6", &MakeOptions<TPxTiV9938G6_512x192EngineOptions>, false, false},
    {"V9938 512x212x4 G6", &MakeOptions<TPxTiV9938G6EngineOptions>, false, false},
    {"V9938 512x424x4 G6 Interlaced", &MakeOptions<TPxTiV9938G6_512x424EngineOptions>, false, true},
    {"V9938 256x192x8 G7", &MakeOptions<TPxTiV9938G7_256x192EngineOptions>, true, false},
    {"V9938 256x212x8 G7", &MakeOptions<TPxTiV9938G7EngineOptions>, true, false},
    {"V9938 256x424x8 G7 Interlaced", &MakeOptions<TPxTiV9938G7_256x424EngineOptions>, true, true},
};

// The engines have static storage because the list is given references to them. They keep no state
// between conversions.
const TPxTi9918AEngine Ti9918AEngine;
const TPxTi9918A64Engine Ti9918A64Engine;
const TPxTi9918A6448Engine Ti9918A6448Engine;
const TPxTi9918A6448GigaEngine Ti9918A6448GigaEngine;
const TPxTiF18AEngine TiF18AEngine;
const TPxTiF18AScanlineEngine TiF18AScanlineEngine;
// The constructor is explicit, so each element has to name the class.
const TPxTiV9938Engine TiV9938Engines[6] = {TPxTiV9938Engine(V9938Modes[0]), TPxTiV9938Engine(V9938Modes[1]),
                                            TPxTiV9938Engine(V9938Modes[2]), TPxTiV9938Engine(V9938Modes[3]),
                                            TPxTiV9938Engine(V9938Modes[4]), TPxTiV9938Engine(V9938Modes[5])};

} // namespace

// The order of the calls is the order in which the list receives the modes. The casts give the
// first loop a common element type for its different classes; the V9938 engines share one class
// and need none.
void RegisterPlatformTI99(TPxDestEngineList &AList) {
  for (const TPxDestEngineClass *engine : {static_cast<const TPxDestEngineClass *>(&Ti9918AEngine),
                                           static_cast<const TPxDestEngineClass *>(&Ti9918A64Engine),
                                           static_cast<const TPxDestEngineClass *>(&Ti9918A6448Engine),
                                           static_cast<const TPxDestEngineClass *>(&Ti9918A6448GigaEngine),
                                           static_cast<const TPxDestEngineClass *>(&TiF18AEngine),
                                           static_cast<const TPxDestEngineClass *>(&TiF18AScanlineEngine)})
    AList.AddEngine(*engine);
  for (const TPxTiV9938Engine &engine : TiV9938Engines)
    AList.AddEngine(engine);
}
