/*
 * Turns a picture into an Agat ".fil" file for each of thirteen screen modes. A TAgatMode row
 * describes a mode; its TPxAgatEngine creates the options, declares the panel and runs Convert.
 * Convert initialises the file, lays a screen object over its data bytes, lets the function for
 * the mode's kind write pixels through it, and then stores the palette nibbles in the trailer,
 * except for HAM. Two-frame modes convert into one file of double length, whose halves are copied
 * into two sub-streams. The options object carries the working and the fixed palette into and out
 * of the conversions.
 */
#include "PxSavePlatformAgat.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxDestEngineOptions.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "PxPlatformAgat.h"
#include "PxQuantization.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <algorithm>
#include <cstring>
#include <memory>

// ---------------------------------------------------------------------------------------------------------
// The file and the screens

void TPxFilStream::InitFil(int32_t ADataLength, uint8_t AModeByte, uint8_t APaletteByte, std::string_view AComment) {
  FDataLength = ADataLength;
  // The size is set before any pointer into the stream is taken. A 64x64 frame of 2048 bytes makes
  // a stream of 2048 + 296 = 2344 bytes.
  SetSize(ADataLength + AgatFilExtraSize);
  std::memset(Memory(), 0, static_cast<size_t>(ADataLength + AgatFilExtraSize));
  // The header has a 16-bit length field; the longest data in the mode table, two frames of 16384
  // bytes, is 32768 and fits.
  InitFilHeader(Memory(), static_cast<uint16_t>(ADataLength));
  InitFilTrailer(Trailer(), AModeByte, APaletteByte, AComment);
}

void TPxFilStream::SetFileName(const std::string &AFileName) {
  // Before InitFil the stream may have no header to write into, and the name is then dropped.
  // After InitFil the name goes over the 0xA0 padding.
  if (GetSize() >= AgatFilHeaderSize)
    SetFilName(Memory(), AFileName);
}

template <class TBase> uint8_t *TPxAgatSplitScreen<TBase>::GetScanline(int32_t index) const {
  return this->FBits + static_cast<intptr_t>(AgatSplitDataRow(index, this->FHeight)) * this->FBytesPerLine;
}

// The member template is defined in this source file, so the base classes in use have to be
// instantiated here for other files to link against them.
template class TPxAgatSplitScreen<TPxScreen4>;
template class TPxAgatSplitScreen<TPxScreen2>;
template class TPxAgatSplitScreen<TPxScreen1>;

// AData must hold AgatHamDataSize bytes, not just the 128 * 128 / 2 = 8192 of the pixels, because
// SetBandPalette writes behind the screen.
TPxAgat7_128x128HAMScreen::TPxAgat7_128x128HAMScreen(uint8_t *AData) : TPxScreen4(128, 128, AData) {}

void TPxAgat7_128x128HAMScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  TPxScreen4::SetPixel(x, y, (y & 4) ? color + 8 : color);
}

void TPxAgat7_128x128HAMScreen::SetBandPalette(int32_t ABand, const TPxPaletteRGB &ALevels, TPxPalette256 &APalette) {
  if (APalette.GetCount() > AgatHamBandColors || ABand < 0 || ABand >= AgatHamBandCount)
    RaiseInternalError();
  // A band takes 24 bytes, one byte per level with no nibble packing. Band 31 starts at 8192 + 31
  // * 24 = 8936 and ends exactly at 8960.
  uint8_t *band = FBits + AgatHamScreenSize + ABand * AgatHamBandSize;
  // A band may have fewer than eight colours; the unused triples stay zero.
  std::memset(band, 0, AgatHamBandSize);
  for (int32_t i = 0; i < APalette.GetCount(); ++i)
    ALevels.StdRGBToLevels(APalette.GetStdRGB(i), band[3 * i], band[3 * i + 1], band[3 * i + 2]);
}

// ---------------------------------------------------------------------------------------------------------
// The band conversion

void AgatHamBandWindow(int32_t ABand, int32_t APrevLines, int32_t AHeight, int32_t &AFirst, int32_t &ACount) {
  AFirst = AgatHamBandLines * ABand - APrevLines;
  ACount = 2 * APrevLines + AgatHamBandLines;
  // At the top the missing lines are taken off the count: band 0 with APrevLines 2 starts as -2
  // and 8 and becomes 0 and 6. This has to precede the check of the lower end, which needs the
  // corrected start.
  if (AFirst < 0) {
    ACount += AFirst;
    AFirst = 0;
  }
  // Band 31 of 128 lines with APrevLines 2 starts at 122, and its count drops from 8 to 6.
  if (AFirst + ACount > AHeight)
    ACount = AHeight - AFirst;
}

// Defined here, where TPxPalette256 is a complete type, as deleting the object held by FUsedColors
// requires.
TPxAgat7_128x128HAMImage::~TPxAgat7_128x128HAMImage() = default;

