#include "PxOpenPlatformUKNC.h"

#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPlatformUKNC.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"
#include "SysUtils.h"

#include <vector>

void TPxPcxRunReader::Init(const uint8_t *AData, int64_t ASize) {
  Data = AData;
  Left = ASize;
  Value = 0;
  Count = 0;
  Ended = false;
}

uint8_t TPxPcxRunReader::Next() {
  if (Count > 0) {
    --Count;
    return Value;
  }
  if (Left < 1) {
    Ended = true;
    throw EOSError(13);
  }
  const uint8_t byte = *Data++;
  --Left;
  if (byte < 0xC0)
    return byte;
  const int32_t count = byte & 0x3F;
  if (count == 0)
    throw EOSError(13);
  if (Left < 1) {
    Ended = true;
    throw EOSError(13);
  }
  Value = *Data++;
  --Left;
  Count = count - 1;
  return Value;
}

namespace {

class TPxUKNCEngine final : public TPxSourceEngine {
public:
  TPxUKNCEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxSourceEngine(AClass, ASource), FHeader(ASource.Data()), FRunData(ASource.Data() + UkncPcxHeaderSize),
        FRunDataSize(ASource.Size() - static_cast<int64_t>(UkncPcxHeaderSize)) {
    Width = UkncPcxWidth(FHeader);
    Height = UkncPcxHeight(FHeader);
    BitsPerPixel = 3;
    PixelAspect = 7; // "2:3"
    Description = "UKNC" + SizeSuffix() + " image";
  }

  // 3 (content and extension) for ".pcx", else 1: a UKNC picture under another name is still offered.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (!ASource.Data() || ASource.Size() <= static_cast<int32_t>(UkncPcxHeaderSize) ||
        !CheckUkncPcxHeader(ASource.Data(), static_cast<size_t>(ASource.Size())))
      return 0;
    return ASource.Ext() == ".pcx" ? 3 : 1;
  }

  // The header's palette entries are read green, red, blue, which turns the written R, G, B table into
  // the writer's default "GRB" colours.  Decoding ends at the first fault of the run data: the rows
  // finished before it keep their pixels, the others stay colour 0.  Run data that ends before the last
  // row is said (EarlyEnd); a run count of 0 is not.
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    Palette->Clear();
    for (size_t i = 0; i < 8; ++i) {
      const uint8_t *entry = FHeader + UkncPcxPaletteOffset + 3 * i;
      Palette->AddRGB(entry[1], entry[0], entry[2]);
    }
    PxCheckReaderPictureSize(Width, Height);
    auto bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
    const int32_t lineBytes = UkncPcxHeaderBytesPerLine(FHeader);
    std::vector<uint8_t> lines(static_cast<size_t>(lineBytes) * 3);
    TPxPcxRunReader reader;
    reader.Init(FRunData, FRunDataSize);
    try {
      for (int32_t y = 0; y < Height; ++y) {
        for (uint8_t &byte : lines)
          byte = reader.Next();
        const uint8_t *plane0 = lines.data(), *plane1 = plane0 + lineBytes, *plane2 = plane1 + lineBytes;
        for (int32_t x = 0; x < Width; ++x) {
          const int32_t at = x / 8, bit = x % 8;
          bitmap->SetPixel(
              x, y, ((plane0[at] >> bit) & 1) | (((plane1[at] >> bit) & 1) << 1) | (((plane2[at] >> bit) & 1) << 2));
        }
      }
    } catch (const Exception &) {
      if (reader.Ended)
        SetEarlyEnd("PCX", "the rest of the picture is its first colour");
    }
    return bitmap;
  }

private:
  const uint8_t *FHeader;
  const uint8_t *FRunData;
  int64_t FRunDataSize;
};

const TPxReaderClass<TPxUKNCEngine> UKNCEngineClass("TPxUKNCEngine", &TPxUKNCEngine::CanOpen);

} // namespace

void RegisterOpenPlatformUKNC(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&UKNCEngineClass);
}
