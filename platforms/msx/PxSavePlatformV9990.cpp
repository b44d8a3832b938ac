/*
 * Converts pictures for the bitmap modes of the V9990 and writes each as one G9B file. Every
 * engine follows the same path: fill a packed plane while making the preview, then let WriteG9b
 * add the header and palette and compress the data if that helps. A constant traits record gives
 * an engine its bit depth, colour type and panel layout, and these have to agree with the plane
 * class it is instantiated with. The lightness and saturation fixes are applied once and then
 * cleared in the options.
 */
#include "PxSavePlatformV9990.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "PxPlatformG9B.h"
#include "PxSavePlatformMSX.h"
#include "PxSavePlatformMSXYjk.h"
#include "PxScreens.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <cstring>
#include <vector>

namespace {

constexpr std::string_view V9990PlatformName = "MSX V9990 VDP";

// ---- Planes ----
// The core planes (packed rows exactly as G9B stores them) over memory of their own.
class TPxBPPlaneMemory {
protected:
  // Zero-filled, so pixels that are never set read as 0.
  explicit TPxBPPlaneMemory(int64_t ABytes) : FMemory(size_t(ABytes), 0) {}
  std::vector<uint8_t> FMemory;
};
// The memory has to be the first base: bases are constructed in the order listed, and TScreen is
// given a pointer into FMemory. Listed the other way round, it would read a vector that does not
// exist yet.
template <class TScreen, int32_t ABits> class TPxBPScreen : private TPxBPPlaneMemory, public TScreen {
public:
  TPxBPScreen(int32_t AWidth, int32_t AHeight)
      : TPxBPPlaneMemory(G9bRawDataSize(ABits, AWidth, AHeight)), TScreen(AWidth, AHeight, FMemory.data()) {}
};
using TPxBP2Screen = TPxBPScreen<TPxScreen2, 2>;
using TPxBP4Screen = TPxBPScreen<TPxScreen4, 4>;
using TPxBP8Screen = TPxBPScreen<TPxScreen8, 8>;
using TPxBP16Screen = TPxBPScreen<TPxScreen16, 16>;
// A 5-bit grey into all three fields of the word.
class TPxBP16GrayScreen : public TPxBP16Screen {
public:
  using TPxBP16Screen::TPxBP16Screen;
  void SetPixel(int32_t x, int32_t y, int32_t color) override {
    // The factors 1, 32 and 1024 copy the level into each 5-bit field, so level 31 gives 31 + 992
    // + 31744 = 32767. The level must lie in 0..31, or it would spill into the next field.
    TPxBP16Screen::SetPixel(x, y, color + color * 32 + color * 1024);
  }
};

} // namespace

void WriteG9b(std::unique_ptr<TPxStreamList> &AStreams, uint8_t ABitsPerPixel, uint8_t AColorType,
              const TPxBitmapData &APlane, const TPxPaletteRGB *ALevels, TPxPalette256 *APalette) {
  uint8_t header[G9bHeaderSize];
  int64_t raw = 0;
  try {
    // Throws for sizes the format cannot hold. The function then returns without adding a stream,
    // and AStreams stays as it was.
    raw = BuildG9bHeader(header, ABitsPerPixel, AColorType, APlane.Width(), APlane.Height());
  } catch (const Exception &) {
    return; // the panel shows the size as unusable
  }
  const int64_t dataOffset = G9bDataOffset(header);
  // Sized for header, palette and uncompressed data. The zero fill leaves palette entries beyond
  // the colours given as black.
  std::vector<uint8_t> file(size_t(dataOffset + raw), 0);
  std::memcpy(file.data(), header, G9bHeaderSize);
  const int32_t entries = header[7];
  // The header decides how many entries the file has, and the loop stops at the shorter of the two
  // counts. With a null APalette it never runs, so ALevels may be null as well for the modes
  // without a palette.
  for (int32_t i = 0; i < entries && APalette && i < APalette->GetCount(); ++i) {
    if (!ALevels)
      RaiseInternalError();
    uint8_t *entry = file.data() + G9bPaletteOffset(header) + 3 * i;
    ALevels->StdRGBToLevels(APalette->GetStdRGB(i), entry[0], entry[1], entry[2]);
  }
  const uint8_t *plane = APlane.Bits();
  size_t size = 0;
  // Data of more blocks than the limit is not compressed and goes into the file as it is.
  if (G9bBlockCount(raw) <= G9bMaxBlocks)
    // Compressed only when smaller: a result that would not fit below the raw size is none.
    size = CompressG9bData(plane, size_t(raw), file.data() + dataOffset, size_t(raw - 1));
  if (size > 0) {
    // These three belong together: byte 12 marks the data as compressed, the header gets the
    // shorter length, and the file is cut to it.
    file[12] = 1;
    SetG9bDataSize(file.data(), int64_t(size));
    file.resize(size_t(dataOffset) + size);
  } else
    std::memcpy(file.data() + dataOffset, plane, size_t(raw));
  if (!AStreams)
    AStreams = std::make_unique<TPxStreamList>();
  TPxStream &stream = AStreams->Add("g9b", 0);
  stream.WriteBuffer(file.data(), int64_t(file.size()));
}