// Picks up to eight RGB444 colours per band of four lines and converts the band's pixels at once,
// before the next band is quantised. The image itself is the working buffer and is changed: a
// converted pixel is replaced by its chosen colour. Returns the preview; the screen receives pixel
// values and band palettes.
std::unique_ptr<TPxBitmap> TPxAgat7_128x128HAMImage::ConvertBands(TPxCancel ACancel, TPxDestEngineOptions &AOptions,
                                                                  TPxAgat7_128x128HAMScreen &AScreen) {
  // ConvertHam has already applied both settings and set them to zero, so on that path this call
  // receives zeros.
  ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
  SetSquaredError(0);
  const TPxDitherMethod method = AOptions.DitherMethod();
  const bool serpentine = AOptions.SerpentineScanning();
  // The option is a percentage: 80 spreads 0.8 of the error.
  const double strength = AOptions.ErrorDiffusion() / 100.0;
  FUsedColors = std::make_unique<TPxPalette256>();
  auto preview = std::make_unique<TPxBitmap24>(Width(), Height());
  auto space = TPxPaletteRGB::CreateFromType(ptRGB444, false);
  TPxPalette256 band;
  TPxImage window(Width(), 1);
  TPxQuantization quantization;
  // Declared outside the band loop, so the serpentine alternation runs on across band borders.
  bool mirror = false;
  for (int32_t b = 0; b < Height() / AgatHamBandLines; ++b) {
    if (ACancel && ACancel->load(std::memory_order_relaxed))
      throw EAbort();
    int32_t first, count;
    AgatHamBandWindow(b, AOptions.HAMPrevLines(), Height(), first, count);
    window.SetRowCount(count);
    // Rows above the band already hold their converted colours at this point, so the new palette
    // is chosen with what the neighbouring band really shows. Copying into a separate window
    // leaves the image as it is for the conversion below.
    window.CopyRowsFrom(*this, first);
    band.Clear();
    quantization.QuantizeImage(ACancel, window, AgatHamBandColors, false, band, nullptr, space.get());
    // The screen gets the palette in the same order in which FindNearest numbers the colours, so k
    // below is valid for both.
    AScreen.SetBandPalette(b, *space, band);
    // The palette object is reused with new colours for each band, so its caches are prepared
    // again before the searches.
    band.PrepareCaches();
    for (int32_t j = 0; j < AgatHamBandLines; ++j) {
      const int32_t y = AgatHamBandLines * b + j;
      SetMirror(mirror);
      for (int32_t x = 0; x < Width(); ++x) {
        if (ACancel && ACancel->load(std::memory_order_relaxed))
          throw EAbort();
        TPxColorValue &pixel = *GetPixels(x, y);
        // Taken as a copy before the pixel is overwritten, since the squared error and the
        // diffused error both need the old value.
        const TPxLinRGBColor before = pixel.GetLinRGB();
        const int32_t k = band.FindNearest(before);
        const TPxStdRGBColor chosen = band.GetStdRGB(k);
        // x counts in scan direction. The preview and the screen need the real column: on a
        // mirrored line of 128 pixels x = 0 is column 127.
        const int32_t column = mirror ? Width() - 1 - x : x;
        preview->SetPixel(column, y, (chosen.R << 16) | (chosen.G << 8) | chosen.B);
        // The used colours are collected until the palette overflows; then the list is dropped for
        // the rest of the picture and FUsedColors stays null, which callers have to check.
        if (FUsedColors) {
          try {
            FUsedColors->AddUniqueStdRGB(chosen);
          } catch (const ETooManyColors &) {
            FUsedColors.reset();
          }
        }
        AScreen.SetPixel(column, y, k);
        const TPxLinRGBColor after = band.GetLinRGB(k);
        AddSquaredError(before, after);
        pixel.SetLinRGB(after);
        // The error is the difference of the linear colours, scaled by strength. It is passed in
        // scan coordinates, as the image's own mirror flag is set for this line.
        DiffuseError(
            x, y, method,
            {(before.R - after.R) * strength, (before.G - after.G) * strength, (before.B - after.B) * strength});
      }
      if (serpentine)
        mirror = !mirror;
    }
  }
  // The last line may have left the image mirrored, so the normal direction is restored.
  SetMirror(false);
  if (FUsedColors)
    FUsedColors->SortByLuminance(0);
  AScreen.SetMirror(false);
  return preview;
}

// ---------------------------------------------------------------------------------------------------------
// Options

namespace {

constexpr uint8_t AspectAgat = 13;    // "1:0.75"
constexpr uint8_t Aspect128x256 = 19; // "8:3"
constexpr uint8_t Aspect512x256 = 7;  // "2:3"

// The 4096 colours of ptColored4096.
std::unique_ptr<TPxPaletteRGB> CreateRGB444(bool AGrayPalette) {
  return TPxPaletteRGB::CreateFromType(ptRGB444, AGrayPalette);
}

} // namespace

// The options of every Agat mode.  Gigascreen is set by the two-frame options' constructors, before the
// object's creation step builds the first palette.
class TPxAgat7Engine64x64Options : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;

  TPxSize64 GetNativeSize() const override { return PxMakeSize(64, 64); }

  bool Gigascreen = false;
  // Colours per frame, 16 or 4. DoUpdatePalette uses it to choose the length of the grey ramp and
  // passes it to BuildMixPalette.
  int32_t ColorCount = 16;

protected:
  void DoUpdatePalette() override;
  // Derived classes call this first and then replace single defaults, so the most derived setting
  // wins.
  void Create() override {
    TPxDestFixedSizeEngineOptions::Create();
    SetPaletteType(ptColored16);
    SetPaletteMode(TPxPaletteMode::Color);
    SetPixelAspect(AspectAgat);
    ColorCount = 16;
  }
};

// Rebuilds the working palette from the palette type and mode. The fixed types are filled from the
// Agat tables, ptColored4096 from its master palette, and two-frame options then turn the result
// into a palette of mixed pairs.
void TPxAgat7Engine64x64Options::DoUpdatePalette() {
  const TPxPaletteType type = PaletteType();
  if (type == ptColored4096)
    SetMasterPalette(CreateRGB444(false));
  else
    SetMasterPalette(nullptr);
  TPxPalette256 &work = GetPalette();
  work.Clear();
  switch (type) {
  case ptColored15:
  case ptColored8:
  case ptColored16:
  case ptColoredBRGB:
  case ptColoredWRGB:
  case ptGray8:
  case ptGray16:
  case ptGrayBRGB:
  case ptGrayWRGB:
    switch (PaletteMode()) {
    case TPxPaletteMode::BlackWhite: FillAgatBlackWhitePalette(work, type); break;
    case TPxPaletteMode::Gray: FillAgatGrayPalette(work, type); break;
    case TPxPaletteMode::ColorBright:
    case TPxPaletteMode::Color:
    case TPxPaletteMode::Custom: FillAgatPalette(work, type); break;
    default: RaiseLastOSError(ERROR_INVALID_PARAMETER);
    }
    break;
  case ptColored4096: {
    TPxPalette &master = GetMasterPalette();
    switch (PaletteMode()) {
    // The first and last master entries serve as black and white.
    case TPxPaletteMode::BlackWhite:
      work.AddUniqueStdRGB(master.GetStdRGB(0));
      work.AddUniqueStdRGB(master.GetStdRGB(master.GetCount() - 1));
      break;
    case TPxPaletteMode::Gray:
      // Four greys are the two ends and the master colours nearest to one third and two thirds.
      if (ColorCount == 4) {
        work.AddUniqueStdRGB(master.GetStdRGB(0));
        for (double level : {1.0 / 3, 2.0 / 3})
          work.AddUniqueStdRGB(master.GetStdRGB(master.FindNearest({level, level, level})));
        work.AddUniqueStdRGB(master.GetStdRGB(master.GetCount() - 1));
      } else
        for (int32_t i = 0; i < 16; ++i)
          work.AddUniqueStdRGB(master.GetStdRGB(i * 273));
      break;
    // The colours depend on the picture and are chosen during the conversion; until then the
    // working palette stays empty and the mixing below is skipped.
    case TPxPaletteMode::ColorBright:
    case TPxPaletteMode::Color:
    case TPxPaletteMode::Custom: break;
    default: RaiseLastOSError(ERROR_INVALID_PASSWORD);
    }
    break;
  }
  default: RaiseLastOSError(ERROR_INVALID_PASSWORD);
  }
  if (Gigascreen && work.GetCount() > 0) {
    // The mix palette is built into work itself, so its base colours have to be held in a copy.
    TPxPalette256 copy;
    copy.Assign(&work);
    work.BuildMixPalette(&copy, MaxFlickering(), ColorCount);
  }
}

