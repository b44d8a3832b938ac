// The writer of the platform "Corvette": the mode "512x256x3", a picture of up to 512 x 256 pixels in the
// eight colours of three bit planes (PxPlatformCorvette.h).  In "Black/white" and "8 colors" without a
// fixed palette it writes the full screen as ".grf" (packed) and ".pic" (raw) when the picture is exactly
// 512 x 256, and always the ".win" window; the other palette modes give a preview only.  The engine is
// registered through RegisterPlatformCorvette.
#pragma once

#include "PxDestEngineOptions.h"
#include "PxPlatformCorvette.h"
#include "PxScreens.h"

#include <cstdint>
#include <vector>

class TPxDestEngineList;
class TStream;

// Width and height editable up to 512 x 256 (also the native size); "Linear" in "8 colors" at pixel
// aspect "2:3", error diffusion 90 %.
class TPxCorvetteEngineOptions : public TPxDestEngineOptions {
public:
  using TPxDestEngineOptions::TPxDestEngineOptions;
  TPxSize64 GetMaxSize() const override;
  TPxSize64 GetNativeSize() const override;

protected:
  // Not while an update is open.  Master palette := the 16 colours of the palette type; working palette :=
  // its entries the palette mode uses ("Black/white" 0, 15; "Gray" 0, 7, 8, 15; "8 colors" 0 and 9..15;
  // "8 from 15 colors" all but 8; "8 from 16 colors" and "Custom" all 16).  Another palette type raises
  // EOSError 86, another palette mode EOSError 86.
  void DoUpdatePalette() override;
  void Create() override;
};

// The three planes of an AWidth x AHeight picture (1..512 x 1..256) in memory of its own, zero at
// creation, plane after plane, line after line.  SetPixel stores colour bit 0 in plane 0, bit 2 in plane 1
// and bit 1 in plane 2, at bit 7 - x % 8 of byte y * BytesPerLine + x / 8; x is mirrored under the mirror
// flag.  With TwoColors a value 0 is stored as Color0 and any other as Color1.  GetPixel answers 0.
class TPxCorvetteScreen : public TPxScreen4 {
public:
  TPxCorvetteScreen(int32_t AWidth, int32_t AHeight);

  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;

  // The three planes, 3 x BytesPerLine x Height bytes.
  const std::vector<uint8_t> &Planes() const { return FBuffer; }

  // Each appends its file: ".grf" "GRF1.0" and the packed planes, ".pic" the planes as they lie, ".win" its
  // header and planes 0, 2, 1.  SaveGrf and SavePic need a 512 x 256 screen ("Internal error" otherwise).
  void SaveGrf(TStream &AStream) const;
  void SavePic(TStream &AStream) const;
  void SaveWin(TStream &AStream) const;

  bool TwoColors = false;
  int32_t Color0 = 0;
  int32_t Color1 = 0;

private:
  int32_t FPlaneSize;
  std::vector<uint8_t> FBuffer;
};

// The ".grf" block packer.  Bits are written most significant first into bytes appended to the output;
// every block of 64 bytes starts with a 3-bit code: 001 and one bit for 64 x 0x00 (0) or 64 x 0xFF (1);
// 010 and the byte for 64 equal other bytes; 000 and the 64 bytes when no value occurs more than 9 times;
// else 011, the most frequent value V (the lowest of equally frequent ones), and per byte a 0 bit for V
// or a 1 bit and the byte.
class TPxCorvetteGrfPacker {
public:
  explicit TPxCorvetteGrfPacker(std::vector<uint8_t> &AOutput) : FOutput(AOutput) {}
  // The 768 blocks of a 49152-byte screen, then the last partly filled byte, if a bit is pending.
  void PackScreen(const uint8_t *AScreen);
  void PackBlock(const uint8_t *ABlock);
  // Appends the partly filled byte (its remaining bits 0) when a bit is pending.
  void Flush();
  // Bits written so far.
  int64_t BitCount() const { return FBitCount; }

private:
  void WriteBit(bool ABit);
  void WriteBits(uint32_t AValue, int32_t ACount);

  std::vector<uint8_t> &FOutput;
  uint8_t FMask = 0x80;
  uint8_t FByte = 0;
  int64_t FBitCount = 0;
};

// Registers "512x256x3".
void RegisterPlatformCorvette(TPxDestEngineList &AList);
