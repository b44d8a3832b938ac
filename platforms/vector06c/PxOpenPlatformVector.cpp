#include "PxOpenPlatformVector.h"

#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformVector.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"
#include "PxTextCompare.h"
#include "SysUtils.h"
#include "zorvSwap.h"

#include <algorithm>
#include <cstring>
#include <string>

// The palette of the picture viewer that saves ".scr" screens: they carry no colours of their own.
const uint8_t VectorScrColorNumbers[16] = {64, 128, 16, 208, 6, 134, 22, 54, 0, 197, 34, 192, 2, 152, 82, 173};

namespace {

// Packed data that ends before the screen is complete, or a count of 0.
[[noreturn]] void RaiseBadPackedData() {
  throw EOSError(87);
}

// The ".scr" code: the header's escapes, read backwards from the end of the packed data.
class TPxVectorScrUnpacker {
public:
  TPxVectorScrUnpacker(const uint8_t *AData)
      : FHeader(AData), FRead(AData + VectorScrHeaderSize + LE16(FHeader + 2)), FLeft(int64_t{LE16(FHeader + 2)} + 1) {}

  uint8_t Next() {
    if (FPending > 0) {
      --FPending;
      return FPendingByte;
    }
    const uint8_t c = Take();
    if (c == FHeader[EscapeOffset[0]])
      return Repeat(FHeader[4], 2);
    if (c == FHeader[EscapeOffset[1]])
      return Repeat(Take(), 3);
    if (c == FHeader[EscapeOffset[2]]) {
      if (FLeft < 2)
        RaiseBadPackedData();
      const uint8_t count = Take();
      if (count == 0)
        RaiseBadPackedData();
      return Repeat(Take(), count);
    }
    return c;
  }

  // Each list writes its escape code at its offsets, list 1 first.
  void Patch(std::vector<uint8_t> &AScreen) const {
    for (int32_t offset : EscapeOffset)
      for (int32_t i = 0; i < FHeader[offset + 1]; ++i)
        AScreen[LE16(FHeader + offset + 2 + 2 * i)] = FHeader[offset];
  }

  int64_t Left() const { return FLeft; }

private:
  static constexpr int32_t EscapeOffset[3] = {16, 32, 48};

  uint8_t Take() {
    if (FLeft < 1)
      RaiseBadPackedData();
    --FLeft;
    return *FRead--;
  }
  uint8_t Repeat(uint8_t AByte, int32_t ACount) {
    FPendingByte = AByte;
    FPending = ACount - 1;
    return AByte;
  }

  const uint8_t *FHeader;
  const uint8_t *FRead;
  int64_t FLeft;
  uint8_t FPendingByte = 0;
  int32_t FPending = 0;
};

// The ".spr" code, read backwards: blocks end with their count byte.
class TPxVectorSprUnpacker {
public:
  TPxVectorSprUnpacker(const uint8_t *AData, int64_t ASize) : FData(AData), FAt(ASize - 1), FLeft(ASize - 18) {
    while (FLeft > 0 && FData[FAt] == 0) {
      --FAt;
      --FLeft;
    }
    if (FLeft <= 0)
      RaiseBadPackedData();
  }

  uint8_t Next() {
    for (;;) {
      if (FRun > 0) {
        const uint8_t byte = FData[FAt];
        if (--FRun == 0)
          Step();
        return byte;
      }
      if (FLiterals > 0) {
        --FLiterals;
        const uint8_t byte = FData[FAt];
        Step();
        return byte;
      }
      if (FLeft < 2)
        RaiseBadPackedData();
      const uint8_t count = FData[FAt];
      Step();
      if (count == 0)
        RaiseBadPackedData();
      if (count > 128)
        FRun = count - 128;
      else if (count > FLeft)
        RaiseBadPackedData(); // the block would reach into the header
      else
        FLiterals = count;
    }
  }

  int64_t Left() const { return FLeft; }

private:
  void Step() {
    --FAt;
    --FLeft;
  }

  const uint8_t *FData;
  int64_t FAt;
  int64_t FLeft;
  int32_t FRun = 0;
  int32_t FLiterals = 0;
};

} // namespace

