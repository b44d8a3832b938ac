/*
 * Converts a picture to the MSX bitmap screens 5 to 8 and writes it as MSX files. A traits record
 * per mode gives its depth, colours, page layouts and file extensions, and the shared engine code
 * follows it. Convert checks the options, reduces the picture to a packed plane and a palette, and
 * hands both to WriteFiles, which makes the BSAVE, copy and MAG files from that one plane. For
 * SCREEN 5 to 7 the working palette inside the options links the reduction to the writers, so the
 * reduction has to come first; SCREEN 8 uses a fixed table of colours instead.
 */
#include "PxSavePlatformMSX.h"

#include "PxBitmaps.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "PxPixelPacking.h"
#include "PxPlatformMAG.h"
#include "PxPlatformMSX.h"
#include "PxSavePlatformMSXPattern.h"
#include "PxSavePlatformMSXYjk.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "zorvSwap.h"

#include <cstring>

namespace {

constexpr std::string_view MsxPlatformName = "MSX";

// One bit per palette mode. DeclareUI offers the modes of the mask and CheckOptions refuses the
// others, so a mode added here also needs a case in the reduction, whose default branch would
// otherwise treat it as Color.
constexpr uint32_t PaletteModes = PxPaletteModeBit(TPxPaletteMode::BlackWhite) |
                                  PxPaletteModeBit(TPxPaletteMode::Gray) | PxPaletteModeBit(TPxPaletteMode::Color) |
                                  PxPaletteModeBit(TPxPaletteMode::Custom);
constexpr uint32_t Screen6Modes = PaletteModes | PxPaletteModeBit(TPxPaletteMode::ColorBright);
// No Custom mode: the SCREEN 8 colours are fixed, and its Convert would send Custom to the default
// branch and treat it as Color.
constexpr uint32_t Screen8Modes = PxPaletteModeBit(TPxPaletteMode::BlackWhite) |
                                  PxPaletteModeBit(TPxPaletteMode::Gray) | PxPaletteModeBit(TPxPaletteMode::Color);

// MAG machine code of the MSX.
constexpr uint8_t MagMachineMsx = 3;

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Planes

int32_t MsxPlaneStride(int32_t AWidth, int32_t ABits) {
  // Rounds a row up to whole 32-bit units: 5 pixels of 2 bits are 10 bits, (10 + 31) / 32 = 1
  // unit, 4 bytes; 256 pixels of 4 bits fill 128 bytes exactly. The product is taken in 64 bits so
  // that a wide row cannot overflow it.
  return static_cast<int32_t>(((int64_t(AWidth) * ABits + 31) / 32) * 4);
}

// Holds the zero-filled pixels of a plane. The screen classes below pass FMemory.data() to their
// other base, so this class has to come first in their base lists: bases are constructed in that
// order, and the pointer would otherwise be taken from a member that does not exist yet.
TPxMSXPlaneMemory::TPxMSXPlaneMemory(int32_t AWidth, int32_t AHeight, int32_t ABits)
    : FMemory(size_t(MsxPlaneStride(AWidth, ABits)) * size_t(AHeight), 0) {}

TPxMSXScreen2::TPxMSXScreen2(int32_t AWidth, int32_t AHeight)
    : TPxMSXPlaneMemory(AWidth, AHeight, 2), TPxScreen2(AWidth, AHeight, FMemory.data()) {
  // The same stride that the memory was sized with, so that row addresses match the allocation;
  // the depth here has to be the one given to TPxMSXPlaneMemory above.
  FBytesPerLine = MsxPlaneStride(AWidth, 2);
}

TPxMSXScreen4::TPxMSXScreen4(int32_t AWidth, int32_t AHeight)
    : TPxMSXPlaneMemory(AWidth, AHeight, 4), TPxScreen4(AWidth, AHeight, FMemory.data()) {
  FBytesPerLine = MsxPlaneStride(AWidth, 4);
}

TPxMSXScreen8::TPxMSXScreen8(int32_t AWidth, int32_t AHeight)
    : TPxMSXPlaneMemory(AWidth, AHeight, 8), TPxScreen8(AWidth, AHeight, FMemory.data()) {
  FBytesPerLine = MsxPlaneStride(AWidth, 8);
}

// ---------------------------------------------------------------------------------------------------------
// Files

TPxMSXScreenMS::TPxMSXScreenMS(const TPxMSXPageLayout &ALayout, const TPxBitmapData &APlane, TPxPalette *APalette,
                               const TPxPaletteRGB *AModel)
    : TPxStream(ALayout.Extension) {
  // The copy below reads LineBytes from each plane row, so a row must hold at least that many.
  // WriteBsave has already compared the size with the first page and left the file out if it
  // differs, so a mismatch here is a programming error and not a matter of the user's picture.
  if (APlane.Width() != ALayout.PlaneWidth || APlane.Height() != ALayout.PlaneHeight ||
      APlane.BytesPerLine() < ALayout.LineBytes)
    RaiseInternalError();
  SetSize(ALayout.FileSize);
  uint8_t *data = Memory();
  WriteBsaveHeader(data, ALayout.FileSize - int32_t(MsxBsaveHeaderSize), 0);
  uint8_t *body = data + MsxBsaveHeaderSize;
  for (int32_t line = 0; line < MsxScreenLines; ++line)
    std::memcpy(body + size_t(line) * size_t(ALayout.LineBytes),
                APlane.GetScanline(ALayout.FirstRow + line * ALayout.RowStep), size_t(ALayout.LineBytes));
  // A negative PaletteAddress marks a page without palette registers, and a null APalette skips
  // them too. The address counts from the body, not from the start of the file.
  if (ALayout.PaletteAddress >= 0 && APalette) {
    if (!AModel)
      RaiseInternalError();
    WriteMsxPalette(*AModel, *APalette, MsxPaletteAreaSize / MsxPaletteEntrySize, body + ALayout.PaletteAddress);
  }
}

TPxMSXGlScreenMS::TPxMSXGlScreenMS(std::string AExtension, const TPxBitmapData &APlane, int32_t ABits)
    : TPxStream(std::move(AExtension)) {
  const int32_t width = APlane.Width(), height = APlane.Height();
  const int64_t pixels = int64_t(width) * height;
  // The bits are counted over the whole picture and rounded up once, not per row: 5 x 3 pixels of
  // 4 bits are 60 bits, (60 + 7) / 8 = 8 bytes.
  SetSize(int64_t(MsxCopyHeaderSize) + (pixels * ABits + 7) / 8);
  uint8_t *data = Memory();
  PutLE16(data, static_cast<uint32_t>(width));
  PutLE16(data + 2, static_cast<uint32_t>(height));
  uint8_t *out = data + MsxCopyHeaderSize;
  if ((int64_t(width) * ABits) % 8 == 0) {
    // Rows of whole bytes are the plane's rows without their padding.
    const size_t rowBytes = size_t(width) * size_t(ABits) / 8;
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(out + size_t(y) * rowBytes, APlane.GetScanline(y), rowBytes);
    return;
  }
  // Rows that end inside a byte run on into the next row's pixels.
  int64_t k = 0;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t *row = APlane.GetScanline(y);
    for (int32_t x = 0; x < width; ++x, ++k) {
      int32_t value = 0;
      // Pixels of 8 bits do not get here, because their rows are whole bytes and took the copy
      // above.
      switch (ABits) {
      case 2: value = GetPacked2(row, x); break;
      case 4: value = GetPacked4(row, x); break;
      default: RaiseInternalError();
      }
      // k counts pixels across the rows, and the first pixel of a byte takes its high bits. With
      // rows of 3 pixels of 2 bits, the first pixel of row 1 has k = 3, bit 6 and shift 8 - 2 - 6
      // = 0 and completes byte 0; the next one has bit 8 and shift 6 and opens byte 1.
      const int64_t bit = k * ABits;
      out[bit / 8] |= static_cast<uint8_t>(value << (8 - ABits - bit % 8));
    }
  }
}

