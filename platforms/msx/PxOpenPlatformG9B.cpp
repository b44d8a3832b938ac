#include "PxOpenPlatformG9B.h"

#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPlatformG9B.h"
#include "PxPlatformMSX.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"
#include "SysUtils.h"
#include "zorvSwap.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::string_view V9990PlatformName = "MSX V9990 VDP";

uint8_t Expand5(int32_t ALevel) {
  return static_cast<uint8_t>(((ALevel & 31) * 255 + 15) / 31);
}

class TPxG9BEngine final : public TPxSourceEngine {
public:
  TPxG9BEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource) : TPxSourceEngine(AClass, ASource) {
    std::memcpy(FHeader, ASource.Data(), G9bHeaderSize);
    Width = LE16(FHeader + 8);
    Height = LE16(FHeader + 10);
    PxCheckReaderPictureSize(Width, Height);
    BitsPerPixel = FHeader[5];
    FData = ASource.Data() + G9bDataOffset(FHeader);
    FLength = size_t(ASource.Size() - G9bDataOffset(FHeader));
    Description = std::string(V9990PlatformName) + SizeSuffix() + ModePart() + " image";
    if (FHeader[12] != 1 && int64_t(FLength) < G9bRawDataSize(FHeader[5], Width, Height))
      SayEndsEarly();
  }

  // 3 with the extension ".g9b", 1 with another, for a file CheckG9bFile accepts.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    const int64_t size = ASource.Size();
    if (size <= int64_t(G9bHeaderSize) || !CheckG9bFile(ASource.Data(), size_t(size)))
      return 0;
    return ASource.Ext() == ".g9b" ? 3 : 1;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    if (FHeader[12] == 1 && FUnpacked.empty()) {
      FUnpacked.assign(size_t(G9bRawDataSize(FHeader[5], Width, Height)), 0);
      if (UnpackG9bData(FData, FLength, FUnpacked))
        SayEndsEarly();
      FData = FUnpacked.data();
      FLength = FUnpacked.size();
    }
    const uint8_t type = FHeader[6];
    switch (BitsPerPixel) {
    case 2: return DecodeIndexed(4, 2);
    case 4: return DecodeIndexed(16, 4);
    case 8:
      if (type == 0)
        return DecodeIndexed(64, 8);
      if (type == G9bColorTypeBD8) {
        FillV9990Bd8Palette(*Palette);
        return DecodeBytes();
      }
      if (type == G9bColorTypeYJK || type == G9bColorTypeYUV)
        return DecodeGroups(type == G9bColorTypeYJK);
      break;
    case 16: return DecodeBD16();
    default: break;
    }
    return std::make_unique<TPxBitmap24>(Width, Height);
  }

