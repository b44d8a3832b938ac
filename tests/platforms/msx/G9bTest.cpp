// G9B files: the header helpers, the block compression against a plain search, the V9990 writer's files
// and options, and the size check of its panels.
#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxPalette.h"
#include "PxPlatformG9B.h"
#include "PxSavePlatformV9990.h"
#include "PxScreens.h"
#include "PxStreams.h"
#include "PxThreadJob.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

// The expected stream of a block, assembled from its tokens the way the format places bits and bytes:
// a bit byte takes its place when its first bit is written.
class TStream9 {
public:
  // Bits fill a byte from bit 7 down, and FLeft counts the places still free in the current bit
  // byte. At 0 a new zero byte is appended and its index kept in FAt, because literal and distance
  // bytes may be appended behind it while it is still filling. An index stays valid when push_back
  // moves the storage; a pointer would not.
  TStream9 &Bit(int32_t AValue) {
    if (FLeft == 0) {
      FAt = Bytes.size();
      Bytes.push_back(0);
      FLeft = 8;
    }
    --FLeft;
    if (AValue)
      Bytes[FAt] |= uint8_t(1u << FLeft);
    return *this;
  }
  // Goes to the end at once and leaves the open bit byte alone, so later bits still land in front
  // of this value.
  TStream9 &Byte(uint8_t AValue) {
    Bytes.push_back(AValue);
    return *this;
  }
  // The flag bit has to come first: it may open a new bit byte, and that byte must stand before
  // the literal's value.
  TStream9 &Literal(uint8_t AValue) { return Bit(0).Byte(AValue); }
  // Writes the flag bit 1, the length, then the distance. Length 4 gives v = 3 = 11b: the top bit
  // is implied, the remaining digit 1 goes out as 1 1, and a 0 closes the length.
  TStream9 &Copy(int32_t ALength, int32_t ADistance) {
    Bit(1);
    std::vector<int32_t> digits;
    // Stops at v = 1, which drops the implied top bit. Length 1 would give v = 0 and the same
    // empty digit list as length 2, so callers must pass at least 2.
    for (uint32_t v = uint32_t(ALength - 1); v > 1; v >>= 1)
      digits.insert(digits.begin(), int32_t(v & 1));
    for (const int32_t d : digits)
      Bit(1).Bit(d);
    Bit(0);
    // Distances are stored less one. Up to 128 they fit one byte with bit 7 clear; beyond that,
    // bit 7 is set and four more bits follow in the bit stream. Distance 300 gives o = 299: byte
    // 43 | 128 = 0xAB, then bits 0, 0, 1, 0. Eleven bits in all reach distance 2048.
    const int32_t o = ADistance - 1;
    if (o < 128)
      return Byte(uint8_t(o));
    return Byte(uint8_t((o & 127) | 128)).Bit((o >> 10) & 1).Bit((o >> 9) & 1).Bit((o >> 8) & 1).Bit((o >> 7) & 1);
  }
  // The end mark is 33 one bits: read as a copy, a flag and sixteen digit pairs without the
  // closing 0. The open byte is then filled with ones. After a single literal 9 the whole stream
  // is 7F 09 FF FF FF FF.
  TStream9 &End() {
    for (int32_t i = 0; i < 33; ++i)
      Bit(1);
    while (FLeft > 0)
      Bit(1);
    return *this;
  }
  // The chained calls return a reference to the object, so reading Bytes at the end of a chain
  // copies it before the temporary stream is destroyed.
  TBytes Bytes;

private:
  // Has a meaning only while FLeft is above 0.
  size_t FAt = 0;
  int32_t FLeft = 0;
};

