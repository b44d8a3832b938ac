// The MAG encoder and the header helpers a reader uses, on small hand-computed planes and on cut files.
#include "PxPlatformMAG.h"

#include "Classes.h"
#include "PxPalette.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Encode(const std::vector<uint8_t> &APlane, int32_t AWidth, int32_t AUnitsPerLine, int32_t AHeight,
                            TPxPalette *APalette = nullptr, int32_t ACount = 0, std::string_view AComment = "",
                            uint8_t AFlag = 0x54, uint8_t AMode = 0) {
  TMemoryStream stream;
  EncodeMag("MSX2", 3, AFlag, AMode, APlane.data(), AWidth, AUnitsPerLine, AHeight, APalette, ACount, AComment, stream);
  return stream.Bytes();
}

// The parts of an encoded file, by its header.
struct TParts {
  size_t Header = 0;
  std::vector<uint8_t> Palette, FlagA, FlagB, Pixels;
};

TParts Split(const std::vector<uint8_t> &AFile) {
  TParts parts;
  int64_t size = int64_t(AFile.size());
  const uint8_t *header = FindMagHeader(AFile.data(), size);
  if (!header || !ValidateMagHeader(header, size))
    throw Exception("no valid MAG header");
  parts.Header = size_t(header - AFile.data());
  const auto take = [](TPxMagBlock ABlock) { return std::vector<uint8_t>(ABlock.Data, ABlock.Data + ABlock.Length); };
  parts.Palette = take(GetMagPaletteBlock(header, size));
  parts.FlagA = take(GetMagFlagABlock(header, size));
  parts.FlagB = take(GetMagFlagBBlock(header, size));
  parts.Pixels = take(GetMagPixelBlock(header, size));
  return parts;
}

// The plane a reader rebuilds from the flags and units (x start 0): flag A bits choose the flag bytes
// that change, XOR-ed with flag B's; flag 0 takes the next unit of the pixel stream, others copy.
std::vector<uint8_t> Decode(const std::vector<uint8_t> &AFile, int32_t AUnitsPerLine, int32_t AHeight) {
  const TParts parts = Split(AFile);
  std::vector<uint8_t> plane;
  std::vector<uint8_t> flagLine(size_t(AUnitsPerLine / 2), 0);
  size_t bit = 0, flagB = 0, pixel = 0;
  const auto unit = [&](int AFlag) {
    if (AFlag == 0) {
      plane.push_back(parts.Pixels.at(pixel++));
      plane.push_back(parts.Pixels.at(pixel++));
      return;
    }
    const size_t back = 2 * (size_t(MagCopyDy[AFlag]) * size_t(AUnitsPerLine) + MagCopyDx[AFlag]);
    const size_t from = plane.size() - back;
    plane.push_back(plane.at(from));
    plane.push_back(plane.at(from + 1));
  };
  for (int32_t y = 0; y < AHeight; ++y)
    for (size_t i = 0; i < flagLine.size(); ++i, ++bit) {
      if (parts.FlagA.at(bit / 8) & (0x80 >> (bit % 8)))
        flagLine[i] ^= parts.FlagB.at(flagB++);
      unit(flagLine[i] >> 4);
      unit(flagLine[i] & 15);
    }
  return plane;
}

std::vector<uint8_t> Bytes(const char *AText, size_t ALength) {
  return std::vector<uint8_t>(AText, AText + ALength);
}

} // namespace

