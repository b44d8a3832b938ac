/*
 * Converts a picture to 4-bit register numbers and writes them as ".spr" and ".rmb" streams, with
 * a ".pals" companion when registers change from line to line. One engine class picks a single
 * palette for the whole picture; the other plans a few register changes per line. Both end in
 * WriteScreenFiles, handing it the screen, the register palette and the machine's 256 colours. The
 * file screens rearrange the pixels into bit planes and look each register's colour up in the 256,
 * so the palette must be built from that same table and hold at most 16 entries.
 */
#include "PxSavePlatformVector.h"

#include "Classes.h"
#include "PxBitmaps.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "PxPlatformVector.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <algorithm>
#include <cstring>
#include <string>

// ---------------------------------------------------------------------------------------------------------
// Options

TPxSize64 TPxVectorEngineOptions::GetMaxSize() const {
  return PxMakeSize(VectorWidth, VectorHeight);
}

TPxSize64 TPxVectorEngineOptions::GetNativeSize() const {
  return PxMakeSize(VectorWidth, VectorHeight);
}

// The master table is filled first because the black and white and grey choices are picked out of
// it, which makes every entry of those palettes one the machine can show.
void TPxVectorEngineOptions::DoUpdatePalette() {
  TPxPalette256 &work = GetPalette();
  work.Clear();
  TPxPalette256 &master = GetMasterPalette256();
  FillVectorPalette(PaletteType(), master);
  switch (PaletteMode()) {
  case TPxPaletteMode::BlackWhite:
    work.AddStdRGB(master.GetStdRGB(0));
    work.AddStdRGB(master.GetStdRGB(255));
    break;
  case TPxPaletteMode::Gray:
    // The machine's greys: for each blue level, the colour nearest to the grey of that blue byte.
    for (int32_t blue = 0; blue < 4; ++blue) {
      // Number blue * 64 has red and green at level 0, so its B byte is the pure blue level. With
      // the "Virtual Vector" table blue 1 is number 64 and gives 0x58, and the search then looks
      // for the colour nearest to 58 58 58.
      const uint8_t level = master.GetStdRGB(blue * 64).B;
      work.AddStdRGB(master.GetStdRGB(master.FindNearestStdRGB({level, level, level})));
    }
    break;
  case TPxPaletteMode::Color:
  case TPxPaletteMode::Custom: work.Assign(&master); break;
  default: break;
  }
}

void TPxVectorEngineOptions::Create() {
  TPxDestEngineOptions::Create();
  SetPixelAspect(13); // "1:0.75"
  SetPaletteType(ptColoredVirtualVector);
  SetPaletteUsage(1);
  SetPaletteMode(TPxPaletteMode::Color);
  // All 16 registers are offered here; TPxVectorEngine::Convert lowers the limit to 15 when usage
  // 0 adds its own black.
  SetMaxColorCount(VectorRegisterCount);
  SetHAMMaxChangeCount(8);
}

// Up to two changes leave the full line. Beyond that each change costs 32 pixels: 3 give 248, 4
// give 216, and from 11 on, where the formula turns negative, the result stays at 8.
int32_t VectorHamLineWidth(int32_t AChanges) {
  if (AChanges <= 2)
    return VectorWidth;
  return std::max(8, 344 - 32 * AChanges);
}

// The width depends on the change count held in the options, so the count must be set before this
// is asked for a size.
TPxSize64 TPxVectorHAMEngineOptions::GetMaxSize() const {
  return PxMakeSize(VectorHamLineWidth(HAMMaxChangeCount()), VectorHeight);
}

TPxSize64 TPxVectorHAMEngineOptions::GetNativeSize() const {
  return GetMaxSize();
}

// Width and height requests are ignored because the size follows from the number of changes;
// SetWidthDirect is the way to store a width.
void TPxVectorHAMEngineOptions::SetWidth(int32_t) {}

void TPxVectorHAMEngineOptions::SetHeight(int32_t) {}

void TPxVectorHAMEngineOptions::SetWidthDirect(int32_t AValue) {
  StoreSize(AValue, GetHeight());
}

// ---------------------------------------------------------------------------------------------------------
// Files

