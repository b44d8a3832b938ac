#include "PxOpenPlatformMSXPacked.h"

#include "PxBitmaps.h"
#include "PxOpenPlatformMSXBase.h"
#include "PxPlatformMSX.h"
#include "PxReaderToolkit.h"
#include "zorvSwap.h"

#include <vector>

namespace {

// ---- CMP ----
// Header: bytes per line B (the picture is 2 B pixels wide), lines H, key lines K; then the stream.

constexpr size_t CmpHeaderSize = 3;

// The CMP stream: output bytes in groups of 64.  A group starts with a master byte whose bits, 7 first,
// tell for each run of 8 output bytes whether its flag byte is stored (else it is 0); a flag byte's bits,
// 7 first, tell whether each output byte is stored (else it is 0).  Every stored byte is read when the
// output byte it stands for (or, for a master or flag byte, the first of its output bytes) is asked for.
class TPxCmpBitReader {
public:
  TPxCmpBitReader(const uint8_t *AData, size_t ALength) : FData(AData), FLength(ALength) {}

  // The next output byte; false when a byte it needs is missing.
  bool Next(uint8_t &AValue) {
    const int32_t slot = FIndex / 8, bit = 7 - FIndex % 8;
    if (FIndex == 0 && !Read(FMaster))
      return false;
    if (FIndex % 8 == 0) {
      FFlags = 0;
      if (((FMaster >> (7 - slot)) & 1) != 0 && !Read(FFlags))
        return false;
    }
    AValue = 0;
    if (((FFlags >> bit) & 1) != 0 && !Read(AValue))
      return false;
    FIndex = (FIndex + 1) % 64;
    return true;
  }
  bool AtEnd() const { return FAt == FLength; }

private:
  bool Read(uint8_t &AValue) {
    if (FAt >= FLength)
      return false;
    AValue = FData[FAt++];
    return true;
  }

  const uint8_t *FData;
  size_t FLength;
  size_t FAt = 0;
  int32_t FIndex = 0;
  uint8_t FMaster = 0, FFlags = 0;
};

// The H lines of B pixel bytes: the first K as stored, every later one the XOR of its bytes with the line
// above.  False when the stream runs short.
bool DecodeCmp(const uint8_t *AFile, size_t ALength, std::vector<uint8_t> &APixels, bool &AUsedUp) {
  const int32_t lineBytes = AFile[0], lines = AFile[1], keyLines = AFile[2];
  TPxCmpBitReader reader(AFile + CmpHeaderSize, ALength - CmpHeaderSize);
  APixels.assign(size_t(lineBytes) * size_t(lines), 0);
  for (int32_t y = 0; y < lines; ++y)
    for (int32_t x = 0; x < lineBytes; ++x) {
      uint8_t byte = 0;
      if (!reader.Next(byte))
        return false;
      const size_t at = size_t(y) * size_t(lineBytes) + size_t(x);
      APixels[at] = y < keyLines ? byte : static_cast<uint8_t>(byte ^ APixels[at - size_t(lineBytes)]);
    }
  AUsedUp = reader.AtEnd();
  return true;
}

class TPxCMPEngine final : public TPxBaseMSXEngine {
public:
  TPxCMPEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource) : TPxBaseMSXEngine(AClass, ASource) {
    Width = 2 * ASource.Data()[0];
    Height = ASource.Data()[1];
    BitsPerPixel = 4;
    PixelAspect = 12; // "1.138:1"
    Description = "MSX2" + SizeSuffix() + " screen 5 image";
    SetMsxPaletteTypes();
  }

  // The stream must yield the B x H bytes and end with them.
  static bool Validate(TPxLoadSource &ASource) {
    std::vector<uint8_t> pixels;
    bool usedUp = false;
    return DecodeCmp(ASource.Data(), static_cast<size_t>(ASource.Size()), pixels, usedUp) && usedUp;
  }

  static uint8_t CanOpen(TPxLoadSource &ASource) {
    const int64_t size = ASource.Size();
    if (size <= static_cast<int64_t>(CmpHeaderSize) || !CheckCmpHeader(ASource.Data(), static_cast<size_t>(size)) ||
        !Validate(ASource))
      return 0;
    return ASource.Ext() == ".cmp" ? 11 : 9;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    LoadPalette(16);
    auto bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
    std::vector<uint8_t> pixels;
    bool usedUp = false;
    DecodeCmp(Source->Data(), static_cast<size_t>(Source->Size()), pixels, usedUp);
    // High nibble first.
    const int32_t lineBytes = Width / 2;
    for (size_t at = 0; at < pixels.size(); ++at) {
      const int32_t x = 2 * static_cast<int32_t>(at % size_t(lineBytes));
      const int32_t y = static_cast<int32_t>(at / size_t(lineBytes));
      bitmap->SetPixel(x, y, pixels[at] >> 4);
      bitmap->SetPixel(x + 1, y, pixels[at] & 15);
    }
    return bitmap;
  }
};

