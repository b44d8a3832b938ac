// The UKNC PCX reader: recognition, the run-length decoder, the palette read green first, decoding that
// stops at a fault (and says run data that ends early), and a PCX that netpbm wrote.
#include "PxOpenPlatformUKNC.h"
#include "ExpectRaises.h"

#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPlatformUKNC.h"
#include "PxSourceEngines.h"
#include "ReaderTestSupport.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <utility>

namespace {

using TBytes = std::vector<uint8_t>;

// A UKNC file of AWidth x AHeight whose run data is ARuns.
TBytes UkncFile(int32_t AWidth, int32_t AHeight, const TBytes &ARuns) {
  uint8_t header[UkncPcxHeaderSize];
  InitUkncPcxHeader(header, AWidth, AHeight);
  TBytes file(UkncPcxHeaderSize + ARuns.size());
  std::copy_n(header, UkncPcxHeaderSize, file.begin());
  std::copy(ARuns.begin(), ARuns.end(), file.begin() + static_cast<ptrdiff_t>(UkncPcxHeaderSize));
  return file;
}

// Decodes ABytes through TPxPcxRunReader until it raises; the bytes it gave, the error code (0: none
// within ACount bytes; OSErrorCodeOf) and whether the bytes ended.
std::tuple<TBytes, uint32_t, bool> RunDecode(const TBytes &ABytes, int32_t ACount) {
  TPxPcxRunReader reader;
  reader.Init(ABytes.data(), static_cast<int64_t>(ABytes.size()));
  TBytes out;
  const uint32_t code = OSErrorCodeOf([&] {
    while (static_cast<int32_t>(out.size()) < ACount)
      out.push_back(reader.Next());
  });
  return {out, code, reader.Ended};
}

const std::string RunsEnd = "PCX data that ends early: the rest of the picture is its first colour";

} // namespace

TEST(UkncReader, Recognition) {
  const TBytes file = UkncFile(8, 1, {0, 0, 0});
  EXPECT_EQ(Offers("x.pcx", file), (std::vector<std::string>{"TPxUKNCEngine:3"}));
  EXPECT_EQ(Offers("X.PCX", file), (std::vector<std::string>{"TPxUKNCEngine:3"}));
  EXPECT_EQ(Offers("x.bin", file), (std::vector<std::string>{"TPxUKNCEngine:1"}));
  // The header alone is not a picture; one byte of data is.
  EXPECT_TRUE(Offers("x.pcx", TBytes(file.begin(), file.begin() + 128)).empty());
  EXPECT_EQ(Offers("x.pcx", TBytes(file.begin(), file.begin() + 129)), (std::vector<std::string>{"TPxUKNCEngine:3"}));
  std::string description, name;
  ASSERT_TRUE(DecodeFirst("x.pcx", UkncFile(640, 288, {0}), &description, &name));
  EXPECT_EQ(description, "UKNC 640x288x3 image");
}

TEST(UkncReader, RunDecoder) {
  struct Row {
    const char *What;
    TBytes Bytes;
    int32_t Count;
    TBytes Expected;
    uint32_t Error;
    bool Ended;
  } rows[] = {
      {"literals", {1, 0xBF, 3}, 3, {1, 0xBF, 3}, 0, false},   {"a run", {0xC3, 9, 4}, 4, {9, 9, 9, 4}, 0, false},
      {"a lone high byte", {0xC1, 0xC5}, 1, {0xC5}, 0, false}, {"count 0", {7, 0xC0, 5}, 3, {7}, 13, false},
      {"count 0 last", {7, 0xC0}, 3, {7}, 13, false},          {"a run without its value", {7, 0xC4}, 3, {7}, 13, true},
      {"the bytes end", {0xC2, 1}, 3, {1, 1}, 13, true},       {"nothing", {}, 1, {}, 13, true},
  };
  for (const Row &r : rows) {
    const auto [bytes, error, ended] = RunDecode(r.Bytes, r.Count);
    EXPECT_EQ(bytes, r.Expected) << r.What;
    EXPECT_EQ(error, r.Error) << r.What;
    EXPECT_EQ(ended, r.Ended) << r.What;
  }
}

// The header's R, G, B entries are read green, red, blue: the writer's table comes back as its "GRB"
// palette (black, blue, red, magenta, green, cyan, yellow, white).
TEST(UkncReader, PaletteAndPlanes) {
  // 16 x 2: row 0 plane 0 = 0x01 0x80, plane 1 = 0x02 0x00, plane 2 = 0x04 0x00; row 1 all 0xFF.  A run of
  // 0xFF crosses from row 1's plane 0 into its planes 1 and 2.
  const TBytes file = UkncFile(16, 2, {0x01, 0xC1, 0x80, 0x02, 0x00, 0x04, 0x00, 0xC6, 0xFF});
  std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.pcx", file);
  ASSERT_TRUE(bitmap);
  ASSERT_EQ(bitmap->Palette().GetCount(), 8);
  const uint32_t grb[8] = {0x000000, 0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00, 0xFFFFFF};
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(bitmap->Palette().GetRGBQuad(i), grb[i]) << i;
  std::map<std::pair<int, int>, int> lit = {{{0, 0}, 1}, {{1, 0}, 2}, {{2, 0}, 4}, {{15, 0}, 1}};
  for (int32_t x = 0; x < 16; ++x) {
    const auto it = lit.find({x, 0});
    EXPECT_EQ(bitmap->GetPixel(x, 0), it == lit.end() ? 0 : it->second) << x;
    EXPECT_EQ(bitmap->GetPixel(x, 1), 7) << x;
  }
}

