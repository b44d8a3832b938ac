/*
 * Reduces a picture to Corvette colours and returns a preview, with the native files where the
 * palette mode allows them. The options fill the working palette, the engine's Convert hands
 * picture and palette to the image conversion, and a screen object collects the pixels as bit
 * planes. The screen then writes its own files, sending the planes through the bit packer for the
 * packed one. Palette order and planes are tied together: in "8 colors" the working index itself
 * is stored as the colour number, so reordering the palette entries would change the colours in
 * the files.
 */
#include "PxSavePlatformCorvette.h"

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

TPxSize64 TPxCorvetteEngineOptions::GetMaxSize() const {
  return PxMakeSize(CorvetteWidth, CorvetteHeight);
}

TPxSize64 TPxCorvetteEngineOptions::GetNativeSize() const {
  return PxMakeSize(CorvetteWidth, CorvetteHeight);
}

void TPxCorvetteEngineOptions::Create() {
  // The base runs first, so that the settings below replace whatever it chose.
  TPxDestEngineOptions::Create();
  SetPixelAspect(7); // "2:3"
  SetPaletteType(ptColoredLinear);
  SetPaletteMode(TPxPaletteMode::Colors8);
  SetErrorDiffusion(90);
}

void TPxCorvetteEngineOptions::DoUpdatePalette() {
  TPxPalette256 &master = GetMasterPalette256();
  FillCorvettePalette(master, PaletteType());
  TPxPalette256 &work = GetPalette();
  // The entries are appended one by one, so the old ones must go first; the order of each list
  // below decides the working indexes.
  work.Clear();
  auto add = [&](std::initializer_list<int> AEntries) {
    for (int entry : AEntries)
      work.AddStdRGB(master.GetStdRGB(entry));
  };
  switch (PaletteMode()) {
  case TPxPaletteMode::BlackWhite: add({0, 15}); break;
  case TPxPaletteMode::Gray: add({0, 7, 8, 15}); break;
  // Entry 8 is skipped so that entry 8 + n lands at working index n: bright green, entry 12, gets
  // index 4, which is its colour number in the planes.
  case TPxPaletteMode::Colors8: add({0, 9, 10, 11, 12, 13, 14, 15}); break;
  case TPxPaletteMode::Colors8From15: add({0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15}); break;
  case TPxPaletteMode::Colors8From16:
  case TPxPaletteMode::Custom: work.Assign(&master); break;
  default: throw EOSError(86);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Screen

TPxCorvetteScreen::TPxCorvetteScreen(int32_t AWidth, int32_t AHeight)
    : TPxScreen4(AWidth, AHeight, nullptr), FPlaneSize(CorvetteBytesPerLine(AWidth) * AHeight) {
  // A line is rounded up to whole bytes, so 10 pixels take 2; the full screen has 3 planes of 64 x
  // 256 = 16384 bytes, 49152 in all.
  FBuffer.assign(static_cast<size_t>(3) * static_cast<size_t>(FPlaneSize), 0);
  // FBits points into FBuffer, so the buffer must keep its size from here on; a reallocation would
  // leave SetPixel writing through a stale pointer.
  FBits = FBuffer.data();
  FBytesPerLine = CorvetteBytesPerLine(AWidth);
}

// The planes are not read back here; the picture to show is the bitmap that the conversion
// returns, not this screen.
int32_t TPxCorvetteScreen::GetPixel(int32_t, int32_t) const {
  return 0;
}

void TPxCorvetteScreen::SetPixel(int32_t x, int32_t y, int32_t color) {
  // The mapping must come before the split into planes: with Color1 = 7 the index 1 sets all three
  // planes, where an unmapped 1 would set plane 0 alone.
  if (TwoColors)
    color = color != 0 ? Color1 : Color0;
  x = MirrorX(x);
  // Byte and mask both need the mirrored x. On a 512-pixel line, x = 10 and y = 2 give byte 2 * 64
  // + 1 = 129 and mask 0x20.
  uint8_t *byte = FBits + static_cast<size_t>(y) * FBytesPerLine + x / 8;
  const auto mask = static_cast<uint8_t>(0x80 >> (x % 8));
  // Each step moves to the same byte of the next plane. Colour 4 sets the bit in plane 1 and
  // clears it in planes 0 and 2; the clearing lets a pixel be stored again with another colour.
  // Bits above the lowest three are ignored.
  for (int32_t plane = 0; plane < 3; ++plane, byte += FPlaneSize) {
    if (color & CorvetteScreenPlaneBit(plane))
      *byte |= mask;
    else
      *byte &= static_cast<uint8_t>(~mask);
  }
}

void TPxCorvetteScreen::SaveGrf(TStream &AStream) const {
  // PackScreen reads a fixed 49152 bytes, so a smaller buffer would be overrun. The test counts
  // bytes, and widths 505 to 512 at 256 lines all give that number; WriteFiles tests the exact
  // size before it calls.
  if (FBuffer.size() != static_cast<size_t>(CorvetteScreenSize))
    RaiseInternalError();
  uint8_t header[CorvetteGrfHeaderSize];
  InitCorvetteGrfHeader(header);
  std::vector<uint8_t> data(header, header + CorvetteGrfHeaderSize);
  // The packer keeps a reference to data and appends behind the header, so header and stream leave
  // in one write.
  TPxCorvetteGrfPacker packer(data);
  packer.PackScreen(FBuffer.data());
  AStream.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
}

void TPxCorvetteScreen::SavePic(TStream &AStream) const {
  if (FBuffer.size() != static_cast<size_t>(CorvetteScreenSize))
    RaiseInternalError();
  AStream.WriteBuffer(FBuffer.data(), static_cast<int64_t>(FBuffer.size()));
}

void TPxCorvetteScreen::SaveWin(TStream &AStream) const {
  uint8_t header[CorvetteWinHeaderSize];
  // The header takes width and height from the screen, and a reader derives the plane size from
  // them; both must match the sizes FPlaneSize was computed from.
  InitCorvetteWinHeader(header, Width(), Height());
  AStream.WriteBuffer(header, CorvetteWinHeaderSize);
  // Colour bits 0, 1, 2 in that order: planes 0, 2, 1 of the screen.
  for (int32_t plane : {0, 2, 1})
    AStream.WriteBuffer(FBuffer.data() + static_cast<size_t>(plane) * static_cast<size_t>(FPlaneSize), FPlaneSize);
}

// ---------------------------------------------------------------------------------------------------------
// The ".grf" packer

namespace {

// The 3-bit block codes.
constexpr uint32_t CodeLiteral = 0, CodeBlackOrWhite = 1, CodeFill = 2, CodeMostFrequent = 3;
// A value that occurs at most this often in a block is not worth the flag bits: the block is stored literally.
constexpr int32_t MostLiteralCount = 9;

} // namespace

// Collects bits in FByte from the top down and appends the byte once the mask has run out.
// FBitCount counts real bits only, not the padding that Flush adds.
void TPxCorvetteGrfPacker::WriteBit(bool ABit) {
  if (ABit)
    FByte |= FMask;
  ++FBitCount;
  FMask >>= 1;
  if (FMask == 0) {
    FOutput.push_back(FByte);
    FMask = 0x80;
    FByte = 0;
  }
}

void TPxCorvetteGrfPacker::WriteBits(uint32_t AValue, int32_t ACount) {
  // Highest bit first, as the reader shifts them in: the code 3 in three bits goes out as 0, 1, 1.
  for (int32_t bit = ACount - 1; bit >= 0; --bit)
    WriteBit((AValue >> bit) & 1);
}

void TPxCorvetteGrfPacker::Flush() {
  // A mask of 0x80 means that no bit is pending, so a stream ending on a byte boundary gets no
  // extra byte, and a second call does nothing.
  if (FMask != 0x80) {
    FOutput.push_back(FByte);
    FMask = 0x80;
    FByte = 0;
  }
}

// Counts the byte values of the block and picks the form from the highest count alone. It does not
// flush, so the next block starts at the very next bit.
void TPxCorvetteGrfPacker::PackBlock(const uint8_t *ABlock) {
  int32_t counts[256] = {};
  for (int32_t i = 0; i < CorvetteGrfBlockSize; ++i)
    ++counts[ABlock[i]];
  int32_t value = 0;
  for (int32_t v = 1; v < 256; ++v)
    if (counts[v] > counts[value])
      value = v;
  const int32_t count = counts[value];
  if (count == CorvetteGrfBlockSize && (value == 0 || value == 0xFF)) {
    WriteBits(CodeBlackOrWhite, 3);
    WriteBit(value == 0xFF);
  } else if (count == CorvetteGrfBlockSize) {
    WriteBits(CodeFill, 3);
    // The literal form costs 3 + 64 * 8 = 515 bits; the other costs 3 + 8 + 64 + 8 * (64 - count).
    // At a count of 9 both take 515 bits, at 10 the second takes 507, so the limit lies where
    // flags begin to pay.
    WriteBits(static_cast<uint32_t>(value), 8);
  } else if (count <= MostLiteralCount) {
    WriteBits(CodeLiteral, 3);
    for (int32_t i = 0; i < CorvetteGrfBlockSize; ++i)
      WriteBits(ABlock[i], 8);
  } else {
    WriteBits(CodeMostFrequent, 3);
    WriteBits(static_cast<uint32_t>(value), 8);
    for (int32_t i = 0; i < CorvetteGrfBlockSize; ++i)
      if (ABlock[i] == value) {
        WriteBit(false);
      } else {
        WriteBit(true);
        WriteBits(ABlock[i], 8);
      }
  }
}

void TPxCorvetteGrfPacker::PackScreen(const uint8_t *AScreen) {
  for (int32_t block = 0; block < CorvetteGrfBlockCount; ++block)
    PackBlock(AScreen + static_cast<size_t>(block) * CorvetteGrfBlockSize);
  // Only here, after the last block: padding between blocks would be read as the code of the next
  // one. With every block literal the stream is 768 * 515 bits, or 49440 bytes.
  Flush();
}

// ---------------------------------------------------------------------------------------------------------
// Engine

namespace {

// The greatest number of colours of a result without a file.
constexpr int32_t CorvetteMaxColors = 8;

// Holds no fields, so one constant object serves all conversions; what changes during a conversion
// lives in the options, the image and the screen.
class TPxCorvetteEngine final : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return "Corvette"; }
  std::string_view ModeName() const override { return "512x256x3"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxCorvetteEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const override {
    ABuilder.AddDimensionControls(true);
    ABuilder.AddPositionControls(0);
    ABuilder.AddPaletteSeparator();
    ABuilder.AddCustomPaletteCombo({ptColoredLinear, ptColoredEMU}, AOptions.PaletteType());
    ABuilder.AddPaletteModeControls(
        PxPaletteModeBit(TPxPaletteMode::BlackWhite) | PxPaletteModeBit(TPxPaletteMode::Gray) |
        PxPaletteModeBit(TPxPaletteMode::Colors8) | PxPaletteModeBit(TPxPaletteMode::Colors8From15) |
        PxPaletteModeBit(TPxPaletteMode::Colors8From16) | PxPaletteModeBit(TPxPaletteMode::Custom));
    ABuilder.AddGrayPaletteCheckBox();
    ABuilder.AddResultPalette(16, 1, true);
    ABuilder.AddFixedPaletteControls(16, 1);
    ABuilder.AddDitheringControls(false, false);
  }
  void FillCustomPalette(const TPxDestEngineOptions &AOptions, TPxPalette256 &APalette,
                         int32_t &AColumns) const override {
    FillCorvettePalette(APalette, AOptions.PaletteType());
    // Eight columns put entries 0..7 in one row and their partners 8..15, with the same index
    // bits, below them.
    AColumns = 8;
  }

  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    // The size edits stop at the screen's size; a size set another way must not make a ".win" header that
    // cannot hold it.
    if (ASource.Width() < 1 || ASource.Width() > CorvetteWidth || ASource.Height() < 1 ||
        ASource.Height() > CorvetteHeight)
      throw Exception("A Corvette picture is at most 512 x 256 pixels, not " + std::to_string(ASource.Width()) + " x " +
                      std::to_string(ASource.Height()));
    auto candidates = std::make_unique<TPxPalette256>();
    FillCorvettePalette(*candidates, AOptions.PaletteType());
    TPxImage image(ASource);
    image.ApplyLightnessSaturation(AOptions.LightnessFix(), AOptions.SaturationFix());
    // The corrections are now part of the image; zeroing them keeps the later steps, which receive
    // the same options, from finding them again.
    AOptions.SetLightnessFix(0);
    AOptions.SetSaturationFix(0);
    TPxPalette256 &work = AOptions.GetPalette();
    TPxPalette256 &fixed = AOptions.GetFixedPalette();
    const bool noFixed = fixed.GetCount() == 0;
    switch (AOptions.PaletteMode()) {
    case TPxPaletteMode::BlackWhite: {
      if (noFixed) {
        TPxCorvetteScreen screen(image.Width(), image.Height());
        screen.TwoColors = true;
        screen.Color0 = 0;
        // The palette's white is entry 1 of the two working colours, but in the planes white is 7,
        // all three colour bits set. The preview therefore uses the indexes 0 and 1 while the
        // screen stores 0 and 7.
        screen.Color1 = 7;
        std::unique_ptr<TPxBitmap> preview = image.ConvertToTwoColors(ACancel, AOptions, &screen, nullptr, 0, 1);
        AStreams = WriteFiles(screen);
        return preview;
      }
      int dark = 0, light = 0;
      fixed.MergeColorPair(&work, CorvetteMaxColors, dark, light);
      std::unique_ptr<TPxBitmap> preview = image.ConvertToTwoColors(ACancel, AOptions, nullptr, &fixed, dark, light);
      // The preview's indexes refer to the fixed palette, so that becomes the working palette once
      // the conversion is done.
      work.Assign(&fixed);
      LeaveOutFiles(AStreams);
      return preview;
    }
    case TPxPaletteMode::Gray: {
      int32_t first = 0, second = 0;
      // The helper's answer chooses the path: true converts to a whole palette, false to the two
      // entries it returned in first and second.
      std::unique_ptr<TPxBitmap> preview =
          PrepareGrayPalette(ACancel, image, work, CorvetteMaxColors, AOptions, first, second)
              ? image.ConvertToPalette(ACancel, AOptions, nullptr, &work, &fixed)
              : image.ConvertToTwoColors(ACancel, AOptions, nullptr, &fixed, first, second);
      work.Assign(&fixed);
      LeaveOutFiles(AStreams);
      return preview;
    }
    case TPxPaletteMode::Colors8:
      if (noFixed) {
        // Black and the seven bright colours: the working index is the colour number green 4, red 2, blue 1.
        TPxCorvetteScreen screen(image.Width(), image.Height());
        std::unique_ptr<TPxBitmap> preview = image.ConvertToPalette(ACancel, AOptions, &screen, &work, nullptr);
        AStreams = WriteFiles(screen);
        return preview;
      }
      // With fixed colours the mode is handled like the 16-colour ones: eight are chosen from all
      // candidates and no file is written.
      break;
    // The working palette of this mode lacks entry 8, so copying it narrows the choice to 15
    // colours.
    case TPxPaletteMode::Colors8From15: candidates->Assign(&work); break;
    case TPxPaletteMode::Colors8From16:
    case TPxPaletteMode::Custom: break;
    default: throw EOSError(87);
    }
    std::unique_ptr<TPxBitmap> preview = ConvertQuantized(ACancel, image, *candidates, AOptions);
    LeaveOutFiles(AStreams);
    return preview;
  }

private:
  // At most eight of the candidate colours chosen for the picture; a preview only.
  static std::unique_ptr<TPxBitmap> ConvertQuantized(TPxCancel ACancel, TPxImage &AImage, TPxPalette256 &ACandidates,
                                                     TPxDestEngineOptions &AOptions) {
    // The colours must be chosen first, because both the luminance fit and the conversion work
    // against the finished palette.
    QuantizePalette(ACancel, AImage, ACandidates, CorvetteMaxColors, AOptions);
    TPxPalette256 &work = AOptions.GetPalette();
    AImage.FitLuminanceToPalette(work);
    return AImage.ConvertToPalette(ACancel, AOptions, nullptr, &work, nullptr);
  }

  // ".grf" and ".pic" for the full screen (else noted as left out), then always ".win".
  static std::unique_ptr<TPxStreamList> WriteFiles(const TPxCorvetteScreen &AScreen) {
    auto streams = std::make_unique<TPxStreamList>();
    // The exact size is tested here, before the calls, so that a smaller picture gets a note
    // instead of the internal error of SaveGrf and SavePic.
    if (AScreen.Width() == CorvetteWidth && AScreen.Height() == CorvetteHeight) {
      AScreen.SaveGrf(streams->Add("grf", 0));
      AScreen.SavePic(streams->Add("pic", 0));
    } else
      streams->AddLeftOut("grf", "the .grf and .pic files need 512 x 256 pixels, not " +
                                     std::to_string(AScreen.Width()) + " x " + std::to_string(AScreen.Height()));
    AScreen.SaveWin(streams->Add("win", 0));
    return streams;
  }

  // What a palette mode or a fixed palette that writes no file tells the user.
  static void LeaveOutFiles(std::unique_ptr<TPxStreamList> &AStreams) {
    PxLeaveOut(AStreams, "win",
               "the .grf, .pic and .win files are written only in the palette modes \"Black/white\" and "
               "\"8 colors\" with no fixed colours");
  }
};

// Lives as long as the program, so the list can refer to it without owning it.
const TPxCorvetteEngine CorvetteEngine;

} // namespace

void RegisterPlatformCorvette(TPxDestEngineList &AList) {
  AList.AddEngine(CorvetteEngine);
}