namespace {

// ---- Options ----

template <int32_t AWidthStep> class TPxV9990EngineOptions : public TPxDestEngineOptions {
public:
  using TPxDestEngineOptions::TPxDestEngineOptions;
  TPxSize64 GetNativeSize() const override { return PxMakeSize(256, 212); }
  void SetWidth(int32_t AValue) override {
    // Rounds up to the mode's step, for example 254 to 256 with step 4. BP2 puts four pixels in a
    // byte and BP4 two, so their steps keep rows at whole bytes; the chroma modes need whole
    // groups of four.
    TPxDestEngineOptions::SetWidth((AValue + AWidthStep - 1) / AWidthStep * AWidthStep);
  }

protected:
  void Create() override {
    TPxDestEngineOptions::Create();
    SetPixelAspect(12); // "1.138:1"
    SetPaletteMode(TPxPaletteMode::Color);
  }
};

// The palette modes: the 32768 RGB555 colours are the master palette.
template <int32_t AWidthStep> class TPxBPEngineOptions : public TPxV9990EngineOptions<AWidthStep> {
public:
  using TPxV9990EngineOptions<AWidthStep>::TPxV9990EngineOptions;

protected:
  void DoUpdatePalette() override { this->SetMasterPalette(TPxPaletteRGB::CreateFromType(ptRGB555, false)); }
};
class TPxBP2EngineOptions : public TPxBPEngineOptions<4> {
public:
  using TPxBPEngineOptions::TPxBPEngineOptions;

protected:
  // The base sets the mode to Color first; calling it last would undo the choice made here.
  void Create() override {
    TPxBPEngineOptions::Create();
    SetPaletteMode(TPxPaletteMode::ColorBright);
    SetErrorDiffusion(80);
  }
};
using TPxBP4EngineOptions = TPxBPEngineOptions<2>;
using TPxBP6EngineOptions = TPxBPEngineOptions<1>;
using TPxBD8EngineOptions = TPxV9990EngineOptions<1>;
using TPxBD16EngineOptions = TPxV9990EngineOptions<1>;
template <TPxPaletteType AType> class TPxBYEngineOptions : public TPxV9990EngineOptions<4> {
public:
  using TPxV9990EngineOptions::TPxV9990EngineOptions;

protected:
  void Create() override {
    TPxV9990EngineOptions::Create();
    SetPaletteType(AType);
  }
};
using TPxBYKJEngineOptions = TPxBYEngineOptions<ptMSXYJK>;
using TPxBYUVEngineOptions = TPxBYEngineOptions<ptMSXYUV>;

// ---- Engines ----

struct TPxV9990ModeTraits {
  const char *ModeName;
  std::unique_ptr<TPxDestEngineOptions> (*CreateOptions)();
  // Bits is the size of a stored pixel, not of the colour number: BP6 uses 8 here for its 64
  // colours.
  uint8_t Bits, ColorType;
  uint32_t ModeMask; // palette modes offered; 0 for the chroma modes without a palette group
  int32_t Colors;    // of the palette modes' working palette; 0 for the others
  int32_t ResultColumns, ResultRows;
};

template <class TOptions> std::unique_ptr<TPxDestEngineOptions> MakeOptions() {
  return PxCreateOptions<TOptions>();
}

class TPxBaseBPEngine : public TPxDestEngineClass {
public:
  explicit TPxBaseBPEngine(const TPxV9990ModeTraits &ATraits) : FTraits(ATraits) {}
  std::string_view PlatformName() const override { return V9990PlatformName; }
  std::string_view ModeName() const override { return FTraits.ModeName; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override { return FTraits.CreateOptions(); }

  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddDimensionControls(true);
    ABuilder.AddPositionControls(0);
    // The chroma modes get no palette group at all. BD8 and BD16 offer a choice of palette mode
    // but no result or fixed palette, since their Colors is 0.
    if (FTraits.ModeMask != 0) {
      ABuilder.AddPaletteSeparator();
      ABuilder.AddPaletteModeControls(FTraits.ModeMask);
      if (FTraits.Colors > 0) {
        ABuilder.AddResultPalette(FTraits.ResultColumns, FTraits.ResultRows, true);
        ABuilder.AddFixedPaletteControls(16, 1);
      }
    }
    ABuilder.AddDitheringControls(false, false);
  }

