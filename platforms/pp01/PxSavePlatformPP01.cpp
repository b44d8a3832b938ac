/*
 * Converts a picture of at most 256 x 256 pixels into the PP01's three-plane screen file and
 * returns a preview. Convert checks the request, adds the stream, fills the eight-colour palette
 * and hands a screen over the stream's memory to the image. The image chooses a palette index for
 * a pixel, and the screen's SetPixel spreads its three bits over the planes. Index and plane bits
 * agree only while the palette keeps its order.
 */
#include "PxSavePlatformPP01.h"

#include "PxBitmaps.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPanelBuilder.h"
#include "PxPlatformPP01.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"

TPxSize64 TPxPP01EngineOptions::GetNativeSize() const {
  return PxMakeSize(Pp01Width, Pp01Height);
}

void TPxPP01EngineOptions::Create() {
  TPxDestFixedSizeEngineOptions::Create();
  SetPaletteMode(TPxPaletteMode::Color);
  SetErrorDiffusion(90);
}

TPxPP01Screen::TPxPP01Screen(int32_t AWidth, int32_t AHeight, uint8_t *AMemory)
    : TPxScreen4(AWidth, AHeight, AMemory) {}

int32_t TPxPP01Screen::GetPixel(int32_t, int32_t) const {
  return 0;
}

// Writes all three planes, clearing as well as setting, so an earlier colour leaves nothing
// behind. Pixel (10, 2) is mask 0x20 of byte 65 in each plane; colour 5 sets it in green and blue
// and clears it in red.
void TPxPP01Screen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  const int32_t at = Pp01PlaneByte(x, y);
  const auto mask = static_cast<uint8_t>(0x80 >> (x % 8));
  // Pixel-value bit of each plane: red bit 1, green bit 2, blue bit 0.
  const struct { int32_t Offset, Bit; } planes[] = {{Pp01RedPlane, 2}, {Pp01GreenPlane, 4}, {Pp01BluePlane, 1}};
  for (const auto &plane : planes) {
    uint8_t &byte = FBits[plane.Offset + at];
    if (color & plane.Bit)
      byte |= mask;
    else
      byte &= static_cast<uint8_t>(~mask);
  }
}

namespace {

constexpr uint32_t ModeBit(TPxPaletteMode AMode) {
  return 1u << static_cast<uint32_t>(AMode);
}

class TPxPP01Engine final : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return "PP01"; }
  std::string_view ModeName() const override { return "256x256x3"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxPP01EngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddPositionControls(0);
    ABuilder.AddPaletteSeparator();
    ABuilder.AddPaletteModeControls(ModeBit(TPxPaletteMode::BlackWhite) | ModeBit(TPxPaletteMode::Color));
    ABuilder.AddGrayPaletteCheckBox();
    ABuilder.AddDitheringControls(false, false);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    const TPxPaletteMode mode = AOptions.PaletteMode();
    if (mode != TPxPaletteMode::BlackWhite && mode != TPxPaletteMode::Color)
      throw EOSError(87);
    // The planes do no bounds checks: a picture larger than the screen would write past them.
    if (ASource.Width() > Pp01Width || ASource.Height() > Pp01Height)
      RaiseInternalError();
    // Follows the checks, so a refused mode or size leaves AStreams as it was.
    AStreams = std::make_unique<TPxStreamList>();
    TPxStream &stream = AStreams->Add("01s", Pp01FileSize);
    TPxPalette256 &palette = AOptions.GetPalette();
    FillPp01Palette(palette);
    TPxImage image(ASource);
    // Takes the picture's size, while SetPixel keeps to the fixed 32-byte lines; a smaller picture
    // therefore does not change the file's layout.
    TPxPP01Screen screen(image.Width(), image.Height(), stream.Memory());
    // Entries 0 and 7 are black and white, so the three planes receive identical bits.
    if (mode == TPxPaletteMode::BlackWhite)
      return image.ConvertToTwoColors(ACancel, AOptions, &screen, &palette, 0, 7);
    // Grey entries keep their places, so the file still stores the index of the colour chosen.
    if (AOptions.UseAsGrayPalette())
      palette.MakeGray();
    return image.ConvertToPalette(ACancel, AOptions, &screen, &palette, nullptr);
  }
};

const TPxPP01Engine PP01Engine;

} // namespace

void RegisterPlatformPP01(TPxDestEngineList &AList) {
  AList.AddEngine(PP01Engine);
}
