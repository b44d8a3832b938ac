#include "PxOpenPlatformCorvette.h"

#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPlatformCorvette.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"
#include "SysUtils.h"
#include "zorvSwap.h"

#include <algorithm>
#include <vector>

void TPxCorvetteBitReader::Init(const uint8_t *AData, int64_t ASize) {
  Data = AData;
  Left = ASize;
  Mask = 0x80;
}

bool TPxCorvetteBitReader::ReadBit() {
  if (Mask == 0) {
    Mask = 0x80;
    ++Data;
    --Left;
  }
  if (Left <= 0)
    throw EOSError(13);
  const bool bit = (*Data & Mask) != 0;
  Mask >>= 1;
  return bit;
}

namespace {

uint8_t ReadBits(TPxCorvetteBitReader &AReader, int32_t ACount) {
  uint32_t value = 0;
  for (int32_t i = 0; i < ACount; ++i)
    value = value << 1 | (AReader.ReadBit() ? 1u : 0u);
  return static_cast<uint8_t>(value);
}

} // namespace

void TPxCorvetteBitReader::ReadBlock(uint8_t *&AOutput) {
  switch (ReadBits(*this, 3)) {
  case 0:
    for (int32_t i = 0; i < CorvetteGrfBlockSize; ++i)
      *AOutput++ = ReadBits(*this, 8);
    break;
  case 1: AOutput = std::fill_n(AOutput, CorvetteGrfBlockSize, ReadBit() ? 0xFF : 0x00); break;
  case 2: AOutput = std::fill_n(AOutput, CorvetteGrfBlockSize, ReadBits(*this, 8)); break;
  case 3: {
    const uint8_t base = ReadBits(*this, 8);
    for (int32_t i = 0; i < CorvetteGrfBlockSize; ++i)
      *AOutput++ = ReadBit() ? ReadBits(*this, 8) : base;
    break;
  }
  default: throw EOSError(13);
  }
}

void TPxCorvetteBitReader::Unpack(uint8_t *AOutput) {
  for (int32_t block = 0; block < CorvetteGrfBlockCount; ++block)
    ReadBlock(AOutput);
}

namespace {

// What a picture whose planes end early shows: each plane's bytes past the end read as 0, so the pixels
// there lack the colour bits of the planes cut off (the earlier planes may still hold theirs).
constexpr const char *CorvetteMissingPlanes = "the picture lacks some of its colour";

// What the three readers share: the palettes, the pixel aspect and the plane decoder.
class TPxBaseCorvetteEngine : public TPxSourceEngine {
public:
  TPxBaseCorvetteEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource) : TPxSourceEngine(AClass, ASource) {
    PaletteTypes = {ptColoredLinear, ptColoredEMU};
    PaletteType = ptColoredLinear;
    PixelAspect = 7; // "2:3"
    BitsPerPixel = 3;
  }

protected:
  // Sets the size and the description.
  void SetSize(int32_t AWidth, int32_t AHeight) {
    Width = AWidth;
    Height = AHeight;
    Description = "Corvette" + SizeSuffix() + " image";
  }

  // The three planes of the engine's size from ASize bytes at AData (bytes beyond them read as 0).  Plane 0
  // gives colour bit 0; plane 1 bit 2 and plane 2 bit 1, or with ASwap (".win") plane 1 bit 1 and plane 2
  // bit 2.  Values 0..7 show palette entries 0..7.
  std::unique_ptr<TPxBitmap> DecodePlanes(const uint8_t *AData, int64_t ASize, bool ASwap) {
    FillCorvettePalette(*Palette, PaletteType);
    PxCheckReaderPictureSize(Width, Height);
    auto bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
    const int64_t lineBytes = CorvetteBytesPerLine(Width), planeSize = lineBytes * Height;
    const int32_t bits[3] = {1, ASwap ? 2 : 4, ASwap ? 4 : 2};
    auto byteAt = [&](int64_t AOffset) -> uint8_t { return AOffset < ASize ? AData[AOffset] : 0; };
    std::vector<int32_t> row(static_cast<size_t>(Width));
    for (int32_t y = 0; y < Height; ++y) {
      for (int32_t x = 0; x < Width; ++x) {
        const int64_t at = y * lineBytes + x / 8;
        const int32_t shift = 7 - x % 8;
        int32_t value = 0;
        for (int32_t plane = 0; plane < 3; ++plane)
          if ((byteAt(plane * planeSize + at) >> shift) & 1)
            value |= bits[plane];
        row[static_cast<size_t>(x)] = value;
      }
      bitmap->SetPixels(0, y, row.data(), Width);
    }
    return bitmap;
  }
};

