// The YJK and YUV encoders and the MSX2+ SCREEN 10 and 12 modes: the search tables against their rule,
// the group choice, the YJK+YAE passes, the files of every mode and their sizes, and the same bytes on one
// and on several processors.
#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformMSXYjk.h"
#include "PxProgress.h"
#include "PxSavePlatformMSXYjk.h"
#include "PxScreens.h"
#include "PxStreams.h"
#include "PxThreadJob.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// A plane that owns its bytes, one per pixel.
struct TPlane8 {
  std::vector<uint8_t> Memory;
  TPxScreen8 Screen;
  TPlane8(int32_t AWidth, int32_t AHeight)
      : Memory(size_t(AWidth) * size_t(AHeight)), Screen(AWidth, AHeight, Memory.data()) {}
};

int32_t Index(int32_t AR, int32_t AG, int32_t AB) {
  return Rgb555Index(AR, AG, AB);
}

// Converts a picture through the mode with the defaults changed by AEdit.
TConversion Convert(const char *AMode, const TBitmap32 &APicture,
                    const std::function<void(TPxDestEngineOptions &)> &AEdit = {}) {
  return ConvertWithMode(RegisteredMode("MSX", AMode), APicture, AEdit);
}

// Every file of a conversion, each companion after its main file: extension and bytes.
std::vector<std::pair<std::string, std::vector<uint8_t>>> Files(const TPxStreamList &AStreams) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (int32_t i = 0; i < AStreams.Count(); ++i) {
    TPxStream &stream = AStreams.GetStream(i);
    files.emplace_back(AStreams.GetExtension(i), StreamBytes(stream));
    for (int32_t k = 0; k < stream.SubStreamCount(); ++k)
      files.emplace_back(stream.GetSubStream(k).Extension(), StreamBytes(stream.GetSubStream(k)));
  }
  return files;
}

} // namespace

// Every entry against a scan of every representation: ranges, the chosen representation and the nearest
// representable colour for the others.
TEST(MsxYjkTables, FollowTheirRule) {
  for (const TPxYjkTableKind kind : {TPxYjkTableKind::Yjk, TPxYjkTableKind::YjkEven, TPxYjkTableKind::Yuv}) {
    struct TRange {
      int32_t C1Min = 99, C1Max = -99, C2Min = 99, C2Max = -99;
    };
    std::vector<TRange> ranges(YjkTableSize);
    const int32_t step = kind == TPxYjkTableKind::YjkEven ? 2 : 1;
    for (int32_t y = 0; y < 32; y += step)
      for (int32_t c1 = -32; c1 < 32; ++c1)
        for (int32_t c2 = -32; c2 < 32; ++c2) {
          const TPxLevels5 l = kind == TPxYjkTableKind::Yuv ? YuvToLevels(y, c2, c1) : YjkToLevels(y, c2, c1);
          TRange &r = ranges[size_t(Index(l.R, l.G, l.B))];
          r = {std::min(r.C1Min, c1), std::max(r.C1Max, c1), std::min(r.C2Min, c2), std::max(r.C2Max, c2)};
        }
    const TPxYjkTableEntry *table = YjkTable(kind);
    int32_t exact = 0;
    for (int32_t i = 0; i < YjkTableSize; ++i) {
      const TPxYjkTableEntry &e = table[i];
      ASSERT_EQ(e.Exact, ranges[size_t(i)].C1Min != 99) << i;
      // A missing colour borrows a representable one's entry, a representation of that colour.
      const TPxLevels5 l = kind == TPxYjkTableKind::Yuv ? YuvToLevels(e.Y, e.C2, e.C1) : YjkToLevels(e.Y, e.C2, e.C1);
      const int32_t shown = Index(l.R, l.G, l.B);
      ASSERT_TRUE(e.Exact ? shown == i : table[shown].Exact) << i;
      const TRange &r = ranges[size_t(shown)];
      ASSERT_EQ(e.C1Min, r.C1Min) << i;
      ASSERT_EQ(e.C1Max, r.C1Max) << i;
      ASSERT_EQ(e.C2Min, r.C2Min) << i;
      ASSERT_EQ(e.C2Max, r.C2Max) << i;
      ASSERT_EQ(e.Y % step, 0) << i;
      exact += e.Exact;
    }
    EXPECT_GT(exact, 1000);
    // A sample of the missing colours against a scan of every representable one.
    const auto weighted = [](int32_t a, int32_t b) {
      const auto lin = [](int32_t l) { return SRGB5BitToLinear(l); };
      const double dr = lin(a >> 10) - lin(b >> 10), dg = lin((a >> 5) & 31) - lin((b >> 5) & 31),
                   db = lin(a & 31) - lin(b & 31);
      return 0.2126 * dr * dr + 0.7152 * dg * dg + 0.0722 * db * db;
    };
    for (int32_t i = 0; i < YjkTableSize; i += 97) {
      if (table[i].Exact)
        continue;
      int32_t nearest = -1;
      double best = 1e9;
      for (int32_t k = 0; k < YjkTableSize; ++k)
        if (ranges[size_t(k)].C1Min != 99 && weighted(i, k) < best)
          best = weighted(i, k), nearest = k;
      const TPxYjkTableEntry &e = table[i], &n = table[nearest];
      ASSERT_EQ(std::vector<int32_t>({e.Y, e.C1, e.C2, e.C1Min, e.C1Max, e.C2Min, e.C2Max}),
                std::vector<int32_t>({n.Y, n.C1, n.C2, n.C1Min, n.C1Max, n.C2Min, n.C2Max}))
          << i;
    }
  }
}

