// The writer of the platform "SAM Coupé": mode 3 (512 x 192, 4 colours), mode 4 (256 x 192, 16 colours),
// mode 4 interlaced (256 x 384 as two mode 4 fields) and mode 4 with one palette register changed per
// line, each onto colours of the machine's 128-colour table.  File layouts in PxPlatformSAMCoupe.h.  The
// engines are registered through RegisterPlatformSAMCoupe.
#pragma once

#include "PxDestEngineOptions.h"
#include "PxHAMPalette.h"
#include "PxScreens.h"

#include <cstdint>
#include <memory>

class TPxDestEngineList;
class TPxPalette256;

// The options of the three fixed-palette modes (and of the per-line mode, which takes the mode 4 class).
// Outside an update the master palette (what the fixed-palette controls and the custom palette editor
// offer) becomes the 128 table colours.
class TPxSAMCoupeEngineOptions : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;

protected:
  void DoUpdatePalette() override;
};

// 512 x 192, "1:2", "Сolor (bright)", 80 %.
class TPxSAMCoupeMode3EngineOptions : public TPxSAMCoupeEngineOptions {
public:
  using TPxSAMCoupeEngineOptions::TPxSAMCoupeEngineOptions;
  TPxSize64 GetNativeSize() const override;

protected:
  void Create() override;
};

// 256 x 192, "1:1", "Сolor", 90 %.
class TPxSAMCoupeMode4EngineOptions : public TPxSAMCoupeEngineOptions {
public:
  using TPxSAMCoupeEngineOptions::TPxSAMCoupeEngineOptions;
  TPxSize64 GetNativeSize() const override;

protected:
  void Create() override;
};

// 256 x 384, "2:1", "Сolor", 90 %.
class TPxSAMCoupeMode4InterlacedEngineOptions : public TPxSAMCoupeEngineOptions {
public:
  using TPxSAMCoupeEngineOptions::TPxSAMCoupeEngineOptions;
  TPxSize64 GetNativeSize() const override;

protected:
  void Create() override;
};

// The 256 x 384 picture over the 49234 bytes of an interlaced file: line y lies in field y mod 2 (at
// offset 0 or 24617), line y div 2 of it; x (mirrored under the mirror flag) in byte x div 2, the high
// nibble for even x.  GetPixel answers 0.
class TPxSAMCoupeMode4InterlacedScreen : public TPxScreen4 {
public:
  explicit TPxSAMCoupeMode4InterlacedScreen(uint8_t *ABits);
  int32_t GetPixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
};

// The per-line conversion of a picture dithered onto the 128 colours.  The hooks write the line-0 palette
// as a mode 4 trailer at ATrailer (41 bytes the caller owns) and collect one record per register that
// really changes; the record list (records, then FF) is written by the engine after the trailer's first
// 40 bytes.  The hooks are public for tests; TPxHAMImage::Convert calls them.
class TPxSAMCoupeHAMImage : public TPxHAMImage {
public:
  // A copy of APicture's pixels.
  TPxSAMCoupeHAMImage(const TPxImage &APicture, uint8_t *ATrailer);
  ~TPxSAMCoupeHAMImage() override;

  int32_t RecordCount() const { return FRecordCount; }
  // RecordCount records of 4 bytes, then FF.
  const uint8_t *RecordList() const { return FRecords; }
  int32_t RecordListSize() const { return FRecordCount * 4 + 1; }

  // The registers become the row's colours; the mode 4 trailer is written from them.
  void SetInitialPalette(TPxPalette256 &AOutPalette, TPxPalette256 &ARowPalette) override;
  // Nothing when register ARegister already holds the colour; otherwise it takes the colour and a record
  // (row - 1, register, AOutPalette's index of the colour twice) is appended.  "Internal error" when a
  // 128th record would be appended.
  void ChangePaletteRegister(TPxPalette256 &AOutPalette, int32_t ARegister, const TPxStdRGBColor *AColor,
                             int32_t ARow) override;

private:
  uint8_t *FTrailer;
  std::unique_ptr<TPxPalette256> FRegisters;
  uint8_t FRecords[128 * 4 + 1];
  int32_t FRecordCount = 0;
};

// Registers "3 512x192x2", "4 256x192x4", "4 256x384x4 Interlaced" and "4 256x192x4 HAM1/127".
void RegisterPlatformSAMCoupe(TPxDestEngineList &AList);