namespace {

// A count byte holds n for a literal block and 128 + n for a run, so a run of 127 gives 255, the
// largest value that fits.
constexpr int32_t LongestBlock = 127;
constexpr uint8_t RunMark = 128;

// Bytes to add to ASize for a multiple of ABlock.
int64_t PaddingTo(int64_t ASize, int64_t ABlock) {
  // The outer remainder turns a full block into nothing: 256 bytes in blocks of 128 need 0 more,
  // 130 need 126.
  return (ABlock - ASize % ABlock) % ABlock;
}

void WriteZeros(TStream &AStream, int64_t ACount) {
  const std::vector<uint8_t> zeros(static_cast<size_t>(ACount), 0);
  if (ACount > 0)
    AStream.WriteBuffer(zeros.data(), ACount);
}

} // namespace

// Between calls either literals or a run are pending, not both. Two equal bytes still stay
// literals; the third one starts a run. The bytes 5 7 7 7 come out as 5, 1, 7, 131: a literal
// block of one byte, then a run of three.
void TPxVectorSprPacker::PackByte(uint8_t AByte) {
  if (FLiteralCount > 0 && AByte != FLiterals[FLiteralCount - 1]) {
    FLiterals[FLiteralCount++] = AByte;
    if (FLiteralCount == LongestBlock)
      FlushBlock();
    return;
  }
  if (FLiteralCount > 1 && FLiterals[FLiteralCount - 2] == AByte) {
    // The two equal bytes at the end of the literals move into the run, and what stood before them
    // must be written first to keep the order. With nothing before them the flush writes nothing.
    FLiteralCount -= 2;
    FlushBlock();
    FRunCount = 3;
    FRunByte = AByte;
    return;
  }
  if (FRunCount > 0 && AByte == FRunByte) {
    // Flushing at 127 keeps the count byte from overflowing; a further equal byte starts again as
    // a literal.
    if (++FRunCount == LongestBlock)
      FlushBlock();
    return;
  }
  if (FRunCount > 0)
    FlushBlock();
  FLiterals[FLiteralCount++] = AByte;
  if (FLiteralCount == LongestBlock)
    FlushBlock();
}

// The count follows its data because the reader works backwards from the end of the file. No count
// is written as 0, so the reader can tell the last count from the zero padding behind it. The
// caller must flush once after the last byte, or the pending block is lost.
void TPxVectorSprPacker::FlushBlock() {
  if (FLiteralCount > 0) {
    FOutput.insert(FOutput.end(), FLiterals, FLiterals + FLiteralCount);
    FOutput.push_back(static_cast<uint8_t>(FLiteralCount));
    FLiteralCount = 0;
  }
  if (FRunCount > 0) {
    FOutput.push_back(FRunByte);
    FOutput.push_back(static_cast<uint8_t>(RunMark + FRunCount));
    FRunCount = 0;
  }
}

// Each register's number is its colour's index in AColors, which therefore has to be in
// colour-number order and contain the exact colour: FF FF FF gives 255 in the EMU table. Registers
// beyond the end of the palette get number 0.
void VectorRegisterColorNumbers(TPxPalette256 &AOutPalette, TPxPalette256 &AColors, uint8_t (&ANumbers)[16]) {
  // One header byte per register: a larger palette has no place in the file.
  if (AOutPalette.GetCount() > VectorRegisterCount)
    RaiseInternalError();
  std::memset(ANumbers, 0, sizeof(ANumbers));
  for (int32_t i = 0; i < AOutPalette.GetCount(); ++i)
    ANumbers[i] = static_cast<uint8_t>(AColors.ExactIndexOfStdRGB(AOutPalette.GetStdRGB(i)));
}

// The base class is built before FBuffer exists, so it gets a null pointer, and FBits is set in
// the body before the first SetPixel writes through it.
TPxVectorSPRScreen::TPxVectorSPRScreen(const TPxData &AScreen, TPxPalette256 &AOutPalette, TPxPalette256 &AColors)
    : TPxScreen4(VectorWidth, VectorHeight, nullptr), FBuffer(VectorScreenSize, 0) {
  if (AScreen.Width() != VectorWidth || AScreen.Height() != VectorHeight)
    RaiseInternalError();
  FBits = FBuffer.data();
  VectorRegisterColorNumbers(AOutPalette, AColors, FColorNumbers);
  for (int32_t y = 0; y < VectorHeight; ++y)
    for (int32_t x = 0; x < VectorWidth; ++x)
      SetPixel(x, y, AScreen.GetPixel(x, y));
}