TEST(MsxYjkTables, Examples) {
  struct TRow {
    TPxYjkTableKind Kind;
    int32_t R, G, B;
    int32_t C1Min, C1Max, C2Min, C2Max;
  } const rows[] = {
      // Grey 16: the single pair J = K = 2 in both YJK tables.
      {TPxYjkTableKind::Yjk, 16, 16, 16, 2, 2, 2, 2},
      {TPxYjkTableKind::YjkEven, 16, 16, 16, 2, 2, 2, 2},
      // Pure red.
      {TPxYjkTableKind::Yjk, 31, 0, 0, 24, 31, -32, 0},
      // White, where clamping gives many representations.
      {TPxYjkTableKind::YjkEven, 31, 31, 31, 1, 13, 1, 26},
      {TPxYjkTableKind::Yjk, 31, 31, 31, 0, 16, 0, 31},
  };
  for (const TRow &row : rows) {
    const TPxYjkTableEntry &e = YjkTable(row.Kind)[Index(row.R, row.G, row.B)];
    EXPECT_EQ(std::vector<int32_t>({e.C1Min, e.C1Max, e.C2Min, e.C2Max}),
              std::vector<int32_t>({row.C1Min, row.C1Max, row.C2Min, row.C2Max}))
        << row.R << "," << row.G << "," << row.B;
  }
  // The grey's representation; a 5-bit conversion truncating toward zero: (-4) / 4 = -1, clamped to 0.
  const TPxYjkTableEntry &grey = YjkTable(TPxYjkTableKind::Yjk)[Index(16, 16, 16)];
  EXPECT_EQ(std::vector<int32_t>({grey.Y, grey.C1, grey.C2}), std::vector<int32_t>({14, 2, 2}));
  const TPxLevels5 l = YjkToLevels(0, 0, 3);
  EXPECT_EQ(std::vector<int32_t>({l.R, l.G, l.B}), std::vector<int32_t>({3, 0, 0}));
  const TPxLevels5 u = YuvToLevels(4, 2, 1);
  EXPECT_EQ(std::vector<int32_t>({u.R, u.G, u.B}), std::vector<int32_t>({5, 4, 6}));
}