TPxMSXGl5ScreenMS::TPxMSXGl5ScreenMS(std::string AExtension, const TPxBitmapData &APlane)
    : TPxMSXGlScreenMS(std::move(AExtension), APlane, 4) {}

TPxMSXGl6ScreenMS::TPxMSXGl6ScreenMS(std::string AExtension, const TPxBitmapData &APlane)
    : TPxMSXGlScreenMS(std::move(AExtension), APlane, 2) {}

TPxMSXGl8ScreenMS::TPxMSXGl8ScreenMS(std::string AExtension, const TPxBitmapData &APlane)
    : TPxMSXGlScreenMS(std::move(AExtension), APlane, 8) {}

TPxMSXPlScreenMS::TPxMSXPlScreenMS(std::string AExtension, TPxPalette &APalette, const TPxPaletteRGB &AModel)
    : TPxStream(std::move(AExtension)) {
  SetSize(MsxPaletteFileSize);
  // The palette area is built once, with zeros wherever the entries do not reach, and then
  // repeated through the file, so MsxPaletteFileSize has to cover MsxPaletteFileBlocks areas.
  uint8_t copy[MsxPaletteAreaSize] = {};
  WriteMsxPalette(AModel, APalette, MsxPaletteAreaSize / MsxPaletteEntrySize, copy);
  for (int32_t block = 0; block < MsxPaletteFileBlocks; ++block)
    std::memcpy(Memory() + block * MsxPaletteAreaSize, copy, MsxPaletteAreaSize);
}