// The plain search: at every position every distance 1..2048 inside the block, the longest match first,
// the smallest distance among equals.
TBytes PlainBlock(const TBytes &AData) {
  TStream9 s;
  const int32_t n = int32_t(AData.size());
  for (int32_t pos = 0; pos < n;) {
    int32_t best = 0, distance = 0;
    // A distance may not reach before the start of the block, so position 0 has no candidates and
    // is written as a literal.
    for (int32_t d = 1; d <= std::min(pos, 2048); ++d) {
      int32_t l = 0;
      // The source may run into the bytes being matched. With seven equal bytes, position 1 at
      // distance 1 matches all six that remain.
      while (pos + l < n && AData[size_t(pos - d + l)] == AData[size_t(pos + l)])
        ++l;
      // The strict comparison keeps the earlier, smaller distance when lengths are equal; the
      // bytes compared with the compressor depend on this tie rule.
      if (l > best)
        best = l, distance = d;
    }
    // A match of one byte becomes a literal, since Copy cannot express length 1. The choice is
    // greedy: the longest match here is taken without looking at what the next position offers.
    if (best >= 2) {
      s.Copy(best, distance);
      pos += best;
    } else
      s.Literal(AData[size_t(pos++)]);
  }
  return s.End().Bytes;
}

TBytes Block(const TBytes &AData) {
  // Even all literals need only nine bits a byte plus the end mark, so twice the input and 16
  // bytes is ample, also for empty input. The vector is then cut to the count the compressor
  // returns.
  TBytes out(AData.size() * 2 + 16);
  out.resize(CompressG9bBlock(AData.data(), AData.size(), out.data(), out.size()));
  return out;
}

TBytes Compress(const TBytes &AData) {
  TBytes out(AData.size() * 2 + 16);
  // A result of 0 leaves an empty vector, which is how tests notice that nothing was compressed.
  out.resize(CompressG9bData(AData.data(), AData.size(), out.data(), out.size()));
  return out;
}

// BuildG9bHeader throws for combinations it does not accept, and the exception passes through to
// the caller.
TBytes Header(uint8_t ABits, uint8_t AType, int32_t AWidth, int32_t AHeight) {
  TBytes h(G9bHeaderSize);
  BuildG9bHeader(h.data(), ABits, AType, AWidth, AHeight);
  return h;
}

} // namespace

TEST(G9bCompression, Tokens) {
  struct TRow {
    const char *Case;
    TBytes Data;
    TBytes Expected;
  } const rows[] = {
      // Length 2 (v = 1) is the single bit 0.
      {"length 2", {1, 2, 1, 2}, TStream9().Literal(1).Literal(2).Copy(2, 2).End().Bytes},
      // Length 6 (v = 5 = 101b): 1 0 1 1 0, as bits 1 1 0 1 1 0 with the copy bit.
      {"length 6", TBytes(7, 7), TStream9().Literal(7).Bit(1).Bit(1).Bit(0).Bit(1).Bit(1).Bit(0).Byte(0).End().Bytes},
      // A single byte is a literal.
      {"one byte", {9}, TStream9().Literal(9).End().Bytes},
  };
  for (const TRow &row : rows) {
    EXPECT_EQ(Block(row.Data), row.Expected) << row.Case;
    // The plain search is held against the same handmade tokens, so it can serve as the reference
    // in the next test.
    EXPECT_EQ(PlainBlock(row.Data), row.Expected) << row.Case;
  }
  // A match of length 2 at distance 129: bit 1, bit 0, byte 0x80, then bits 0, 0, 0, 1.
  TBytes far = {200, 201};
  // These 127 different values put the second 200, 201 exactly 129 positions after the first and
  // offer no match of their own.
  for (uint8_t b = 2; b <= 128; ++b)
    far.push_back(b);
  // The closing 250 differs from the 2 that followed the first pair, so the match stops at length
  // 2.
  far.insert(far.end(), {200, 201, 250});
  TStream9 expected;
  for (size_t i = 0; i < 129; ++i)
    expected.Literal(far[i]);
  expected.Bit(1).Bit(0).Byte(0x80).Bit(0).Bit(0).Bit(0).Bit(1).Literal(250).End();
  EXPECT_EQ(Block(far), expected.Bytes);
}