// Collects the bits that SetPixel spread over the four planes, using the same mirroring and
// offsets, so a pixel reads back as it was stored.
int32_t TPxVectorSPRScreen::GetPixel(int32_t x, int32_t y) const {
  x = MirrorX(x);
  const int32_t at = VectorSprByteOffset(x, y), shift = 7 - x % 8;
  int32_t value = 0;
  for (int32_t bit = 0; bit < 4; ++bit)
    value |= ((FBits[VectorSprPlaneOffset(bit) + at] >> shift) & 1) << bit;
  return value;
}

// Colour 9 at (10, 0), when not mirrored, lies in column 1 at offset 256 + 255 = 511 with mask
// 0x20. Bits 3 and 0 are set at 511 and 24576 + 511 = 25087, and the same bit is cleared in the
// two planes between, so old contents do not matter.
void TPxVectorSPRScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  const int32_t at = VectorSprByteOffset(x, y);
  const auto mask = static_cast<uint8_t>(0x80 >> (x % 8));
  for (int32_t bit = 0; bit < 4; ++bit) {
    uint8_t &byte = FBits[VectorSprPlaneOffset(bit) + at];
    if (color & (1 << bit))
      byte |= mask;
    else
      byte &= static_cast<uint8_t>(~mask);
  }
}

// The packer appends to the vector that already holds the 18 header bytes, so the padding is
// reckoned on the whole file. FlushBlock has to come before the padding, which would otherwise
// land ahead of the last block.
void TPxVectorSPRScreen::WriteTo(TStream &AStream) const {
  std::vector<uint8_t> file(FColorNumbers, FColorNumbers + sizeof(FColorNumbers));
  file.resize(VectorSprHeaderSize, 0);
  TPxVectorSprPacker packer(file);
  for (uint8_t byte : FBuffer)
    packer.PackByte(byte);
  packer.FlushBlock();
  file.resize(file.size() + static_cast<size_t>(PaddingTo(static_cast<int64_t>(file.size()), VectorSprBlockSize)), 0);
  AStream.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
}

// The buffer and both row sizes must be ready before the pixels are copied, since SetPixel finds
// its bytes through FBits, FBytesPerLine and FRowBytes.
TPxVectorRMBScreen::TPxVectorRMBScreen(const TPxData &AScreen, TPxPalette256 &AOutPalette, TPxPalette256 &AColors)
    : TPxScreen4(AScreen.Width(), AScreen.Height(), nullptr), FRowBytes((AScreen.Width() + 7) / 8) {
  if (FWidth < 1 || FWidth > VectorWidth || FHeight < 1 || FHeight > VectorHeight)
    RaiseInternalError();
  uint8_t numbers[16];
  VectorRegisterColorNumbers(AOutPalette, AColors, numbers);
  // The file lists the registers from 15 down to 0, so register 0 lands in byte 15.
  for (int32_t i = 0; i < 16; ++i)
    FHeader[15 - i] = numbers[i];
  FHeader[16] = static_cast<uint8_t>(FRowBytes);
  // A height of 256 does not fit in the byte and becomes 0, which VectorRmbHeight reads back as
  // 256.
  FHeader[17] = static_cast<uint8_t>(FHeight % 256);
  FHeader[18] = VectorRmbMark;
  FBuffer.assign(static_cast<size_t>(4 * FRowBytes) * static_cast<size_t>(FHeight), 0);
  FBits = FBuffer.data();
  FBytesPerLine = 4 * FRowBytes;
  for (int32_t y = 0; y < FHeight; ++y)
    for (int32_t x = 0; x < FWidth; ++x)
      SetPixel(x, y, AScreen.GetPixel(x, y));
}

int32_t TPxVectorRMBScreen::GetPixel(int32_t, int32_t) const {
  return 0;
}