// ---------------------------------------------------------------------------------------------------------
// Options

void TPxMSXPaletteEngineOptions::Create() {
  // The base defaults come first and the MSX ones go over them. The Create methods of SCREEN 5 to
  // 7 continue in the same way and rely on the type and mode set here.
  TPxDestEngineOptions::Create();
  SetPaletteType(ptMSX9938);
  SetPaletteMode(TPxPaletteMode::Color);
}

// Passes false where Convert passes true for the grey mode, so the colours to choose from are
// those of the colour model in each palette mode.
void TPxMSXPaletteEngineOptions::DoUpdatePalette() {
  // Other palette types are refused by the conversion; they offer nothing to choose from.
  if (PaletteType() == ptMSX9938 || PaletteType() == ptMSX9958)
    SetMasterPalette(TPxPaletteRGB::CreateFromType(PaletteType(), false));
  else
    SetMasterPalette(nullptr);
}

TPxSize64 TPxMSXScr5EngineOptions::GetNativeSize() const {
  return PxMakeSize(256, MsxScreenLines);
}

void TPxMSXScr5EngineOptions::Create() {
  TPxMSXPaletteEngineOptions::Create();
  SetPixelAspect(12); // "1.138:1"
}

TPxSize64 TPxMSXScr6EngineOptions::GetNativeSize() const {
  return PxMakeSize(512, MsxScreenLines);
}

void TPxMSXScr6EngineOptions::Create() {
  TPxMSXPaletteEngineOptions::Create();
  SetPixelAspect(2); // "1.138:2"
  // Replaces the Color mode that the parent's Create has just set, so it must stay after that
  // call.
  SetPaletteMode(TPxPaletteMode::ColorBright);
  SetErrorDiffusion(80);
}

TPxSize64 TPxMSXScr7EngineOptions::GetNativeSize() const {
  return PxMakeSize(512, MsxScreenLines);
}

void TPxMSXScr7EngineOptions::Create() {
  TPxMSXPaletteEngineOptions::Create();
  SetPixelAspect(2); // "1.138:2"
}

TPxSize64 TPxMSXScr8EngineOptions::GetNativeSize() const {
  return PxMakeSize(256, MsxScreenLines);
}

void TPxMSXScr8EngineOptions::Create() {
  // Calls the common base directly, so the palette type and mode are set here again and do not
  // come from TPxMSXPaletteEngineOptions.
  TPxDestEngineOptions::Create();
  SetPixelAspect(12); // "1.138:1"
  SetPaletteType(ptMSX9938);
  SetPaletteMode(TPxPaletteMode::Color);
}

// ---------------------------------------------------------------------------------------------------------
// Engines

std::string_view TPxMSXBitmapEngine::PlatformName() const {
  return MsxPlatformName;
}