// The chained search gives the plain search's bytes on runs, repeats, small alphabets and noise.
TEST(G9bCompression, SameAsThePlainSearch) {
  // A fixed seed makes each run compress the same data.
  std::mt19937 random(7);
  for (int32_t alphabet : {1, 2, 3, 16, 256}) {
    TBytes data(6000);
    // In every 700 positions the first 300 hold steps of five equal bytes and the other 400 hold
    // noise. The 6000 bytes also exceed the 2048 distance limit, so the search window has to move
    // along.
    for (size_t i = 0; i < data.size(); ++i)
      data[i] = uint8_t(i % 700 < 300 ? (i / 5) % alphabet : random() % alphabet);
    EXPECT_EQ(Block(data), PlainBlock(data)) << alphabet;
  }
}

TEST(G9bCompression, Blocks) {
  // An all-zero BP2 plane of 256 x 212: one block, a literal and one copy of 13567 at distance 1.
  const TBytes zeros(13568, 0);
  TStream9 block;
  block.Literal(0).Copy(13567, 1).End();
  TBytes expected = block.Bytes;
  // In front of the stream stand the number of blocks and the block's size, low byte first. The
  // stream here is 62 bits, filled to 8 bytes, plus one literal and one distance byte: size 10, 13
  // bytes in all.
  expected.insert(expected.begin(), {1, uint8_t(block.Bytes.size()), uint8_t(block.Bytes.size() >> 8)});
  EXPECT_EQ(Compress(zeros), expected);
  // 16001 bytes are two blocks; the second starts over with a literal.
  const TBytes twoBlocks(16001, 5);
  const TBytes packed = Compress(twoBlocks);
  ASSERT_FALSE(packed.empty());
  EXPECT_EQ(packed[0], 2);
  const size_t first = packed[1] | (packed[2] << 8);
  // Skips the block count, the first size, the first block and the second size. A block holds
  // 16000 raw bytes, so the second has a single byte left.
  const TBytes second(packed.begin() + 3 + long(first) + 2, packed.end());
  EXPECT_EQ(second, TStream9().Literal(5).End().Bytes);
  // Unpacked again.
  for (const TBytes *data : {&zeros, &twoBlocks}) {
    const TBytes p = Compress(*data);
    // Neither input contains 0xAA, so a byte the unpacker failed to write would show in the
    // comparison.
    TBytes raw(data->size(), 0xAA);
    UnpackG9bData(p.data(), p.size(), raw);
    EXPECT_EQ(raw, *data);
  }
  // Too little room, or more than 255 blocks: nothing.
  TBytes small(10);
  // The compressed zeros need 13 bytes, so 10 are too few.
  EXPECT_EQ(CompressG9bData(zeros.data(), zeros.size(), small.data(), small.size()), 0u);
  const TBytes huge(256 * 16000, 0);
  // The output is large enough for 256 short blocks, so the block count, which must fit one byte,
  // is the only reason to refuse.
  TBytes out(1 << 20);
  EXPECT_EQ(CompressG9bData(huge.data(), huge.size(), out.data(), out.size()), 0u);
}

TEST(G9bCompression, SameBytesOnOneAndManyProcessors) {
  std::mt19937 random(3);
  // The size of a 256 x 212 picture at two bytes a pixel: 108544 / 16000 gives six full blocks and
  // a partial one, the 7 expected below.
  TBytes data(108544);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = uint8_t(i % 3000 < 1000 ? i / 40 : random() % 4);
  SetProcessorCount(1);
  const TBytes one = Compress(data);
  SetProcessorCount(4);
  const TBytes many = Compress(data);
  // The setting outlasts the calls, so it is set to 0 ahead of the checks; an ASSERT that returns
  // early cannot leave 4 behind for later tests.
  SetProcessorCount(0);
  EXPECT_EQ(one, many);
  ASSERT_FALSE(one.empty());
  EXPECT_EQ(one[0], 7);
}

