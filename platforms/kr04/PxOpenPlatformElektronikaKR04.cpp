/*
 * Turns a KR-04 picture file into a bitmap. CanOpen and the constructor both check the header, and
 * the constructor takes the flags, the size and the line length from it. GetBitmap then follows
 * one of three paths: two frames with their mix as the main picture, one frame of one-bit pixels,
 * or one frame of two-bit pixels. In each path the palette is filled before the bitmap is created
 * over it. Header and pixels are read in place from the load source.
 */
#include "PxOpenPlatformElektronikaKR04.h"

#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPlatformElektronikaKR04.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"
#include "SysUtils.h"
#include "zorvSwap.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

constexpr uint8_t AspectBW = 5;     // "0.7375:1"
constexpr uint8_t AspectColor = 15; // "1.475:1"

class TPxKR04Engine final : public TPxSourceEngine {
public:
  TPxKR04Engine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxSourceEngine(AClass, ASource), FHeader(ASource.Data()), FData(ASource.Data() + Kr04HeaderSize) {
    if (!CheckKr04Header(FHeader, ASource.Size()))
      RaiseLastOSError(ERROR_INVALID_DATA);
    const uint8_t flags = FHeader[4];
    FColor = (flags & Kr04FlagTwoBits) != 0;
    FTwoFrames = (flags & Kr04FlagTwoFrames) != 0;
    FOwnPalette = (flags & Kr04FlagPalette) != 0;
    Width = LE16(FHeader + Kr04WidthAt);
    Height = LE16(FHeader + Kr04HeightAt);
    PxCheckReaderPictureSize(Width, Height);
    FBytesPerLine = static_cast<int32_t>(Kr04BytesPerLine(Width, FColor));
    // One bit for black and white, two for colour, doubled for two frames because the mixed
    // picture stores a pair of values: colour with two frames gives 2 * 2 = 4.
    BitsPerPixel = (FColor ? 2 : 1) * (FTwoFrames ? 2 : 1);
    PixelAspect = FColor ? AspectColor : AspectBW;
    std::string kind;
    if (FColor)
      kind = FOwnPalette ? " EGA" : " color";
    else
      kind = FOwnPalette ? " B/W EGA" : " B/W";
    if (FTwoFrames)
      kind += " gigascreen";
    Description = "Elektronika KR-04" + SizeSuffix() + kind + " image";
  }

  // 11 with ".krs", 9 without, for a file its header describes exactly.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (ASource.Size() < Kr04HeaderSize + 1 || !CheckKr04Header(ASource.Data(), ASource.Size()))
      return 0;
    return ASource.Ext() == ".krs" ? 11 : 9;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    const int32_t colors = FColor ? 4 : 2;
    if (FTwoFrames) {
      FillKr04MixPalette(colors);
      auto bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
      TPxBitmap &frameA = bitmap->AddFrame(FramePalette.get());
      TPxBitmap &frameB = bitmap->AddFrame(FramePalette.get());
      // Frame B follows frame A without a gap: lines of 32 bytes and a height of 256 put it 8192
      // bytes after FData.
      const uint8_t *second = FData + static_cast<int64_t>(FBytesPerLine) * Height;
      for (int32_t y = 0; y < Height; ++y) {
        const uint8_t *lineA = FData + static_cast<int64_t>(y) * FBytesPerLine;
        const uint8_t *lineB = second + static_cast<int64_t>(y) * FBytesPerLine;
        if (!FColor) {
          // The last argument is the number of pixels left in the line from byte c on. For a width
          // of 12 the second byte gets 4.
          for (int32_t c = 0; c < FBytesPerLine; ++c)
            PutTwoPlanePixelsLsb(*bitmap, frameA, frameB, lineA[c], lineB[c], c, y, Width - 8 * c);
          continue;
        }
        for (int32_t x = 0; x < Width; ++x) {
          const int32_t a = GetKr04Pixel2(lineA, x), b = GetKr04Pixel2(lineB, x);
          // Matches the order of the mix palette. With the fixed colours, green (2) in frame A and
          // blue (1) in frame B give entry 9.
          bitmap->SetPixel(x, y, a * 4 + b);
          frameA.SetPixel(x, y, a);
          frameB.SetPixel(x, y, b);
        }
      }
      return bitmap;
    }
    FillKr04Palette(colors);
    if (!FColor) {
      auto bitmap = std::make_unique<TPxBitmap1>(Width, Height, Palette.get());
      TPxMemoryReader reader;
      reader.Init(FData, FBytesPerLine * Height);
      // Bits are reversed because the file has the leftmost pixel in bit 0 and the bitmap in bit
      // 7. The reader carries the position from line to line, so the lines must be read in order.
      for (int32_t y = 0; y < Height; ++y)
        ReadBitReversedBytes(bitmap->GetScanline(y), reader, FBytesPerLine);
      return bitmap;
    }
    auto bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
    for (int32_t y = 0; y < Height; ++y) {
      const uint8_t *line = FData + static_cast<int64_t>(y) * FBytesPerLine;
      for (int32_t x = 0; x < Width; ++x)
        bitmap->SetPixel(x, y, GetKr04Pixel2(line, x));
    }
    return bitmap;
  }

private:
  // The file's own colours when the header has them, else black and white or black, blue, green, red.
  void FillKr04Palette(int32_t ACount) {
    Palette->Clear();
    if (FOwnPalette) {
      // A black-and-white file uses just colours 0 and 1 of the four the header can hold.
      for (int32_t i = 0; i < ACount; ++i) {
        uint8_t r, g, b;
        Kr04HeaderColor(FHeader, i, r, g, b);
        Palette->AddRGB(r, g, b);
      }
    } else if (ACount == 2) {
      SetBWPalette(false);
    } else {
      FillKr04BrgbPalette(*Palette);
    }
    PaletteColumns = ACount;
  }

  // The same colours as the frames' palette, and their pair mixes (entry A * n + B) as the picture's.
  void FillKr04MixPalette(int32_t ACount) {
    FillKr04Palette(ACount);
    // Needs the base colours in place, so it comes after FillKr04Palette.
    MakeMixPalette();
  }

  const uint8_t *FHeader;
  const uint8_t *FData;
  bool FColor = false;
  bool FTwoFrames = false;
  bool FOwnPalette = false;
  int32_t FBytesPerLine = 0;
};

const TPxReaderClass<TPxKR04Engine> KR04EngineClass("TPxKR04Engine", &TPxKR04Engine::CanOpen);

} // namespace

void RegisterOpenPlatformElektronikaKR04(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&KR04EngineClass);
}