void TPxMSXBitmapEngine::DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const {
  ABuilder.AddDimensionControls(true);
  ABuilder.AddPositionControls(0);
  ABuilder.AddPaletteSeparator();
  // The same two types that CheckOptions accepts; a type added in one place needs the other too.
  ABuilder.AddCustomPaletteCombo({ptMSX9938, ptMSX9958}, AOptions.PaletteType());
  ABuilder.AddPaletteModeControls(FTraits.ModeMask);
  // SCREEN 8, with its 256 fixed colours, has no palette to show or to lock, so it skips these
  // controls.
  if (FTraits.Colors <= 16) {
    ABuilder.AddResultPalette(FTraits.Colors, 1, true);
    // Offers 16 entries even to the 4-colour SCREEN 6, so the fixed palette can hold more colours
    // than the screen; ReduceMsxPalettePicture refuses a result that is too large.
    ABuilder.AddFixedPaletteControls(16, 1);
  }
  ABuilder.AddDitheringControls(false, false);
  ABuilder.AddCommentSeparator();
  ABuilder.AddCommentEdit();
}

void TPxMSXBitmapEngine::FillCustomPalette(const TPxDestEngineOptions &AOptions, TPxPalette256 &APalette,
                                           int32_t &AColumns) const {
  AOptions.ListMasterPalette(APalette);
  AColumns = 32;
}

std::unique_ptr<TPxBitmapData> TPxMSXBitmapEngine::CreatePlane(int32_t AWidth, int32_t AHeight) const {
  // The depth picks the packing, while the size is the picture's own. A size that does not fit the
  // screen shows up only later, in WriteBsave.
  switch (FTraits.Bits) {
  case 2: return std::make_unique<TPxMSXScreen2>(AWidth, AHeight);
  case 4: return std::make_unique<TPxMSXScreen4>(AWidth, AHeight);
  case 8: return std::make_unique<TPxMSXScreen8>(AWidth, AHeight);
  default: RaiseInternalError();
  }
}

void TPxMSXBitmapEngine::CheckOptions(const TPxDestEngineOptions &AOptions) const {
  const TPxPaletteType type = AOptions.PaletteType();
  if (type != ptMSX9938 && type != ptMSX9958)
    throw EOSError(ERROR_INVALID_PARAMETER);
  const auto mode = static_cast<uint32_t>(AOptions.PaletteMode());
  // The range test comes first, because shifting a 32-bit value by 32 or more is undefined.
  if (mode >= 32 || (FTraits.ModeMask & (1u << mode)) == 0)
    throw EOSError(ERROR_INVALID_PARAMETER);
}

void TPxMSXBitmapEngine::WriteBsave(TPxDestEngineOptions &, std::unique_ptr<TPxStreamList> &AStreams,
                                    const TPxBitmapData &APlane, TPxPalette256 &APalette,
                                    const TPxPaletteRGB *AModel) const {
  const TPxMSXPageLayout &page = *FTraits.Page0;
  // Another size is no failure of the conversion: the BSAVE file is left out with a message, and
  // WriteFiles goes on to the copy and MAG files. In an interlaced mode both pages are left out,
  // since the second is a sub-stream of the first.
  if (APlane.Width() != page.PlaneWidth || APlane.Height() != page.PlaneHeight) {
    const std::string files = FTraits.Page1 ? "the ." + std::string(page.Extension) + " and ." +
                                                  std::string(FTraits.Page1->Extension) + " files need "
                                            : "the ." + std::string(page.Extension) + " file needs ";
    PxLeaveOut(AStreams, page.Extension,
               files + std::to_string(page.PlaneWidth) + " x " + std::to_string(page.PlaneHeight) + " pixels, not " +
                   std::to_string(APlane.Width()) + " x " + std::to_string(APlane.Height()));
    return;
  }
  // The palette goes along only with a model, which is needed to encode the registers; SCREEN 8
  // passes none. The second page gets neither, so the registers are in the first page at most.
  auto stream = std::make_unique<TPxMSXScreenMS>(page, APlane, AModel ? &APalette : nullptr, AModel);
  if (FTraits.Page1)
    stream->AddSubStream(std::make_unique<TPxMSXScreenMS>(*FTraits.Page1, APlane, nullptr, nullptr));
  if (!AStreams)
    AStreams = std::make_unique<TPxStreamList>();
  AStreams->AddStream(std::move(stream));
}