// A 16 x 2 plane of four 16-colour units per line, worked through by hand:
// line 0 units 1234 1234 5678 1234: flags 0 1 0 2 (a unit to the left, two units to the left);
// line 1 units 1234 9ABC 5678 1234: flags 4 0 4 4 (the unit above).
TEST(MagEncoder, SmallFileByteExact) {
  const std::vector<uint8_t> plane = {0x12, 0x34, 0x12, 0x34, 0x56, 0x78, 0x12, 0x34,
                                      0x12, 0x34, 0x9A, 0xBC, 0x56, 0x78, 0x12, 0x34};
  TPxPalette256 palette;
  palette.AddRGB(10, 20, 30);
  palette.AddRGB(40, 50, 60);
  const std::vector<uint8_t> file = Encode(plane, 16, 4, 2, &palette, 2, "  Hi\t");
  std::string expected = "MAKI02  MSX2Hi                 \x1A";
  ASSERT_EQ(expected.size(), 32u);
  const uint8_t header[] = {0x00, 0x03, 0x54, 0x00, 0,    0,   0, 0, 0x0F, 0x00, 0x01, 0x00, // x end 15, y end 1
                            38,   0,    0,    0,              // flag A after 6 palette bytes
                            39,   0,    0,    0,              // flag B
                            4,    0,    0,    0,              // flag B size
                            43,   0,    0,    0,              // pixels
                            6,    0,    0,    0,              // pixel bytes
                            20,   10,   30,   50,   40,   60, // green, red, blue
                            0xF0,                             // four flag bytes changed
                            0x01, 0x02, 0x41, 0x46,           // 01, 02, then 01^40 and 02^44
                            0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
  expected.append(reinterpret_cast<const char *>(header), sizeof(header));
  EXPECT_EQ(file, Bytes(expected.data(), expected.size()));
  EXPECT_EQ(Decode(file, 4, 2), plane);
}

// Lines all equal, units repeating every 4 (all different): only line 0's first four units are stored.
TEST(MagEncoder, PeriodFourRepeatsAndCopiesFromAbove) {
  const int32_t units = 16, height = 5;
  std::vector<uint8_t> plane;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < units; ++x) {
      plane.push_back(uint8_t(0x11 * (x % 4 + 1)));
      plane.push_back(uint8_t(0xF0 - x % 4));
    }
  const std::vector<uint8_t> file = Encode(plane, 2 * units, units, height);
  const TParts parts = Split(file);
  EXPECT_EQ(parts.Pixels, (std::vector<uint8_t>{0x11, 0xF0, 0x22, 0xEF, 0x33, 0xEE, 0x44, 0xED}));
  // Line 0: flags 0 0 0 0 then 3 (four units to the left); line 1: 4 (above) for units 0..3, then 3 again;
  // from line 2 on nothing changes.
  EXPECT_EQ(parts.FlagA, (std::vector<uint8_t>{0x3F, 0xC0, 0x00, 0x00, 0x00}));
  EXPECT_EQ(parts.FlagB, (std::vector<uint8_t>{0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x44, 0x44}));
  EXPECT_EQ(Decode(file, units, height), plane);
}

// Flag A has one bit per flag byte, a partial last byte completed with 0 bits; a flag B that would be empty
// is one zero byte.
TEST(MagEncoder, FlagSizesAndAnUnchangedFlagB) {
  struct TCase {
    int32_t Units, Height;
    size_t FlagA;
  } const cases[] = {
      {64, 212, 848},   // 256 x 212 at 16 colours
      {128, 212, 1696}, // 512 wide at 16 colours, or 256 wide at 256 colours
      {2, 3, 1},        // three bits
      {6, 3, 2},        // nine bits
  };
  for (const TCase &c : cases) {
    // Every unit different from every other: all flags 0, so no flag byte ever changes.
    std::vector<uint8_t> plane;
    for (int32_t k = 0; k < c.Units * c.Height; ++k) {
      plane.push_back(uint8_t(k));
      plane.push_back(uint8_t(k >> 8));
    }
    const std::vector<uint8_t> file = Encode(plane, 4 * c.Units, c.Units, c.Height);
    const TParts parts = Split(file);
    EXPECT_EQ(parts.FlagA.size(), c.FlagA) << c.Units << " x " << c.Height;
    EXPECT_EQ(parts.FlagA, std::vector<uint8_t>(c.FlagA, 0));
    EXPECT_EQ(parts.FlagB, std::vector<uint8_t>{0}) << c.Units << " x " << c.Height;
    EXPECT_EQ(parts.Pixels, plane);
    EXPECT_EQ(Decode(file, c.Units, c.Height), plane);
  }
}

