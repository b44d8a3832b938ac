/*
 * Converts a picture to a SymbOS graphic. The options keep the width and the working palette in
 * step with the palette mode; Convert then has the image drawn into a 2-bit or 4-bit screen that
 * owns its memory, and the screen's WriteSgx cuts the finished plane into tiles. TileFile supplies
 * the walk, separators and end marker for both depths, while each screen passes in a function that
 * writes one tile. Palette entries must stand in the order of the file's pixel values, because the
 * screens write those values without a further colour lookup.
 */
#include "PxSavePlatformSymbOS.h"

#include "Classes.h"
#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxDestEngines.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPanelBuilder.h"
#include "PxPlatformSymbOS.h"
#include "PxStreams.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "zorvSwap.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------------------------
// Options

void TPxSymbOSEngineOptions::Create() {
  // The base runs first, so that the defaults set below are the ones that remain.
  TPxDestEngineOptions::Create();
  SetPaletteType(ptColoredLinear);
  SetPaletteMode(TPxPaletteMode::Color);
  SetErrorDiffusion(90);
}

void TPxSymbOSEngineOptions::SetWidth(int32_t AValue) {
  // A 4-bit tile stores its width as twice the bytes per line, so an odd width could not be read
  // back: 101 pixels take 51 bytes and would return as 102. Rounding up here keeps the picture and
  // the file equally wide.
  if (PaletteMode() == TPxPaletteMode::Color && AValue % 2 != 0)
    ++AValue;
  TPxDestEngineOptions::SetWidth(AValue);
}

void TPxSymbOSEngineOptions::SetPaletteType(TPxPaletteType AValue) {
  TPxDestEngineOptions::SetPaletteType(AValue);
  SetWidth(GetWidth());
}

void TPxSymbOSEngineOptions::SetPaletteMode(TPxPaletteMode AValue) {
  TPxDestEngineOptions::SetPaletteMode(AValue);
  // Applies the rounding to a width set under another mode: 101 becomes 102 on the change to
  // Color, and stays 102 when Color is left again. The mode goes to the base first because
  // SetWidth consults PaletteMode().
  SetWidth(GetWidth());
}

void TPxSymbOSEngineOptions::DoUpdatePalette() {
  TPxPalette256 &palette = GetPalette();
  palette.Clear();
  switch (PaletteMode()) {
  case TPxPaletteMode::BlackWhite: palette.SetBlackWhite(); break;
  case TPxPaletteMode::Gray:
    // Dark to light, as the pixel values 0 to 3 are read back as the greys 00, 55, AA and FF.
    palette.AddLinRGB(MakeLinRGBColor(0, 0, 0));
    for (int32_t level : {1, 2}) {
      const double v = SRGB2BitToLinear(level);
      palette.AddLinRGB(MakeLinRGBColor(v, v, v));
    }
    palette.AddLinRGB(MakeLinRGBColor(1, 1, 1));
    break;
  case TPxPaletteMode::Color: {
    double levels[3];
    switch (PaletteType()) {
    case ptColoredLinear: levels[0] = 0, levels[1] = 0.5, levels[2] = 1; break;
    case ptColoredMSX:
      // The middle level is 4 of 7, which is 145.7 of 255 and so the 0x92 that the reader uses;
      // for ptColoredCPC 8 of 15 is 136, its 0x88.
      levels[0] = SRGB3BitToLinear(0), levels[1] = SRGB3BitToLinear(4), levels[2] = SRGB3BitToLinear(7);
      break;
    case ptColoredCPC:
      levels[0] = SRGB4BitToLinear(0), levels[1] = SRGB4BitToLinear(8), levels[2] = SRGB4BitToLinear(15);
      break;
    default: RaiseSymbOSPaletteError();
    }
    // Entry i must be SymbOS colour i, since the index itself is written as the pixel's nibble.
    for (int32_t i = 0; i < 16; ++i) {
      const TSymbOSLevels c = SymbOSColorLevels(i);
      palette.AddLinRGB(MakeLinRGBColor(levels[c.R], levels[c.G], levels[c.B]));
    }
    break;
  }
  default: RaiseSymbOSPaletteError();
  }
}

// ---------------------------------------------------------------------------------------------------------
// Screens and tiles