// ---- STP ----
// Width and height words, then 2-bit pixels of which only the low bit counts: bits 6, 4, 2, 0 of a byte.

class TPxSTPEngine final : public TPxBaseMSXEngine {
public:
  TPxSTPEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource) : TPxBaseMSXEngine(AClass, ASource) {
    const uint8_t *d = ASource.Data();
    Width = LE16(d);
    Height = LE16(d + 2);
    PxCheckReaderPictureSize(Width, Height);
    BitsPerPixel = 1;
    PixelAspect = 2; // "1.138:2"
    Description = "MSX2" + SizeSuffix() + " B/W screen 6 image";
  }

  static uint8_t CanOpen(TPxLoadSource &ASource) {
    const int64_t size = ASource.Size();
    if (size < 5 || !CheckStpHeader(ASource.Data(), static_cast<size_t>(size), size))
      return 0;
    return ASource.Ext() == ".stp" ? 11 : 9;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    SetBWPalette(true);
    auto bitmap = std::make_unique<TPxBitmap1>(Width, Height, Palette.get());
    const uint8_t *pixels = Source->Data() + MsxCopyHeaderSize;
    const int64_t total = int64_t{Width} * Height;
    for (int64_t at = 0; at < total; ++at)
      if (((pixels[at / 4] >> (6 - 2 * (at % 4))) & 1) != 0)
        bitmap->SetPixel(static_cast<int32_t>(at % Width), static_cast<int32_t>(at / Width), 1);
    return bitmap;
  }
};

// ---- Dynamic Publisher ----
// A 384-byte header, then blocks: a control byte c of 128 or more repeats the next byte c - 127 times, one
// below 128 is followed by c + 1 bytes.  A byte gives 8 pixels: its low nibble, then its high nibble, each
// from bit 3 down.

constexpr size_t PublisherHeaderSize = 384;
constexpr int32_t PublisherWidth = 512;
constexpr int32_t PublisherHeight = 704;

class TPxPCTEngine final : public TPxBaseMSXEngine {
public:
  TPxPCTEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource) : TPxBaseMSXEngine(AClass, ASource) {
    Width = PublisherWidth;
    Height = PublisherHeight;
    BitsPerPixel = 1;
    PixelAspect = 2; // "1.138:2"
    Description = "MSX2" + SizeSuffix() + " B/W screen 6 image";
  }

  // Content only: never a size flag.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    const int64_t size = ASource.Size();
    if (size <= static_cast<int64_t>(PublisherHeaderSize) ||
        !IsPublisherScreen(ASource.Data(), static_cast<size_t>(size)))
      return 0;
    return ASource.Ext() == ".pct" ? 3 : 1;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    SetBWPalette(true);
    auto bitmap = std::make_unique<TPxBitmap1>(Width, Height, Palette.get());
    const uint8_t *data = Source->Data();
    const size_t length = static_cast<size_t>(Source->Size());
    int64_t pixel = 0;
    const int64_t total = int64_t{Width} * Height;
    const auto putByte = [&](uint8_t AByte) {
      for (int32_t bit = 3; bit >= 0; --bit)
        PutPixel(*bitmap, pixel, (AByte >> bit) & 1);
      for (int32_t bit = 7; bit >= 4; --bit)
        PutPixel(*bitmap, pixel, (AByte >> bit) & 1);
    };
    for (size_t at = PublisherHeaderSize; at < length && pixel < total;) {
      const uint8_t control = data[at++];
      if (control >= 128) {
        if (at >= length)
          break;
        const uint8_t value = data[at++];
        for (int32_t i = 0; i <= control - 128 && pixel < total; ++i)
          putByte(value);
      } else
        for (int32_t i = 0; i <= control && at < length && pixel < total; ++i)
          putByte(data[at++]);
    }
    // The blocks of a whole page fill it; after data that ends first the pixels stay 0, white.
    if (pixel < total)
      SetEarlyEnd("Dynamic Publisher", "the rest of the picture is white");
    return bitmap;
  }

private:
  void PutPixel(TPxBitmap &ABitmap, int64_t &APixel, int32_t AValue) const {
    if (APixel >= int64_t{Width} * Height)
      return;
    if (AValue != 0)
      ABitmap.SetPixel(static_cast<int32_t>(APixel % Width), static_cast<int32_t>(APixel / Width), 1);
    ++APixel;
  }
};

const TPxReaderClass<TPxCMPEngine> CMPClass("TPxCMPEngine", &TPxCMPEngine::CanOpen);
const TPxReaderClass<TPxSTPEngine> STPClass("TPxSTPEngine", &TPxSTPEngine::CanOpen);
const TPxReaderClass<TPxPCTEngine> PCTClass("TPxPCTEngine", &TPxPCTEngine::CanOpen);

} // namespace

const TPxSourceEngineClass &MsxCMPReader() {
  return CMPClass;
}
const TPxSourceEngineClass &MsxSTPReader() {
  return STPClass;
}
const TPxSourceEngineClass &MsxPCTReader() {
  return PCTClass;
}
