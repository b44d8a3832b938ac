// The writer of the platform "UKNC": the mode "640x288x3", a picture of up to 640 x 288 pixels in eight
// colours written as a three-plane PCX file (PxPlatformUKNC.h).  The engine itself is registered through
// RegisterPlatformUKNC.
#pragma once

#include "PxDestEngineOptions.h"
#include "PxPlatformUKNC.h"
#include "PxScreens.h"

#include <cstdint>
#include <vector>

class TPxDestEngineList;
class TStream;

// The size can be edited up to the UKNC screen, 640 x 288 (also its native size); "GRB" at pixel aspect
// "2:3", error diffusion 90 %.
class TPxUKNCEngineOptions : public TPxDestEngineOptions {
public:
  using TPxDestEngineOptions::TPxDestEngineOptions;
  TPxSize64 GetMaxSize() const override;
  TPxSize64 GetNativeSize() const override;

protected:
  void Create() override;
};

// The run-length code of one plane line: a byte below 0xC0 that does not repeat stands as itself; a run of
// 2 to 63 equal bytes, or a lone byte of 0xC0 or more, is written as 0xC0 + length and the byte.  Longer
// runs are split into runs of 63.  Appends to the vector it was given.
class TPxUkncRunEncoder {
public:
  explicit TPxUkncRunEncoder(std::vector<uint8_t> &AOutput) : FOutput(AOutput) {}
  void PutByte(uint8_t AByte);
  // Writes what is pending; a run never continues past this point (the end of a plane line).
  void FlushRun();

private:
  std::vector<uint8_t> &FOutput;
  uint8_t FByte = 0;
  bool FLiteral = false;
  int32_t FRunLength = 0;
};

// The picture's colour numbers in three bit planes, one plane line each per scanline: for every row
// plane 0, plane 1, plane 2.  Owns its memory (zero at creation).  GetPixel answers 0.
class TPxUKNCPCXScreen : public TPxScreen4 {
public:
  // AWidth x AHeight within 640 x 288.  With AWhiteForAll every non-zero colour is stored as 7.
  TPxUKNCPCXScreen(int32_t AWidth, int32_t AHeight, bool AWhiteForAll);

  int32_t GetPixel(int32_t x, int32_t y) const override;
  // Bit x mod 8 of byte x div 8 of each plane line of row y takes one bit of the colour number; x is
  // mirrored under the mirror flag.
  void SetPixel(int32_t x, int32_t y, int32_t color) override;

  const uint8_t (&Header() const)[UkncPcxHeaderSize] { return FHeader; }
  int32_t PlaneBytesPerLine() const { return FPlaneBytes; }
  // Bytes of plane memory: plane line bytes x 3 x height.
  int64_t BufferSize() const { return static_cast<int64_t>(FBuffer.size()); }
  bool WhiteForAll() const { return FWhiteForAll; }

  // The header, then each of the 3 x height plane lines run-length encoded on its own.
  void WritePcx(TStream &AStream) const;

private:
  uint8_t FHeader[UkncPcxHeaderSize];
  int32_t FPlaneBytes;
  bool FWhiteForAll;
  std::vector<uint8_t> FBuffer;
};

// Registers the mode of the platform "UKNC".
void RegisterPlatformUKNC(TPxDestEngineList &AList);