TEST(G9bHeader, BuildAndCheck) {
  const TBytes bp2 = Header(2, 0, 256, 212);
  // After the magic come the header size, low byte first, the bit depth, the colour type and the
  // number of palette entries. The size counts from byte 5, so 5 + 11 = 16 is where the palette
  // starts; four entries of three bytes put the data at 28.
  EXPECT_EQ(TBytes(bp2.begin(), bp2.begin() + 8), TBytes({'G', '9', 'B', 11, 0, 2, 0, 4}));
  EXPECT_EQ(GetG9bDataSize(bp2.data()), 13568);
  EXPECT_EQ(G9bPaletteOffset(bp2.data()), 16);
  EXPECT_EQ(G9bDataOffset(bp2.data()), 28);
  EXPECT_EQ(GetG9bDataSize(Header(16, 0, 2048, 2048).data()), 8388608);
  // The first two widths do not fill whole bytes: 6 pixels of 2 bits are 12 bits, 7 of 4 bits are
  // 28. The other rows have a depth or a pairing of depth and colour type that is refused.
  for (const auto &[bits, type, width] :
       std::vector<std::tuple<uint8_t, uint8_t, int32_t>>{{2, 0, 6}, {4, 0, 7}, {8, 1, 8}, {16, 64, 8}, {3, 0, 8}})
    EXPECT_THROW(Header(bits, type, width, 8), Exception) << int(bits) << " " << int(type) << " " << width;
  EXPECT_THROW(Header(16, 0, 4000, 4000), Exception); // more than the 24-bit data size
  TBytes h(G9bHeaderSize);
  EXPECT_THROW(SetG9bDataSize(h.data(), G9bMaxDataSize + 1), Exception);

  // The reader's check over a BP6 file with 2 palette entries.
  const auto file = [](std::function<void(TBytes &)> AEdit) {
    TBytes f = Header(8, 0, 4, 2);
    // The count must agree with the six palette bytes appended next. With eight pixel bytes for 4
    // x 2 the file has 30 bytes, and cutting it to 22 leaves the header and palette only.
    f[7] = 2;
    f.insert(f.end(), {31, 0, 0, 0, 31, 0});
    f.insert(f.end(), 8, 1);
    if (AEdit)
      AEdit(f);
    return f;
  };
  struct TRow {
    const char *Case;
    std::function<void(TBytes &)> Edit;
    bool Accepted;
  } const rows[] = {
      {"valid", {}, true},
      {"magic", [](TBytes &f) { f[2] = 'C'; }, false},
      {"header size 10", [](TBytes &f) { f[3] = 10; }, false},
      {"header size beyond the file", [](TBytes &f) { f[3] = 0xFF, f[4] = 0xFF; }, false},
      {"width 0", [](TBytes &f) { f[8] = 0, f[9] = 0; }, false},
      {"height 8001", [](TBytes &f) { f[10] = 0x41, f[11] = 0x1F; }, false},
      {"BD8 with palette entries", [](TBytes &f) { f[6] = 64; }, false},
      {"16 bits with colour type 128", [](TBytes &f) { f[5] = 16, f[6] = 128, f[7] = 0; }, false},
      {"65 palette entries", [](TBytes &f) { f[7] = 65; }, false},
      {"palette byte 32", [](TBytes &f) { f[16] = 32; }, false},
      {"no data", [](TBytes &f) { f.resize(22); }, false},
      {"YUV", [](TBytes &f) { f[6] = 192, f[7] = 0; }, true},
  };
  for (const TRow &row : rows) {
    // Every row edits a freshly built file, so no damage carries over to the next one.
    const TBytes f = file(row.Edit);
    EXPECT_EQ(CheckG9bFile(f.data(), f.size()), row.Accepted) << row.Case;
  }
  EXPECT_FALSE(CheckG9bFile(nullptr, 0));
}