void TPxMSXBitmapEngine::WriteCopy(TPxDestEngineOptions &, std::unique_ptr<TPxStreamList> &AStreams,
                                   const TPxBitmapData &APlane, TPxPalette256 &APalette,
                                   const TPxPaletteRGB *AModel) const {
  // The interlaced modes name no copy extension and so get no copy file.
  if (!FTraits.CopyExtension)
    return;
  auto stream = std::make_unique<TPxMSXGlScreenMS>(FTraits.CopyExtension, APlane, FTraits.Bits);
  if (FTraits.PaletteFileExtension) {
    // A mode that names a palette file must pass the model its stored values are made with. SCREEN
    // 8 names none, so its null model does not get this far.
    if (!AModel)
      RaiseInternalError();
    stream->AddSubStream(std::make_unique<TPxMSXPlScreenMS>(FTraits.PaletteFileExtension, APalette, *AModel));
  }
  if (!AStreams)
    AStreams = std::make_unique<TPxStreamList>();
  AStreams->AddStream(std::move(stream));
}

void TPxMSXBitmapEngine::WriteMag(TPxDestEngineOptions &AOptions, std::unique_ptr<TPxStreamList> &AStreams,
                                  const TPxBitmapData &APlane, TPxPalette256 &APalette) const {
  int32_t width = APlane.Width();
  // SCREEN 6 states half its width, 256 for 512 pixels, while the depth and stride passed to
  // EncodeMag stay those of the plane. An odd width has no exact half, so the file is left out
  // with a message.
  if (FTraits.MagHalfWidth) {
    if (width % 2 != 0) {
      PxLeaveOut(AStreams, "mag", "the .mag file needs an even width, not " + std::to_string(width));
      return;
    }
    width /= 2;
  }
  if (!AStreams)
    AStreams = std::make_unique<TPxStreamList>();
  // The list keeps the stream and EncodeMag fills it in place. The stride is handed over halved,
  // 64 for a row of 128 bytes; as a multiple of 4 it halves without a remainder.
  TPxStream &stream = AStreams->Add("mag", 0);
  EncodeMag("MSX2", MagMachineMsx, FTraits.MagMachineFlag, FTraits.MagScreenMode, APlane.Bits(), width,
            APlane.BytesPerLine() / 2, APlane.Height(), &APalette, FTraits.Colors, AOptions.Comment(), stream);
}

void TPxMSXBitmapEngine::WriteFiles(TPxDestEngineOptions &AOptions, std::unique_ptr<TPxStreamList> &AStreams,
                                    const TPxBitmapData &APlane, TPxPalette256 &APalette,
                                    const TPxPaletteRGB *AModel) const {
  // The files are gathered in a separate list and moved out at the end: if a writer throws, the
  // caller's list stays as it was, and on success it is replaced, not added to.
  std::unique_ptr<TPxStreamList> streams;
  WriteBsave(AOptions, streams, APlane, APalette, AModel);
  WriteCopy(AOptions, streams, APlane, APalette, AModel);
  WriteMag(AOptions, streams, APlane, APalette);
  AStreams = std::move(streams);
}