// The four plane rows of a line lie one after another, bit 0 first, so each bit is one row further
// on. At width 256 a line takes 128 bytes, and pixel (10, 2), when not mirrored, uses bytes 257,
// 289, 321 and 353.
void TPxVectorRMBScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  x = MirrorX(x);
  uint8_t *byte = FBits + static_cast<size_t>(y) * FBytesPerLine + x / 8;
  const auto mask = static_cast<uint8_t>(0x80 >> (x % 8));
  for (int32_t bit = 0; bit < 4; ++bit, byte += FRowBytes) {
    if (color & (1 << bit))
      *byte |= mask;
    else
      *byte &= static_cast<uint8_t>(~mask);
  }
}

// The header counts towards the sector: a full screen has 19 + 32768 = 32787 bytes and takes 237
// zeros to reach 33024, which is 129 sectors.
void TPxVectorRMBScreen::WriteTo(TStream &AStream) const {
  AStream.WriteBuffer(FHeader, sizeof(FHeader));
  AStream.WriteBuffer(FBuffer.data(), static_cast<int64_t>(FBuffer.size()));
  WriteZeros(AStream, PaddingTo(static_cast<int64_t>(sizeof(FHeader) + FBuffer.size()), VectorRmbSectorSize));
}

// ---------------------------------------------------------------------------------------------------------
// Per-line palettes

TPxVectorHAMImage::TPxVectorHAMImage(const TBitmap32 &ABitmap, uint8_t AUsage, int32_t AChanges)
    : TPxHAMImage(ABitmap), FUsage(AUsage), FChanges{static_cast<uint8_t>(AChanges)} {}

TPxVectorHAMImage::~TPxVectorHAMImage() = default;

// Unless the usage is 2, register 0 must be black. The copy kept here becomes the header's
// colours; later changes go to the list alone.
void TPxVectorHAMImage::SetInitialPalette(TPxPalette256 &, TPxPalette256 &ALinePalette) {
  if (FUsage != 2 && (ALinePalette.GetCount() == 0 || ALinePalette.GetStdRGB(0) != TPxStdRGBColor{0, 0, 0}))
    RaiseInternalError();
  FRegisterPalette.Assign(&ALinePalette);
}

void TPxVectorHAMImage::ChangePaletteRegister(TPxPalette256 &AOutPalette, int32_t ARegister,
                                              const TPxStdRGBColor *AColor, int32_t) {
  // Outside usage 2 a change may rewrite register 0 with black, but not with another colour.
  if (FUsage != 2 && ARegister == 0 && *AColor != TPxStdRGBColor{0, 0, 0})
    RaiseInternalError();
  FChanges.push_back(static_cast<uint8_t>(ARegister));
  FChanges.push_back(static_cast<uint8_t>(AOutPalette.ExactIndexOfStdRGB(*AColor)));
}

// ---------------------------------------------------------------------------------------------------------
// Engines