private:
  // The pixels past the data stay 0: palette entry 0 in the palette modes and BD8, black in the others.
  void SayEndsEarly() {
    SetEarlyEnd("G9B", BitsPerPixel == 16 || FHeader[6] >= G9bColorTypeYJK
                           ? "the rest of the picture is black"
                           : "the rest of the picture is its first colour");
  }

  std::string ModePart() const {
    switch (FHeader[5]) {
    case 2: return " BP2";
    case 4: return " BP4";
    case 16: return " BD16";
    case 8:
      switch (FHeader[6]) {
      case 0: return " BP6";
      case G9bColorTypeBD8: return " BD8";
      case G9bColorTypeYJK: return " BYJK";
      case G9bColorTypeYUV: return " BYUV";
      default: break;
      }
      break;
    default: break;
    }
    RaiseInternalError();
  }

  // The stored entries (at most ACount, the mode's registers), each level's low 5 bits expanded, then black
  // up to the highest register a pixel names: a file's own palette is shown as it was written, and every
  // pixel still names an entry.
  void ReadPalette(int32_t ACount, int32_t AHighest) {
    TPxPaletteUpdate update(*Palette);
    Palette->Clear();
    const uint8_t *entry = Source->Data() + G9bPaletteOffset(FHeader);
    for (int32_t i = 0; i < std::min<int32_t>(ACount, FHeader[7]); ++i, entry += 3)
      Palette->AddStdRGB(MakeStdRGBColor(Expand5(entry[0]), Expand5(entry[1]), Expand5(entry[2])));
    while (Palette->GetCount() <= AHighest)
      Palette->AddRGB(0, 0, 0);
  }

  // Calls AVisit(x, y, register) for each pixel the data holds of a BP2, BP4 or BP6 picture: packed
  // register numbers, the first pixel in the high bits; a line takes whole bytes.  A BP6 pixel takes a byte,
  // of which the register number is the low 6 bits.  A false answer of AVisit ends the walk.
  template <class TVisit> void ForEachIndex(int32_t AColors, int32_t ABits, TVisit &&AVisit) const {
    const int32_t perByte = 8 / ABits;
    const size_t lineBytes = size_t((Width + perByte - 1) / perByte);
    for (int32_t y = 0; y < Height; ++y)
      for (size_t i = 0; i < lineBytes; ++i) {
        const size_t at = size_t(y) * lineBytes + i;
        if (at >= FLength)
          return;
        for (int32_t p = 0; p < perByte; ++p) {
          const int32_t x = int32_t(i) * perByte + p;
          if (x < Width && !AVisit(x, y, (FData[at] >> (8 - ABits * (p + 1))) & (AColors - 1)))
            return;
        }
      }
  }

  std::unique_ptr<TPxBitmap> DecodeIndexed(int32_t AColors, int32_t ABits) {
    int32_t highest = 0; // pixels past the data stay 0
    if (FHeader[7] < AColors)
      ForEachIndex(AColors, ABits, [&](int32_t, int32_t, int32_t AIndex) {
        highest = std::max(highest, AIndex);
        return highest < AColors - 1;
      });
    ReadPalette(AColors, highest);
    std::unique_ptr<TPxBitmap> bitmap;
    if (ABits == 8)
      bitmap = std::make_unique<TPxBitmap8>(Width, Height, Palette.get());
    else
      bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
    ForEachIndex(AColors, ABits, [&](int32_t x, int32_t y, int32_t AIndex) {
      bitmap->SetPixel(x, y, AIndex);
      return true;
    });
    return bitmap;
  }

  // BD8: one colour number per pixel.
  std::unique_ptr<TPxBitmap> DecodeBytes() {
    auto bitmap = std::make_unique<TPxBitmap8>(Width, Height, Palette.get());
    for (int32_t y = 0; y < Height; ++y)
      for (int32_t x = 0; x < Width; ++x) {
        const size_t at = size_t(y) * size_t(Width) + size_t(x);
        if (at >= FLength)
          return bitmap;
        bitmap->SetPixel(x, y, FData[at]);
      }
    return bitmap;
  }

  // BYJK, BYUV: every group takes 4 bytes, also the last one of a line.
  std::unique_ptr<TPxBitmap> DecodeGroups(bool AYjk) {
    auto bitmap = std::make_unique<TPxBitmap24>(Width, Height);
    const uint8_t *at = FData;
    int64_t remaining = int64_t(FLength);
    for (int32_t y = 0; y < Height && remaining > 0; ++y)
      for (int32_t group = 0; group < (Width + 3) / 4 && remaining > 0; ++group)
        if (AYjk)
          DecodeYjkGroup(*bitmap, group, y, at, remaining);
        else
          DecodeYuvGroup(*bitmap, group, y, at, remaining);
    return bitmap;
  }

  // BD16: words of green (bits 14-10), red (9-5) and blue (4-0).
  std::unique_ptr<TPxBitmap> DecodeBD16() {
    auto bitmap = std::make_unique<TPxBitmap24>(Width, Height);
    for (int32_t y = 0; y < Height; ++y)
      for (int32_t x = 0; x < Width; ++x) {
        uint16_t w = 0;
        if (!ReadLE16({FData, FLength}, 2 * (size_t(y) * size_t(Width) + size_t(x)), w))
          return bitmap;
        bitmap->SetPixel(x, y, (Expand5(w >> 5) << 16) | (Expand5(w >> 10) << 8) | Expand5(w));
      }
    return bitmap;
  }

  uint8_t FHeader[G9bHeaderSize];
  const uint8_t *FData;
  size_t FLength;
  std::vector<uint8_t> FUnpacked;
};

const TPxReaderClass<TPxG9BEngine> G9BClass("TPxG9BEngine", &TPxG9BEngine::CanOpen);

} // namespace

void RegisterOpenPlatformG9B(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&G9BClass);
}