// A fault ends the decoding: the finished rows keep their pixels, the others stay 0.  Run data that ends
// early is said; a count of 0 is not (the data is damaged, not cut).
TEST(UkncReader, FaultsKeepTheFinishedRows) {
  const TBytes row = {0xC3, 0xFF}; // 8 x 1: every plane 0xFF, colour 7
  struct Row {
    const char *What;
    TBytes Runs;
    int32_t FullRows;
    std::string EarlyEnd;
  } rows[] = {
      {"whole", {0xC3, 0xFF, 0xC3, 0xFF, 0xC3, 0xFF}, 3, ""},
      {"a run longer than the picture", {0xC3, 0xFF, 0xC3, 0xFF, 0xC9, 0xFF}, 3, ""},
      {"cut in row 2", {0xC3, 0xFF, 0xC3, 0xFF, 0xFF}, 2, RunsEnd},
      {"cut after a run byte", {0xC3, 0xFF, 0xC3}, 1, RunsEnd},
      {"count 0 in row 1", {0xC3, 0xFF, 0xC0, 0xFF, 0xC3, 0xFF}, 1, ""},
      {"count 0 first", {0xC0, 0xFF}, 0, ""},
  };
  for (const Row &r : rows) {
    std::string earlyEnd;
    const std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.pcx", UkncFile(8, 3, r.Runs), nullptr, nullptr, &earlyEnd);
    ASSERT_TRUE(bitmap) << r.What;
    EXPECT_EQ(earlyEnd, r.EarlyEnd) << r.What;
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 8; ++x)
        ASSERT_EQ(bitmap->GetPixel(x, y), y < r.FullRows ? 7 : 0) << r.What << " at " << x << ", " << y;
  }
}

// The writer's file cut short shows the rows its runs hold, the rest in its first colour, and says so.
TEST(UkncReader, WrittenFileCutShort) {
  const TBytes whole = ReadTestFile("uknc/writer.pcx");
  std::string wholeEnd;
  const std::unique_ptr<TPxBitmap> picture = DecodeFirst("writer.pcx", whole, nullptr, nullptr, &wholeEnd);
  ASSERT_TRUE(picture);
  EXPECT_EQ(wholeEnd, "");
  for (const size_t length : {size_t{129}, size_t{200}, whole.size() - 1}) {
    std::string earlyEnd;
    const std::unique_ptr<TPxBitmap> bitmap =
        DecodeFirst("writer.pcx", TBytes(whole.begin(), whole.begin() + length), nullptr, nullptr, &earlyEnd);
    ASSERT_TRUE(bitmap) << length;
    EXPECT_EQ(earlyEnd, RunsEnd) << length;
    EXPECT_EQ(bitmap->GetPixel(0, bitmap->Height() - 1), 0) << length;
  }
}

// netpbm's ppmtopcx -planes=3 writes a standard PCX (version 5, byte 64 = 0), which is refused.  Patched into
// the UKNC form it decodes to netpbm's palette indices, each 8-pixel group mirrored: a standard PCX has the
// leftmost pixel in the most significant bit.
TEST(UkncReader, NetpbmPicture) {
  const TBytes standard = ReadTestFile("uknc/netpbm/colours.pcx");
  const TBytes ppm = ReadTestFile("uknc/netpbm/colours.ppm");
  ASSERT_GT(standard.size(), 128u);
  EXPECT_EQ(standard[1], 5);
  EXPECT_EQ(standard[64], 0);
  EXPECT_TRUE(Offers("colours.pcx", standard).empty());

  TBytes patched = standard;
  patched[1] = 3;
  patched[12] = 0x80, patched[13] = 0x02, patched[14] = 0x20, patched[15] = 0x01;
  patched[64] = 0x46;
  patched[68] = 2, patched[69] = 0;
  EXPECT_EQ(patched, ReadTestFile("uknc/colours-uknc.pcx"));
  std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("colours.pcx", patched);
  ASSERT_TRUE(bitmap);
  ASSERT_EQ(bitmap->Width(), 16);
  ASSERT_EQ(bitmap->Height(), 8);

  // The PPM: "P6\n16 8\n255\n" and then R, G, B per pixel; netpbm's palette in the header, R, G, B.
  const size_t pixels = ppm.size() - 16 * 8 * 3;
  ASSERT_EQ(std::string(ppm.begin(), ppm.begin() + static_cast<ptrdiff_t>(pixels)), "P6\n16 8\n255\n");
  std::map<uint32_t, int> index;
  for (int i = 7; i >= 0; --i)
    index[uint32_t(standard[16 + 3 * i]) << 16 | uint32_t(standard[17 + 3 * i]) << 8 | standard[18 + 3 * i]] = i;
  ASSERT_EQ(index.size(), 8u);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      const int32_t mirrored = (x & ~7) + 7 - (x & 7);
      const uint8_t *p = ppm.data() + pixels + 3 * (16 * y + mirrored);
      ASSERT_EQ(bitmap->GetPixel(x, y), index.at(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2])) << x << ", " << y;
    }
}
