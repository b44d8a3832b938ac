// The TIM check: the CLUT block length exact, the pixels W x H make all there, sizes computed in 64 bits,
// the modes, the counts, trailing bytes.
#include "PxPlatformPlayStation.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A TIM built from its fields; the deltas put a block length off by that many bytes.
struct TTim {
  uint32_t Identifier = 0x10;
  uint32_t Flags = 0x08;
  uint16_t Colors = 16;
  uint16_t Cluts = 1;
  int64_t ClutLengthDelta = 0;
  uint16_t W = 2;
  uint16_t H = 3;
  int64_t PixelLengthDelta = 0;
  int64_t PixelBytes = -1; // pixel data present; -1: W x H x 2
  size_t Trailing = 0;

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> b;
    const auto dword = [&](uint64_t v) {
      for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const auto word = [&](uint32_t v) {
      b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8));
    };
    dword(Identifier);
    dword(Flags);
    if ((Flags & 0x0F) >= 8) {
      const int64_t entries = int64_t{Colors} * Cluts;
      dword(static_cast<uint64_t>(entries * 2 + 12 + ClutLengthDelta));
      word(0), word(480), word(Colors), word(Cluts);
      b.resize(b.size() + static_cast<size_t>(entries * 2), 0x11);
    }
    const int64_t pixels = PixelBytes >= 0 ? PixelBytes : int64_t{W} * H * 2;
    dword(static_cast<uint64_t>(int64_t{W} * H * 2 + 12 + PixelLengthDelta));
    word(0), word(0), word(W), word(H);
    b.resize(b.size() + static_cast<size_t>(pixels) + Trailing, 0x22);
    return b;
  }
};

TEST(PlayStationTim, IsTimFile) {
  struct TCase {
    const char *Name;
    TTim Tim;
    int64_t Expected;
  } cases[] = {
      {"4 bits", {}, 0},
      {"flags 0x18: bit 4 set, mode 8", {.Flags = 0x18}, 0},
      {"flags 0x1F: mode 15", {.Flags = 0x1F}, -1},
      {"8 bits", {.Flags = 0x09, .Colors = 256}, 0},
      {"15 bits", {.Flags = 0x02}, 0},
      {"24 bits", {.Flags = 0x03}, 0},
      {"flags 0: 4 bits without CLUT", {.Flags = 0x00}, -1},
      {"flags 1: 8 bits without CLUT", {.Flags = 0x01}, -1},
      {"another identifier", {.Identifier = 0x11}, -1},
      {"3 CLUTs", {.Cluts = 3}, 0},
      {"CLUT length one short", {.ClutLengthDelta = -1}, -1},
      {"CLUT length one long", {.ClutLengthDelta = 1}, -1},
      {"256 colours in mode 8", {.Colors = 256}, -1},
      {"16 colours in mode 9", {.Flags = 0x09}, -1},
      {"no CLUT (N = 0)", {.Cluts = 0}, -1},
      {"W = 0", {.W = 0}, -1},
      {"H = 0", {.H = 0}, -1},
      // A pixel length field that disagrees with W x H: the pixels are there, taken by W x H.
      {"pixel length one short", {.PixelLengthDelta = -1}, 0},
      {"pixel length one long, a byte after the pixels", {.PixelLengthDelta = 1, .Trailing = 1}, 1},
      {"pixel length without the block header", {.PixelLengthDelta = -12}, 0},
      {"pixel length one long, nothing after the pixels", {.PixelLengthDelta = 1}, 0},
      {"pixels cut by one byte", {.PixelBytes = 11}, -1},
      {"pixels cut by one byte, the length field saying so", {.PixelLengthDelta = -1, .PixelBytes = 11}, -1},
      {"5 bytes after the pixels", {.Trailing = 5}, 5},
      {"24 bits, W = 1: no whole pixel", {.Flags = 0x03, .W = 1}, -1},
      {"24 bits, W = 2: one pixel", {.Flags = 0x03, .W = 2}, 0},
      // 65535 x 32769 x 2 + 12 is 65546 in 32 bits: the length field and the bytes that follow agree with
      // the wrapped size, and the picture is refused rather than read for 4 GB.
      {"a size that wraps in 32 bits",
       {.Flags = 0x02, .W = 65535, .H = 32769, .PixelLengthDelta = -(int64_t{1} << 32), .PixelBytes = 65534},
       -1},
  };
  for (const TCase &c : cases) {
    const std::vector<uint8_t> bytes = c.Tim.Bytes();
    EXPECT_EQ(IsTimFile(bytes.data(), static_cast<int64_t>(bytes.size())), c.Expected) << c.Name;
  }
  // Files of 8 bytes or fewer, whatever they hold: a 15-bit TIM without its pixel block.
  const std::vector<uint8_t> whole = TTim{.Flags = 0x02}.Bytes();
  for (int64_t size = 0; size <= 8; ++size)
    EXPECT_EQ(IsTimFile(whole.data(), size), -1) << size;
  EXPECT_EQ(IsTimFile(nullptr, 100), -1);
}

// The width of a line of W units by mode, and the 5-bit levels (the colour core's 5-bit table).
TEST(PlayStationTim, WidthsAndLevels) {
  struct TCase {
    TPxTimMode Mode;
    int64_t Units, Width;
  } widths[] = {
      {TPxTimMode::tm4Bit, 3, 12},     {TPxTimMode::tm8Bit, 3, 6},          {TPxTimMode::tm15Bit, 3, 3},
      {TPxTimMode::tm24Bit, 480, 320}, {TPxTimMode::tm24Bit, 482, 321},     {TPxTimMode::tm24Bit, 1, 0},
      {TPxTimMode::tm24Bit, 2, 1},     {TPxTimMode::tm24Bit, 65535, 43690},
  };
  for (const TCase &c : widths)
    EXPECT_EQ(TimLineWidth(c.Mode, c.Units), c.Width) << static_cast<int>(c.Mode) << " " << c.Units;
  const uint8_t levels[32] = {0,   8,   16,  25,  33,  41,  49,  58,  66,  74,  82,  90,  99,  107, 115, 123,
                              132, 140, 148, 156, 165, 173, 181, 189, 197, 206, 214, 222, 230, 239, 247, 255};
  for (uint32_t v = 0; v < 32; ++v)
    EXPECT_EQ(TimLevel(v), levels[v]) << v;
  EXPECT_EQ(TimColor(0x7C1F), (TPxStdRGBColor{255, 0, 255}));
  EXPECT_EQ(TimColor(0xFC1F), TimColor(0x7C1F)) << "bit 15 is not shown";
  EXPECT_EQ(TimColor(0x03E0), (TPxStdRGBColor{0, 255, 0}));
}

} // namespace