namespace {

constexpr std::string_view PlatformName = "Vector-06C";

constexpr uint32_t Bit(uint32_t AIndex) {
  return 1u << AIndex;
}

// "1:1", "1.25:1", "1:0.75".
constexpr uint32_t AspectMask = Bit(10) | Bit(11) | Bit(13);
// All three usages.
constexpr uint8_t UsageMask = 7;
// These are the types FillVectorPalette accepts; any other raises an error there, so the two must
// be changed together.
const std::vector<TPxPaletteType> PaletteTypes = {ptColoredLinear, ptColoredEMU, ptColoredVirtualVector};

// The size edits stop at the screen's size; a size set another way must not make a header that no Vector-06C
// program (and not our reader) accepts.
void CheckPictureSize(const TBitmap32 &ASource) {
  if (ASource.Width() < 1 || ASource.Width() > VectorWidth || ASource.Height() < 1 || ASource.Height() > VectorHeight)
    throw Exception("A Vector-06C picture is at most 256 x 256 pixels, not " + std::to_string(ASource.Width()) + " x " +
                    std::to_string(ASource.Height()));
}

// The list is made when the first file needs it, and later files join the same list.
TPxStreamList &NeedStreams(std::unique_ptr<TPxStreamList> &AStreams) {
  if (!AStreams)
    AStreams = std::make_unique<TPxStreamList>();
  return *AStreams;
}

// The ".spr" file for a picture of exactly 256 x 256, then the ".rmb" file for a width that is a multiple
// of 8; each with a ".pals" companion of AChanges when given.  A file left out is noted with the reason.
void WriteScreenFiles(const TPxScreen4 &AScreen, TPxPalette256 &AOutPalette, TPxPalette256 &AColors,
                      std::unique_ptr<TPxStreamList> &AStreams, const std::vector<uint8_t> *AChanges) {
  // Without a change list no companion is made. Otherwise it hangs below the stream just written,
  // created at the list's full size so that the copy fits.
  const auto addChanges = [&](TPxStream &AStream) {
    if (!AChanges)
      return;
    TPxStream &pals = AStream.AddNewSubStream("pals", static_cast<int64_t>(AChanges->size()));
    std::memcpy(pals.Memory(), AChanges->data(), AChanges->size());
  };
  const std::string size = std::to_string(AScreen.Width()) + " x " + std::to_string(AScreen.Height());
  if (AScreen.Width() == VectorWidth && AScreen.Height() == VectorHeight) {
    TPxVectorSPRScreen spr(AScreen, AOutPalette, AColors);
    TPxStream &stream = NeedStreams(AStreams).Add("spr", 0);
    spr.WriteTo(stream);
    addChanges(stream);
  } else
    PxLeaveOut(AStreams, "spr", "the .spr file needs 256 x 256 pixels, not " + size);
  // The ".rmb" header stores bytes per row, not pixels, so a width of 20 would read back as 24.
  if (AScreen.Width() % 8 == 0) {
    TPxVectorRMBScreen rmb(AScreen, AOutPalette, AColors);
    TPxStream &stream = NeedStreams(AStreams).Add("rmb", 0);
    rmb.WriteTo(stream);
    addChanges(stream);
  } else
    PxLeaveOut(AStreams, "rmb",
               "the .rmb file needs a width that is a multiple of 8, not " + std::to_string(AScreen.Width()));
}

// The Vector-06C's panels offer these fixed-palette choices: the platform's combo class, which passes only
// palettes that begin with black while the usage is "Black + 15 colors".
constexpr std::string_view FixedPaletteComboClass = "TPxVectorEngineUIExFixedPaletteComboBox";

class TPxVectorEngine final : public TPxDestEngineClass {
public:
  // The leading colons reach the constant; inside the class the bare name means this method.
  std::string_view PlatformName() const override { return ::PlatformName; }
  std::string_view ModeName() const override { return "256x256x4"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxVectorEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const override {
    ABuilder.AddDimensionControls(true);
    ABuilder.AddPositionControls(AspectMask);
    ABuilder.AddPaletteSeparator();
    ABuilder.AddCustomPaletteCombo(PaletteTypes, AOptions.PaletteType());
    ABuilder.AddUsageControls(UsageMask);
    ABuilder.AddPaletteModeControls(PxPaletteModeBit(TPxPaletteMode::BlackWhite) |
                                    PxPaletteModeBit(TPxPaletteMode::Gray) | PxPaletteModeBit(TPxPaletteMode::Color) |
                                    PxPaletteModeBit(TPxPaletteMode::Custom));
    ABuilder.AddResultPalette(16, 16, true);
    ABuilder.AddMaxColorCountEdit(4, 16);
    ABuilder.AddFixedPaletteControlsOfClass(FixedPaletteComboClass, 16, 1);
    ABuilder.AddDitheringControls(false, false);
  }
  void FillCustomPalette(const TPxDestEngineOptions &AOptions, TPxPalette256 &APalette,
                         int32_t &AColumns) const override {
    FillVectorPalette(AOptions.PaletteType(), APalette);
    AColumns = 0;
  }
  // Three things must agree at the end: the screen holds register numbers, work holds the colour
  // of each register, and colors is the table both were picked from. Each palette mode below
  // reaches that state in its own way.
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    CheckPictureSize(ASource);
    const uint8_t usage = AOptions.PaletteUsage();
    int32_t limit = AOptions.MaxColorCount();
    // One register is kept free for the black that usage 0 inserts later. With 16 chosen colours
    // that insertion would make 17, which VectorRegisterColorNumbers refuses.
    if (usage == 0 && limit > VectorRegisterCount - 1)
      limit = VectorRegisterCount - 1;
    TPxPalette256 colors;
    FillVectorPalette(AOptions.PaletteType(), colors);
    TPxImage image(ASource);
    image.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
    // Both corrections are now part of the image; setting them to 0 keeps the later steps, which
    // get the same options, from applying them again.
    AOptions.SetLightnessFix(0);
    AOptions.SetSaturationFix(0);
    // Two pixels share a byte and an odd width is rounded up, so 5 pixels take 3 bytes per line.
    std::vector<uint8_t> bits(static_cast<size_t>((image.Width() + 1) / 2) * static_cast<size_t>(image.Height()), 0);
    TPxScreen4 screen(image.Width(), image.Height(), bits.data());
    TPxPalette256 &work = AOptions.GetPalette();
    TPxPalette256 &fixed = AOptions.GetFixedPalette();
    std::unique_ptr<TPxBitmap> preview;
    switch (AOptions.PaletteMode()) {
    case TPxPaletteMode::BlackWhite: {
      int dark = 0, light = 1;
      if (fixed.GetCount() == 0)
        fixed.SetBlackWhite();
      else {
        // The merge yields the positions of the dark and the light colour within fixed. The
        // conversion writes these positions as register numbers, so fixed is also what work must
        // become afterwards.
        fixed.MergeColorPair(&work, limit, dark, light);
        if (usage == 0)
          InsertBlack(fixed, dark, light);
      }
      preview = image.ConvertToTwoColors(ACancel, AOptions, &screen, &fixed, dark, light);
      work.Assign(&fixed);
      break;
    }
    case TPxPaletteMode::Gray:
      AOptions.SetUseAsGrayPalette(true);
      // With no fixed colours the greys in work serve as they are, and no black needs inserting:
      // blue level 0 already gives black as their first entry.
      if (fixed.GetCount() == 0) {
        preview = image.ConvertToPalette(ACancel, AOptions, &screen, &work, nullptr);
        break;
      }
      {
        int dark = 0, light = 0;
        const bool more = fixed.MergeCellPalette(&work, limit, dark, light);
        if (usage == 0)
          InsertBlack(fixed, dark, light);
        if (more) {
          image.FitLuminanceToPalette(work);
          preview = image.ConvertToPalette(ACancel, AOptions, &screen, &work, &fixed);
        } else {
          // The screen holds register numbers: the two entries' indices, not 0 and 1.
          preview = image.ConvertToTwoColors(ACancel, AOptions, &screen, &fixed, dark, light);
        }
        // This has to wait until the conversion is over, because work supplies the greys up to
        // then, while the register numbers on the screen refer to fixed.
        work.Assign(&fixed);
      }
      break;
    case TPxPaletteMode::Color:
    case TPxPaletteMode::Custom:
      // Usage 1 hands black to the quantizer as a fixed colour, while usage 0 puts it in front of
      // the finished palette.
      if (usage == 1 && fixed.GetCount() == 0)
        fixed.AddLinRGB({0, 0, 0});
      QuantizePalette(ACancel, image, colors, limit, AOptions);
      // Black moves every other colour up by one register, so it must be in place before
      // ConvertToPalette writes register numbers to the screen.
      if (usage == 0)
        work.InsertRGB(0, 0, 0, 0);
      image.FitLuminanceToPalette(work);
      preview = image.ConvertToPalette(ACancel, AOptions, &screen, &work, nullptr);
      break;
    default: RaiseInternalError();
    }
    WriteScreenFiles(screen, work, colors, AStreams, nullptr);
    return preview;
  }

private:
  // "15 colors": black before the other colours, the dark pixels on it.
  static void InsertBlack(TPxPalette256 &APalette, int &ADark, int &ALight) {
    // Everything already in the palette moves up by one, so a pair at 2 and 5 becomes 0 and 6: the
    // light colour is followed to its new place, the dark pixels go to the new black.
    APalette.InsertRGB(0, 0, 0, 0);
    ADark = 0;
    ++ALight;
  }
};

// Converts with a palette that changes from line to line. The number of changes is fixed per
// engine and reaches both the mode name and the options, from which Convert takes it.
class TPxVectorHAM1Engine : public TPxDestEngineClass {
public:
  TPxVectorHAM1Engine() : TPxVectorHAM1Engine(1) {}

