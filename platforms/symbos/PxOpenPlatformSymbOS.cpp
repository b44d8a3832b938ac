/*
 * Reads SymbOS graphics by running one parser twice: without a bitmap to accept and measure the
 * file, then with one to store the pixels. The first byte picks the 2-bit or the 4-bit parser,
 * which takes tile after tile: header, row check, pixels, then RowWidth moves right; EndRow moves
 * Height down. RowWidth and Height are thus both the measurement and the write position, so a tile
 * must be checked and decoded before RowWidth grows. The engine turns the measurement into picture
 * properties and decodes on request.
 */
#include "PxOpenPlatformSymbOS.h"

#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPlatformSymbOS.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"
#include "SysUtils.h"
#include "zorvSwap.h"

bool TPxSgxReader::ReadByte(uint8_t &AValue) {
  if (Available < 1)
    return false;
  AValue = *Data++;
  --Available;
  return true;
}

void TPxSgxReader::UnreadByte() {
  --Data;
  ++Available;
}

bool TPxSgxReader::ReadWord(uint16_t &AValue) {
  if (Available < 2)
    return false;
  AValue = LE16(Data);
  Data += 2;
  Available -= 2;
  return true;
}

void TPxSgxReader::ResetRow() {
  RowWidth = 0;
  RowHeight = 0;
}

// While RowWidth is 0 the tile sets the height that the rest of its row must have. The width stays
// open until the first row ends; afterwards no tile may pass it: at Width 300 and RowWidth 252 a
// tile of 48 fits and one of 49 fails.
bool TPxSgxReader::CheckTile(int64_t AWidth, int64_t AHeight) {
  if (AHeight == 0)
    return false;
  if (RowWidth == 0)
    RowHeight = AHeight;
  else if (AHeight != RowHeight)
    return false;
  return !WidthKnown || RowWidth + AWidth <= Width;
}

// An empty row is no error and changes nothing, so an end marker right after a separator is
// accepted.
bool TPxSgxReader::EndRow() {
  if (RowWidth == 0)
    return true;
  if (!WidthKnown) {
    Width = RowWidth;
    WidthKnown = true;
  } else if (RowWidth != Width) {
    return false;
  }
  Height += RowHeight;
  ResetRow();
  return true;
}

bool TPxSgxReader::DecodeTileFourLevel(int64_t AWidth, int64_t AHeight) {
  const int64_t bytesPerLine = (AWidth + 3) / 4, size = AHeight * bytesPerLine;
  // Compared before any pixel is read, so a cut tile fails without a read past the end.
  if (size > Available)
    return false;
  if (Bitmap)
    for (int64_t i = 0; i < AHeight; ++i)
      for (int64_t j = 0; j < AWidth; ++j) {
        // The shift brings pixel j % 4 to bits 7 and 3: for j = 5, byte 1 moves left by 1, so its
        // bits 6 and 2 are tested.
        const uint8_t byte = static_cast<uint8_t>(Data[i * bytesPerLine + j / 4] << (j % 4));
        const int64_t x = RowWidth + j, y = Height + i;
        if (x < Bitmap->Width() && y < Bitmap->Height())
          Bitmap->SetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y),
                           SgxTwoBitValue((byte & 0x80) != 0, (byte & 0x08) != 0));
      }
  Data += size;
  Available -= size;
  return true;
}

bool TPxSgxReader::DecodeTileSixteenColor(int64_t AWidth, int64_t AHeight) {
  const int64_t bytesPerLine = (AWidth + 1) / 2, size = AHeight * bytesPerLine;
  if (size > Available)
    return false;
  if (Bitmap)
    for (int64_t i = 0; i < AHeight; ++i)
      for (int64_t j = 0; j < AWidth; ++j) {
        const uint8_t byte = Data[i * bytesPerLine + j / 2];
        const int64_t x = RowWidth + j, y = Height + i;
        if (x < Bitmap->Width() && y < Bitmap->Height())
          Bitmap->SetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), j % 2 == 0 ? byte >> 4 : byte & 15);
      }
  Data += size;
  Available -= size;
  return true;
}

bool TPxSgxReader::ParseFourLevel() {
  BitsPerPixel = 2;
  ResetRow();
  for (;;) {
    uint8_t b;
    if (!ReadByte(b) || b == 0)
      return EndRow();
    if (b >= 1 && b <= 63) {
      uint8_t w, h;
      // The header must agree with itself: w = 10 needs b = 3, since (10 + 3) / 4 = 3, and w = 0
      // matches no b in this branch.
      if (!ReadByte(w) || !ReadByte(h) || (w + 3) / 4 != b || !CheckTile(w, h) || !DecodeTileFourLevel(w, h))
        return false;
      RowWidth += w;
      if (Available == 0)
        return EndRow();
    } else if (b == SgxRowSeparator) {
      if (RowWidth == 0 || !EndRow())
        return false;
      uint8_t skipped;
      // EndRow has already closed the row, so a file that stops within the separator still counts
      // as a whole picture.
      if (!ReadByte(skipped) || !ReadByte(skipped))
        return true;
    } else {
      return false;
    }
  }
}

