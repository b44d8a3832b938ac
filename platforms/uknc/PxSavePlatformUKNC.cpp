/*
 * Reduces a picture to eight colours or to black and white and stores it as a run-length coded PCX
 * file of three bit planes. Convert checks the size, chooses the palette and hands TPxImage a
 * screen object that collects the colour numbers as plane bits. WritePcx encodes those planes, so
 * it must come after the conversion has filled them. The header depends on the size alone and is
 * complete once the screen is constructed.
 */
#include "PxSavePlatformUKNC.h"

#include "Classes.h"
#include "PxBitmaps.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPanelBuilder.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <string>

// ---------------------------------------------------------------------------------------------------------
// Options

TPxSize64 TPxUKNCEngineOptions::GetMaxSize() const {
  return PxMakeSize(UkncMaxWidth, UkncMaxHeight);
}

TPxSize64 TPxUKNCEngineOptions::GetNativeSize() const {
  return PxMakeSize(UkncMaxWidth, UkncMaxHeight);
}

void TPxUKNCEngineOptions::Create() {
  // The base class goes first so that the settings below have the last word.
  TPxDestEngineOptions::Create();
  SetPaletteMode(TPxPaletteMode::GRB);
  SetPixelAspect(7); // "2:3"
  SetErrorDiffusion(90);
}

// ---------------------------------------------------------------------------------------------------------
// Run-length code

namespace {

// The two top bits mark a run, which leaves six bits for its length: at most 0x3F = 63.
constexpr uint8_t RunMark = 0xC0;
constexpr int32_t LongestRun = 63;

} // namespace

// At most one kind of output is pending: a single literal (FLiteral) or a run (FRunLength above
// 0), both of the byte FByte. The bytes 05 05 05 07 start as a literal, become a run of 2 and then
// 3, and come out as C3 05 when 07 arrives; 07 itself waits for the next flush.
void TPxUkncRunEncoder::PutByte(uint8_t AByte) {
  if (FLiteral && AByte == FByte) {
    FLiteral = false;
    FRunLength = 2;
    return;
  }
  if (FRunLength > 0 && AByte == FByte) {
    // A full run is written at once, as one more would overflow the six bits. After it nothing is
    // pending, so a 64th equal byte starts afresh: 64 times 05 gives FF 05 05.
    if (++FRunLength == LongestRun)
      FlushRun();
    return;
  }
  FlushRun();
  FByte = AByte;
  // A byte of 0xC0 or more would be decoded as a run length if it stood alone, so it is pending as
  // a run of 1: C0 becomes C1 C0.
  if (AByte < RunMark)
    FLiteral = true;
  else
    FRunLength = 1;
}

void TPxUkncRunEncoder::FlushRun() {
  if (FLiteral)
    FOutput.push_back(FByte);
  else if (FRunLength > 0)
    FOutput.insert(FOutput.end(), {static_cast<uint8_t>(RunMark | FRunLength), FByte});
  // FByte keeps its old value; clearing these two is what stops the next byte from joining the run
  // just written, even if it is equal. A second flush in a row writes nothing.
  FLiteral = false;
  FRunLength = 0;
}

// ---------------------------------------------------------------------------------------------------------
// Screen

TPxUKNCPCXScreen::TPxUKNCPCXScreen(int32_t AWidth, int32_t AHeight, bool AWhiteForAll)
    : TPxScreen4(AWidth, AHeight, nullptr), FPlaneBytes(UkncPcxBytesPerLine(AWidth)), FWhiteForAll(AWhiteForAll) {
  InitUkncPcxHeader(FHeader, AWidth, AHeight);
  // At 640 x 288 a plane line is 80 bytes, a row 240 and the whole buffer 69120. FBits points into
  // this vector, so it must not be resized afterwards.
  FBuffer.assign(static_cast<size_t>(FPlaneBytes) * 3 * static_cast<size_t>(AHeight), 0);
  FBits = FBuffer.data();
  FBytesPerLine = 3 * FPlaneBytes;
}

int32_t TPxUKNCPCXScreen::GetPixel(int32_t, int32_t) const {
  return 0;
}

void TPxUKNCPCXScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  // White is 7, a bit in each plane; a colour number of 1 would set plane 0 alone and show as
  // another colour.
  if (FWhiteForAll && color != 0)
    color = 7;
  x = MirrorX(x);
  // Finds the pixel's byte in plane 0 of the row; the other planes hold theirs FPlaneBytes and 2 x
  // FPlaneBytes further on. For x = 10 that is byte 1 with mask 4.
  uint8_t *byte = FBits + static_cast<size_t>(y) * FBytesPerLine + x / 8;
  const auto mask = static_cast<uint8_t>(1 << (x % 8));
  // Bits are cleared as well as set, so a pixel may be written again: colour 5 sets planes 0 and 2
  // and removes an earlier bit from plane 1.
  for (int32_t plane = 0; plane < 3; ++plane, byte += FPlaneBytes) {
    if (color & (1 << plane))
      *byte |= mask;
    else
      *byte &= static_cast<uint8_t>(~mask);
  }
}

void TPxUKNCPCXScreen::WritePcx(TStream &AStream) const {
  std::vector<uint8_t> data(FHeader, FHeader + UkncPcxHeaderSize);
  // This is a starting size, not a limit: lone bytes of 0xC0 or more take two bytes each, so the
  // code can grow longer than the planes.
  data.reserve(UkncPcxHeaderSize + FBuffer.size());
  TPxUkncRunEncoder encoder(data);
  size_t inLine = 0;
  // The buffer already lies in file order, row by row and plane by plane, so one pass is enough.
  // Its size is a multiple of FPlaneBytes, hence the last byte also triggers a flush and nothing
  // stays pending after the loop.
  for (uint8_t byte : FBuffer) {
    encoder.PutByte(byte);
    if (++inLine == static_cast<size_t>(FPlaneBytes)) {
      encoder.FlushRun();
      inLine = 0;
    }
  }
  AStream.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
}

// ---------------------------------------------------------------------------------------------------------
// Engine

namespace {

// The control masks of DeclareUI have one bit for each choice offered, at the position of its
// index or enum value.
constexpr uint32_t Bit(uint32_t AIndex) {
  return 1u << AIndex;
}

class TPxUKNCEngine final : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return "UKNC"; }
  std::string_view ModeName() const override { return "640x288x3"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxUKNCEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddDimensionControls(true);
    ABuilder.AddPositionControls(Bit(3) | Bit(7) | Bit(10)); // "0.6:1", "2:3", "1:1"
    ABuilder.AddPaletteSeparator();
    ABuilder.AddPaletteModeControls(Bit(static_cast<uint32_t>(TPxPaletteMode::BlackWhite)) |
                                    Bit(static_cast<uint32_t>(TPxPaletteMode::RGB)) |
                                    Bit(static_cast<uint32_t>(TPxPaletteMode::GRB)));
    ABuilder.AddGrayPaletteCheckBox();
    ABuilder.AddDitheringControls(false, false);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    // The size edits stop at the screen's size; a size set another way must not make a header that no
    // UKNC program (and not our reader) accepts.
    if (ASource.Width() < 1 || ASource.Width() > UkncMaxWidth || ASource.Height() < 1 ||
        ASource.Height() > UkncMaxHeight)
      throw Exception("A UKNC picture is at most 640 x 288 pixels, not " + std::to_string(ASource.Width()) + " x " +
                      std::to_string(ASource.Height()));
    const TPxPaletteMode mode = AOptions.PaletteMode();
    TPxPalette256 &palette = AOptions.GetPalette();
    // BlackWhite takes the GRB branch too. The choice does not alter the header, whose palette is
    // fixed.
    if (mode == TPxPaletteMode::RGB)
      palette.FillPrimaries8RGB();
    else
      palette.FillPrimaries8GRB();
    TPxImage image(ASource);
    const bool blackWhite = mode == TPxPaletteMode::BlackWhite;
    TPxUKNCPCXScreen screen(image.Width(), image.Height(), blackWhite);
    std::unique_ptr<TPxBitmap> preview = blackWhite
                                             ? image.ConvertToTwoColors(ACancel, AOptions, &screen, nullptr, 0, 1)
                                             : image.ConvertToPalette(ACancel, AOptions, &screen, &palette, nullptr);
    AStreams = std::make_unique<TPxStreamList>();
    screen.WritePcx(AStreams->Add("pcx", 0));
    return preview;
  }
};

// The engine has no fields and works on what Convert is given, so one constant object serves for
// every conversion.
const TPxUKNCEngine UKNCEngine;

} // namespace

void RegisterPlatformUKNC(TPxDestEngineList &AList) {
  AList.AddEngine(UKNCEngine);
}