void UnpackVectorScr(const uint8_t *AData, int64_t ASize, std::vector<uint8_t> &ABuffer) {
  if (!CheckVectorScrHeader(AData, ASize))
    RaiseBadPackedData();
  ABuffer.assign(VectorScreenSize, 0);
  TPxVectorScrUnpacker unpacker(AData);
  for (int32_t at = VectorScreenSize - 1; at >= 0; --at)
    ABuffer[static_cast<size_t>(at)] = unpacker.Next();
  unpacker.Patch(ABuffer);
  if (unpacker.Left() > 0)
    throw EOSError(86, "The packed picture holds more data than the screen takes.");
}

void UnpackVectorSpr(const uint8_t *AData, int64_t ASize, std::vector<uint8_t> &ABuffer) {
  if (!AData || ASize <= VectorSprHeaderSize)
    RaiseBadPackedData();
  ABuffer.assign(VectorScreenSize, 0);
  TPxVectorSprUnpacker unpacker(AData, ASize);
  for (int32_t at = VectorScreenSize - 1; at >= 0; --at)
    ABuffer[static_cast<size_t>(at)] = unpacker.Next();
  if (unpacker.Left() != 0)
    RaiseBadPackedData();
}

namespace {

// The smallest ".spr" and ".rmb" files the readers consider.
constexpr int32_t SmallestFile = 20;

// The base of the three readers: the screen bytes in FBuffer, the 16 register colour numbers, the optional
// ".pals" list, and the pictures made from them.
class TPxVectorReaderEngine : public TPxSourceEngine {
public:
  TPxVectorReaderEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource) : TPxSourceEngine(AClass, ASource) {
    PixelAspect = 13; // "1:0.75"
    AddPaletteType(ptColoredLinear);
    AddPaletteType(ptColoredEMU);
    AddPaletteType(ptColoredVirtualVector);
    PaletteType = ptColoredLinear;
    Width = VectorWidth;
    Height = VectorHeight;
    BitsPerPixel = 4;
  }

  // The 256 colours of the palette type; the engine's palette the 16 register colours (duplicates kept),
  // the picture through the line changes when there are any.
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    TPxPalette256 colors;
    FillVectorPalette(PaletteType, colors);
    uint8_t numbers[VectorRegisterCount];
    ColorNumbers(numbers);
    Palette->Clear();
    for (uint8_t number : numbers)
      Palette->AddStdRGB(colors.GetStdRGB(number));
    PxCheckReaderPictureSize(Width, Height);
    return FPals ? RenderHamPicture(colors) : RenderPicture();
  }

protected:
  // The colour numbers of registers 0..15.
  virtual void ColorNumbers(uint8_t (&ANumbers)[VectorRegisterCount]) const = 0;

  // The 4-bit values of line ALine into AValues (Width entries).  Here the ".spr" planes of FBuffer.
  virtual void LineValues(int32_t ALine, uint8_t *AValues) const {
    for (int32_t column = 0; column < VectorWidth / 8; ++column) {
      const int32_t at = VectorSprByteOffset(column * 8, ALine);
      const uint8_t b3 = FBuffer[VectorSprPlaneOffset(3) + at], b2 = FBuffer[VectorSprPlaneOffset(2) + at],
                    b1 = FBuffer[VectorSprPlaneOffset(1) + at], b0 = FBuffer[VectorSprPlaneOffset(0) + at];
      for (int32_t bit = 0; bit < 8; ++bit) {
        const int32_t shift = 7 - bit;
        AValues[column * 8 + bit] = static_cast<uint8_t>(((b3 >> shift) & 1) << 3 | ((b2 >> shift) & 1) << 2 |
                                                         ((b1 >> shift) & 1) << 1 | ((b0 >> shift) & 1));
      }
    }
  }

  // Looks for the ".pals" companion of the opened file.  One that fails CheckVectorPalsList (cut short,
  // unreadable, of another form) is left out: the picture shows the colours its file stores on every line,
  // as it does without one, and says which file it does without.
  void FindPalsList(TPxLoadSource &ASource) {
    const TPxLoadSourceRec *rec = ASource.GetFile(std::string(PxWithoutExtension(ASource.FileName())) + ".pals");
    if (!rec)
      return;
    if (CheckVectorPalsList(rec->Data, rec->Size)) {
      FPals = rec->Data;
      FPalsSize = rec->Size;
      return;
    }
    // The size the list was to have by its count of changes per line, where that count can be one.
    const int32_t needed =
        rec->Data && rec->Size >= 1 && rec->Data[0] <= VectorRegisterCount ? VectorPalsSize(rec->Data[0]) : 0;
    SetCompanionLeftOut("per-line palette file", *rec, needed, "every line shows the file's own 16 colours");
  }

  void SetDescription() {
    Description = "Vector-06C" + SizeSuffix();
    if (FPals)
      Description += " HAM" + std::to_string(FPals[0]);
    Description += " image";
  }

  std::vector<uint8_t> FBuffer;
  const uint8_t *FPals = nullptr;
  int32_t FPalsSize = 0;

