// The writer of the platform "Amstrad CPC": the standard screen in modes 0, 1 and 2 (".scr" with ".pal"),
// the 272-line overscan screen in the same modes (".scr" with ".pal", or ".kit" for the CPC Plus palette),
// the 512 x 256 ".hgb" screen and the two-frame modes B0 and B1 (".pph" with ".eve" and ".odd").  File
// layouts in PxPlatformAmstradCPC.h.  The engines are registered through RegisterPlatformAmstradCPC.
#pragma once

#include "PxData.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxStreams.h"

#include <array>
#include <cstdint>
#include <string>

class TPxDestEngineList;
class TPxImage;
class TPxPalette;
class TPxPalette256;

// A file with the 128-byte AMSDOS header: sized to the data length + 128, zero-filled, the header written
// but for the name and checksum, which SetFileName writes from the name the file is saved under.
class TPxAmstradCPCStream : public TPxStream {
public:
  TPxAmstradCPCStream(const std::string &AExtension, uint16_t ALoad, uint16_t ALength, uint16_t AEntry, uint8_t AType);
  void SetFileName(const std::string &AFileName) override;
  // The first byte after the header.
  uint8_t *Data() { return Memory() + 128; }
};

// The options of every CPC mode: palette type ptCPCGateArray, the native size always.  Outside an update
// the working palette follows the palette type and mode, and the master palette holds the 27 colours of
// the type (4096 CPC Plus colours for ptCPCPlus).
class TPxAmstradCPCEngineOptions : public TPxDestFixedSizeEngineOptions {
public:
  TPxAmstradCPCEngineOptions(TCreateKey AKey, int32_t AWidth, int32_t AHeight)
      : TPxDestFixedSizeEngineOptions(AKey), FWidth(AWidth), FHeight(AHeight) {}
  TPxSize64 GetNativeSize() const override;

protected:
  void DoUpdatePalette() override;
  void Create() override;

private:
  int32_t FWidth, FHeight;
};

// Where a CPC screen keeps its pixels (offsets from the first byte after the header).
enum class TCpcLayout : uint8_t { Standard, Overscan, Hgb, Frame };

// A CPC screen over a stream's data: Bits are the data after the header; pixels of mode 0 (2 a byte),
// 1 (4 a byte) or 2 (8 a byte) in the layout's byte order.  Mirrored columns are honoured; GetPixel
// answers 0.
class TPxAmstradCPCScreen : public TPxBitmapData {
public:
  TPxAmstradCPCScreen(int32_t AWidth, int32_t AHeight, uint8_t *AData, TCpcLayout ALayout, int32_t AMode);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
  // The byte offset of pixel (x, y) after mirroring.
  int32_t ByteOffset(int32_t x, int32_t y) const;

protected:
  void PutPixel(uint8_t *AData, int32_t x, int32_t y, int32_t AColor);

private:
  TCpcLayout FLayout;
  int32_t FMode;
};

// The two frames of B0 (mode 0) or B1 (mode 1): value C puts C div D into the first and C mod D into the
// second frame, line y at y * 96.
class TPxAmstradCPCTwoFrameScreen : public TPxAmstradCPCScreen {
public:
  TPxAmstradCPCTwoFrameScreen(int32_t AWidth, int32_t AHeight, uint8_t *AFirst, uint8_t *ASecond, int32_t AMode,
                              int32_t ADivisor);
  void SetPixel(int32_t x, int32_t y, int32_t color) override;

private:
  uint8_t *FSecond;
  int32_t FDivisor;
};

// Counters [i][j] of the pixels that show the mix of hardware-palette entries i and j.
using TCpcPairHistogram = std::array<std::array<uint32_t, 27>, 27>;

// Dithers a copy of AImage into the pair mixes of AHardwarePalette (at most 27 colours; more raise
// ETooManyColors) with the options' MaxFlickering and counts each pixel's pair.
void BuildCpcPairHistogram(TPxCancel ACancel, TPxDestEngineOptions &AOptions, const TPxImage &AImage,
                           TPxPalette256 &AHardwarePalette, TCpcPairHistogram &AHistogram);
// Adds colours of AHardwarePalette to APalette until it holds ACount: each time the pair (i < j) with the
// highest counter[i][i] + counter[i][j] + counter[j][j] (the first on ties) gives its entry of the larger
// diagonal counter, then the other while there is room (unique adds); its counters are then cleared.
// Stops at a highest score of 0.  The added entries are sorted by luminance.
void ChooseCpcPairColors(TCpcPairHistogram &AHistogram, int32_t ACount, TPxPalette256 &AHardwarePalette,
                         TPxPalette256 &APalette);

// Registers "0 160x200x4", "0 192x272x4 overscan", "1 320x200x2", "1 384x272x2 overscan", "2 640x200x1",
// "2 768x272x1 overscan", "2 512x256x1", "B0 192x272x8" and "B1 384x272x4".
void RegisterPlatformAmstradCPC(TPxDestEngineList &AList);