// Returns the preview, fills APlane with colour indexes and leaves the matching palette in
// AOptions, where Convert fetches it for the files. Each branch therefore has to end with the
// working palette in the order that the plane's indexes use.
std::unique_ptr<TPxBitmap> ReduceMsxPalettePicture(TPxCancel ACancel, TPxImage &AImage, TPxDestEngineOptions &AOptions,
                                                   TPxPaletteRGB &AModel, TPxData &APlane, int32_t AColors) {
  TPxPalette256 &work = AOptions.GetPalette();
  TPxPalette256 &fixed = AOptions.GetFixedPalette();
  std::unique_ptr<TPxBitmap> preview;
  int32_t dark = 0, light = 0;
  switch (AOptions.PaletteMode()) {
  case TPxPaletteMode::BlackWhite:
    work.SetBlackWhite();
    // Merges the black and white pair into the fixed palette and gets back the two indexes. The
    // pixels are matched to entries of the fixed palette, so it is copied over the working one
    // afterwards; without that the plane and the palette in the files would not agree.
    fixed.MergeColorPair(&work, AColors, dark, light);
    preview = AImage.ConvertToTwoColors(ACancel, AOptions, &APlane, &fixed, dark, light);
    work.Assign(&fixed);
    break;
  case TPxPaletteMode::Gray: {
    // The greys come from the model, so it has to be created with the grey flag, as Convert does.
    TPxPalette256 &grays = *AModel.GrayPalette();
    grays.PrepareCaches();
    // The result chooses the route: true matches the picture to the prepared greys, false leaves
    // only a dark and a light index for a two-colour conversion. The fixed palette is copied to
    // the working one after either route.
    if (TPxDestEngineClass::PrepareGrayPalette(ACancel, AImage, grays, AColors, AOptions, dark, light))
      preview = AImage.ConvertToPalette(ACancel, AOptions, &APlane, &work, &fixed);
    else
      preview = AImage.ConvertToTwoColors(ACancel, AOptions, &APlane, &fixed, dark, light);
    work.Assign(&fixed);
    break;
  }
  case TPxPaletteMode::ColorBright: {
    // The quantizer picks from this prepared palette and not from the whole model; the remaining
    // steps are those of the default branch.
    TPxPalette256 candidates;
    candidates.FillPrimaries16GBRSnapped(&AModel);
    TPxDestEngineClass::QuantizePalette(ACancel, AImage, candidates, AColors, AOptions);
    AImage.FitLuminanceToPalette(work);
    preview = AImage.ConvertToPalette(ACancel, AOptions, &APlane, &work, nullptr);
    break;
  }
  default: // Color and Custom, as the callers let through
    // The order matters: the quantizer leaves its choice in the working palette through AOptions,
    // the image is fitted to the luminance of that palette, and only then are the pixels matched.
    // No fixed palette takes part in the match, so the indexes are already those of the working
    // palette and no copy is needed.
    TPxDestEngineClass::QuantizePalette(ACancel, AImage, AModel, AColors, AOptions);
    AImage.FitLuminanceToPalette(work);
    preview = AImage.ConvertToPalette(ACancel, AOptions, &APlane, &work, nullptr);
    break;
  }
  // A fixed palette of more colours than the screen has can leave more in the working palette (the grey
  // merge keeps every grey of it): the plane's bits would lose the higher indexes and the files would
  // differ from the preview.
  if (work.GetCount() > AColors)
    throw EOSError(ERROR_INVALID_PARAMETER);
  return preview;
}

std::unique_ptr<TPxBitmap> TPxMSXPaletteEngine::Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *,
                                                        TPxPalette256 *, TPxDestEngineOptions &AOptions,
                                                        TPxDestProgress &,
                                                        std::unique_ptr<TPxStreamList> &AStreams) const {
  // Refuses unsuitable options before the image is built or the options are changed.
  CheckOptions(AOptions);
  TPxImage image(ASource);
  image.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
  // Both corrections are in the pixels now. They are zeroed because the same options go on to the
  // conversions, where they must not count twice; the caller's object keeps the zeros.
  AOptions.SetLightnessFix(0);
  AOptions.SetSaturationFix(0);
  // The grey flag has to follow the palette mode, because the grey branch of the reduction takes
  // its greys from this model. WriteFiles uses the same model to encode the palette.
  const std::unique_ptr<TPxPaletteRGB> model =
      TPxPaletteRGB::CreateFromType(AOptions.PaletteType(), AOptions.PaletteMode() == TPxPaletteMode::Gray);
  const std::unique_ptr<TPxBitmapData> plane = CreatePlane(image.Width(), image.Height());
  std::unique_ptr<TPxBitmap> preview =
      ReduceMsxPalettePicture(ACancel, image, AOptions, *model, *plane, Traits().Colors);
  // The working palette is read only here, after the reduction has settled it.
  WriteFiles(AOptions, AStreams, *plane, AOptions.GetPalette(), model.get());
  return preview;
}