TEST(MsxYjkGroups, ChooseGroup) {
  const int32_t grey[4] = {Index(16, 16, 16), Index(16, 16, 16), Index(16, 16, 16), Index(16, 16, 16)};
  for (const TPxYjkTableKind kind : {TPxYjkTableKind::Yjk, TPxYjkTableKind::YjkEven}) {
    const TPxYJKImage::TGroup g = TPxYJKImage::ChooseGroup(kind, grey);
    EXPECT_EQ(std::vector<int32_t>({g.C2, g.C1, g.Y[0], g.Y[1], g.Y[2], g.Y[3]}),
              std::vector<int32_t>({2, 2, 14, 14, 14, 14}));
  }
  // Red: of the exact candidates the least |K| + |J| (31), first met at K = -7.
  const int32_t red[4] = {Index(31, 0, 0), Index(31, 0, 0), Index(31, 0, 0), Index(31, 0, 0)};
  const TPxYJKImage::TGroup r = TPxYJKImage::ChooseGroup(TPxYjkTableKind::Yjk, red);
  EXPECT_EQ(std::vector<int32_t>({r.C2, r.C1, r.Y[0], r.Y[3]}), std::vector<int32_t>({-7, 24, 7, 7}));
  // Grey 15 is Y = 13 with K = J = 2; the table of SCREEN 10 has only even Y.
  double error = -1;
  EXPECT_EQ(TPxYJKImage::BestY(TPxYjkTableKind::Yjk, Index(15, 15, 15), 2, 2, &error), 13);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(TPxYJKImage::BestY(TPxYjkTableKind::YjkEven, Index(15, 15, 15), 2, 2, &error) % 2, 0);
  EXPECT_GT(error, 0);
}

// The group choice against its rule scanned plainly: over the bounding box of the four colours' table
// ranges (C2 outer, C1 inner), the least sum of each colour's least distance (BestY), ties to the least
// |C2| + |C1|, then the first met; each Y its colour's BestY there.  Random groups, groups of one colour
// and of extreme levels, in the three kinds (YJK, even-Y YJK, YUV).
TEST(MsxYjkGroups, ChooseGroupFollowsThePlainScan) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int32_t> level(0, 31), pick(0, 3);
  const int32_t extremes[4] = {0, 1, 30, 31};
  for (const TPxYjkTableKind kind : {TPxYjkTableKind::Yjk, TPxYjkTableKind::YjkEven, TPxYjkTableKind::Yuv}) {
    const TPxYjkTableEntry *table = YjkTable(kind);
    for (int32_t round = 0; round < 240; ++round) {
      int32_t colors[4];
      for (int32_t i = 0; i < 4; ++i)
        colors[i] = round < 80    ? Index(level(random), level(random), level(random))
                    : round < 160 ? (i == 0 ? Index(level(random), level(random), level(random)) : colors[0])
                                  : Index(extremes[pick(random)], extremes[pick(random)], extremes[pick(random)]);
      int32_t c2Low = 31, c2High = -32, c1Low = 31, c1High = -32;
      for (int32_t color : colors) {
        c2Low = std::min<int32_t>(c2Low, table[color].C2Min);
        c2High = std::max<int32_t>(c2High, table[color].C2Max);
        c1Low = std::min<int32_t>(c1Low, table[color].C1Min);
        c1High = std::max<int32_t>(c1High, table[color].C1Max);
      }
      double best = 10000;
      int32_t bestC2 = 0, bestC1 = 0;
      for (int32_t c2 = c2Low; c2 <= c2High; ++c2)
        for (int32_t c1 = c1Low; c1 <= c1High; ++c1) {
          double total = 0;
          for (int32_t color : colors) {
            double error = 0;
            TPxYJKImage::BestY(kind, color, c2, c1, &error);
            total += error;
          }
          if (total < best || (total == best && std::abs(c2) + std::abs(c1) < std::abs(bestC2) + std::abs(bestC1))) {
            best = total;
            bestC2 = c2;
            bestC1 = c1;
          }
        }
      const TPxYJKImage::TGroup g = TPxYJKImage::ChooseGroup(kind, colors);
      std::vector<int32_t> expected{bestC2, bestC1};
      for (int32_t color : colors)
        expected.push_back(TPxYJKImage::BestY(kind, color, bestC2, bestC1));
      EXPECT_EQ(std::vector<int32_t>({g.C2, g.C1, g.Y[0], g.Y[1], g.Y[2], g.Y[3]}), expected)
          << "kind " << int(kind) << " round " << round;
    }
  }
}

