// The recognition helpers of the MSX files that readers use: BSAVE, COPY, STP, CMP and Dynamic Publisher
// checks and the MAG header helpers, also on cut and damaged files (run under the sanitizers).
#include "Classes.h"
#include "PxPlatformMAG.h"
#include "PxPlatformMSX.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bsave(uint8_t AId, uint16_t AStart, uint16_t AEnd, uint16_t AExecution) {
  return {AId,
          uint8_t(AStart),
          uint8_t(AStart >> 8),
          uint8_t(AEnd),
          uint8_t(AEnd >> 8),
          uint8_t(AExecution),
          uint8_t(AExecution >> 8)};
}

std::vector<uint8_t> Bytes(const char *AText, size_t ALength) {
  return std::vector<uint8_t>(AText, AText + ALength);
}

} // namespace

// A file of end - start + 8 bytes, or one byte shorter; the id, start and execution address must match.
TEST(MsxFileChecks, BsaveHeader) {
  const auto screen = Bsave(0xFE, 0, 0x769F, 0); // a SCREEN 5 file of 30375 bytes
  struct TCase {
    std::vector<uint8_t> Header;
    size_t Length;
    int64_t FileSize;
    uint16_t Start, Execution;
    bool Fe, Fd;
  } const cases[] = {
      {screen, 7, 30375, 0, 0, true, false},
      {screen, 7, 30374, 0, 0, true, false},  // one byte short of the end address
      {screen, 7, 30373, 0, 0, false, false}, // two
      {screen, 7, 30376, 0, 0, false, false}, // longer than the end address
      {screen, 6, 30375, 0, 0, false, false}, // a buffer too short for the header
      {screen, 7, 30375, 0x100, 0, false, false},
      {screen, 7, 30375, 0, 0xC000, false, false},
      {Bsave(0xFD, 0, 0x769F, 0), 7, 30375, 0, 0, false, true},
      {Bsave(0xFE, 0x100, 0x00FF, 0), 7, 7, 0x100, 0, true, false},      // no bytes after the header
      {Bsave(0xFE, 0x100, 0x00FE, 0), 7, 0x100, 0x100, 0, false, false}, // end before start
      {Bsave(0xFE, 0xC000, 0xC051, 0xC000), 7, 89, 0xC000, 0xC000, true, false},
      {Bsave(0xFE, 0xC000, 0xC052, 0xC000), 7, 89, 0xC000, 0xC000, true, false},
  };
  int row = 0;
  for (const TCase &c : cases) {
    EXPECT_EQ(CheckBsaveHeader(c.Header.data(), c.Length, c.FileSize, c.Start, c.Execution), c.Fe) << row;
    EXPECT_EQ(CheckBsaveHeaderFD(c.Header.data(), c.Length, c.FileSize, c.Start, c.Execution), c.Fd) << row;
    ++row;
  }
  EXPECT_TRUE(IsBsaveHeader(screen.data(), 1));
  EXPECT_FALSE(IsBsaveHeader(screen.data(), 0));
  EXPECT_FALSE(CheckBsaveHeader(nullptr, 7, 30375, 0, 0));
}

TEST(MsxFileChecks, CopyStpCmpAndPublisher) {
  struct TSize {
    uint16_t Width, Height;
    bool Accepted;
  } const sizes[] = {{256, 212, true}, {1, 1, true},     {8000, 8000, true}, {0, 212, false},
                     {256, 0, false},  {8001, 1, false}, {1, 8001, false},   {0xFFFF, 0xFFFF, false}};
  for (const TSize &s : sizes) {
    const uint8_t header[4] = {uint8_t(s.Width), uint8_t(s.Width >> 8), uint8_t(s.Height), uint8_t(s.Height >> 8)};
    EXPECT_EQ(CheckCopyImageSize(header, 4), s.Accepted) << s.Width << "x" << s.Height;
    EXPECT_FALSE(CheckCopyImageSize(header, 3));
  }

  // STP: n = (w x h + 3) / 4 bytes of pixels; n + 4 .. n + 8 bytes in all.
  const uint8_t stp[4] = {10, 0, 3, 0}; // n = 8
  struct TStp {
    int64_t Size;
    bool Accepted;
  } const stpSizes[] = {{11, false}, {12, true}, {16, true}, {17, false}};
  for (const TStp &s : stpSizes)
    EXPECT_EQ(CheckStpHeader(stp, 4, s.Size), s.Accepted) << s.Size;
  const uint8_t stpZero[4] = {0, 0, 3, 0};
  EXPECT_FALSE(CheckStpHeader(stpZero, 4, 4));
  EXPECT_FALSE(CheckStpHeader(stp, 2, 12));

  struct TCmp {
    uint8_t Bytes[3];
    bool Accepted;
  } const cmps[] = {{{1, 1, 1}, true},    {{128, 212, 212}, true}, {{129, 10, 5}, false},
                    {{0, 10, 5}, false},  {{5, 213, 5}, false},    {{5, 0, 0}, false},
                    {{5, 10, 11}, false}, {{5, 10, 10}, true},     {{5, 10, 0}, false}};
  for (const TCmp &c : cmps)
    EXPECT_EQ(CheckCmpHeader(c.Bytes, 3), c.Accepted)
        << int(c.Bytes[0]) << " " << int(c.Bytes[1]) << " " << int(c.Bytes[2]);
  EXPECT_FALSE(CheckCmpHeader(cmps[0].Bytes, 2));

  const char *dynamic = "DYNAMIC PUBLISHER SCREEN";
  const char *euro = "E U R O PUBLISHER SCREEN";
  EXPECT_TRUE(IsPublisherScreen(reinterpret_cast<const uint8_t *>(dynamic), 24));
  EXPECT_TRUE(IsPublisherScreen(reinterpret_cast<const uint8_t *>(euro), 24));
  EXPECT_FALSE(IsPublisherScreen(reinterpret_cast<const uint8_t *>(dynamic), 23));
  EXPECT_FALSE(IsPublisherScreen(reinterpret_cast<const uint8_t *>("DYNAMIC PUBLISHER SCREEn"), 24));
}