private:
  std::unique_ptr<TPxBitmap> RenderPicture() {
    auto bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
    std::vector<uint8_t> values(static_cast<size_t>(Width));
    for (int32_t y = 0; y < Height; ++y) {
      LineValues(y, values.data());
      for (int32_t x = 0; x < Width; ++x)
        bitmap->SetPixel(x, y, values[static_cast<size_t>(x)]);
    }
    return bitmap;
  }

  // The registers start with the 16 colours of the file and change line by line as the list says; the
  // picture's palette holds every colour they take, by ascending luminance (at most the 256 colours).
  std::unique_ptr<TPxBitmap> RenderHamPicture(TPxPalette256 &AColors) {
    TPxPalette256 picture;
    CollectHamColors(AColors, picture);
    auto bitmap = std::make_unique<TPxBitmap8>(Width, Height, &picture);
    TPxStdRGBColor registers[VectorRegisterCount];
    for (int32_t r = 0; r < VectorRegisterCount; ++r)
      registers[r] = Palette->GetStdRGB(r);
    const int32_t changes = FPals[0];
    std::vector<uint8_t> values(static_cast<size_t>(Width));
    for (int32_t y = 0; y < Height; ++y) {
      if (y > 0) {
        const uint8_t *pair = FPals + 1 + static_cast<ptrdiff_t>(y - 1) * 2 * changes;
        for (int32_t k = 0; k < changes; ++k, pair += 2)
          registers[pair[0]] = AColors.GetStdRGB(pair[1]);
      }
      int32_t index[VectorRegisterCount];
      for (int32_t r = 0; r < VectorRegisterCount; ++r)
        index[r] = picture.ExactIndexOfStdRGB(registers[r]);
      LineValues(y, values.data());
      for (int32_t x = 0; x < Width; ++x)
        bitmap->SetPixel(x, y, index[values[static_cast<size_t>(x)]]);
    }
    Palette->Assign(&picture);
    return bitmap;
  }

  void CollectHamColors(TPxPalette256 &AColors, TPxPalette256 &APicture) {
    if (Palette->GetCount() != VectorRegisterCount)
      throw EOSError(87);
    APicture.Clear();
    for (int32_t r = 0; r < VectorRegisterCount; ++r)
      APicture.AddUniqueStdRGB(Palette->GetStdRGB(r));
    for (int32_t at = 2; at < FPalsSize; at += 2)
      APicture.AddUniqueStdRGB(AColors.GetStdRGB(FPals[at]));
    APicture.SortByLuminance(0);
  }
};

class TPxVectorSCREngine final : public TPxVectorReaderEngine {
public:
  TPxVectorSCREngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxVectorReaderEngine(AClass, ASource) {
    SetDescription();
    UnpackVectorScr(ASource.Data(), ASource.Size(), FBuffer);
  }

  // 11 as ".scr", else 9: the header and a trial unpacking.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (ASource.Size() < VectorScrHeaderSize || !CheckVectorScrHeader(ASource.Data(), ASource.Size()))
      return 0;
    try {
      std::vector<uint8_t> scratch;
      UnpackVectorScr(ASource.Data(), ASource.Size(), scratch);
    } catch (const std::exception &) {
      return 0;
    }
    return ASource.Ext() == ".scr" ? 11 : 9;
  }

protected:
  void ColorNumbers(uint8_t (&ANumbers)[VectorRegisterCount]) const override {
    std::memcpy(ANumbers, VectorScrColorNumbers, sizeof(ANumbers));
  }
};

class TPxVectorSPREngine final : public TPxVectorReaderEngine {
public:
  TPxVectorSPREngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxVectorReaderEngine(AClass, ASource), FData(ASource.Data()) {
    FindPalsList(ASource);
    SetDescription();
    UnpackVectorSpr(ASource.Data(), ASource.Size(), FBuffer);
  }