std::unique_ptr<TPxBitmap> TPxMSXScr8Engine::Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *,
                                                     TPxPalette256 *, TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                                     std::unique_ptr<TPxStreamList> &AStreams) const {
  CheckOptions(AOptions);
  TPxImage image(ASource);
  image.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
  AOptions.SetLightnessFix(0);
  AOptions.SetSaturationFix(0);
  TPxPalette256 colors;
  // The palette type alone fixes the 256 colours, so nothing is quantized and no model is created.
  FillMsxScreen8Palette(colors, AOptions.PaletteType() == ptMSX9958);
  const std::unique_ptr<TPxBitmapData> plane = CreatePlane(image.Width(), image.Height());
  TPxPalette256 &work = AOptions.GetPalette();
  std::unique_ptr<TPxBitmap> preview;
  switch (AOptions.PaletteMode()) {
  case TPxPaletteMode::BlackWhite:
    preview = image.ConvertToTwoColors(ACancel, AOptions, plane.get(), &colors, 0, 255);
    // The first and the last entry of the table serve as the dark and the light colour.
    break;
  case TPxPaletteMode::Gray: {
    // The four greys of the blue levels: entries 0..3 differ only in blue.
    work.Clear();
    for (int32_t i = 0; i < 4; ++i) {
      // The blue level is spread to all three channels and the nearest colour of the table is
      // taken, because an exact grey of that level need not be among the 256.
      const uint8_t level = colors.GetStdRGB(i).B;
      work.AddStdRGB(colors.GetStdRGB(colors.FindNearestStdRGB(MakeStdRGBColor(level, level, level))));
    }
    AOptions.SetUseAsGrayPalette(true);
    // The working palette limits the choice to the greys; the full table goes along because the
    // files are written with it.
    preview = image.ConvertToPalette(ACancel, AOptions, plane.get(), &work, &colors);
    break;
  }
  default: // Color
    work.Assign(&colors);
    preview = image.ConvertToPalette(ACancel, AOptions, plane.get(), &work, nullptr);
    break;
  }
  // Passes the full table and not the working palette, which holds just the greys in grey mode.
  // The null model keeps palette registers and a palette file out.
  WriteFiles(AOptions, AStreams, *plane, colors, nullptr);
  return preview;
}

// ---------------------------------------------------------------------------------------------------------
// Registration

