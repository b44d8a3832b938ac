// The ".sbm" header check, the MEKA snapshot blocks by version and the chip's 64 colours.
#include "PxPlatformSegaMasterSystem.h"
#include "PxPalette.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Builds small synthetic files in memory and checks how the Master System code recognises them and
// where it finds the chip data. Two helpers supply headers with zeroed contents, and the tests
// then alter a size, version or marker to hit each boundary. The chip state holds pointers into
// the caller's buffer, so positions are checked by subtracting the buffer start, and the buffer
// must outlive the state. The palette test needs no file.
std::vector<uint8_t> MsBmp(uint8_t AText, uint16_t AState, int64_t ASizeDelta, const char *AMagic = "MSBMP") {
  std::vector<uint8_t> bytes(static_cast<size_t>(AState + SmsBmpChipStateSize + ASizeDelta), 0);
  std::memcpy(bytes.data(), AMagic, 5);
  bytes[6] = AText;
  // Low byte first: a state at 300 is stored as 0x2C, 0x01, so the longer text row also exercises
  // the high byte.
  bytes[7] = static_cast<uint8_t>(AState), bytes[8] = static_cast<uint8_t>(AState >> 8);
  return bytes;
}

TEST(SegaMasterSystem, IsMsBmpFile) {
  // The rows with bad offsets keep the exact file size for their state offset, so the size check
  // cannot be what rejects them.
  struct TCase {
    const char *Name;
    std::vector<uint8_t> Bytes;
    bool Expected;
  } cases[] = {
      {"smallest areas", MsBmp(9, 10, 0), true},
      {"a longer text", MsBmp(9, 300, 0), true},
      {"one byte more", MsBmp(9, 10, 1), false},
      {"one byte less", MsBmp(9, 10, -1), false},
      {"text at 8", MsBmp(8, 10, 0), false},
      {"state at 9", MsBmp(8, 9, 0), false},
      {"state at the text", MsBmp(12, 12, 0), false},
      {"state before the text", MsBmp(20, 12, 0), false},
      {"another name", MsBmp(9, 10, 0, "MSBMQ"), false},
      {"lower case", MsBmp(9, 10, 0, "msbmp"), false},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(IsMsBmpFile(c.Bytes.data(), static_cast<int64_t>(c.Bytes.size())), c.Expected) << c.Name;
  const std::vector<uint8_t> valid = MsBmp(9, 10, 0);
  // The header stays valid and only the stated size shrinks; sizes 0 to 9 end before the state at
  // offset 10.
  for (int64_t size = 0; size < 10; ++size)
    EXPECT_FALSE(IsMsBmpFile(valid.data(), size)) << size;
  const TPxSmsChipState state = MsBmpChipState(valid.data());
  EXPECT_EQ(state.Registers, valid.data() + 10);
  EXPECT_EQ(state.ColorRam, valid.data() + 26);
  EXPECT_EQ(state.VideoRam, valid.data() + 90);
}

// A snapshot of version AVersion whose blocks end AAfter bytes before the end.
std::vector<uint8_t> Meka(uint8_t AVersion, int64_t AAfter, uint8_t AByte6 = 0) {
  // Offset of the colour RAM, the last block: version 13 gives 11 + 96 + 2 + 24576 = 24685.
  const int64_t colorRam = (AVersion >= 12 ? 11 : 7) + 96 + (AVersion >= 13 ? 2 : 0) + 24576;
  std::vector<uint8_t> bytes(static_cast<size_t>(colorRam + 32 + AAfter), 0);
  std::memcpy(bytes.data(), "MEKA\x1A", 5);
  bytes[5] = AVersion;
  bytes[6] = AByte6;
  return bytes;
}

// Versions 12 and 13 move the blocks by 4 and 6 bytes; every "more than n bytes follow" is strict.
TEST(SegaMasterSystem, MekaSnapshotBlocks) {
  struct TCase {
    uint8_t Version;
    int64_t Registers; // -1: refused
  } cases[] = {{4, -1}, {5, 59}, {11, 59}, {12, 63}, {13, 63}, {14, 63}, {15, -1}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Version));
    const std::vector<uint8_t> bytes = Meka(c.Version, 1);
    TPxSmsChipState state;
    ASSERT_EQ(ReadMekaSnapshot(bytes.data(), static_cast<int64_t>(bytes.size()), state), c.Registers >= 0);
    // A refused snapshot has no block positions to compare.
    if (c.Registers < 0)
      continue;
    // Version 13: 63 + 44 + 2 = 109, so video RAM is at 8301 and colour RAM at 24685, as the
    // helper laid out.
    const int64_t workRam = c.Registers + 44 + (c.Version >= 13 ? 2 : 0);
    EXPECT_EQ(state.Registers - bytes.data(), c.Registers);
    EXPECT_EQ(state.VideoRam - bytes.data(), workRam + 8192);
    EXPECT_EQ(state.ColorRam - bytes.data(), workRam + 8192 + 16384);
    // Ending right after the colour RAM is too short.
    EXPECT_FALSE(ReadMekaSnapshot(bytes.data(), static_cast<int64_t>(bytes.size()) - 1, state));
  }
  const std::vector<uint8_t> byte6 = Meka(13, 1, 1);
  TPxSmsChipState state;
  EXPECT_FALSE(ReadMekaSnapshot(byte6.data(), static_cast<int64_t>(byte6.size()), state));
  std::vector<uint8_t> noMark = Meka(13, 1);
  noMark[4] = 0;
  EXPECT_FALSE(ReadMekaSnapshot(noMark.data(), static_cast<int64_t>(noMark.size()), state));
}

// Colour v: red v and 3, green (v shr 2) and 3, blue (v shr 4) and 3 of the levels 0, 85, 170, 255.
TEST(SegaMasterSystem, MasterPalette) {
  TPxPalette256 palette;
  // An entry present beforehand must be replaced, not kept: the count has to be 64, with black at
  // index 0.
  palette.AddRGB(1, 2, 3);
  BuildSmsPalette(palette);
  ASSERT_EQ(palette.GetCount(), 64);
  // 0x26 is binary 10 01 10: blue 2, green 1, red 2, hence AA, 55, AA.
  const struct {
    int Index;
    uint32_t Color;
  } colors[] = {{0, 0x000000},    {0x03, 0xFF0000}, {0x0C, 0x00FF00}, {0x30, 0x0000FF},
                {0x15, 0x555555}, {0x26, 0xAA55AA}, {0x3F, 0xFFFFFF}};
  for (const auto &c : colors)
    EXPECT_EQ(palette.GetRGBQuad(c.Index), c.Color) << c.Index;
}

} // namespace