namespace {

// A mode of AWidth x AHeight with its pixel aspect (0: the base's) and frame count.
template <int32_t AWidth, int32_t AHeight, bool AGigascreen, uint8_t AAspect>
class TPxAgatSizedOptions : public TPxAgat7Engine64x64Options {
public:
  explicit TPxAgatSizedOptions(TCreateKey AKey) : TPxAgat7Engine64x64Options(AKey) { Gigascreen = AGigascreen; }
  TPxSize64 GetNativeSize() const override { return PxMakeSize(AWidth, AHeight); }

protected:
  void Create() override {
    // The base sets AspectAgat first; a non-zero AAspect then replaces it.
    TPxAgat7Engine64x64Options::Create();
    if (AAspect != 0)
      SetPixelAspect(AAspect);
  }
};

using TPxAgat7Engine64x64ExOptions = TPxAgatSizedOptions<64, 64, true, 0>;
using TPxAgat7Engine128x128Options = TPxAgatSizedOptions<128, 128, false, 0>;
using TPxAgat7Engine128x128ExOptions = TPxAgatSizedOptions<128, 128, true, 0>;
using TPxAgat7Engine128x256Options = TPxAgatSizedOptions<128, 256, false, Aspect128x256>;
using TPxAgat7Engine128x256ExOptions = TPxAgatSizedOptions<128, 256, true, Aspect128x256>;

// The band conversion leaves its used colours as the working palette: nothing to rebuild.
class TPxAgat7_128x128HAMOptions final : public TPxAgatSizedOptions<128, 128, false, 0> {
public:
  using TPxAgatSizedOptions::TPxAgatSizedOptions;

protected:
  void DoUpdatePalette() override {}
};

// Serves the one-frame and the two-frame monochrome engine alike. Gigascreen stays false in both,
// since the monochrome conversions choose their frame count by the mode's Kind and not by this
// field.
class TPxAgat7Engine256x256Options final : public TPxAgatSizedOptions<256, 256, false, 0> {
public:
  using TPxAgatSizedOptions::TPxAgatSizedOptions;

protected:
  void Create() override {
    TPxAgatSizedOptions::Create();
    SetPaletteMode(TPxPaletteMode::BlackWhite);
  }
};

// Options of the 256-line modes with four colours per frame. The base depends on the template
// arguments, which is why inherited members are reached through this->.
template <int32_t AWidth, bool AGigascreen>
class TPxAgat9EngineOptionsOf : public TPxAgatSizedOptions<AWidth, 256, AGigascreen, 0> {
public:
  using TPxAgatSizedOptions<AWidth, 256, AGigascreen, 0>::TPxAgatSizedOptions;

protected:
  void Create() override {
    TPxAgatSizedOptions<AWidth, 256, AGigascreen, 0>::Create();
    this->SetPaletteType(ptColoredBRGB);
    this->SetPaletteMode(TPxPaletteMode::ColorBright);
    this->SetErrorDiffusion(80);
    this->ColorCount = 4;
  }
};

using TPxAgat9Engine256x256Options = TPxAgat9EngineOptionsOf<256, false>;
using TPxAgat9Engine256x256ExOptions = TPxAgat9EngineOptionsOf<256, true>;

// Used by the monochrome 512x256 engines. Create runs down the whole chain, so the palette type
// goes from ptColored16 to ptColoredBRGB and back, and the error diffusion of 80 set one level up
// ends as 90.
class TPxAgat9Engine512x256Options final : public TPxAgat9EngineOptionsOf<512, false> {
public:
  using TPxAgat9EngineOptionsOf::TPxAgat9EngineOptionsOf;

protected:
  void Create() override {
    TPxAgat9EngineOptionsOf::Create();
    SetPaletteType(ptColored16);
    SetPixelAspect(Aspect512x256);
    SetErrorDiffusion(90);
  }
};

// ---------------------------------------------------------------------------------------------------------
// Engines

enum class TAgatConvert : uint8_t { Color16, Color16Gigascreen, Ham, Color4, Color4Gigascreen, Mono, MonoGigascreen };

// Where the pixels of a mode lie: the one-frame layouts.
enum class TAgatLayout : uint8_t { Plain4, Split4, Plain1, Split2, Split1, Ham };

// One row of the mode table. Kind selects the conversion and the panel, Layout the screen class
// and the bits per pixel; the two must agree, because Convert casts the screen by Kind alone.
struct TAgatMode {
  std::string_view Name;
  int32_t Width, Height, Scale;
  TAgatConvert Kind;
  TAgatLayout Layout;
  uint8_t ModeByte; // of one frame
};

// Bits per pixel in one frame; the default covers Plain4, Split4 and Ham.
int32_t BitsOf(TAgatLayout ALayout) {
  switch (ALayout) {
  case TAgatLayout::Plain1:
  case TAgatLayout::Split1: return 1;
  case TAgatLayout::Split2: return 2;
  default: return 4;
  }
}

bool IsGigascreen(TAgatConvert AKind) {
  return AKind == TAgatConvert::Color16Gigascreen || AKind == TAgatConvert::Color4Gigascreen ||
         AKind == TAgatConvert::MonoGigascreen;
}

// The data length of one frame.
int32_t FrameLength(const TAgatMode &AMode) {
  // The band palettes follow the pixels here: 8192 + 32 * 24 = 8960.
  if (AMode.Layout == TAgatLayout::Ham)
    return AgatHamDataSize;
  // 128 * 256 * 4 / 8 and 512 * 256 * 1 / 8 both give 16384.
  return AMode.Width * AMode.Height * BitsOf(AMode.Layout) / 8;
}

// The byte has to form a pair with the mode byte that AgatFilModeAccepted lets through. The type
// matters for the 16-colour and 4-colour kinds; HAM has a fixed byte and the monochrome kinds use
// 0.
uint8_t PaletteByteOf(const TAgatMode &AMode, TPxPaletteType AType) {
  switch (AMode.Kind) {
  case TAgatConvert::Color16:
  case TAgatConvert::Color16Gigascreen: return AgatPaletteByte16(AType);
  case TAgatConvert::Color4:
  case TAgatConvert::Color4Gigascreen: return AgatPaletteByte4(AType);
  case TAgatConvert::Ham: return AgatPaletteHam;
  default: return 0;
  }
}

// The one-frame screen of a mode over AData.
std::unique_ptr<TPxData> CreateFrameScreen(const TAgatMode &AMode, uint8_t *AData) {
  switch (AMode.Layout) {
  case TAgatLayout::Plain4: return std::make_unique<TPxScreen4>(AMode.Width, AMode.Height, AData);
  case TAgatLayout::Split4: return std::make_unique<TPxAgat7Engine128x256Screen>(AMode.Width, AMode.Height, AData);
  case TAgatLayout::Plain1: return std::make_unique<TPxScreen1>(AMode.Width, AMode.Height, AData);
  case TAgatLayout::Split2: return std::make_unique<TPxAgat9Engine256x256Screen>(AMode.Width, AMode.Height, AData);
  case TAgatLayout::Split1: return std::make_unique<TPxAgat9Engine512x256Screen>(AMode.Width, AMode.Height, AData);
  case TAgatLayout::Ham: return std::make_unique<TPxAgat7_128x128HAMScreen>(AData);
  }
  RaiseInternalError();
}

// The two-frame screen of a mode over AData (two frames of one-frame length D, frame 2 at + D).
std::unique_ptr<TPxData> CreateTwoFrameScreen(const TAgatMode &AMode, uint8_t *AData) {
  // n is the number of colours in one frame: 16, 4 or 2 for 4, 2 or 1 bits. It is the factor that
  // joins two frame indices into one screen value.
  const int32_t w = AMode.Width, h = AMode.Height, d = FrameLength(AMode), n = 1 << BitsOf(AMode.Layout);
  switch (AMode.Layout) {
  case TAgatLayout::Plain4: return std::make_unique<TPxAgat7Engine64x64ExScreen>(w, h, AData, d, n);
  case TAgatLayout::Split4: return std::make_unique<TPxAgat7Engine128x256ExScreen>(w, h, AData, d, n);
  case TAgatLayout::Plain1: return std::make_unique<TPxAgat7Engine256x256ExScreen>(w, h, AData, d, n);
  case TAgatLayout::Split2: return std::make_unique<TPxAgat9Engine256x256ExScreen>(w, h, AData, d, n);
  case TAgatLayout::Split1: return std::make_unique<TPxAgat9Engine512x256ExScreen>(w, h, AData, d, n);
  // HAM exists with one frame only.
  default: RaiseInternalError();
  }
}

// The darkest and the lightest entry of APalette.
void LuminanceRange(TPxPalette256 &APalette, int32_t &ADark, int32_t &ALight) {
  double difference;
  APalette.GetLuminanceRange(ADark, ALight, difference);
}

// APalette padded to ACount entries with copies of its first colour: a frame palette whose index times
// ACount plus the second frame's index is the two-frame screen's value (the copies are never chosen, an
// exact colour search answering the first entry).
std::unique_ptr<TPxPalette256> PaddedFramePalette(TPxPalette256 &APalette, int32_t ACount) {
  // An empty palette has no first colour to pad with, and a longer one would not fit the frame's
  // pixel values.
  if (APalette.GetCount() == 0 || APalette.GetCount() > ACount)
    RaiseInternalError();
  auto padded = std::make_unique<TPxPalette256>();
  padded->Assign(&APalette);
  // With three colours padded to four, frame indices 2 and 1 make 2 * 4 + 1 = 9; counting in
  // threes would make 7, a different pair on the screen.
  while (padded->GetCount() < ACount)
    padded->AddStdRGB(APalette.GetStdRGB(0));
  return padded;
}

// One-frame 16-colour and 4-colour conversion (ALimit 16 or 4): the palette nibbles' source is left in
// ANibbles.
std::unique_ptr<TPxBitmap> ConvertColorFrame(TPxCancel ACancel, TPxImage &AImage, TPxDestEngineOptions &AOptions,
                                             TPxData &AScreen, int32_t ALimit, TPxPalette256 &ANibbles) {
  const TPxPaletteType type = AOptions.PaletteType();
  const TPxPaletteMode mode = AOptions.PaletteMode();
  TPxPalette256 &work = AOptions.GetPalette();
  TPxPalette256 &fixed = AOptions.GetFixedPalette();
  const bool fourColors = ALimit == 4;
  // Types whose colours come from the Agat tables. A type that belongs to the other colour count
  // is not fixed here and ends at the ptColored4096 check below.
  const bool fixedType =
      fourColors
          ? (type == ptColoredBRGB || type == ptColoredWRGB || type == ptGrayBRGB || type == ptGrayWRGB)
          : (type == ptColored15 || type == ptColored8 || type == ptColored16 || type == ptGray8 || type == ptGray16);
  if (fixedType) {
    // ptColored15 gets the full 16 entries, so that an index in ANibbles is the colour number:
    // colour 9 is entry 9 here but entry 8 of the 15-colour list. The working palette still lacks
    // colour 8.
    FillAgatPalette(ANibbles, type == ptColored15 ? ptColored16 : type);
    const bool gray =
        type == ptGray8 || type == ptGray16 || type == ptGrayBRGB || type == ptGrayWRGB || mode == TPxPaletteMode::Gray;
    if (gray)
      AOptions.SetUseAsGrayPalette(true);
    // Two entries of the full palette are used, by their indices in ANibbles, so the screen holds
    // real colour numbers.
    if (mode == TPxPaletteMode::BlackWhite) {
      int32_t dark, light;
      LuminanceRange(ANibbles, dark, light);
      return AImage.ConvertToTwoColors(ACancel, AOptions, &AScreen, &ANibbles, dark, light);
    }
    return AImage.ConvertToPalette(ACancel, AOptions, &AScreen, &work, &ANibbles);
  }
  if (type != ptColored4096)
    RaiseLastOSError(ERROR_INVALID_PARAMETER);
  std::unique_ptr<TPxBitmap> preview;
  switch (mode) {
  case TPxPaletteMode::BlackWhite: {
    int dark, light;
    // Joins the two working colours with the fixed palette within ALimit entries; dark and light
    // receive the indices to draw with.
    fixed.MergeColorPair(&work, ALimit, dark, light);
    preview = AImage.ConvertToTwoColors(ACancel, AOptions, &AScreen, &fixed, dark, light);
    // The merged palette becomes the working one, because the nibbles are copied from work at the
    // end.
    work.Assign(&fixed);
    break;
  }
  case TPxPaletteMode::Gray: {
    auto colors = CreateRGB444(true);
    TPxPalette256 ramp;
    ramp.Assign(colors->GrayPalette());
    int32_t first = 0, second = 0;
    // A false answer leaves two greys to draw with, first and second.
    if (TPxDestEngineClass::PrepareGrayPalette(ACancel, AImage, ramp, ALimit, AOptions, first, second))
      preview = AImage.ConvertToPalette(ACancel, AOptions, &AScreen, &work, &fixed);
    else
      // The screen holds palette entries: the two entries' indices.
      preview = AImage.ConvertToTwoColors(ACancel, AOptions, &AScreen, &fixed, first, second);
    work.Assign(&fixed);
    break;
  }
  case TPxPaletteMode::ColorBright:
  case TPxPaletteMode::Color: {
    // Matches DeclareColorUI, which offers the bright mode for four colours only.
    if (mode == TPxPaletteMode::ColorBright && !fourColors)
      RaiseLastOSError(ERROR_INVALID_PARAMETER);
    auto colors = CreateRGB444(false);
    if (mode == TPxPaletteMode::ColorBright) {
      // The bright mode quantises within a set of primaries snapped to RGB444 instead of the full
      // 4096 colours.
      TPxPalette256 primaries;
      primaries.FillPrimaries16GBRSnapped(colors.get());
      TPxDestEngineClass::QuantizePalette(ACancel, AImage, primaries, ALimit, AOptions);
    } else
      TPxDestEngineClass::QuantizePalette(ACancel, AImage, *colors, ALimit, AOptions);
    // Has to follow QuantizePalette, as the luminance is fitted to the colours just chosen.
    AImage.FitLuminanceToPalette(work);
    preview = AImage.ConvertToPalette(ACancel, AOptions, &AScreen, &work, nullptr);
    break;
  }
  default: RaiseLastOSError(ERROR_INVALID_PARAMETER);
  }
  // The three mode branches above end with the result in work, which makes this one copy enough
  // for the trailer.
  ANibbles.Assign(&work);
  return preview;
}

// Pair-mix quantisation of AFrameColors base colours: the fixed palette becomes them, the working palette
// their mix palette.
std::unique_ptr<TPxBitmap> ConvertPairMix(TPxCancel ACancel, TPxImage &AImage, TPxDestEngineOptions &AOptions,
                                          TPxData &AScreen, int32_t AFrameColors, TPxPalette &AColorSpace,
                                          TPxPalette256 &ANibbles) {
  TPxPalette256 &work = AOptions.GetPalette();
  TPxPalette256 &fixed = AOptions.GetFixedPalette();
  TPxPalette256 frame;
  TPxQuantization quantization;
  // The fixed palette is read here, so it must not be overwritten until the quantisation is done.
  quantization.QuantizeImagePairMix(ACancel, AImage, AFrameColors, AOptions.MaxFlickering(), false, frame, &fixed,
                                    &AColorSpace);
  work.BuildMixPalette(&frame, AOptions.MaxFlickering(), 0);
  AImage.FitLuminanceToPalette(work);
  // Fewer base colours than a frame has would make the mix entry's number differ from the screen value.
  auto padded = PaddedFramePalette(frame, AFrameColors);
  // The base colours go along as the frame palette, in which the two halves of a screen value are
  // looked up.
  std::unique_ptr<TPxBitmap> preview = AImage.ConvertToFlickerPalette(ACancel, AOptions, &AScreen, work, padded.get());
  // The conversion above ran on the mix built with 0. This second build with AFrameColors is the
  // one that stays in the options.
  work.BuildMixPalette(&frame, AOptions.MaxFlickering(), AFrameColors);
  fixed.Assign(&frame);
  ANibbles.Assign(&frame);
  return preview;
}

// The 16-colour two-frame conversion.
std::unique_ptr<TPxBitmap> ConvertColor16Gigascreen(TPxCancel ACancel, TPxImage &AImage, TPxDestEngineOptions &AOptions,
                                                    TPxData &AScreen, TPxPalette256 &ANibbles) {
  const TPxPaletteType type = AOptions.PaletteType();
  const TPxPaletteMode mode = AOptions.PaletteMode();
  TPxPalette256 &work = AOptions.GetPalette();
  TPxPalette256 &fixed = AOptions.GetFixedPalette();
  switch (type) {
  case ptColored8:
  case ptColored16:
  case ptGray8:
  case ptGray16: {
    FillAgatPalette(ANibbles, type);
    // The screen value is the first index times 16 plus the second, so a frame palette needs 16
    // entries; entries 8..15 repeat 0..7 and also fill the trailer.
    if (ANibbles.GetCount() == 8)
      for (int32_t i = 0; i < 8; ++i)
        ANibbles.AddStdRGB(ANibbles.GetStdRGB(i));
    if (type == ptGray8 || type == ptGray16 || mode == TPxPaletteMode::Gray)
      AOptions.SetUseAsGrayPalette(true);
    return AImage.ConvertToFlickerPalette(ACancel, AOptions, &AScreen, work, &ANibbles);
  }
  case ptColored4096: break;
  default: RaiseLastOSError(ERROR_INVALID_PARAMETER);
  }
  if (mode == TPxPaletteMode::Color) {
    auto colors = CreateRGB444(false);
    return ConvertPairMix(ACancel, AImage, AOptions, AScreen, 16, *colors, ANibbles);
  }
  // Colour has returned above, so grey is the one mode left.
  if (mode != TPxPaletteMode::Gray)
    RaiseLastOSError(ERROR_INVALID_PARAMETER);
  AOptions.SetUseAsGrayPalette(true);
  auto colors = CreateRGB444(true);
  TPxPalette256 ramp;
  ramp.Assign(colors->GrayPalette());
  int dark, light;
  // ramp is a local copy of the RGB444 greys; fixed receives the frame's greys, at most 16, as
  // PaddedFramePalette demands.
  fixed.MergeCellPalette(&ramp, 16, dark, light);
  work.BuildMixPalette(&ramp, AOptions.MaxFlickering(), 16);
  AImage.FitLuminanceToPalette(work);
  auto padded = PaddedFramePalette(fixed, 16);
  std::unique_ptr<TPxBitmap> preview = AImage.ConvertToFlickerPalette(ACancel, AOptions, &AScreen, work, padded.get());
  // Rebuilt from the colours that go into the trailer, so the palette left in the options agrees
  // with the file.
  work.BuildMixPalette(&fixed, AOptions.MaxFlickering(), 16);
  ANibbles.Assign(&fixed);
  return preview;
}

// The 4-colour two-frame conversion.
std::unique_ptr<TPxBitmap> ConvertColor4Gigascreen(TPxCancel ACancel, TPxImage &AImage, TPxDestEngineOptions &AOptions,
                                                   TPxData &AScreen, TPxPalette256 &ANibbles) {
  const TPxPaletteType type = AOptions.PaletteType();
  const TPxPaletteMode mode = AOptions.PaletteMode();
  TPxPalette256 &work = AOptions.GetPalette();
  TPxPalette256 &fixed = AOptions.GetFixedPalette();
  switch (type) {
  case ptColoredBRGB:
  case ptColoredWRGB:
  case ptGrayBRGB:
  case ptGrayWRGB: {
    FillAgatPalette(ANibbles, type);
    // Unlike the 16-colour function, this one rebuilds the mix palette for the fixed types, with 0
    // as the last argument.
    work.BuildMixPalette(&ANibbles, AOptions.MaxFlickering(), 0);
    // A coloured four-entry palette has no grey ramp, so grey mode mixes just its darkest and
    // lightest entry over the two frames.
    if ((type == ptColoredBRGB || type == ptColoredWRGB) && mode == TPxPaletteMode::Gray) {
      AOptions.SetUseAsGrayPalette(true);
      int32_t dark, light;
      LuminanceRange(ANibbles, dark, light);
      return AImage.ConvertToFlickerTwoColors(ACancel, AOptions, &AScreen, work, dark, light);
    }
    if (type == ptGrayBRGB || type == ptGrayWRGB || mode == TPxPaletteMode::Gray)
      AOptions.SetUseAsGrayPalette(true);
    return AImage.ConvertToFlickerPalette(ACancel, AOptions, &AScreen, work, &ANibbles);
  }
  case ptColored4096: break;
  default: RaiseLastOSError(ERROR_INVALID_PARAMETER);
  }
  switch (mode) {
  case TPxPaletteMode::Gray: {
    AOptions.SetUseAsGrayPalette(true);
    auto colors = CreateRGB444(true);
    TPxPalette256 ramp;
    ramp.Assign(colors->GrayPalette());
    int dark, light;
    // more decides between a conversion with the whole frame palette and one with the pair dark
    // and light.
    const bool more = fixed.MergeCellPalette(&ramp, 4, dark, light);
    work.BuildMixPalette(&ramp, AOptions.MaxFlickering(), 4);
    std::unique_ptr<TPxBitmap> preview;
    if (more) {
      AImage.FitLuminanceToPalette(work);
      auto padded = PaddedFramePalette(fixed, 4);
      preview = AImage.ConvertToFlickerPalette(ACancel, AOptions, &AScreen, work, padded.get());
    } else {
      // The pair refers to entries of fixed, so the mix is rebuilt from it before the conversion
      // and not after, as in the other branches.
      work.BuildMixPalette(&fixed, AOptions.MaxFlickering(), 4);
      preview = AImage.ConvertToFlickerTwoColors(ACancel, AOptions, &AScreen, work, dark, light);
    }
    ANibbles.Assign(&fixed);
    return preview;
  }
  case TPxPaletteMode::ColorBright: {
    auto colors = CreateRGB444(false);
    TPxPalette256 primaries;
    primaries.FillPrimaries16GBRSnapped(colors.get());
    return ConvertPairMix(ACancel, AImage, AOptions, AScreen, 4, primaries, ANibbles);
  }
  case TPxPaletteMode::Color: {
    auto colors = CreateRGB444(false);
    return ConvertPairMix(ACancel, AImage, AOptions, AScreen, 4, *colors, ANibbles);
  }
  default: RaiseLastOSError(ERROR_INVALID_PARAMETER);
  }
}

// The panel of the 16-colour and 4-colour modes.
void DeclareColorUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions, bool AFourColors, bool AGigascreen) {
  ABuilder.AddPositionControls(0);
  ABuilder.AddPaletteSeparator();
  std::vector<TPxPaletteType> types;
  uint32_t modes;
  // The types and modes offered have to stay within what the conversion functions accept, since
  // they raise an error for the rest.
  if (AFourColors) {
    types = {ptGrayBRGB, ptGrayWRGB, ptColoredBRGB, ptColoredWRGB, ptColored4096};
    modes = PxPaletteModeBit(TPxPaletteMode::Gray) | PxPaletteModeBit(TPxPaletteMode::ColorBright) |
            PxPaletteModeBit(TPxPaletteMode::Color);
    // The two-frame conversions have no black-and-white branch for ptColored4096, so the mode is
    // offered for one frame only.
    if (!AGigascreen)
      modes |= PxPaletteModeBit(TPxPaletteMode::BlackWhite);
  } else {
    // The two-frame modes have no room for "15 colors".
    if (AGigascreen)
      types = {ptGray8, ptGray16, ptColored8, ptColored16, ptColored4096};
    else
      types = {ptGray8, ptGray16, ptColored8, ptColored15, ptColored16, ptColored4096};
    // ColorBright is missing because the 16-colour conversions reject it for ptColored4096.
    modes = PxPaletteModeBit(TPxPaletteMode::Gray) | PxPaletteModeBit(TPxPaletteMode::Color);
    if (!AGigascreen)
      modes |= PxPaletteModeBit(TPxPaletteMode::BlackWhite);
  }
  const int32_t columns = AFourColors ? 4 : 16;
  ABuilder.AddCustomPaletteCombo(types, AOptions.PaletteType());
  ABuilder.AddPaletteModeControls(modes);
  // One row of base colours for one frame; for two frames a 16 x 16 or 4 x 4 table of mixed pairs.
  ABuilder.AddResultPalette(columns, AGigascreen ? columns : 1, true);
  ABuilder.AddFixedPaletteControls(16, 1);
  if (AGigascreen)
    ABuilder.AddMaxFlickeringControls();
  ABuilder.AddDitheringControls(false, false);
  ABuilder.AddCommentSeparator();
  ABuilder.AddCommentEdit();
}

