#include "PxOpenPlatformSegaMasterSystem.h"

#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPlatformSegaMasterSystem.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"
#include "SysUtils.h"
#include "zorvSwap.h"

#include <string>

namespace {

constexpr uint8_t SmsPixelAspect = 12; // "1.138:1"
constexpr int32_t SmsWidth = 256;
constexpr int32_t SmsHeight = 192;
// The name table's rows, of which 28 make the 224 lines that vertical scrolling wraps around.
constexpr int32_t SmsNameRows = 28;
constexpr int32_t SmsScrollHeight = SmsNameRows * 8;
constexpr int32_t SmsSpriteCount = 64;
// A sprite Y of 208 ends the sprite list on a 192-line screen.
constexpr uint8_t SmsSpriteListEnd = 208;
// Sprites that cover a line and show nothing at a position count towards the chip's eight per line.
constexpr int32_t SmsSpritesPerLine = 8;

// Register 0: bit 2 mode 4, bit 3 sprites 8 pixels to the left, bit 5 the leftmost column hidden.
constexpr uint8_t SmsMode4 = 0x04;
constexpr uint8_t SmsSpriteShift = 0x08;
constexpr uint8_t SmsHideLeftColumn = 0x20;
// Register 1: bit 1 sprites of 8 x 16.
constexpr uint8_t SmsTallSprites = 0x02;

// The pixel value of column ABit (7 the leftmost) of the four bit planes of one pattern row.
uint8_t PatternPixel(const uint8_t *ARow, int32_t ABit) {
  return static_cast<uint8_t>(((ARow[0] >> ABit) & 1) | (((ARow[1] >> ABit) & 1) << 1) |
                              (((ARow[2] >> ABit) & 1) << 2) | (((ARow[3] >> ABit) & 1) << 3));
}

// The screen of the chip's tile mode: background tiles without priority, then sprites, then tiles with
// priority.  Pixel values are colour RAM entries: 0..15 the first palette, 16..31 the second (sprites
// always the second).
class TPxBaseSegaMasterSystemEngine : public TPxSourceEngine {
public:
  using TPxSourceEngine::TPxSourceEngine;

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    NeedFramePalette();
    BuildSmsPalette(*FramePalette);
    Palette->Clear();
    for (int32_t i = 0; i < SmsColorRamUsed; ++i)
      Palette->AddStdRGB(FramePalette->GetStdRGB(FState.ColorRam[i] & 0x3F));
    auto bitmap = std::make_unique<TPxBitmap8>(Width, Height, Palette.get());
    DrawBackground(*bitmap, false);
    DrawSprites(*bitmap);
    DrawBackground(*bitmap, true);
    return bitmap;
  }

protected:
  static bool IsMode4(const TPxSmsChipState &AState) { return (AState.Registers[0] & SmsMode4) != 0; }

  void SetupScreen(const TPxSmsChipState &AState) {
    FState = AState;
    Width = (FState.Registers[0] & SmsHideLeftColumn) != 0 ? SmsWidth - 8 : SmsWidth;
    Height = SmsHeight;
    BitsPerPixel = 5;
    Description = "Sega Master System" + SizeSuffix() + " image";
    PixelAspect = SmsPixelAspect;
  }

private:
  // How far the hidden leftmost column moves everything to the left.
  int32_t HiddenColumnShift() const { return (FState.Registers[0] & SmsHideLeftColumn) != 0 ? 8 : 0; }

  // The tiles whose priority bit is APriority, scrolled: horizontally around the 256 columns, vertically
  // around the 224 lines of the name table.  Value 0 of the first palette is transparent.
  void DrawBackground(TPxBitmap8 &ABitmap, bool APriority) const {
    const uint8_t *names = FState.VideoRam + (FState.Registers[2] & 0x0E) * 1024;
    const int32_t scrollX = FState.Registers[8], scrollY = FState.Registers[9], shift = HiddenColumnShift();
    for (int32_t r = 0; r < SmsNameRows; ++r)
      for (int32_t c = 0; c < 32; ++c) {
        const uint8_t *entry = names + r * 64 + c * 2;
        const int32_t word = LE16(entry);
        if (((word & 0x1000) != 0) != APriority)
          continue;
        const uint8_t *tile = FState.VideoRam + (word & 0x1FF) * 32;
        const bool flipX = (word & 0x200) != 0, flipY = (word & 0x400) != 0;
        const int32_t palette = (word & 0x800) != 0 ? 16 : 0;
        for (int32_t row = 0; row < 8; ++row) {
          int32_t y = r * 8 + (flipY ? 7 - row : row) - scrollY;
          if (y < 0)
            y += SmsScrollHeight;
          else if (y >= SmsScrollHeight)
            y -= SmsScrollHeight;
          if (y < 0 || y >= Height)
            continue;
          uint8_t *line = ABitmap.GetScanline(y);
          for (int32_t bit = 0; bit < 8; ++bit) {
            const int32_t value = PatternPixel(tile + row * 4, 7 - bit) + palette;
            const int32_t x = ((c * 8 + (flipX ? 7 - bit : bit) - scrollX) & 0xFF) - shift;
            if (value != 0 && x >= 0 && x < Width)
              line[x] = static_cast<uint8_t>(value);
          }
        }
      }
  }