  // The dimension edits show a size the mode cannot write (a width rule, more than 255 blocks).
  void UpdateControlStates(IPxPanelControls &AControls, const TPxDestEngineOptions &AOptions) const override {
    bool usable = false;
    try {
      uint8_t header[G9bHeaderSize];
      // The header is built only as a trial and thrown away. If building it throws, usable stays
      // false and both edits are marked.
      const int64_t size =
          BuildG9bHeader(header, FTraits.Bits, FTraits.ColorType, AOptions.GetWidth(), AOptions.GetHeight());
      usable = G9bBlockCount(size) <= G9bMaxBlocks;
    } catch (const Exception &) {
    }
    for (TPxPanelControl control : {TPxPanelControl::WidthEdit, TPxPanelControl::HeightEdit})
      if (AControls.HasControl(control))
        AControls.SetControlAlert(control, !usable);
  }

protected:
  const TPxV9990ModeTraits &Traits() const { return FTraits; }
  void CheckMode(const TPxDestEngineOptions &AOptions) const {
    const auto mode = static_cast<uint32_t>(AOptions.PaletteMode());
    // The range test has to come first, because shifting a 32-bit value by 32 or more is
    // undefined. With a mask of 0 every mode is refused, so the chroma engines do not call this.
    if (mode >= 32 || (FTraits.ModeMask & (1u << mode)) == 0)
      throw EOSError(ERROR_INVALID_PARAMETER);
  }
  static void ApplyFixes(TPxImage &AImage, TPxDestEngineOptions &AOptions) {
    // Clears the fixes as soon as they are in the pixels. The conversion that follows receives the
    // same options and would otherwise find them again.
    AImage.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
    AOptions.SetLightnessFix(0);
    AOptions.SetSaturationFix(0);
  }

private:
  // Only a reference, so the record must outlive the engine; the constants below do.
  const TPxV9990ModeTraits &FTraits;
};

// BP2, BP4, BP6: up to 4, 16 or 64 RGB555 colours chosen per picture.
template <class TPlane> class TPxBPPaletteEngine : public TPxBaseBPEngine {
public:
  using TPxBaseBPEngine::TPxBaseBPEngine;
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    CheckMode(AOptions);
    TPxImage image(ASource);
    ApplyFixes(image, AOptions);
    const std::unique_ptr<TPxPaletteRGB> levels =
        TPxPaletteRGB::CreateFromType(ptRGB555, AOptions.PaletteMode() == TPxPaletteMode::Gray);
    TPlane plane(image.Width(), image.Height());
    std::unique_ptr<TPxBitmap> preview =
        ReduceMsxPalettePicture(ACancel, image, AOptions, *levels, plane, Traits().Colors);
    // Must follow the reduction, as it writes the colours that the options' palette holds after
    // it.
    WriteG9b(AStreams, Traits().Bits, 0, plane, levels.get(), &AOptions.GetPalette());
    return preview;
  }
};