// The groups' bytes, the preview of their colours, a last group cut by the width and pixels beyond it
// left alone.
TEST(MsxYjkGroups, ScreenBytesAndPreview) {
  TBitmap32 picture = FilledPicture(6, 2, 0xFFFF0000);
  auto options = RegisteredMode("MSX", "12 256x212x15").CreateOptions();
  options->SetErrorDiffusion(0);
  TPlane8 plane(6, 2);
  TPxYJKImage image(picture, TPxYjkTableKind::Yjk);
  const std::unique_ptr<TPxBitmap> preview = image.Convert(nullptr, nullptr, *options, plane.Screen);
  // K = -7 (0b111001), J = 24 (0b011000), Y = 7 for every pixel of the red group.
  const uint8_t expected[4] = {7 * 8 + 1, 7 * 8 + 7, 7 * 8 + 0, 7 * 8 + 3};
  EXPECT_EQ(std::vector<uint8_t>(plane.Memory.begin(), plane.Memory.begin() + 4),
            std::vector<uint8_t>(std::begin(expected), std::end(expected)));
  EXPECT_EQ(preview->GetPixel(3, 1), YjkToRgb(7, -7, 24));
  // The whole group decodes to its preview.
  TPxBitmap24 decoded(4, 1);
  const uint8_t *at = plane.Memory.data();
  int64_t remaining = 4;
  DecodeYjkGroup(decoded, 0, 0, at, remaining);
  for (int32_t x = 0; x < 4; ++x)
    EXPECT_EQ(decoded.GetPixel(x, 0), preview->GetPixel(x, 0)) << x;
}

// A serpentine scan addresses each pixel at its own place: a picture of distinct halves keeps them on
// every row.
TEST(MsxYjkGroups, SerpentineRowsAreNotReflected) {
  TBitmap32 picture(64, 8);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 64; ++x)
      picture.SetPixel(x, y, x < 16 ? 0xFFFF0000u : 0xFF0000FFu);
  const TConversion c = Convert("12 256x212x15", picture, [](TPxDestEngineOptions &o) {
    o.SetWidth(64);
    o.SetHeight(8);
    o.SetSerpentineScanning(true);
  });
  for (int32_t y = 0; y < 8; ++y) {
    EXPECT_EQ(c.Preview->GetPixel(0, y), c.Preview->GetPixel(0, 0)) << y;
    EXPECT_EQ(c.Preview->GetPixel(63, y), c.Preview->GetPixel(63, 0)) << y;
    EXPECT_NE(c.Preview->GetPixel(0, y), c.Preview->GetPixel(63, y)) << y;
  }
}

TEST(MsxYjkYae, Passes) {
  const TBitmap32 picture = TestPattern(64, 16);
  auto options = RegisteredMode("MSX", "10 256x212x12").CreateOptions();
  options->SetPaletteType(ptMSXYJK_YAE);
  // The default empty fixed palette: palette colours are found by later passes.
  {
    TPlane8 plane(64, 16);
    TPxYJKYAEImage image(picture);
    TPxDestProgress progress;
    int32_t passes = 0;
    image.ConvertYjkYae(nullptr, &progress, *options, plane.Screen, &passes);
    EXPECT_GE(passes, 2);
    EXPECT_EQ(options->GetPalette().GetCount(), 16);
    int32_t total = 0, done = 0;
    progress.GetProgress(total, done);
    EXPECT_EQ(total, 17 * 16);
    EXPECT_EQ(done, passes * 16);
    int32_t paletteBytes = 0;
    for (const uint8_t b : plane.Memory)
      paletteBytes += (b >> 3) % 2;
    EXPECT_GT(paletteBytes, 0);
  }
  // A fixed palette of 16 colours: one pass, with these colours.
  {
    TPxPalette256 &fixed = options->GetFixedPalette();
    fixed.Clear();
    for (int32_t i = 0; i < 16; ++i)
      fixed.AddStdRGB(MakeStdRGBColor(uint8_t(i * 17), 0, 255 - uint8_t(i * 17)));
    TPlane8 plane(64, 16);
    TPxYJKYAEImage image(picture);
    TPxDestProgress progress;
    int32_t passes = 0;
    image.ConvertYjkYae(nullptr, &progress, *options, plane.Screen, &passes);
    EXPECT_EQ(passes, 1);
    int32_t total = 0, done = 0;
    progress.GetProgress(total, done);
    EXPECT_EQ(total, 16);
    EXPECT_TRUE(options->GetPalette().SameColors(&fixed));
  }
}