TEST(G9bHeader, Bd8Palette) {
  TPxPalette256 p;
  // The levels are out of 31 and widen to eight bits: 4 becomes 0x21 and 11 becomes 0x5A. Blue
  // sits in the lowest byte of the result.
  FillV9990Bd8Palette(p);
  ASSERT_EQ(p.GetCount(), 256);
  EXPECT_EQ(PaletteQuads(p)[0], 0u);
  EXPECT_EQ(PaletteQuads(p)[255], 0xFFFFFFu);
  // GGGRRRBB: index 0b00100101 is green level 1 (4), red 1 (4), blue 1 (11).
  EXPECT_EQ(PaletteQuads(p)[0x25], 0x21215Au);
}

// ---- The writer ----

namespace {

TConversion V9990(const char *AMode, const TBitmap32 &APicture,
                  const std::function<void(TPxDestEngineOptions &)> &AEdit = {}) {
  return ConvertWithMode(RegisteredMode("MSX V9990 VDP", AMode), APicture, AEdit);
}

// Panel controls that record the alert state of the dimension edits.
struct TAlerts final : IPxPanelControls {
  // -1 means no alert state was reported, which the test can tell from a reported false (0) or
  // true (1).
  int Width = -1, Height = -1;
  // Claims every control, so an engine that asks first still reports the alerts.
  bool HasControl(TPxPanelControl) const override { return true; }
  void SetControlEnabled(TPxPanelControl, bool) override {}
  void SetControlVisible(TPxPanelControl, bool) override {}
  void SetControlAlert(TPxPanelControl AControl, bool AAlert) override {
    if (AControl == TPxPanelControl::WidthEdit)
      Width = AAlert;
    if (AControl == TPxPanelControl::HeightEdit)
      Height = AAlert;
  }
};

} // namespace

TEST(V9990Writer, Modes) {
  const char *const names[] = {"BP2 256x212x2",  "BP4 256x212x4",  "BP6 256x212x6",  "BD8 256x212x8",
                               "BYJK 256x212x8", "BYUV 256x212x8", "BD16 256x212x16"};
  // Bit depth and colour type as header bytes 5 and 6 hold them, in the same order as the names.
  const uint8_t depth[][2] = {{2, 0}, {4, 0}, {8, 0}, {8, 64}, {8, 128}, {8, 192}, {16, 0}};
  const TBitmap32 picture = TestPattern(256, 212);
  for (size_t i = 0; i < 7; ++i) {
    const TConversion c = V9990(names[i], picture);
    ASSERT_TRUE(c.Streams) << names[i];
    EXPECT_EQ(StreamExtensions(*c.Streams), std::vector<std::string>({"g9b"})) << names[i];
    const TBytes f = StreamBytes(*c.Streams, "g9b");
    // Fatal on failure, because the lines below index into the header.
    ASSERT_TRUE(CheckG9bFile(f.data(), f.size())) << names[i];
    EXPECT_EQ(f[5], depth[i][0]) << names[i];
    EXPECT_EQ(f[6], depth[i][1]) << names[i];
    // Compressed when that is smaller (the detailed pattern's BD16 words are not).
    const int64_t raw = G9bRawDataSize(f[5], 256, 212);
    // Byte 12 is 1 when the data is compressed and 0 when it is raw.
    if (f[12] == 1) {
      EXPECT_LT(GetG9bDataSize(f.data()), raw) << names[i];
    } else {
      EXPECT_EQ(f[12], 0) << names[i];
      EXPECT_EQ(GetG9bDataSize(f.data()), raw) << names[i];
    }
    // Nothing may follow the data: the file ends exactly where the header's offset and size say.
    EXPECT_EQ(int64_t(f.size()), G9bDataOffset(f.data()) + GetG9bDataSize(f.data())) << names[i];
  }
}