// BD8: the 256 fixed colours, black (index 0) left out.
class TPxBD8Engine : public TPxBaseBPEngine {
public:
  using TPxBaseBPEngine::TPxBaseBPEngine;
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    CheckMode(AOptions);
    TPxImage image(ASource);
    ApplyFixes(image, AOptions);
    TPxPalette256 bd8;
    FillV9990Bd8Palette(bd8);
    bd8.PrepareCaches();
    const std::unique_ptr<TPxPaletteRGB> levels = TPxPaletteRGB::CreateRGB332Scale31();
    TPxPalette256 &work = AOptions.GetPalette();
    {
      TPxPaletteUpdate update(work);
      work.Clear();
      // Starts at 1 to leave out black, so positions in this palette are not colour numbers of the
      // mode.
      for (int32_t i = 1; i < levels->GetCount(); ++i)
        work.AddStdRGB(levels->GetStdRGB(i));
    }
    work.PrepareCaches();
    TPxBP8Screen plane(image.Width(), image.Height());
    std::unique_ptr<TPxBitmap> preview;
    switch (AOptions.PaletteMode()) {
    case TPxPaletteMode::BlackWhite: {
      // Finds the darkest usable colour by its distance to black, then looks that colour up in the
      // full palette to get its number there.
      const int32_t dark = bd8.FindNearestStdRGB(work.GetStdRGB(work.FindNearest(LinBlack)));
      preview = image.ConvertToTwoColors(ACancel, AOptions, &plane, &bd8, dark, 255);
      break;
    }
    case TPxPaletteMode::Gray: {
      // The greys of the four blue levels, as the nearest colours without black.
      TPxPalette256 grays;
      for (int32_t i = 0; i < 4; ++i) {
        // Takes the blue value of colours 0 to 3 for all three channels. The first is black, which
        // the search replaces by its nearest neighbour among the colours offered.
        const double v = levels->GetLinRGB(i).B;
        grays.AddStdRGB(work.GetStdRGB(work.FindNearest(MakeLinRGBColor(v, v, v))));
      }
      work.Assign(&grays);
      AOptions.SetUseAsGrayPalette(true);
      preview = image.ConvertToPalette(ACancel, AOptions, &plane, &work, &bd8);
      break;
    }
    default: // Color
      preview = image.ConvertToPalette(ACancel, AOptions, &plane, &work, &bd8);
      break;
    }
    WriteG9b(AStreams, 8, G9bColorTypeBD8, plane, nullptr, nullptr);
    return preview;
  }
};

// BYJK and BYUV: chroma groups of four pixels.
template <TPxYjkTableKind AKind> class TPxBYEngine : public TPxBaseBPEngine {
public:
  using TPxBaseBPEngine::TPxBaseBPEngine;
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &AProgress,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    // AKind decides how the bytes are calculated and the traits' ColorType what the header says
    // about them, so the two must name the same system.
    TPxYJKImage image(ASource, AKind);
    TPxBP8Screen plane(image.Width(), image.Height());
    std::unique_ptr<TPxBitmap> preview = image.Convert(ACancel, &AProgress, AOptions, plane);
    AOptions.SetLightnessFix(0);
    AOptions.SetSaturationFix(0);
    WriteG9b(AStreams, 8, Traits().ColorType, plane, nullptr, nullptr);
    return preview;
  }
};

// BD16: the RGB555 colours, or the 32 greys in all three fields.
class TPxBD16Engine : public TPxBaseBPEngine {
public:
  using TPxBaseBPEngine::TPxBaseBPEngine;
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    CheckMode(AOptions);
    TPxImage image(ASource);
    std::unique_ptr<TPxBitmap> preview;
    std::unique_ptr<TPxBP16Screen> plane;
    if (AOptions.PaletteMode() == TPxPaletteMode::Gray) {
      const std::unique_ptr<TPxPaletteRGB> levels = TPxPaletteRGB::CreateFromType(ptRGB555, true);
      plane = std::make_unique<TPxBP16GrayScreen>(image.Width(), image.Height());
      AOptions.SetUseAsGrayPalette(true);
      // The grey palette belongs to levels, which therefore has to live until the conversion is
      // done.
      TPxPalette256 &grays = *levels->GrayPalette();
      grays.PrepareCaches();
      preview = image.ConvertToPalette(ACancel, AOptions, plane.get(), &grays, nullptr);
    } else {
      plane = std::make_unique<TPxBP16Screen>(image.Width(), image.Height());
      const std::vector<uint16_t> colors = DiffuseToRgb555(image, ACancel, AOptions);
      auto bitmap = std::make_unique<TPxBitmap24>(image.Width(), image.Height());
      for (int32_t y = 0; y < image.Height(); ++y)
        for (int32_t x = 0; x < image.Width(); ++x) {
          const int32_t c = colors[size_t(y) * size_t(image.Width()) + size_t(x)];
          const int32_t r = c >> 10, g = (c >> 5) & 31, b = c & 31;
          // The word holds green on top, then red, then blue, unlike the colour number with red on
          // top. Pure red is 31744 as a colour number and 992 as a word.
          plane->SetPixel(x, y, g * 1024 + r * 32 + b);
          bitmap->SetPixel(x, y, (Expand5(r) << 16) | (Expand5(g) << 8) | Expand5(b));
        }
      preview = std::move(bitmap);
    }
    AOptions.SetLightnessFix(0);
    AOptions.SetSaturationFix(0);
    WriteG9b(AStreams, 16, 0, *plane, nullptr, nullptr);
    return preview;
  }