// The files of the four modes; the interlaced pages hold the even and the odd rows.
TEST(MsxYjkScreens, Files) {
  const TBitmap32 picture = TestPattern(256, 424);
  struct TRow {
    const char *Mode;
    int32_t Width, Height;
    std::vector<std::string> Extensions;
    std::vector<int64_t> Sizes; // 0: the MAG picture, any size
  } const rows[] = {
      {"10 256x212x12", 256, 212, {"sca", "gla", "pla", "mag"}, {64167, 54276, 256, 0}},
      {"10 256x424x12 Interlaced", 256, 424, {"sca", "s1a", "mag"}, {64167, 54279, 0}},
      {"12 256x212x15", 256, 212, {"scc", "glc", "mag"}, {64167, 54276, 0}},
      {"12 256x424x15 Interlaced", 256, 424, {"scc", "s1c", "mag"}, {54279, 54279, 0}},
      // Not the native size: no screen file.
      {"12 256x212x15", 256, 200, {"glc", "mag"}, {51204, 0}},
      {"10 256x212x12", 252, 212, {"gla", "pla", "mag"}, {53428, 256, 0}},
  };
  for (const TRow &row : rows) {
    TBitmap32 cut(row.Width, row.Height);
    for (int32_t y = 0; y < row.Height; ++y)
      for (int32_t x = 0; x < row.Width; ++x)
        cut.SetPixel(x, y, picture.Pixel(x, y));
    const TConversion c = Convert(row.Mode, cut, [&](TPxDestEngineOptions &o) {
      o.SetWidth(row.Width);
      o.SetHeight(row.Height);
    });
    ASSERT_TRUE(c.Streams) << row.Mode;
    const auto files = Files(*c.Streams);
    ASSERT_EQ(files.size(), row.Extensions.size()) << row.Mode;
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(files[i].first, row.Extensions[i]) << row.Mode;
      if (row.Sizes[i] != 0) {
        EXPECT_EQ(int64_t(files[i].second.size()), row.Sizes[i]) << row.Mode << " " << row.Extensions[i];
      }
    }
    if (row.Height == 424) {
      // Page 0 holds the even rows, page 1 the odd ones: row 1 is page 1's first line.
      const std::vector<uint8_t> &page0 = files[0].second;
      const std::vector<uint8_t> &page1 = files[1].second;
      TPxBitmap24 rows2(256, 2);
      for (int32_t page = 0; page < 2; ++page) {
        const uint8_t *at = (page == 0 ? page0 : page1).data() + 7 + 256;
        int64_t remaining = 256;
        for (int32_t g = 0; g < 64; ++g)
          if (row.Mode[1] == '0')
            DecodeYjkYaeGroup(rows2, g, page, at, remaining, c.Options->GetPalette());
          else
            DecodeYjkGroup(rows2, g, page, at, remaining);
      }
      for (int32_t x = 0; x < 256; ++x) {
        ASSERT_EQ(rows2.GetPixel(x, 0), c.Preview->GetPixel(x, 2)) << row.Mode << " " << x;
        ASSERT_EQ(rows2.GetPixel(x, 1), c.Preview->GetPixel(x, 3)) << row.Mode << " " << x;
      }
    }
  }
}

TEST(MsxYjkScreens, PureYjkWritesNoPalette) {
  const TConversion c = Convert("10 256x212x12", TestPattern(256, 212));
  ASSERT_TRUE(c.Streams);
  EXPECT_EQ(c.Options->GetPalette().GetCount(), 0);
  const std::vector<uint8_t> sca = StreamBytes(*c.Streams, "sca");
  ASSERT_EQ(sca.size(), 64167u);
  EXPECT_EQ(std::vector<uint8_t>(sca.begin() + 7 + 0xFA80, sca.begin() + 7 + 0xFAA0), std::vector<uint8_t>(32, 0));
  // With palette colours the registers of the 16 colours, on the V9958's levels.
  const TConversion yae =
      Convert("10 256x212x12", TestPattern(256, 212), [](TPxDestEngineOptions &o) { o.SetPaletteType(ptMSXYJK_YAE); });
  const std::vector<uint8_t> registers = StreamBytes(*yae.Streams, "sca");
  EXPECT_NE(std::vector<uint8_t>(registers.begin() + 7 + 0xFA80, registers.begin() + 7 + 0xFAA0),
            std::vector<uint8_t>(32, 0));
  EXPECT_EQ(yae.Options->GetPalette().GetCount(), 16);
}