TEST(V9990Writer, OptionsAndPanel) {
  auto bp2 = RegisteredMode("MSX V9990 VDP", "BP2 256x212x2").CreateOptions();
  // Widths are rounded up to what fills whole bytes, 254 to 256, while the odd height stays as
  // set.
  bp2->SetWidth(254);
  bp2->SetHeight(213);
  EXPECT_EQ(bp2->GetWidth(), 256);
  EXPECT_EQ(bp2->GetHeight(), 213);
  EXPECT_EQ(bp2->PaletteMode(), TPxPaletteMode::ColorBright);
  auto bp4 = RegisteredMode("MSX V9990 VDP", "BP4 256x212x4").CreateOptions();
  bp4->SetWidth(255);
  EXPECT_EQ(bp4->GetWidth(), 256);
  // 2048 x 2048 BD16 is more than 255 blocks: the edits show it; 256 x 212 is fine.
  const TPxDestEngineClass &bd16 = RegisteredMode("MSX V9990 VDP", "BD16 256x212x16");
  auto options = bd16.CreateOptions();
  TAlerts alerts;
  bd16.UpdateControlStates(alerts, *options);
  EXPECT_EQ(std::vector<int>({alerts.Width, alerts.Height}), std::vector<int>({0, 0}));
  options->SetWidth(2048);
  options->SetHeight(2048);
  // 8388608 bytes make 525 blocks of 16000, against 7 for the default size checked before.
  bd16.UpdateControlStates(alerts, *options);
  EXPECT_EQ(std::vector<int>({alerts.Width, alerts.Height}), std::vector<int>({1, 1}));
}

TEST(V9990Writer, LargePictureIsStoredRaw) {
  const TConversion c = V9990("BD16 256x212x16", FilledPicture(2048, 2048, 0xFF336699), [](TPxDestEngineOptions &o) {
    o.SetWidth(2048);
    o.SetHeight(2048);
  });
  const TBytes f = StreamBytes(*c.Streams, "g9b");
  // Too many blocks for compression does not fail the conversion; the writer falls back to raw
  // words. BD16 has no palette, so they start right after the 16 header bytes.
  EXPECT_EQ(f[12], 0);
  EXPECT_EQ(f.size(), 16u + 8388608u);
}