  // 9 for an ".spr" that unpacks: the packed data has no mark of its own, so the name must say it.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (ASource.Ext() != ".spr" || ASource.Size() < SmallestFile)
      return 0;
    try {
      std::vector<uint8_t> scratch;
      UnpackVectorSpr(ASource.Data(), ASource.Size(), scratch);
    } catch (const std::exception &) {
      return 0;
    }
    return 9;
  }

protected:
  void ColorNumbers(uint8_t (&ANumbers)[VectorRegisterCount]) const override {
    std::memcpy(ANumbers, FData, sizeof(ANumbers));
  }

private:
  const uint8_t *FData;
};

class TPxVectorRMBEngine final : public TPxVectorReaderEngine {
public:
  TPxVectorRMBEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxVectorReaderEngine(AClass, ASource), FData(ASource.Data()), FRowBytes(ASource.Data()[16]) {
    Width = FRowBytes * 8;
    Height = VectorRmbHeight(FData);
    if (Width == VectorWidth && Height == VectorHeight)
      FindPalsList(ASource);
    SetDescription();
    // The header's sector count may cover a last sector that the file holds only in part: the planes
    // missing at the end read as 0, and the engine says so (EarlyEnd); padding alone may be missing.
    FBuffer.assign(static_cast<size_t>(4 * FRowBytes) * static_cast<size_t>(Height), 0);
    const int64_t available =
        std::min<int64_t>(static_cast<int64_t>(FBuffer.size()), ASource.Size() - VectorRmbHeaderSize);
    if (available > 0)
      std::memcpy(FBuffer.data(), FData + VectorRmbHeaderSize, static_cast<size_t>(available));
    if (available < static_cast<int64_t>(FBuffer.size())) {
      // A ".pals" left out was said first; both are told.
      const std::string leftOut = EarlyEnd;
      SetEarlyEnd("RMB", "the picture lacks some of its colour");
      if (!leftOut.empty())
        EarlyEnd += "; " + leftOut;
    }
  }

  // 11 as ".rmb" or ".rbr", else 9: the header and the sector count.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (ASource.Size() < SmallestFile || !CheckVectorRmbHeader(ASource.Data(), ASource.Size()))
      return 0;
    return ASource.Ext() == ".rmb" || ASource.Ext() == ".rbr" ? 11 : 9;
  }

protected:
  void ColorNumbers(uint8_t (&ANumbers)[VectorRegisterCount]) const override {
    for (int32_t i = 0; i < VectorRegisterCount; ++i)
      ANumbers[i] = FData[15 - i];
  }

  // Line y is four plane rows of FRowBytes bytes: bit 0, 1, 2 and 3 of the values.
  void LineValues(int32_t ALine, uint8_t *AValues) const override {
    const uint8_t *row = FBuffer.data() + static_cast<size_t>(4 * FRowBytes) * static_cast<size_t>(ALine);
    for (int32_t column = 0; column < FRowBytes; ++column) {
      const uint8_t b0 = row[column], b1 = row[FRowBytes + column], b2 = row[2 * FRowBytes + column],
                    b3 = row[3 * FRowBytes + column];
      for (int32_t bit = 0; bit < 8; ++bit) {
        const int32_t shift = 7 - bit;
        AValues[column * 8 + bit] = static_cast<uint8_t>(((b3 >> shift) & 1) << 3 | ((b2 >> shift) & 1) << 2 |
                                                         ((b1 >> shift) & 1) << 1 | ((b0 >> shift) & 1));
      }
    }
  }

private:
  const uint8_t *FData;
  int32_t FRowBytes;
};

const TPxReaderClass<TPxVectorSCREngine> VectorSCREngineClass("TPxVectorSCREngine", &TPxVectorSCREngine::CanOpen);
const TPxReaderClass<TPxVectorSPREngine> VectorSPREngineClass("TPxVectorSPREngine", &TPxVectorSPREngine::CanOpen);
const TPxReaderClass<TPxVectorRMBEngine> VectorRMBEngineClass("TPxVectorRMBEngine", &TPxVectorRMBEngine::CanOpen);

} // namespace

void RegisterOpenPlatformVector(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&VectorSCREngineClass);
  AList.push_back(&VectorSPREngineClass);
  AList.push_back(&VectorRMBEngineClass);
}