namespace {

// Gives each options class a plain function of one signature, whose address a constexpr traits
// record can hold.
template <class TOptions> std::unique_ptr<TPxDestEngineOptions> MakeOptions() {
  return PxCreateOptions<TOptions>();
}

// Machine flags of the MAG header: the high nibble names the screen (0 SCREEN 7, 1 SCREEN 8, 5 SCREEN 5,
// 6 SCREEN 6), bit 2 marks the 212-line modes.
constexpr TPxMSXModeTraits Scr5Traits{"5 256x212x4",
                                      MakeOptions<TPxMSXScr5EngineOptions>,
                                      4,
                                      16,
                                      PaletteModes,
                                      &MsxScr5ScreenMS,
                                      nullptr,
                                      "gl5",
                                      "pl5",
                                      0x54,
                                      0,
                                      false};
// Differs from the 212-line mode in its second page, in the missing copy and palette files, and in
// the MAG flag: 0x50 has bit 2 clear where 0x54 has it set.
constexpr TPxMSXModeTraits Scr5InterlacedTraits{"5 256x424x4 Interlaced",
                                                MakeOptions<TPxMSXScr5InterlacedEngineOptions>,
                                                4,
                                                16,
                                                PaletteModes,
                                                &MsxScr5InterlacedScreenMS0,
                                                &MsxScr5InterlacedScreenMS1,
                                                nullptr,
                                                nullptr,
                                                0x50,
                                                0,
                                                false};
// The last field makes WriteMag halve the width, and the mask adds ColorBright to the modes that
// SCREEN 5 and 7 offer.
constexpr TPxMSXModeTraits Scr6Traits{"6 512x212x2",
                                      MakeOptions<TPxMSXScr6EngineOptions>,
                                      2,
                                      4,
                                      Screen6Modes,
                                      &MsxScr6ScreenMS,
                                      nullptr,
                                      "gl6",
                                      "pl6",
                                      0x64,
                                      0,
                                      true};
constexpr TPxMSXModeTraits Scr6InterlacedTraits{"6 512x424x2 Interlaced",
                                                MakeOptions<TPxMSXScr6InterlacedEngineOptions>,
                                                2,
                                                4,
                                                Screen6Modes,
                                                &MsxScr6InterlacedScreenMS0,
                                                &MsxScr6InterlacedScreenMS1,
                                                nullptr,
                                                nullptr,
                                                0x60,
                                                0,
                                                true};
constexpr TPxMSXModeTraits Scr7Traits{"7 512x212x4",
                                      MakeOptions<TPxMSXScr7EngineOptions>,
                                      4,
                                      16,
                                      PaletteModes,
                                      &MsxScr7ScreenMS,
                                      nullptr,
                                      "gl7",
                                      "pl7",
                                      0x04,
                                      1,
                                      false};
constexpr TPxMSXModeTraits Scr7InterlacedTraits{"7 512x424x4 Interlaced",
                                                MakeOptions<TPxMSXScr7InterlacedEngineOptions>,
                                                4,
                                                16,
                                                PaletteModes,
                                                &MsxScr7InterlacedScreenMS0,
                                                &MsxScr7InterlacedScreenMS1,
                                                nullptr,
                                                nullptr,
                                                0x00,
                                                0,
                                                false};
// The 256 colours make DeclareUI skip the palette controls. The palette file has to stay null,
// because the SCREEN 8 Convert passes no model and WriteCopy would raise an error.
constexpr TPxMSXModeTraits Scr8Traits{"8 256x212x8",
                                      MakeOptions<TPxMSXScr8EngineOptions>,
                                      8,
                                      256,
                                      Screen8Modes,
                                      &MsxScr8ScreenMS,
                                      nullptr,
                                      "gl8",
                                      nullptr,
                                      0x14,
                                      0x80,
                                      false};
constexpr TPxMSXModeTraits Scr8InterlacedTraits{"8 256x424x8 Interlaced",
                                                MakeOptions<TPxMSXScr8InterlacedEngineOptions>,
                                                8,
                                                256,
                                                Screen8Modes,
                                                &MsxScr8InterlacedScreenMS0,
                                                &MsxScr8InterlacedScreenMS1,
                                                nullptr,
                                                nullptr,
                                                0x10,
                                                0x80,
                                                false};

// One constant object per mode serves all its conversions: Convert is const and keeps its working
// data in locals and in the caller's options. SCREEN 8 needs its own class because it does not
// choose a palette.
const TPxMSXPaletteEngine MSXScr5Engine(Scr5Traits);
const TPxMSXPaletteEngine MSXScr5InterlacedEngine(Scr5InterlacedTraits);
const TPxMSXPaletteEngine MSXScr6Engine(Scr6Traits);
const TPxMSXPaletteEngine MSXScr6InterlacedEngine(Scr6InterlacedTraits);
const TPxMSXPaletteEngine MSXScr7Engine(Scr7Traits);
const TPxMSXPaletteEngine MSXScr7InterlacedEngine(Scr7InterlacedTraits);
const TPxMSXScr8Engine MSXScr8Engine(Scr8Traits);
const TPxMSXScr8Engine MSXScr8InterlacedEngine(Scr8InterlacedTraits);

} // namespace

// A new bitmap mode needs a traits record and an engine object above and a line here, at its place
// in the list.
void RegisterPlatformMSX(TPxDestEngineList &AList) {
  // The platform's list order: the pattern modes SCREEN 2 to 4, the bitmap modes SCREEN 5 to 8, the YJK
  // modes SCREEN 10 and 12.
  RegisterPlatformMSXPattern(AList);
  AList.AddEngine(MSXScr5Engine);
  AList.AddEngine(MSXScr5InterlacedEngine);
  AList.AddEngine(MSXScr6Engine);
  AList.AddEngine(MSXScr6InterlacedEngine);
  AList.AddEngine(MSXScr7Engine);
  AList.AddEngine(MSXScr7InterlacedEngine);
  AList.AddEngine(MSXScr8Engine);
  AList.AddEngine(MSXScr8InterlacedEngine);
  RegisterMSXYjkModes(AList);
}