// On line 0 only flags 1, 2 and 3 can be chosen, flag 3 from unit 4 on; flag 15 needs line 16.
TEST(MagEncoder, CopyPositionsNeedTheirDistance) {
  // Two lines of 8 units all equal: line 0 gives 0, 1, 1, ...; line 1 prefers line 0's flags.
  std::vector<uint8_t> plane(2 * 8 * 2, 0x77);
  TParts parts = Split(Encode(plane, 32, 8, 2));
  EXPECT_EQ(parts.Pixels, (std::vector<uint8_t>{0x77, 0x77}));
  EXPECT_EQ(parts.FlagB, (std::vector<uint8_t>{0x01, 0x11, 0x11, 0x11, 0x40})); // line 1: unit 0 copies above
  // 17 lines of one unit pair where only line 16 repeats line 0: flag 15 (sixteen lines up).
  std::vector<uint8_t> tall;
  for (int32_t y = 0; y < 17; ++y) {
    const int32_t v = y == 16 ? 0 : y;
    for (int32_t u = 0; u < 2; ++u) {
      tall.push_back(uint8_t(v * 2 + u + 1));
      tall.push_back(0x80);
    }
  }
  const std::vector<uint8_t> file = Encode(tall, 8, 2, 17);
  parts = Split(file);
  EXPECT_EQ(parts.Pixels.size(), size_t(2 * 2 * 16));
  EXPECT_EQ(parts.FlagB.back(), 0xFF);
  EXPECT_EQ(Decode(file, 2, 17), tall);
}

// The comment: trimmed, in code page 932, filled with blanks to 19 bytes, ended by 0x1A, never cut.
TEST(MagEncoder, Comments) {
  const std::vector<uint8_t> plane(8, 0);
  struct TCase {
    const char *Comment;
    std::string Written;
  } const cases[] = {
      {"", std::string(19, ' ')},
      {" \t\r\n", std::string(19, ' ')},
      {"\u30C6\u30B9\u30C8", "\x83\x65\x83\x58\x83\x67" + std::string(13, ' ')},
      {"a\u20ACb", "a?b" + std::string(16, ' ')},
      {"0123456789012345678901234567890123456789", "0123456789012345678901234567890123456789"},
  };
  for (const TCase &c : cases) {
    const std::vector<uint8_t> file = Encode(plane, 8, 2, 2, nullptr, 0, c.Comment);
    const std::string written(file.begin() + MagSignatureSize, file.begin() + MagSignatureSize + c.Written.size());
    EXPECT_EQ(written, c.Written) << c.Comment;
    EXPECT_EQ(file[MagSignatureSize + c.Written.size()], 0x1A) << c.Comment;
    const size_t header = Split(file).Header;
    EXPECT_EQ(header, MagSignatureSize + c.Written.size() + 1) << c.Comment;
    EXPECT_EQ(ReadMagComment(file.data(), int64_t(file.size())), Trim(CodePage932ToUtf8(c.Written))) << c.Comment;
  }
  // An empty comment puts the header at 32; the header starts with its zero byte.
  const std::vector<uint8_t> file = Encode(plane, 8, 2, 2);
  EXPECT_EQ(Split(file).Header, 32u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 12), "MAKI02  MSX2");
}

TEST(MagEncoder, PaletteEntriesBeyondThePaletteAreZero) {
  TPxPalette256 palette;
  palette.AddRGB(1, 2, 3);
  const std::vector<uint8_t> plane(8, 0);
  EXPECT_EQ(Split(Encode(plane, 8, 2, 2, &palette, 4)).Palette,
            (std::vector<uint8_t>{2, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Split(Encode(plane, 8, 2, 2, nullptr, 2)).Palette, std::vector<uint8_t>(6, 0));
  EXPECT_THROW(Encode(plane, 8, 3, 2), Exception); // odd unit count
  EXPECT_THROW(Encode(plane, 0, 2, 2), Exception);
}