class TPxCorvetteGrfEngine final : public TPxBaseCorvetteEngine {
public:
  TPxCorvetteGrfEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseCorvetteEngine(AClass, ASource), FPacked(ASource.Data() + CorvetteGrfHeaderSize),
        FPackedSize(ASource.Size() - static_cast<int64_t>(CorvetteGrfHeaderSize)) {
    SetSize(CorvetteWidth, CorvetteHeight);
  }

  // The magic and at least one byte of stream: 3 with ".grf", else 1.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (!ASource.Data() || ASource.Size() < 7 ||
        !CheckCorvetteGrfHeader(ASource.Data(), static_cast<size_t>(ASource.Size())))
      return 0;
    return ASource.Ext() == ".grf" ? 3 : 1;
  }

  // A damaged stream never fails the import: what was unpacked before the fault shows, zeros after it.
  // A stream that ends before its 768th block is said (EarlyEnd); an invalid block code is not.
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    std::vector<uint8_t> screen(CorvetteScreenSize, 0);
    TPxCorvetteBitReader reader;
    reader.Init(FPacked, FPackedSize);
    try {
      reader.Unpack(screen.data());
    } catch (const EOSError &) {
      // The reader stops on an invalid code with the byte holding it still unread; at the end of the bytes
      // none is left.
      if (reader.Left <= 0)
        SetEarlyEnd("GRF", CorvetteMissingPlanes);
    }
    return DecodePlanes(screen.data(), CorvetteScreenSize, false);
  }

private:
  const uint8_t *FPacked;
  int64_t FPackedSize;
};

class TPxCorvettePicEngine final : public TPxBaseCorvetteEngine {
public:
  TPxCorvettePicEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseCorvetteEngine(AClass, ASource), FPlanes(ASource.Data()) {
    SetSize(CorvetteWidth, CorvetteHeight);
  }

  // The exact size alone: 10 with ".pic", else 8.
  static uint8_t CanOpen(TPxLoadSource &ASource) { return PxExactSizeAnswer(ASource, CorvetteScreenSize, ".pic"); }

  std::unique_ptr<TPxBitmap> GetBitmap() override { return DecodePlanes(FPlanes, CorvetteScreenSize, false); }

private:
  const uint8_t *FPlanes;
};

class TPxCorvetteWinEngine final : public TPxBaseCorvetteEngine {
public:
  TPxCorvetteWinEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseCorvetteEngine(AClass, ASource), FPlanes(ASource.Data() + CorvetteWinHeaderSize),
        FPlanesSize(ASource.Size() - static_cast<int64_t>(CorvetteWinHeaderSize)) {
    const uint8_t *header = ASource.Data();
    SetSize(LE16(header + 6) + 1, header[8] + 1);
    if (FPlanesSize < CorvettePlanesSize(Width, Height))
      SetEarlyEnd("WIN", CorvetteMissingPlanes);
  }

  // The header and at least one byte of planes: 3 with ".win", else 1.  A window shorter than its planes
  // is offered too; the missing bytes read as 0, and the engine says so (EarlyEnd).
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (!ASource.Data() || ASource.Size() < 10 ||
        !CheckCorvetteWinHeader(ASource.Data(), static_cast<size_t>(ASource.Size())))
      return 0;
    return ASource.Ext() == ".win" ? 3 : 1;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override { return DecodePlanes(FPlanes, FPlanesSize, true); }

private:
  const uint8_t *FPlanes;
  int64_t FPlanesSize;
};

const TPxReaderClass<TPxCorvetteGrfEngine> CorvetteGrfEngineClass("TPxCorvetteGrfEngine",
                                                                  &TPxCorvetteGrfEngine::CanOpen);
const TPxReaderClass<TPxCorvettePicEngine> CorvettePicEngineClass("TPxCorvettePicEngine",
                                                                  &TPxCorvettePicEngine::CanOpen);
const TPxReaderClass<TPxCorvetteWinEngine> CorvetteWinEngineClass("TPxCorvetteWinEngine",
                                                                  &TPxCorvetteWinEngine::CanOpen);

} // namespace

void RegisterOpenPlatformCorvette(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&CorvetteGrfEngineClass);
  AList.push_back(&CorvettePicEngineClass);
  AList.push_back(&CorvetteWinEngineClass);
}