// Every Agat mode: the mode table's row, options of class TOptions.
template <class TOptions> class TPxAgatEngine final : public TPxDestEngineClass {
public:
  constexpr explicit TPxAgatEngine(const TAgatMode &AMode) : FMode(AMode) {}

  std::string_view PlatformName() const override { return "Agat"; }
  std::string_view ModeName() const override { return FMode.Name; }
  int32_t PixelScale() const override { return FMode.Scale; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override { return PxCreateOptions<TOptions>(); }

  // The monochrome kinds get no palette controls, since their two colours are fixed.
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const override {
    switch (FMode.Kind) {
    case TAgatConvert::Color16:
    case TAgatConvert::Color16Gigascreen: DeclareColorUI(ABuilder, AOptions, false, IsGigascreen(FMode.Kind)); break;
    case TAgatConvert::Color4:
    case TAgatConvert::Color4Gigascreen: DeclareColorUI(ABuilder, AOptions, true, IsGigascreen(FMode.Kind)); break;
    case TAgatConvert::Ham:
      ABuilder.AddPositionControls(0);
      ABuilder.AddPaletteSeparator();
      ABuilder.AddResultPalette(16, 16, true);
      ABuilder.AddHamControls(true, false, true, false, false);
      ABuilder.AddDitheringControls(false, false);
      ABuilder.AddCommentSeparator();
      ABuilder.AddCommentEdit();
      break;
    case TAgatConvert::Mono:
    case TAgatConvert::MonoGigascreen:
      ABuilder.AddPositionControls(0);
      ABuilder.AddDitheringControls(false, false);
      ABuilder.AddCommentSeparator();
      ABuilder.AddCommentEdit();
      break;
    }
  }

  // Converts ASource into a new stream list and returns the preview. AOptions is changed as well:
  // its palettes receive the result, and outside the monochrome kinds its lightness and saturation
  // settings end at zero.
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    // The screens do no bounds checks: a picture of another size would write past them.
    if (ASource.Width() != FMode.Width || ASource.Height() != FMode.Height)
      RaiseInternalError();
    auto streams = std::make_unique<TPxStreamList>();
    const bool gigascreen = IsGigascreen(FMode.Kind);
    const int32_t frameLength = FrameLength(FMode);
    const uint8_t paletteByte = PaletteByteOf(FMode, AOptions.PaletteType());
    auto main = std::make_unique<TPxFilStream>("fil");
    // The reference stays valid after the move below, because the stream object itself does not
    // move; the list owns it from then on.
    TPxFilStream &file = *main;
    streams->AddStream(std::move(main));
    TPxFilStream *frames[2] = {nullptr, nullptr};
    std::unique_ptr<TPxData> screen;
    if (gigascreen) {
      file.InitFil(2 * frameLength, static_cast<uint8_t>(FMode.ModeByte + AgatTwoFrameModeStep), paletteByte,
                   AOptions.Comment());
      // The screen writes straight into the file's data bytes, so the file must not be resized
      // while the screen is in use.
      screen = CreateTwoFrameScreen(FMode, file.Data());
      for (int32_t i = 0; i < 2; ++i) {
        auto frame = std::make_unique<TPxFilStream>(i == 0 ? "0.fil" : "1.fil");
        // Each sub-stream is a complete one-frame file with the plain mode byte; its data is
        // filled in after the conversion.
        frame->InitFil(frameLength, FMode.ModeByte, paletteByte, AOptions.Comment());
        frames[i] = &static_cast<TPxFilStream &>(file.AddSubStream(std::move(frame)));
      }
    } else {
      file.InitFil(frameLength, FMode.ModeByte, paletteByte, AOptions.Comment());
      screen = CreateFrameScreen(FMode, file.Data());
    }
    std::unique_ptr<TPxBitmap> preview;
    TPxPalette256 nibbles;
    if (FMode.Kind == TAgatConvert::Ham)
      preview = ConvertHam(ACancel, ASource, AOptions, static_cast<TPxAgat7_128x128HAMScreen &>(*screen));
    else if (FMode.Kind == TAgatConvert::Mono || FMode.Kind == TAgatConvert::MonoGigascreen) {
      TPxImage image(ASource);
      // 0 and 1 are the pixel values of the two colours, used directly as no palette is passed.
      preview = FMode.Kind == TAgatConvert::Mono
                    ? image.ConvertToTwoColors(ACancel, AOptions, screen.get(), nullptr, 0, 1)
                    : image.ConvertToFlickerMono(ACancel, AOptions, screen.get());
      nibbles.SetBlackWhite();
    } else {
      TPxImage image(ASource);
      // Applied before the conversion because the quantisers must see the adjusted picture.
      image.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
      // Set to zero so that the conversion, which receives the same options, finds no adjustment
      // left to apply again.
      AOptions.SetLightnessFix(0);
      AOptions.SetSaturationFix(0);
      switch (FMode.Kind) {
      case TAgatConvert::Color16: preview = ConvertColorFrame(ACancel, image, AOptions, *screen, 16, nibbles); break;
      case TAgatConvert::Color4: preview = ConvertColorFrame(ACancel, image, AOptions, *screen, 4, nibbles); break;
      case TAgatConvert::Color16Gigascreen:
        preview = ConvertColor16Gigascreen(ACancel, image, AOptions, *screen, nibbles);
        break;
      // Ham and the monochrome kinds are handled above, which leaves Color4Gigascreen.
      default: preview = ConvertColor4Gigascreen(ACancel, image, AOptions, *screen, nibbles); break;
      }
    }
    // HAM keeps its colours in the band palettes behind the screen; its trailer nibbles stay zero.
    if (FMode.Kind != TAgatConvert::Ham)
      SetFilPaletteNibbles(file.Trailer(), nibbles);
    if (gigascreen)
      for (int32_t i = 0; i < 2; ++i) {
        // Possible only now that both halves are written: with 128x128 pixels the second frame
        // starts at 8192.
        std::memcpy(frames[i]->Data(), file.Data() + i * frameLength, static_cast<size_t>(frameLength));
        SetFilPaletteNibbles(frames[i]->Trailer(), nibbles);
      }
    // Handed over last, so an exception, such as EAbort on cancelling, leaves the caller's list as
    // it was.
    AStreams = std::move(streams);
    return preview;
  }

private:
  static std::unique_ptr<TPxBitmap> ConvertHam(TPxCancel ACancel, const TBitmap32 &ASource,
                                               TPxDestEngineOptions &AOptions, TPxAgat7_128x128HAMScreen &AScreen) {
    TPxAgat7_128x128HAMImage image(ASource);
    image.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
    AOptions.SetLightnessFix(0);
    AOptions.SetSaturationFix(0);
    std::unique_ptr<TPxBitmap> preview = image.ConvertBands(ACancel, AOptions, AScreen);
    // The list is null when the picture used more colours than a palette holds; the options'
    // palette then keeps its former content.
    if (image.UsedColors())
      AOptions.GetPalette().Assign(image.UsedColors());
    return preview;
  }

  // Held by value and not changed after construction, so Convert keeps no state in the engine
  // between calls.
  TAgatMode FMode;
};