  // The palette registers that take a new colour at the start of every line.
  int32_t ChangesPerLine() const { return FChanges; }

  std::string_view PlatformName() const override { return ::PlatformName; }
  std::string_view ModeName() const override { return FModeName; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    auto options = PxCreateOptions<TPxVectorHAMEngineOptions>();
    // The native width is worked out from the change count, so the count goes in first.
    options->SetHAMMaxChangeCount(FChanges);
    options->SetWidthDirect(PxSizeWidth(options->GetNativeSize()));
    return options;
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const override {
    ABuilder.AddPositionControls(AspectMask);
    ABuilder.AddPaletteSeparator();
    ABuilder.AddCustomPaletteCombo(PaletteTypes, AOptions.PaletteType());
    ABuilder.AddUsageControls(UsageMask);
    ABuilder.AddResultPalette(16, 16, true);
    ABuilder.AddDitheringControls(false, false);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    CheckPictureSize(ASource);
    const uint8_t usage = AOptions.PaletteUsage();
    // The same count goes to the image, which writes it as the first byte of the list, and to the
    // plan, which decides the changes; if they differed, the list length would not match its first
    // byte.
    const int32_t changes = AOptions.HAMMaxChangeCount();
    TPxPalette256 colors;
    FillVectorPalette(AOptions.PaletteType(), colors);
    colors.PrepareCaches();
    TPxVectorHAMImage image(ASource, usage, changes);
    image.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
    AOptions.SetLightnessFix(0);
    AOptions.SetSaturationFix(0);
    // Dithering against all 256 colours comes before the plan, so the plan sees the colours the
    // lines really need.
    image.DitherInPlace(ACancel, AOptions, &colors, false);
    TPxHAMPalette plan(ACancel, image, &colors, VectorRegisterCount, changes, 0, usage);
    // The picture holds palette colours already: the per-line conversion only picks registers.
    AOptions.SetDitherMethod(TPxDitherMethod::None);
    std::vector<uint8_t> bits(static_cast<size_t>((image.Width() + 1) / 2) * static_cast<size_t>(image.Height()), 0);
    TPxScreen4 screen(image.Width(), image.Height(), bits.data());
    std::unique_ptr<TPxBitmap> preview = image.Convert(ACancel, AOptions, &screen, plan, colors);
    // The register palette and the change list are filled while image.Convert runs, so the files
    // can be written only after it.
    WriteScreenFiles(screen, image.RegisterPalette(), colors, AStreams, &image.Changes());
    TPxPalette256 &work = AOptions.GetPalette();
    // Here the options' palette receives the colours used over the whole picture, not the 16
    // registers, and stays empty when the image reports none.
    work.Clear();
    if (image.UsedColors())
      work.Assign(image.UsedColors());
    return preview;
  }

protected:
  // The name is derived from the count, so two changes give "256x256x4 HAM2".
  explicit TPxVectorHAM1Engine(int32_t AChanges)
      : FChanges(AChanges),
        FModeName(std::to_string(VectorHamLineWidth(AChanges)) + "x256x4 HAM" + std::to_string(AChanges)) {}

private:
  int32_t FChanges;
  std::string FModeName;
};

class TPxVectorHAM2Engine final : public TPxVectorHAM1Engine {
public:
  TPxVectorHAM2Engine() : TPxVectorHAM1Engine(2) {}
};

// The engines have static storage and last until the program ends, and their Convert methods are
// const, keeping the state of a conversion in locals and in the options.
const TPxVectorEngine VectorEngine;
const TPxVectorHAM1Engine VectorHAM1Engine;
const TPxVectorHAM2Engine VectorHAM2Engine;

} // namespace

void RegisterPlatformVector(TPxDestEngineList &AList) {
  AList.AddEngine(VectorEngine);
  AList.AddEngine(VectorHAM1Engine);
  AList.AddEngine(VectorHAM2Engine);
}
