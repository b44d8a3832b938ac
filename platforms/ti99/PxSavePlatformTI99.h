// The writer of the platform "TI-99/4A": the TMS9918A modes (Graphics II bitmap 256 x 192, its 64 x 192
// variant, the 64 x 48 multicolour mode and its two-frame flicker form), the F18A modes (one palette of
// 16 of 4096 colours, or a palette per scanline) and the V9938 modes of the Geneve 9640 class (Graphics 6
// and 7 with 192, 212 and 424 lines, written as MyArt and YAPP pictures).  Every file is a TIFILES file
// (PxPlatformTI99.h): the tables of the TMS9918A and F18A modes as program files "name.TIAP" (pattern),
// "name.TIAC" (colour) and "name.TIAM" (F18A palette), the pictures of the V9938 modes as data files
// "name.MyArtG6FA" / "name.MyArtG700" with "name.yapp" beside them (interlaced: "name.yapp" alone).
//
// Engines keep no state; Convert may run on several threads at once.
#pragma once

#include "PxStreams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TPxDestEngineList;
class TPxPalette256;
class TPxPaletteRGB;

// ---- TIFILES streams ----

// A TIFILES file: the 128-byte header, then ADataSize bytes of AFill; the position after the header.  The
// name stored in the header is the bare file name it is saved under (extension included).
class TPxTiStream : public TPxStream {
public:
  static std::unique_ptr<TPxTiStream> CreateProgram(std::string AExtension, int32_t ADataSize, uint8_t AFill);
  static std::unique_ptr<TPxTiStream> CreateData(std::string AExtension, int32_t ADataSize, uint8_t AFill);

  uint8_t *GetHeader() { return Memory(); }
  uint8_t *GetData();
  int32_t DataSize() { return static_cast<int32_t>(GetSize()) - 128; }
  // Pads the data with zero bytes to whole sectors (the header keeps the size before padding).
  void Finish();
  void SetFileName(const std::string &AFileName) override;

protected:
  explicit TPxTiStream(std::string AExtension);
  void Setup(int32_t ADataSize, uint8_t AFill, bool AProgram);
};

// A table of the TMS9918A and F18A modes: kind 0 pattern ("TIAP"), 1 colour ("TIAC"), 2 F18A palette
// ("TIAM").  Its TI name is the saved name without extension, cut to 8 characters, "_" and the letter
// (TiPcmFileName).
class TPxTiPCMStream : public TPxTiStream {
public:
  TPxTiPCMStream(uint8_t AKind, int32_t ADataSize, uint8_t AFill);
  uint8_t Kind() const { return FKind; }
  void SetFileName(const std::string &AFileName) override;

private:
  uint8_t FKind;
};

// A MyArt or YAPP picture of the V9938 modes: a data file named as saved, without its extension.
class TPxTiGStream : public TPxTiStream {
public:
  TPxTiGStream(std::string AExtension, const std::vector<uint8_t> &AData);
  void SetFileName(const std::string &AFileName) override;
  // Data byte 1 (the mode byte) := AValue, when the data holds more than one byte.
  void SetModeByte(uint8_t AValue);
};

// ---- Pieces the modes share ----

// The F18A palette registers of APalette's colours, from register AFirst on, as big-endian words 0x0RGB of
// AMaster's 4-bit levels.  More colours than the 16 - AFirst registers left raise EOSError 87 (nothing is
// written); a colour off AMaster's grid raises "Internal error".
void WriteF18APaletteWords(uint8_t *ADest, TPxPalette256 &APalette, const TPxPaletteRGB &AMaster, int32_t AFirst);

// The run words of a MyArt/YAPP picture: every row of APixels (AWidth values per row) as runs of one
// colour, none longer than the row, appended to AData big-endian: Graphics 6 (colour shl 12) | length,
// Graphics 7 (colour shl 8) | (length and 0xFF).
void AppendMyArtRuns(std::vector<uint8_t> &AData, const std::vector<uint8_t> &APixels, int32_t AWidth, bool AG7);

// Registers the twelve modes of "TI-99/4A" in their list order.
void RegisterPlatformTI99(TPxDestEngineList &AList);