constexpr TAgatMode Mode64x64{"64x64x4", 64, 64, 4, TAgatConvert::Color16, TAgatLayout::Plain4, AgatMode64x64x4};
// The Gigascreen rows carry the mode byte of one frame; Convert adds 13 for the joint file and
// uses the byte as it is for the sub-streams.
constexpr TAgatMode Mode64x64Ex{"64x64x8 Gigascreen", 64, 64, 4, TAgatConvert::Color16Gigascreen, TAgatLayout::Plain4,
                                AgatMode64x64x4};
constexpr TAgatMode Mode128x128{"128x128x4",      128, 128, 2, TAgatConvert::Color16, TAgatLayout::Plain4,
                                AgatMode128x128x4};
constexpr TAgatMode Mode128x128Ex{
    "128x128x8 Gigascreen", 128, 128, 2, TAgatConvert::Color16Gigascreen, TAgatLayout::Plain4, AgatMode128x128x4};
// Shares its mode byte with the plain 128x128 mode; the data length 8960 and the palette byte 0xE0
// tell the two apart.
constexpr TAgatMode Mode128x128Ham{"128x128x4 HAM",  128, 128, 2, TAgatConvert::Ham, TAgatLayout::Ham,
                                   AgatMode128x128x4};
constexpr TAgatMode Mode128x256{"128x256x4",      128, 256, 1, TAgatConvert::Color16, TAgatLayout::Split4,
                                AgatMode128x256x4};