private:
  // Scales 0..31 to 0..255, with 15 added to round to the nearest value: 0 gives 0, 16 gives 4095
  // / 31 = 132 and 31 gives 255.
  static int32_t Expand5(int32_t ALevel) { return (ALevel * 255 + 15) / 31; }
};

constexpr uint32_t Bit(TPxPaletteMode AMode) {
  return PxPaletteModeBit(AMode);
}
// Only BP2 offers ColorBright. Its options start in that mode, so without this bit CheckMode would
// refuse the defaults.
constexpr uint32_t BP2Modes = Bit(TPxPaletteMode::BlackWhite) | Bit(TPxPaletteMode::Gray) |
                              Bit(TPxPaletteMode::ColorBright) | Bit(TPxPaletteMode::Color);
constexpr uint32_t BP4Modes = Bit(TPxPaletteMode::BlackWhite) | Bit(TPxPaletteMode::Gray) | Bit(TPxPaletteMode::Color);
constexpr uint32_t BD16Modes = Bit(TPxPaletteMode::Gray) | Bit(TPxPaletteMode::Color);

constexpr TPxV9990ModeTraits BP2Traits{"BP2 256x212x2", MakeOptions<TPxBP2EngineOptions>, 2, 0, BP2Modes, 4, 4, 1};
constexpr TPxV9990ModeTraits BP4Traits{"BP4 256x212x4", MakeOptions<TPxBP4EngineOptions>, 4, 0, BP4Modes, 16, 16, 1};
// The result palette is shown as 16 columns by 4 rows, which makes the 64 colours.
constexpr TPxV9990ModeTraits BP6Traits{"BP6 256x212x6", MakeOptions<TPxBP6EngineOptions>, 8, 0, BP4Modes, 64, 16, 4};
constexpr TPxV9990ModeTraits BD8Traits{
    "BD8 256x212x8", MakeOptions<TPxBD8EngineOptions>, 8, G9bColorTypeBD8, BP4Modes, 0, 0, 0};
constexpr TPxV9990ModeTraits BYJKTraits{
    "BYJK 256x212x8", MakeOptions<TPxBYKJEngineOptions>, 8, G9bColorTypeYJK, 0, 0, 0, 0};
constexpr TPxV9990ModeTraits BYUVTraits{
    "BYUV 256x212x8", MakeOptions<TPxBYUVEngineOptions>, 8, G9bColorTypeYUV, 0, 0, 0, 0};
constexpr TPxV9990ModeTraits BD16Traits{
    "BD16 256x212x16", MakeOptions<TPxBD16EngineOptions>, 16, 0, BD16Modes, 0, 0, 0};

// The plane's depth must equal the Bits of its traits, because WriteG9b works out the byte count
// from the traits and reads that many from the plane.
const TPxBPPaletteEngine<TPxBP2Screen> BP2Engine(BP2Traits);
const TPxBPPaletteEngine<TPxBP4Screen> BP4Engine(BP4Traits);
const TPxBPPaletteEngine<TPxBP8Screen> BP6Engine(BP6Traits);
const TPxBD8Engine BD8Engine(BD8Traits);
const TPxBYEngine<TPxYjkTableKind::Yjk> BYKJEngine(BYJKTraits);
const TPxBYEngine<TPxYjkTableKind::Yuv> BYUVEngine(BYUVTraits);
const TPxBD16Engine BD16Engine(BD16Traits);

} // namespace

void RegisterPlatformMSXV9990(TPxDestEngineList &AList) {
  AList.AddEngine(BP2Engine);
  AList.AddEngine(BP4Engine);
  AList.AddEngine(BP6Engine);
  AList.AddEngine(BD8Engine);
  AList.AddEngine(BYKJEngine);
  AList.AddEngine(BYUVEngine);
  AList.AddEngine(BD16Engine);
}