  // At each position the sprites that cover its line are tried in list order: the first that shows a
  // pixel there sets it (second palette); the try ends after eight that show nothing.
  void DrawSprites(TPxBitmap8 &ABitmap) const {
    const uint8_t *attributes = FState.VideoRam + (FState.Registers[5] & 0x7E) * 128;
    const uint8_t *patterns = FState.VideoRam + (FState.Registers[6] & 0x04) * 2048;
    const int32_t height = (FState.Registers[1] & SmsTallSprites) != 0 ? 16 : 8;
    const int32_t shift = HiddenColumnShift() + ((FState.Registers[0] & SmsSpriteShift) != 0 ? 8 : 0);
    struct TCovering {
      int32_t X;
      const uint8_t *Row; // the sprite's pattern row on this line
    } covering[SmsSpriteCount];
    for (int32_t y = 0; y < Height; ++y) {
      int32_t count = 0;
      for (int32_t n = 0; n < SmsSpriteCount && attributes[n] != SmsSpriteListEnd; ++n) {
        const int32_t row = (y - attributes[n] - 1) & 0xFF;
        if (row >= height)
          continue;
        int32_t tile = attributes[129 + 2 * n];
        if (height == 16)
          tile = (tile & 0xFE) + (row >= 8 ? 1 : 0);
        covering[count++] = {attributes[128 + 2 * n], patterns + tile * 32 + (row & 7) * 4};
      }
      uint8_t *line = ABitmap.GetScanline(y);
      for (int32_t x = 0; x < Width; ++x) {
        int32_t blank = 0;
        for (int32_t i = 0; i < count && blank < SmsSpritesPerLine; ++i) {
          const int32_t d = x + shift - covering[i].X;
          if (d >= 0 && d < 8) {
            if (const uint8_t value = PatternPixel(covering[i].Row, 7 - d)) {
              line[x] = static_cast<uint8_t>(value + 16);
              break;
            }
          }
          ++blank;
        }
      }
    }
  }

  TPxSmsChipState FState;
};

// One line of the text area from APosition: up to CR or LF (with the LF or CR that may follow it) or the
// end; 0x1A ends the whole text, so every later line is empty.
std::string ReadTextLine(const uint8_t *&APosition, const uint8_t *AEnd) {
  const uint8_t *start = APosition;
  while (APosition < AEnd) {
    const uint8_t c = *APosition;
    if (c == 0x1A) {
      const std::string line(start, APosition);
      APosition = AEnd;
      return line;
    }
    if (c == '\r' || c == '\n') {
      const std::string line(start, APosition);
      ++APosition;
      if (APosition < AEnd && *APosition == (c == '\r' ? '\n' : '\r'))
        ++APosition;
      return line;
    }
    ++APosition;
  }
  return std::string(start, APosition);
}

class TPxSegaMasterSystemEngine final : public TPxBaseSegaMasterSystemEngine {
public:
  TPxSegaMasterSystemEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseSegaMasterSystemEngine(AClass, ASource) {
    SetupScreen(MsBmpChipState(ASource.Data()));
    ReadText(ASource.Data());
  }

  // 11 with ".sbm", else 9: the header for the file's size and a screen in mode 4.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    if (ASource.Size() < 10 || !IsMsBmpFile(ASource.Data(), ASource.Size()) || !IsMode4(MsBmpChipState(ASource.Data())))
      return 0;
    return ASource.Ext() == ".sbm" ? 11 : 9;
  }

private:
  // Three lines of Western text (code page 1252), trimmed, the non-empty ones joined by " / ".
  void ReadText(const uint8_t *AData) {
    const uint8_t *text;
    int64_t length;
    MsBmpTextArea(AData, text, length);
    const uint8_t *end = text + length;
    for (int32_t i = 0; i < 3; ++i) {
      const std::string line = Trim(CodePage1252ToUtf8(ReadTextLine(text, end)));
      if (!line.empty())
        Comment = Comment.empty() ? line : Comment + " / " + line;
    }
  }
};

class TPxMekaSnapshotEngine final : public TPxBaseSegaMasterSystemEngine {
public:
  TPxMekaSnapshotEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource)
      : TPxBaseSegaMasterSystemEngine(AClass, ASource) {
    TPxSmsChipState state;
    if (!ReadMekaSnapshot(ASource.Data(), ASource.Size(), state))
      RaiseInternalError();
    SetupScreen(state);
  }

  // 1 whatever the name: the check cannot know how long the snapshot is.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    TPxSmsChipState state;
    return ASource.Size() > SmsVideoRamSize && ReadMekaSnapshot(ASource.Data(), ASource.Size(), state) && IsMode4(state)
               ? 1
               : 0;
  }
};

const TPxReaderClass<TPxSegaMasterSystemEngine> SegaMasterSystemEngineClass("TPxSegaMasterSystemEngine",
                                                                            &TPxSegaMasterSystemEngine::CanOpen);
const TPxReaderClass<TPxMekaSnapshotEngine> MekaSnapshotEngineClass("TPxMekaSnapshotEngine",
                                                                    &TPxMekaSnapshotEngine::CanOpen);

} // namespace

void RegisterOpenPlatformSegaMasterSystem(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&SegaMasterSystemEngineClass);
  AList.push_back(&MekaSnapshotEngineClass);
}