constexpr TAgatMode Mode128x256Ex{
    "128x256x8 Gigascreen", 128, 256, 1, TAgatConvert::Color16Gigascreen, TAgatLayout::Split4, AgatMode128x256x4};
constexpr TAgatMode Mode256x256x1{"256x256x1", 256, 256, 1, TAgatConvert::Mono, TAgatLayout::Plain1, AgatMode256x256x1};
constexpr TAgatMode Mode256x256x1Ex{
    "256x256x2 Gigascreen", 256, 256, 1, TAgatConvert::MonoGigascreen, TAgatLayout::Plain1, AgatMode256x256x1};
constexpr TAgatMode Mode256x256x2{"256x256x2",      256, 256, 1, TAgatConvert::Color4, TAgatLayout::Split2,
                                  AgatMode256x256x2};
constexpr TAgatMode Mode256x256x2Ex{
    "256x256x4 Gigascreen", 256, 256, 1, TAgatConvert::Color4Gigascreen, TAgatLayout::Split2, AgatMode256x256x2};
constexpr TAgatMode Mode512x256{"512x256x1", 512, 256, 1, TAgatConvert::Mono, TAgatLayout::Split1, AgatMode512x256x1};
constexpr TAgatMode Mode512x256Ex{
    "512x256x2 Gigascreen", 512, 256, 1, TAgatConvert::MonoGigascreen, TAgatLayout::Split1, AgatMode512x256x1};