bool TPxSgxReader::ParseSixteenColor() {
  BitsPerPixel = 4;
  ResetRow();
  // A 4-bit tile of width 0 passes the tile checks with 0 bytes per line; the product refuses a
  // file that holds nothing else.
  const auto ended = [this](bool AOk) { return AOk && Width * Height > 0; };
  for (;;) {
    uint8_t b;
    if (!ReadByte(b) || b == 0)
      return ended(EndRow());
    if (b == SgxFourBitTileMark) {
      uint8_t kind;
      uint16_t bytesPerLine, w, h;
      if (!ReadByte(kind) || kind != SgxFourBitTileKind || !ReadWord(bytesPerLine) || !ReadWord(w) || !ReadWord(h) ||
          (w + 1) / 2 != bytesPerLine || !CheckTile(w, h) || !DecodeTileSixteenColor(w, h))
        return false;
      RowWidth += w;
      if (Available == 0)
        return ended(EndRow());
    } else if (b == SgxRowSeparator) {
      if (RowWidth == 0 || !EndRow())
        return false;
      uint8_t skipped;
      if (!ReadByte(skipped) || !ReadByte(skipped))
        return ended(true);
    } else {
      return false;
    }
  }
}

bool TPxSgxReader::Parse(const uint8_t *AData, int64_t ASize, TPxBitmap *ABitmap) {
  if (!AData || ASize <= 0)
    return false;
  Data = AData;
  Available = ASize;
  Bitmap = ABitmap;
  Width = Height = 0;
  BitsPerPixel = 0;
  WidthKnown = false;
  if (AData[0] == SgxFourBitTileMark)
    return ParseSixteenColor();
  if (AData[0] >= 1 && AData[0] <= 63)
    return ParseFourLevel();
  return false;
}

namespace {

class TPxSymbOS4Engine final : public TPxSourceEngine {
public:
  TPxSymbOS4Engine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxSourceEngine(AClass, ASource), FData(ASource.Data()), FSize(ASource.Size()) {
    TPxSgxReader reader;
    if (!reader.Parse(FData, FSize, nullptr))
      RaiseLastOSError(ERROR_INVALID_DATA);
    // The size is checked while it is still 64 bits wide, before the narrowing to int32_t.
    PxCheckReaderPictureSize(reader.Width, reader.Height);
    Width = static_cast<int32_t>(reader.Width);
    Height = static_cast<int32_t>(reader.Height);
    BitsPerPixel = reader.BitsPerPixel;
    // The writer's aspects: "1:2", "1:1" and "2:1"; a picture of any size may have been drawn for any of them.
    PixelAspects = (1u << 1) | (1u << PxSquarePixelAspect) | (1u << 17);
    PixelAspect = PxSquarePixelAspect;
    if (BitsPerPixel == 4) {
      for (TPxPaletteType type : {ptColoredLinear, ptColoredMSX, ptColoredCPC})
        AddPaletteType(type);
      PaletteType = ptColoredLinear;
    }
    Description = "SymbOS" + SizeSuffix() + (BitsPerPixel == 4 ? " color" : " gray") + " image";
  }

  // 3 for an ".sgx" file that parses completely.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (ASource.Ext() != ".sgx")
      return 0;
    TPxSgxReader reader;
    return reader.Parse(ASource.Data(), ASource.Size(), nullptr) ? 3 : 0;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    // Pixel values index this palette; a 2-bit file uses just the four greys, though its bitmap is
    // 4-bit too.
    if (BitsPerPixel == 4)
      FillSymbOSPalette(*Palette, PaletteType);
    else
      FillSymbOSGrayPalette(*Palette);
    auto bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
    TPxSgxReader reader;
    // The constructor accepted these same bytes, so the answer is not tested again.
    reader.Parse(FData, FSize, bitmap.get());
    return bitmap;
  }

private:
  const uint8_t *FData;
  int32_t FSize;
};

const TPxReaderClass<TPxSymbOS4Engine> SymbOS4EngineClass("TPxSymbOS4Engine", &TPxSymbOS4Engine::CanOpen);

} // namespace

void RegisterOpenPlatformSymbOS(std::vector<const TPxSourceEngineClass *> &AList) {
  // The list holds a plain pointer, which stays valid because the class object has static
  // lifetime.
  AList.push_back(&SymbOS4EngineClass);
}
