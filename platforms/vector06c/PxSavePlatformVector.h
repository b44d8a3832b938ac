// The writer of the platform "Vector-06C": "256x256x4", a picture of up to 256 x 256 pixels in at most 16
// of the machine's 256 colours, and "256x256x4 HAM1" / "256x256x4 HAM2", 256 x 256 pixels whose palette
// registers take one or two new colours at the start of every line.  The files are the ".spr" and ".rmb"
// screens with, for the per-line modes, a ".pals" list of the changes beside each (PxPlatformVector.h).
// The engines are registered through RegisterPlatformVector.
#pragma once

#include "PxDestEngineOptions.h"
#include "PxHAMPalette.h"
#include "PxPalette.h"
#include "PxScreens.h"

#include <cstdint>
#include <memory>
#include <vector>

class TPxDestEngineList;
class TStream;

// The size is free up to 256 x 256 (also the native size); "Сolor" in the "Virtual Vector" palette with
// "Black + 15 colors" at pixel aspect "1:0.75", at most 16 colours.  The master palette is the 256 colours
// of the palette type; the working palette black and white ("Black/white"), the four greys nearest to the
// blue levels ("Gray") or the 256 colours ("Сolor", "Custom").
class TPxVectorEngineOptions : public TPxDestEngineOptions {
public:
  using TPxDestEngineOptions::TPxDestEngineOptions;
  TPxSize64 GetMaxSize() const override;
  TPxSize64 GetNativeSize() const override;

protected:
  // Not while an update is open; EOSError 87 for a palette type without a Vector-06C palette.
  void DoUpdatePalette() override;
  void Create() override;
};

// The width of a line whose palette registers take AChanges new colours each: 256 for one or two, else
// 344 - 32 AChanges (248 for 3 down to 88 for 8), never below 8.
int32_t VectorHamLineWidth(int32_t AChanges);

// The per-line modes: the size follows HAMMaxChangeCount (VectorHamLineWidth of it x 256) and cannot be
// edited; the engine stores its width once it has set the change count.
class TPxVectorHAMEngineOptions : public TPxVectorEngineOptions {
public:
  using TPxVectorEngineOptions::TPxVectorEngineOptions;
  TPxSize64 GetMaxSize() const override;
  TPxSize64 GetNativeSize() const override;
  void SetWidth(int32_t AValue) override;
  void SetHeight(int32_t AValue) override;
  // Stores AValue as the width without any check.
  void SetWidthDirect(int32_t AValue);
};

// The run-length code of ".spr", made to be unpacked from the end backwards: literal blocks of 1..127 bytes
// followed by their count, runs of 3..127 equal bytes written as the byte and 128 + their length.  Two equal
// bytes stay literal, the third turns them into a run.  Appends to the vector it was given.
class TPxVectorSprPacker {
public:
  explicit TPxVectorSprPacker(std::vector<uint8_t> &AOutput) : FOutput(AOutput) {}
  void PackByte(uint8_t AByte);
  // Writes the pending literal block, then the pending run.
  void FlushBlock();

private:
  std::vector<uint8_t> &FOutput;
  uint8_t FLiterals[127];
  int32_t FLiteralCount = 0;
  int32_t FRunCount = 0;
  uint8_t FRunByte = 0;
};

// The header bytes of the register colours: for each entry of AOutPalette (at most 16, else "Internal
// error"), its colour number, the index of its colour in AColors ("Internal error" when it is none of
// them); 0 for the registers beyond.
void VectorRegisterColorNumbers(TPxPalette256 &AOutPalette, TPxPalette256 &AColors, uint8_t (&ANumbers)[16]);

// The ".spr" screen over its own 32768 bytes: 256 x 256 pixels in the four column planes.  The
// constructor copies every pixel of a converted 256 x 256 screen and takes the register colours of
// AOutPalette (VectorRegisterColorNumbers).  Pixels honour the mirror flag.
class TPxVectorSPRScreen : public TPxScreen4 {
public:
  TPxVectorSPRScreen(const TPxData &AScreen, TPxPalette256 &AOutPalette, TPxPalette256 &AColors);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  // Bits 3..0 of the value go to the four planes.
  void SetPixel(int32_t x, int32_t y, int32_t color) override;

  const uint8_t (&ColorNumbers() const)[16] { return FColorNumbers; }
  const std::vector<uint8_t> &Memory() const { return FBuffer; }
  // The colour numbers, two zero bytes, the packed 32768 bytes and zero bytes to a multiple of 128.
  void WriteTo(TStream &AStream) const;

private:
  uint8_t FColorNumbers[16];
  std::vector<uint8_t> FBuffer;
};

// The ".rmb" screen over its own 4 x ((width + 7) / 8) x height bytes: each line its four plane rows of
// bit 0, 1, 2 and 3.  The constructor copies every pixel of a converted screen of up to 256 x 256 pixels
// and fills the header.  GetPixel answers 0; pixels honour the mirror flag.
class TPxVectorRMBScreen : public TPxScreen4 {
public:
  TPxVectorRMBScreen(const TPxData &AScreen, TPxPalette256 &AOutPalette, TPxPalette256 &AColors);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;

  const uint8_t (&Header() const)[19] { return FHeader; }
  const std::vector<uint8_t> &Memory() const { return FBuffer; }
  // The 19 header bytes, the planes and zero bytes to a multiple of 256.
  void WriteTo(TStream &AStream) const;

private:
  uint8_t FHeader[19];
  int32_t FRowBytes;
  std::vector<uint8_t> FBuffer;
};

// The per-line conversion that records what the machine must do: the register palette of line 0 and,
// for every later line, the ".pals" pairs of register and colour number (the index of the colour in the
// output palette, which is the 256-colour palette).  Unless the usage is 2 ("16 colors"), register 0 must
// stay black: a plan that breaks this raises "Internal error".
class TPxVectorHAMImage : public TPxHAMImage {
public:
  // A picture of ABitmap's pixels; the change list starts with AChanges (K).
  TPxVectorHAMImage(const TBitmap32 &ABitmap, uint8_t AUsage, int32_t AChanges);
  ~TPxVectorHAMImage() override;

  uint8_t Usage() const { return FUsage; }
  TPxPalette256 &RegisterPalette() { return FRegisterPalette; }
  // K, then the pairs of lines 1, 2, ... in order.
  const std::vector<uint8_t> &Changes() const { return FChanges; }

protected:
  void SetInitialPalette(TPxPalette256 &AOutPalette, TPxPalette256 &ALinePalette) override;
  void ChangePaletteRegister(TPxPalette256 &AOutPalette, int32_t ARegister, const TPxStdRGBColor *AColor,
                             int32_t ALine) override;

private:
  uint8_t FUsage;
  TPxPalette256 FRegisterPalette;
  std::vector<uint8_t> FChanges;
};

// Registers "256x256x4", "256x256x4 HAM1" and "256x256x4 HAM2" of the platform "Vector-06C".
void RegisterPlatformVector(TPxDestEngineList &AList);