TEST(V9990Writer, Colours) {
  // BD8 never writes colour 0: black becomes the nearest colour without it.
  {
    const TConversion c = V9990("BD8 256x212x8", FilledPicture(64, 8, 0xFF000000), [](TPxDestEngineOptions &o) {
      o.SetWidth(64);
      o.SetHeight(8);
      o.SetPaletteMode(TPxPaletteMode::BlackWhite);
    });
    const TBytes f = StreamBytes(*c.Streams, "g9b");
    TBytes raw(64 * 8);
    // Either way of storing is accepted, since only the pixel values matter here. BD8 carries no
    // palette, so the data starts at 16 in both cases.
    if (f[12] == 1)
      UnpackG9bData(f.data() + 16, f.size() - 16, raw);
    else
      raw.assign(f.begin() + 16, f.end());
    for (const uint8_t b : raw)
      ASSERT_NE(b, 0);
  }
  // BD16 grey: the three fields of every word are the same.
  {
    const TConversion c = V9990("BD16 256x212x16", TestPattern(256, 212),
                                [](TPxDestEngineOptions &o) { o.SetPaletteMode(TPxPaletteMode::Gray); });
    const TBytes f = StreamBytes(*c.Streams, "g9b");
    TBytes raw(256 * 212 * 2);
    UnpackG9bData(f.data() + 16, f.size() - 16, raw);
    std::set<int32_t> greys;
    for (size_t i = 0; i < raw.size(); i += 2) {
      // Words are stored low byte first, with five-bit fields at bits 0, 5 and 10. Bit 15 is not
      // compared.
      const int32_t w = raw[i] | (raw[i + 1] << 8);
      ASSERT_EQ(w & 31, (w >> 5) & 31);
      ASSERT_EQ(w & 31, (w >> 10) & 31);
      greys.insert(w & 31);
    }
    // Equal fields alone would also hold for an all-black picture, so a spread of greys is
    // required as well.
    EXPECT_GT(greys.size(), 8u);
  }
  // Palette modes the mode does not offer, and a grey palette beyond BP2's 4 colours.
  EXPECT_EQ(OSErrorCodeOf([] {
              V9990("BP4 256x212x4", TestPattern(256, 212),
                    [](TPxDestEngineOptions &o) { o.SetPaletteMode(TPxPaletteMode::ColorBright); });
            }),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(OSErrorCodeOf([] {
              V9990("BD16 256x212x16", TestPattern(256, 212),
                    [](TPxDestEngineOptions &o) { o.SetPaletteMode(TPxPaletteMode::BlackWhite); });
            }),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(OSErrorCodeOf([] {
              V9990("BP2 256x212x2", TestPattern(256, 212), [](TPxDestEngineOptions &o) {
                o.SetPaletteMode(TPxPaletteMode::Gray);
                // Eight greys are more than the four colours a BP2 picture can hold.
                for (int32_t i = 0; i < 8; ++i)
                  o.GetFixedPalette().AddStdRGB(MakeStdRGBColor(uint8_t(i * 33), uint8_t(i * 33), uint8_t(i * 33)));
              });
            }),
            ERROR_INVALID_PARAMETER);
}

TEST(V9990Writer, WriteG9bRefusesWhatTheFormatCannotHold) {
  // A BP2 plane of width 6 writes no file.
  std::vector<uint8_t> memory(2 * 4);
  TPxScreen2 plane(6, 4, memory.data());
  std::unique_ptr<TPxStreamList> streams;
  // The refusal shows as a list that stays unset and not as an exception, unlike building a header
  // for the same width.
  WriteG9b(streams, 2, 0, plane, nullptr, nullptr);
  EXPECT_FALSE(streams);
}

TEST(V9990Writer, PanelsDeclareTheirGroups) {
  // Builds the expected calls in the order they must arrive. Null AModes means no palette mode
  // controls, and null AResult means neither a result palette nor fixed palette controls.
  const auto panel = [](const char *AModes, const char *AResult) {
    std::vector<std::string> calls = {"AddDimensionControls(1)", "AddPositionControls(0x0)"};
    if (AModes) {
      calls.push_back("AddPaletteSeparator()");
      calls.push_back(std::string("AddPaletteModeControls(") + AModes + ")");
    }
    if (AResult) {
      calls.push_back(AResult);
      calls.push_back("AddFixedPaletteControlsOfClass(TPxFixedPaletteComboBox, 16, 1)");
    }
    calls.push_back("AddDitheringControls(0, 0)");
    return calls;
  };
  const struct {
    const char *Mode;
    std::vector<std::string> Calls;
  } rows[] = {
      {"BP2 256x212x2", panel("0x6003", "AddResultPalette(4, 1, 1)")},
      {"BP4 256x212x4", panel("0x4003", "AddResultPalette(16, 1, 1)")},
      {"BP6 256x212x6", panel("0x4003", "AddResultPalette(16, 4, 1)")},
      {"BD8 256x212x8", panel("0x4003", nullptr)},
      {"BYJK 256x212x8", panel(nullptr, nullptr)},
      {"BYUV 256x212x8", panel(nullptr, nullptr)},
      {"BD16 256x212x16", panel("0x4002", nullptr)},
  };
  for (const auto &row : rows) {
    // A new recorder for each mode, as its calls are compared as one whole list.
    TRecordingPanelBuilder builder;
    const TPxDestEngineClass &engine = RegisteredMode("MSX V9990 VDP", row.Mode);
    auto options = engine.CreateOptions();
    engine.DeclareUI(builder, *options);
    EXPECT_EQ(builder.Calls, row.Calls) << row.Mode;
  }
}
