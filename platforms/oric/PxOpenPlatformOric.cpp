#include "PxOpenPlatformOric.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxPalette.h"
#include "PxReaderToolkit.h"
#include "PxSourceEngines.h"
#include "SysUtils.h"
#include "zorvSwap.h"

#include <cstdio>
#include <string>

namespace {

constexpr int32_t OricColumns = 40;
constexpr int32_t OricWidth = OricColumns * 6;
constexpr int32_t OricHeight = 200;
constexpr int32_t OricScreenSize = OricColumns * OricHeight;
// The header the Oric's ROM writes to tape before a block (CSAVE): one or more synchronisation bytes 0x16,
// the mark 0x24, 9 bytes (two zeros, file type, autorun flag, the end and the start address big-endian,
// one more byte), then the name ending in a 0 byte.  Screens are also kept as files with this header
// before their bytes.  The ROM's own save names the block's last byte as its end
// (CSAVE "X",A#A000,E#BF3F); other tools name the byte after it.  Files taken from tapes may carry a few
// bytes after the block.  A 48K Oric keeps its HIRES screen at 0xA000, a 16K one 0x8000 lower, at 0x2000.
constexpr uint8_t OricTapeSync = 0x16;
constexpr uint8_t OricTapeMark = 0x24;
constexpr int32_t OricTapeFields = 9;
constexpr uint16_t OricScreenStart = 0xA000;
constexpr uint16_t OricScreenLast = OricScreenStart + OricScreenSize - 1; // 0xBF3F
constexpr uint16_t Oric16KScreenStart = 0x2000;
constexpr uint16_t Oric16KScreenLast = Oric16KScreenStart + OricScreenSize - 1; // 0x3F3F
// Bytes after the screen that are passed over.
constexpr int32_t OricTapeTail = 16;

bool IsOricScreenName(const TPxLoadSource &ASource) {
  return ASource.Ext() == ".hir" || ASource.Ext() == ".hrs";
}

// The tape header at the start of a file: the addresses it names, and where the bytes after its name's 0
// begin (-1 when the file does not start with a whole header).
struct TOricTapeHeader {
  uint16_t Start = 0;
  uint16_t End = 0;
  int32_t DataAt = -1;

  // Whether the header names the screen of a 48K or a 16K Oric: from its start to its last byte, or to the
  // byte after it.
  bool NamesTheScreen() const {
    return (Start == OricScreenStart && (End == OricScreenLast || End == OricScreenLast + 1)) ||
           (Start == Oric16KScreenStart && (End == Oric16KScreenLast || End == Oric16KScreenLast + 1));
  }
};

TOricTapeHeader ReadTapeHeader(const uint8_t *AData, int32_t ASize) {
  int32_t at = 0;
  while (at < ASize && AData[at] == OricTapeSync)
    ++at;
  if (at == 0 || at + 1 + OricTapeFields >= ASize || AData[at] != OricTapeMark)
    return {};
  const uint8_t *fields = AData + at + 1;
  at += 1 + OricTapeFields;
  while (at < ASize && AData[at] != 0)
    ++at;
  if (at == ASize)
    return {};
  return {BE16(fields + 6), BE16(fields + 4), at + 1};
}

// Where the screen starts in the source: 0 for a bare dump of exactly 8000 bytes; after the name of a tape
// header that names the screen of either machine, when the 8000 bytes follow it with at most OricTapeTail
// more; -1 for anything else.
int32_t OricScreenOffset(const TPxLoadSource &ASource) {
  const uint8_t *data = ASource.Data();
  const int32_t size = ASource.Size();
  if (!data)
    return -1;
  if (size == OricScreenSize)
    return 0;
  const TOricTapeHeader header = ReadTapeHeader(data, size);
  if (header.DataAt < 0 || !header.NamesTheScreen())
    return -1;
  const int32_t following = size - header.DataAt;
  return following >= OricScreenSize && following <= OricScreenSize + OricTapeTail ? header.DataAt : -1;
}

std::string Hex16(uint16_t AValue) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", AValue);
  return text;
}