// A valid header made by hand: 40 bytes from the header on, offsets 32, 34, 36.
TEST(MsxFileChecks, MagValidationRules) {
  struct TCase {
    const char *What;
    size_t Offset;
    uint8_t Value;
    bool Valid;
  } const cases[] = {
      {"as made", 0, 0, true},
      {"header start not 0", 0, 1, false},
      {"x start beyond x end", 4, 9, false},
      {"y start beyond y end", 6, 9, false},
      {"flag A offset below 32", 12, 31, false},
      {"flag A offset = flag B offset", 12, 34, false},
      {"flag B offset = pixel offset", 16, 36, true},
      {"pixel offset at the end", 24, 40, false},
      {"screen mode 8", 3, 8, false},
      {"screen mode 0x85", 3, 0x85, true},
      {"screen mode 0x82", 3, 0x82, false},
      {"MSX flag 0x6F", 2, 0x6F, true},
      {"MSX flag 0x70", 2, 0x70, false},
  };
  for (const TCase &c : cases) {
    std::vector<uint8_t> h(40, 0);
    h[1] = 3;
    h[8] = 8;
    h[10] = 8;
    h[12] = 32;
    h[16] = 34;
    h[24] = 36;
    h[c.Offset] = c.Value;
    EXPECT_EQ(ValidateMagHeader(h.data(), int64_t(h.size())), c.Valid) << c.What;
  }
  std::vector<uint8_t> pc(40, 0);
  pc[1] = 0x88; // another machine: its flag is not an MSX screen
  pc[2] = 0xF0;
  pc[12] = 32;
  pc[16] = 34;
  pc[24] = 36;
  EXPECT_TRUE(ValidateMagHeader(pc.data(), 40));
  EXPECT_FALSE(ValidateMagHeader(pc.data(), 32));
}

TEST(MsxFileChecks, MagFileChecksAndCutFiles) {
  std::vector<uint8_t> plane(64 * 4);
  for (size_t i = 0; i < plane.size(); ++i)
    plane[i] = uint8_t(i * 7 / 3);
  TMemoryStream stream;
  EncodeMag("MSX2", 3, 0x54, 0, plane.data(), 64, 16, 8, nullptr, 16, "pic", stream);
  const std::vector<uint8_t> file = stream.Bytes();
  ASSERT_TRUE(CheckMagFile(file.data(), int64_t(file.size())));
  // The smallest files: a header needs 47 bytes.
  std::vector<uint8_t> small = Bytes("MAKI02  MSX2\x1A", 13);
  small.resize(47, 0);
  small[13 + 1] = 3;
  small[13 + 12] = 32;
  small[13 + 16] = 33;
  small[13 + 24] = 33;
  EXPECT_TRUE(CheckMagFile(small.data(), 47));
  EXPECT_FALSE(CheckMagFile(small.data(), 46));
  std::vector<uint8_t> noEof = file;
  std::replace(noEof.begin() + 12, noEof.end(), uint8_t(0x1A), uint8_t(' '));
  EXPECT_FALSE(CheckMagFile(noEof.data(), int64_t(noEof.size())));
  std::vector<uint8_t> noZero = Bytes("MAKI02  MSX2pic\x1A", 16);
  noZero.resize(60, 0xFF);
  EXPECT_FALSE(CheckMagFile(noZero.data(), int64_t(noZero.size())));
  std::vector<uint8_t> wrong = file;
  wrong[5] = '3';
  EXPECT_FALSE(CheckMagFile(wrong.data(), int64_t(wrong.size())));
  EXPECT_EQ(ReadMagComment(file.data(), int64_t(file.size())), "pic");

  // Every cut of the file and random bytes in its header: the helpers stay inside the bytes given, and a
  // block never reaches past them.
  std::mt19937 random(23);
  for (size_t length = 0; length <= file.size(); ++length) {
    std::vector<uint8_t> cut(file.begin(), file.begin() + length);
    for (int round = 0; round < 4; ++round) {
      if (round > 0 && length > 40)
        cut[32 + random() % (length - 32)] = uint8_t(random());
      const bool accepted = CheckMagFile(cut.data(), int64_t(cut.size()));
      int64_t size = int64_t(cut.size());
      const uint8_t *header = FindMagHeader(cut.data(), size);
      (void)ReadMagComment(cut.data(), int64_t(cut.size()));
      if (!header)
        continue;
      for (TPxMagBlock block : {GetMagPaletteBlock(header, size), GetMagFlagABlock(header, size),
                                GetMagFlagBBlock(header, size), GetMagPixelBlock(header, size)}) {
        ASSERT_GE(block.Length, 0);
        if (block.Length > 0) {
          EXPECT_GE(block.Data, header);
          EXPECT_LE(block.Data + block.Length, cut.data() + cut.size());
        }
      }
      if (accepted) {
        EXPECT_TRUE(ValidateMagHeader(header, size));
      }
    }
  }
}