namespace {

// Walks the tiles of a AWidth x AHeight plane: tile rows from the top, tiles from the left, the separator
// between rows and the end marker; ATile(left, top, width, height, out) writes one tile.
template <class TTile>
std::vector<uint8_t> TileFile(int32_t AWidth, int32_t AHeight, int32_t ATileWidth, int32_t ATileHeight, TTile ATile) {
  std::vector<uint8_t> out;
  // Both counts round up, so a remainder gets a smaller tile of its own: a width of 300 with tiles
  // of 252 gives two columns, 252 and 48 wide. A height of 0 gives no rows and leaves only the end
  // marker.
  const int32_t rows = (AHeight + ATileHeight - 1) / ATileHeight, columns = (AWidth + ATileWidth - 1) / ATileWidth;
  for (int32_t r = 0; r < rows; ++r) {
    if (r > 0)
      out.insert(out.end(), {SgxRowSeparator, 0, 0});
    const int32_t h = std::min(AHeight - r * ATileHeight, ATileHeight);
    for (int32_t k = 0; k < columns; ++k)
      ATile(k * ATileWidth, r * ATileHeight, std::min(AWidth - k * ATileWidth, ATileWidth), h, out);
  }
  out.insert(out.end(), {0, 0, 0});
  return out;
}

void WriteBytes(TStream &AStream, const std::vector<uint8_t> &ABytes) {
  // Appends after whatever the stream already holds, wherever its position was.
  AStream.Seek(0, TSeekOrigin::soEnd);
  AStream.Write(ABytes.data(), static_cast<int64_t>(ABytes.size()));
}

} // namespace

TPxSymbOSScreen2::TPxSymbOSScreen2(int32_t AWidth, int32_t AHeight)
    : TPxScreen2(AWidth, AHeight, nullptr),
      FMemory(static_cast<size_t>(AHeight) * static_cast<size_t>((AWidth + 3) / 4), 0) {
  // The base is constructed before FMemory exists and therefore gets nullptr; the pointer can be
  // set only here.
  FBits = FMemory.data();
}

void TPxSymbOSScreen2::SetPixel(int32_t x, int32_t y, int32_t color) {
  // Value 3 is the one read back as white (FF). A 1 from the two-colour conversion, stored
  // unchanged, would come back as the dark grey 55.
  TPxScreen2::SetPixel(x, y, TwoColors && color != 0 ? 3 : color);
}

void TPxSymbOSScreen2::WriteSgx(TStream &AStream) const {
  const auto tile = [this](int32_t ALeft, int32_t ATop, int32_t AW, int32_t AH, std::vector<uint8_t> &AOut) {
    const int32_t bytesPerLine = (AW + 3) / 4;
    AOut.insert(AOut.end(), {static_cast<uint8_t>(bytesPerLine), static_cast<uint8_t>(AW), static_cast<uint8_t>(AH)});
    for (int32_t y = ATop; y < ATop + AH; ++y)
      for (int32_t b = 0; b < bytesPerLine; ++b) {
        uint8_t byte = 0;
        // The last byte of a line may hold fewer than four pixels: with AW = 10 the third byte
        // takes two, and its other bits stay 0. Without the limit the loop would ask for pixels
        // beyond the tile.
        for (int32_t i = 0; i < std::min(AW - b * 4, 4); ++i) {
          const uint8_t code = SgxTwoBitCode(GetPixel(ALeft + b * 4 + i, y));
          // The high code bit goes to bit 7 - i and the low one to bit 3 - i. Value 2 has code 1,
          // so at i = 1 it sets only bit 2, 0x04.
          byte = static_cast<uint8_t>(byte | ((code >> 1) << (7 - i)) | ((code & 1) << (3 - i)));
        }
        AOut.push_back(byte);
      }
  };
  WriteBytes(AStream, TileFile(Width(), Height(), SgxTwoBitTileWidth, SgxTwoBitTileHeight, tile));
}

TPxSymbOSScreen4::TPxSymbOSScreen4(int32_t AWidth, int32_t AHeight)
    : TPxScreen4(AWidth, AHeight, nullptr),
      FMemory(static_cast<size_t>(AHeight) * static_cast<size_t>((AWidth + 1) / 2), 0) {
  FBits = FMemory.data();
}

void TPxSymbOSScreen4::WriteSgx(TStream &AStream) const {
  const int32_t width = Width();
  const auto tile = [this, width](int32_t ALeft, int32_t ATop, int32_t AW, int32_t AH, std::vector<uint8_t> &AOut) {
    const int32_t bytesPerLine = (AW + 1) / 2;
    AOut.insert(AOut.end(), {SgxFourBitTileMark, SgxFourBitTileKind});
    AppendLE16(AOut, bytesPerLine);
    AppendLE16(AOut, 2 * bytesPerLine);
    AppendLE16(AOut, AH);
    for (int32_t y = ATop; y < ATop + AH; ++y)
      for (int32_t b = 0; b < bytesPerLine; ++b) {
        const int32_t x = ALeft + 2 * b;
        uint8_t byte = static_cast<uint8_t>(GetPixel(x, y) << 4);
        // With an odd plane width the last pixel has no right neighbour, and the low nibble stays
        // 0.
        if (x + 1 < width)
          byte = static_cast<uint8_t>(byte | GetPixel(x + 1, y));
        AOut.push_back(byte);
      }
  };
  WriteBytes(AStream, TileFile(width, Height(), SgxFourBitTileWidth, SgxFourBitTileHeight, tile));
}