// Each engine joins a mode row with an options class. The native size of the options must equal
// the row's width and height, since Convert raises an error for a picture of another size.
const TPxAgatEngine<TPxAgat7Engine64x64Options> Agat7Engine64x64(Mode64x64);
const TPxAgatEngine<TPxAgat7Engine64x64ExOptions> Agat7Engine64x64Ex(Mode64x64Ex);
const TPxAgatEngine<TPxAgat7Engine128x128Options> Agat7Engine128x128(Mode128x128);
const TPxAgatEngine<TPxAgat7Engine128x128ExOptions> Agat7Engine128x128Ex(Mode128x128Ex);
const TPxAgatEngine<TPxAgat7_128x128HAMOptions> Agat7Engine128x128HAM(Mode128x128Ham);
const TPxAgatEngine<TPxAgat7Engine128x256Options> Agat7Engine128x256(Mode128x256);
const TPxAgatEngine<TPxAgat7Engine128x256ExOptions> Agat7Engine128x256Ex(Mode128x256Ex);
const TPxAgatEngine<TPxAgat7Engine256x256Options> Agat7Engine256x256(Mode256x256x1);
const TPxAgatEngine<TPxAgat7Engine256x256Options> Agat7Engine256x256Ex(Mode256x256x1Ex);
const TPxAgatEngine<TPxAgat9Engine256x256Options> Agat9Engine256x256(Mode256x256x2);
const TPxAgatEngine<TPxAgat9Engine256x256ExOptions> Agat9Engine256x256Ex(Mode256x256x2Ex);
const TPxAgatEngine<TPxAgat9Engine512x256Options> Agat9Engine512x256(Mode512x256);
const TPxAgatEngine<TPxAgat9Engine512x256Options> Agat9Engine512x256Ex(Mode512x256Ex);

} // namespace

// A new mode needs a table row, an options class, an engine object and a call here, and its mode
// and palette bytes must also pass AgatFilModeAccepted.
void RegisterPlatformAgat(TPxDestEngineList &AList) {
  AList.AddEngine(Agat7Engine64x64);
  AList.AddEngine(Agat7Engine64x64Ex);
  AList.AddEngine(Agat7Engine128x128);
  AList.AddEngine(Agat7Engine128x128Ex);
  AList.AddEngine(Agat7Engine128x128HAM);
  AList.AddEngine(Agat7Engine128x256);
  AList.AddEngine(Agat7Engine128x256Ex);
  AList.AddEngine(Agat7Engine256x256);
  AList.AddEngine(Agat7Engine256x256Ex);
  AList.AddEngine(Agat9Engine256x256);
  AList.AddEngine(Agat9Engine256x256Ex);
  AList.AddEngine(Agat9Engine512x256);
  AList.AddEngine(Agat9Engine512x256Ex);
}