TEST(MsxYjkScreens, Options) {
  for (const char *mode : {"10 256x212x12", "10 256x424x12 Interlaced", "12 256x212x15", "12 256x424x15 Interlaced"}) {
    auto options = RegisteredMode("MSX", mode).CreateOptions();
    EXPECT_EQ(options->PaletteType(), ptMSXYJK) << mode;
    options->SetWidth(250);
    EXPECT_EQ(options->GetWidth(), 252) << mode;
    options->SetHeight(213);
    EXPECT_EQ(options->GetHeight(), std::string(mode).find("Interlaced") != std::string::npos ? 214 : 213) << mode;
  }
  // Refused: another palette type, a fixed palette beyond the 16 palette pixels.
  EXPECT_EQ(OSErrorCodeOf([] {
              Convert("12 256x212x15", TestPattern(16, 4),
                      [](TPxDestEngineOptions &o) { o.SetPaletteType(ptMSXYJK_YAE); });
            }),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(OSErrorCodeOf([] {
              Convert("10 256x212x12", TestPattern(16, 4), [](TPxDestEngineOptions &o) {
                o.SetPaletteType(ptMSXYJK_YAE);
                for (int32_t i = 0; i < 17; ++i)
                  o.GetFixedPalette().AddStdRGB(MakeStdRGBColor(uint8_t(i * 15), 0, 0));
              });
            }),
            ERROR_INVALID_PARAMETER);
}

// The group passes on the job pool give the same files on one processor and on several.
TEST(MsxYjkScreens, SameFilesOnOneAndManyProcessors) {
  for (const TPxPaletteType type : {ptMSXYJK, ptMSXYJK_YAE}) {
    std::vector<std::vector<uint8_t>> runs[2];
    for (int32_t run = 0; run < 2; ++run) {
      SetProcessorCount(run == 0 ? 1 : 4);
      const TConversion c =
          Convert("10 256x212x12", TestPattern(256, 212), [&](TPxDestEngineOptions &o) { o.SetPaletteType(type); });
      for (const std::string &ext : StreamExtensions(*c.Streams))
        runs[run].push_back(StreamBytes(*c.Streams, ext));
    }
    SetProcessorCount(0);
    EXPECT_EQ(runs[0], runs[1]) << type;
  }
}

TEST(MsxYjkScreens, PanelsDeclareTheirGroups) {
  const std::vector<std::string> head = {"AddDimensionControls(1)", "AddPositionControls(0x0)"};
  const std::vector<std::string> tail = {"AddDitheringControls(0, 0)", "AddCommentSeparator()", "AddCommentEdit()"};
  std::vector<std::string> screen10 = head, screen12 = head;
  for (const char *call : {"AddPaletteSeparator()", "AddCustomPaletteCombo([23 24], 23)", "AddResultPalette(16, 1, 1)",
                           "AddFixedPaletteControlsOfClass(TPxFixedPaletteComboBox, 16, 1)"})
    screen10.push_back(call);
  screen10.insert(screen10.end(), tail.begin(), tail.end());
  screen12.insert(screen12.end(), tail.begin(), tail.end());
  const struct {
    const char *Mode;
    const std::vector<std::string> &Calls;
  } rows[] = {{"10 256x212x12", screen10},
              {"10 256x424x12 Interlaced", screen10},
              {"12 256x212x15", screen12},
              {"12 256x424x15 Interlaced", screen12}};
  for (const auto &row : rows) {
    TRecordingPanelBuilder builder;
    const TPxDestEngineClass &engine = RegisteredMode("MSX", row.Mode);
    auto options = engine.CreateOptions();
    engine.DeclareUI(builder, *options);
    EXPECT_EQ(builder.Calls, row.Calls) << row.Mode;
  }
}