// Must follow the same layout as the WriteSgx methods: a header per tile (8 or 3 bytes), the
// lines, 3 bytes between rows and 3 at the end. For 300 x 260 at 2 bits there are 2 x 2 tiles and
// 63 + 12 = 75 bytes per line, so 12 + 19500 + 3 + 3 = 19518.
int64_t GetSgxSize(int32_t AWidth, int32_t AHeight, int32_t ABitsPerPixel) {
  const bool four = ABitsPerPixel == 4;
  const int32_t tileWidth = four ? SgxFourBitTileWidth : SgxTwoBitTileWidth;
  const int32_t tileHeight = four ? SgxFourBitTileHeight : SgxTwoBitTileHeight;
  const int64_t rows = (AHeight + tileHeight - 1) / tileHeight, columns = (AWidth + tileWidth - 1) / tileWidth;
  int64_t lineBytes = 0;
  for (int32_t k = 0; k < columns; ++k) {
    const int32_t w = std::min(AWidth - k * tileWidth, tileWidth);
    lineBytes += four ? (w + 1) / 2 : (w + 3) / 4;
  }
  return rows * columns * (four ? 8 : 3) + lineBytes * AHeight + 3 * (rows - 1) + 3;
}

// ---------------------------------------------------------------------------------------------------------
// Engine

namespace {

class TPxSymbOSEngine final : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return "SymbOS"; }
  std::string_view ModeName() const override { return ""; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxSymbOSEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &AOptions) const override {
    ABuilder.AddPositionControls(0x20402); // "1:2", "1:1", "2:1"
    ABuilder.AddDimensionControls(false);
    ABuilder.AddPaletteSeparator();
    // Offers just the types that DoUpdatePalette accepts in Color; another one raises the palette
    // error there.
    ABuilder.AddCustomPaletteCombo({ptColoredLinear, ptColoredMSX, ptColoredCPC}, AOptions.PaletteType());
    ABuilder.AddPaletteModeControls(PxPaletteModeBit(TPxPaletteMode::BlackWhite) |
                                    PxPaletteModeBit(TPxPaletteMode::Gray) | PxPaletteModeBit(TPxPaletteMode::Color));
    ABuilder.AddResultPalette(16, 1, true);
    ABuilder.AddDitheringControls(false, false);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel ACancel, const TBitmap32 &ASource, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &AOptions, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &AStreams) const override {
    auto streams = std::make_unique<TPxStreamList>();
    TPxStream &stream = streams->Add("sgx", 0);
    TPxImage image(ASource);
    std::unique_ptr<TPxBitmap> preview;
    switch (AOptions.PaletteMode()) {
    case TPxPaletteMode::BlackWhite: {
      TPxSymbOSScreen2 screen(image.Width(), image.Height());
      // Set before the conversion, because SetPixel consults it for each pixel drawn.
      screen.TwoColors = true;
      preview = image.ConvertToTwoColors(ACancel, AOptions, &screen, nullptr, 0, 1);
      screen.WriteSgx(stream);
      break;
    }
    case TPxPaletteMode::Gray: {
      AOptions.SetUseAsGrayPalette(true);
      TPxSymbOSScreen2 screen(image.Width(), image.Height());
      preview = image.ConvertToPalette(ACancel, AOptions, &screen, &AOptions.GetPalette(), nullptr);
      screen.WriteSgx(stream);
      break;
    }
    default: {
      TPxSymbOSScreen4 screen(image.Width(), image.Height());
      preview = image.ConvertToPalette(ACancel, AOptions, &screen, &AOptions.GetPalette(), nullptr);
      screen.WriteSgx(stream);
      break;
    }
    }
    // Handed over last, so an exception during conversion or writing leaves the caller's AStreams
    // unchanged.
    AStreams = std::move(streams);
    return preview;
  }
};

const TPxSymbOSEngine SymbOSEngine;

} // namespace

void RegisterPlatformSymbOS(TPxDestEngineList &AList) {
  AList.AddEngine(SymbOSEngine);
}