// A ".hir" or ".hrs" file no reader took: what a screen has, and what the file's tape header names, or the
// file's size when it has none.
std::string OricRefusal(const TPxLoadSource &ASource) {
  if (!IsOricScreenName(ASource))
    return {};
  const std::string screen = "An Oric " + ASource.Ext() + " screen ";
  const TOricTapeHeader header = ASource.Data() ? ReadTapeHeader(ASource.Data(), ASource.Size()) : TOricTapeHeader{};
  if (header.DataAt < 0)
    return screen + "has 8000 bytes (with or without its tape header); this file has " + std::to_string(ASource.Size());
  std::string text = screen + "is the 8000 bytes from " + Hex16(OricScreenStart) + " to " + Hex16(OricScreenLast) +
                     " (" + Hex16(Oric16KScreenStart) + " to " + Hex16(Oric16KScreenLast) +
                     " on a 16K Oric); this file's tape header names " + Hex16(header.Start) + " to " +
                     Hex16(header.End);
  if (header.NamesTheScreen())
    text += ", but " + std::to_string(ASource.Size() - header.DataAt) + " bytes follow it";
  return text;
}

// The video chip's colours in index order: bit 0 red, bit 1 green, bit 2 blue.
constexpr TPxLinRGBColor OricColors[8] = {LinBlack, LinRed,     LinGreen, LinYellow,
                                          LinBlue,  LinMagenta, LinCyan,  LinWhite};

// Byte bits (Oric Atmos manual, the HIRES screen): bit 6 set, a pixel byte whose bits 5..0 are 6 pixels, the
// leftmost in bit 5, 1 ink and 0 paper; bit 6 clear, a serial attribute shown as 6 paper pixels, whose low
// 6 bits 0..7 set the ink and 16..23 the paper (the other values change neither); bit 7 shows the byte's pixels in the
// inverse colour 7 - c.  Every line starts with white ink on black paper.
class TPxOricEngine final : public TPxSourceEngine {
public:
  TPxOricEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource) : TPxSourceEngine(AClass, ASource) {
    const int32_t offset = OricScreenOffset(ASource);
    if (offset < 0)
      throw Exception("Not an Oric HIRES screen");
    FScreen = ASource.Data() + offset;
    Width = OricWidth;
    Height = OricHeight;
    BitsPerPixel = 3;
    Description = "Oric" + SizeSuffix() + " image";
  }

  // The exact size alone: 10 with ".hir" or ".hrs", else 8.  Named ".hir" or ".hrs" also the screen after
  // its tape header: 11.
  static uint8_t CanOpen(TPxLoadSource &ASource) {
    const int32_t offset = OricScreenOffset(ASource);
    if (offset == 0)
      return IsOricScreenName(ASource) ? 10 : 8;
    return offset > 0 && IsOricScreenName(ASource) ? 11 : 0;
  }

  std::unique_ptr<TPxBitmap> GetBitmap() override {
    Palette->Clear();
    for (const TPxLinRGBColor &color : OricColors)
      Palette->AddLinRGB(color);
    auto bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get());
    for (int32_t y = 0; y < Height; ++y) {
      const uint8_t *line = FScreen + y * OricColumns;
      int32_t ink = 7, paper = 0;
      for (int32_t column = 0; column < OricColumns; ++column) {
        const uint8_t b = line[column];
        const bool pixels = (b & 0x40) != 0;
        if (!pixels) {
          const int32_t attribute = b & 0x3F;
          if (attribute < 8)
            ink = attribute;
          else if (attribute >= 16 && attribute < 24)
            paper = attribute - 16;
        }
        const int32_t inverse = (b & 0x80) != 0 ? 7 : 0;
        for (int32_t i = 0; i < 6; ++i) {
          const bool set = pixels && ((b >> (5 - i)) & 1) != 0;
          bitmap->SetPixel(column * 6 + i, y, (set ? ink : paper) ^ inverse);
        }
      }
    }
    return bitmap;
  }

private:
  const uint8_t *FScreen = nullptr;
};

const TPxReaderClass<TPxOricEngine> OricEngineClass("TPxOricEngine", &TPxOricEngine::CanOpen, {}, {}, &OricRefusal);

} // namespace

void RegisterOpenPlatformOric(std::vector<const TPxSourceEngineClass *> &AList) {
  AList.push_back(&OricEngineClass);
}
