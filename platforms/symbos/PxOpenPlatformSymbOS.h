// The reader of SymbOS ".sgx" graphics (PxPlatformSymbOS.h) and its tile parser.  The engine keeps a
// pointer into the load source's bytes; the source must outlive it.
#pragma once

#include <cstdint>
#include <vector>

class TPxBitmap;
class TPxSourceEngineClass;

// Walks an ".sgx" file tile by tile, bounded by the bytes given: without a bitmap it only checks the file
// and measures the picture; with one it also writes every pixel.  Every tile row must be as wide as the
// first, the tiles of a row equally high; bytes after the end marker are ignored and the end marker may
// be missing.  A 2-bit file must not hold 4-bit tiles, nor the other way round.
struct TPxSgxReader {
  int64_t Width = 0;
  int64_t Height = 0;
  int32_t BitsPerPixel = 0;
  bool WidthKnown = false;
  int64_t RowWidth = 0;
  int64_t RowHeight = 0;
  const uint8_t *Data = nullptr;
  int64_t Available = 0;
  TPxBitmap *Bitmap = nullptr;

  // False when the file is not a whole ".sgx" picture.
  bool Parse(const uint8_t *AData, int64_t ASize, TPxBitmap *ABitmap);

private:
  bool ParseFourLevel();
  bool ParseSixteenColor();
  void ResetRow();
  bool CheckTile(int64_t AWidth, int64_t AHeight);
  bool DecodeTileFourLevel(int64_t AWidth, int64_t AHeight);
  bool DecodeTileSixteenColor(int64_t AWidth, int64_t AHeight);
  bool EndRow();
  bool ReadByte(uint8_t &AValue);
  void UnreadByte();
  bool ReadWord(uint16_t &AValue);
};

// Appends the ".sgx" reader.
void RegisterOpenPlatformSymbOS(std::vector<const TPxSourceEngineClass *> &AList);
