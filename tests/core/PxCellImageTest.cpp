// Attribute-cell conversion on the test platform of PxCellFixtures.h: the grid, the cell-aware diffusion,
// the scratch image's border, the hooks and the failures.
#include "ExpectRaises.h"
#include "PxCellFixtures.h"
#include "PxImageFixtures.h"
#include "PxProgress.h"
#include "PxTestErrors.h"
#include "PxThreadJob.h"
#include "SimdLevelGuard.h"
#include "TestNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using namespace pxcelltest;

namespace {

TBitmap32 Solid(int32_t w, int32_t h, uint32_t rgb) {
  TBitmap32 b(w, h);
  b.Clear(0xFF000000u | rgb);
  return b;
}

// A test image of black pixels with their linear values cached.
std::unique_ptr<TTestCellImage> BlackImage(int32_t w, int32_t h, int32_t cw = 8, int32_t ch = 8) {
  auto image = std::make_unique<TTestCellImage>(cw, ch, Solid(w, h, 0));
  image->CacheLinearAndLuminance();
  return image;
}

TPxLinRGBColor Lin(TTestCellImage &AImage, int32_t x, int32_t y) {
  return AImage.GetPixels(x, y)->GetLinRGB();
}

// An image that asks ShareTarget for every share, which answers as the default rule does: the diffusion
// and the cell writer then take their share-by-share paths.
class TAskingImage : public TTestCellImage {
public:
  TAskingImage(int32_t ACellWidth, int32_t ACellHeight, const TBitmap32 &ABitmap)
      : TTestCellImage(ACellWidth, ACellHeight, ABitmap) {
    OwnShareTargets = true;
  }
  TPxCellShareTarget ShareTarget(int32_t nx, int32_t ny) const override {
    return InLaterCell(nx, ny) ? TPxCellShareTarget::LaterCell : TPxCellShareTarget::Pixel;
  }
};

// ---- The grid ----

struct GridCase {
  int32_t width, cellWidth;
  int32_t columns, lastWidth;
  // Scan column 0 and 1 of a mirrored row.
  int32_t mirrored0Left, mirrored0Right, mirrored1Left, mirrored1Right;
  friend void PrintTo(const GridCase &c, std::ostream *os) { *os << c.width << " / " << c.cellWidth; }
};

class CellGridTest : public ::testing::TestWithParam<GridCase> {};

TEST_P(CellGridTest, ColumnsAndRectangles) {
  const GridCase &c = GetParam();
  // The same numbers for rows: the picture is as high as it is wide, the cells square.
  TTestCellImage image(c.cellWidth, c.cellWidth, Solid(c.width, c.width, 0));
  EXPECT_EQ(image.CellColumns(), c.columns);
  EXPECT_EQ(image.LastCellWidth(), c.lastWidth);
  EXPECT_EQ(image.CellRows(), c.columns);
  EXPECT_EQ(image.LastCellHeight(), c.lastWidth);
  TRect r0 = image.ScanCellRect(0, 0, true), r1 = image.ScanCellRect(1, 0, true);
  EXPECT_EQ(r0.Left, c.mirrored0Left);
  EXPECT_EQ(r0.Right, c.mirrored0Right);
  if (c.columns > 1) {
    EXPECT_EQ(r1.Left, c.mirrored1Left);
    EXPECT_EQ(r1.Right, c.mirrored1Right);
  }
  // Unmirrored, the narrow column is the last; the last row is the narrow one either way.
  TRect last = image.ScanCellRect(c.columns - 1, c.columns - 1, false);
  EXPECT_EQ(last.Right, c.width);
  EXPECT_EQ(last.Width(), c.lastWidth);
  EXPECT_EQ(last.Height(), c.lastWidth);
}

INSTANTIATE_TEST_SUITE_P(Cases, CellGridTest,
                         ::testing::Values(GridCase{250, 8, 32, 2, 0, 2, 2, 10}, // narrow column first
                                           GridCase{256, 8, 32, 8, 0, 8, 8, 16}, //
                                           GridCase{7, 8, 1, 7, 0, 7, 0, 0},     // one narrow cell
                                           GridCase{17, 4, 5, 1, 0, 1, 1, 5},    //
                                           GridCase{9, 1, 9, 1, 0, 1, 1, 2}),    // 1-pixel cells
                         [](const auto &AInfo) {
                           return "Width" + std::to_string(AInfo.param.width) + "Cells" +
                                  std::to_string(AInfo.param.cellWidth);
                         });

// Cell rows of their own heights: 1-line rows over the top, 2-line rows below (a 16 x 7 picture of 8 x 2
// cells, rows 0, 1, 2 | 3-4 | 5-6).
TEST(CellImage, CellRowsOfTheirOwnHeights) {
  TTestCellImage image(8, 2, Solid(16, 7, 0));
  image.SetCellRows({0, 1, 2, 3, 5, 7});
  EXPECT_EQ(image.CellRows(), 5);
  EXPECT_EQ(image.LastCellHeight(), 2);
  const int32_t rowOfLine[7] = {0, 1, 2, 3, 3, 4, 4};
  for (int32_t y = 0; y < 7; ++y)
    EXPECT_EQ(image.CellRowOfLine(y), rowOfLine[y]) << y;
  for (auto [row, top, bottom] : {std::tuple{0, 0, 1}, std::tuple{2, 2, 3}, std::tuple{3, 3, 5}, std::tuple{4, 5, 7}}) {
    const TRect r = image.ScanCellRect(1, row, false);
    EXPECT_EQ((std::tuple{r.Top, r.Bottom, r.Left, r.Right}), (std::tuple{top, bottom, 8, 16})) << row;
  }
  // The later-cell test of the diffusion: in row 3 (lines 3 and 4), line 4 is the same row, line 5 later.
  image.CellX = 0;
  image.CellY = 3;
  EXPECT_FALSE(image.InLaterCell(7, 4));
  EXPECT_TRUE(image.InLaterCell(8, 4));
  EXPECT_TRUE(image.InLaterCell(0, 5));
  EXPECT_FALSE(image.InLaterCell(7, 2));

  // A table that does not cover the picture, falls back or has a row taller than the cells is refused.
  for (const std::vector<int32_t> &bad :
       {std::vector<int32_t>{0, 1, 2, 3, 5}, std::vector<int32_t>{1, 3, 5, 7}, std::vector<int32_t>{0, 2, 2, 4, 7},
        std::vector<int32_t>{0, 1, 4, 7}, std::vector<int32_t>{}})
    ExpectInternalError([&] { image.SetCellRows(bad); }, std::to_string(bad.size()) + " tops");
}

// A conversion walks the rows given: every cell once, its attribute written with its row and its
// rectangle's lines, the progress counted over them; both cell methods and double cells alike.
TEST(CellConversion, FollowsCellRowsOfTheirOwnHeights) {
  const std::vector<int32_t> tops = {0, 1, 2, 3, 5, 7};
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    auto options = CellOptions(variant == 1 ? TPxCellMethod::V2 : TPxCellMethod::V1, TPxDitherMethod::FloydSteinberg);
    std::vector<std::pair<int32_t, int32_t>> encoded;
    TPxDestProgress progress;
    const TBitmap32 picture = Solid(16, 7, 0x406080);
    TTestCellScreen screen(16, 7, 8, 1); // room for an attribute row per line
    std::unique_ptr<TPxBitmap> preview;
    const auto record = [&](TPxData *, int32_t cx, int32_t cy, TPxCellPalette *) { encoded.push_back({cy, cx}); };
    if (variant < 2) {
      TTestCellImage image(8, 2, picture);
      image.SetCellRows(tops);
      image.OnEncode = record;
      preview = image.Convert(nullptr, *options, &progress, &screen);
    } else {
      TTestDoubleCellImage image(8, 2, picture);
      image.SetCellRows(tops);
      image.OnEncode = record;
      preview = image.Convert(nullptr, *options, &progress, &screen);
    }
    std::sort(encoded.begin(), encoded.end());
    std::vector<std::pair<int32_t, int32_t>> expected;
    for (int32_t r = 0; r < 5; ++r)
      for (int32_t c = 0; c < 2; ++c)
        expected.push_back({r, c});
    EXPECT_EQ(encoded, expected);
    int32_t total = 0, done = 0;
    progress.GetProgress(total, done);
    EXPECT_EQ(total, 10);
    EXPECT_EQ(done, 10);
  }
}

TEST(CellImage, CellSizeBelowOneIsRefused) {
  ExpectInternalError([] { TTestCellImage(0, 8, Solid(8, 8, 0)); }, "width 0");
  ExpectInternalError([] { TTestCellImage(8, -1, Solid(8, 8, 0)); }, "height -1");
}

// ---- Cell-aware diffusion ----

struct DiffuseCase {
  const char *name;
  int32_t x, y;         // pixel whose error is spread (scan coordinates)
  int32_t cellX, cellY; // the cell being converted (scan column)
  bool mirror;
  int method;
  bool limitInside;
  double factor;
  // Expected: physical positions that receive a share directly or parked, with the share's weight in
  // units of error / divisor (after the factor for direct shares).
  std::vector<std::pair<std::pair<int32_t, int32_t>, double>> direct, parked;
  friend void PrintTo(const DiffuseCase &c, std::ostream *os) { *os << c.name; }
};

class CellDiffuseTest : public ::testing::TestWithParam<DiffuseCase> {};

// A 24 x 16 black image of 8 x 8 cells (3 x 2); an error of 16 (48 for the 48 kernels) per channel.
TEST_P(CellDiffuseTest, SharesGoToPixelsOrWait) {
  const DiffuseCase &c = GetParam();
  const double divisor = (c.method == 2 || c.method == 7) ? 48 : c.method == 6 ? 4 : c.method == 8 ? 8 : 16;
  const double e = divisor;
  for (bool gray : {false, true}) {
    auto fresh = BlackImage(24, 16);
    fresh->SetMirror(c.mirror);
    fresh->CellDiffusion->Mirror = c.mirror;
    fresh->CellX = c.cellX;
    fresh->CellY = c.cellY;
    fresh->LimitErrorInsideBlock = c.limitInside;
    TPxLinRGBColor f{c.factor, c.factor, c.factor};
    if (gray)
      fresh->DiffuseCellGrayError(c.x, c.y, static_cast<TPxDitherMethod>(c.method), e, f);
    else
      fresh->DiffuseCellError(c.x, c.y, static_cast<TPxDitherMethod>(c.method), {e, e, e}, f);
    // Read everything in physical order.
    fresh->SetMirror(false);
    fresh->CellDiffusion->Mirror = false;
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 24; ++x) {
        double wantDirect = 0, wantParked = 0;
        for (auto &[pos, w] : c.direct)
          if (pos == std::make_pair(x, y))
            wantDirect = w;
        for (auto &[pos, w] : c.parked)
          if (pos == std::make_pair(x, y))
            wantParked = w;
        TPxLinRGBColor p = Lin(*fresh, x, y), d = *fresh->CellDiffusion->GetDiffusion(x, y);
        EXPECT_EQ(p.R, wantDirect) << "pixel " << x << "," << y << (gray ? " grey" : "");
        EXPECT_EQ(p.B, wantDirect) << "pixel " << x << "," << y << (gray ? " grey" : "");
        EXPECT_EQ(d.G, wantParked) << "parked " << x << "," << y << (gray ? " grey" : "");
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CellDiffuseTest,
                         ::testing::Values(
                             // Bottom-right pixel of cell (1, 0): right into the next cell, below into the next cell
                             // row; all parked unscaled although the factor would halve them.
                             DiffuseCase{"BottomRightParks",
                                         15,
                                         7,
                                         1,
                                         0,
                                         false,
                                         1,
                                         true,
                                         0.5,
                                         {},
                                         {{{16, 7}, 7}, {{14, 8}, 3}, {{15, 8}, 5}, {{16, 8}, 1}}},
                             // Top-left pixel of cell (1, 0): lower left lands in the finished cell 0 at once; all
                             // direct shares halved.
                             DiffuseCase{"TopLeftIntoFinishedCell",
                                         8,
                                         0,
                                         1,
                                         0,
                                         false,
                                         1,
                                         true,
                                         0.5,
                                         {{{9, 0}, 3.5}, {{7, 1}, 1.5}, {{8, 1}, 2.5}, {{9, 1}, 0.5}},
                                         {}},
                             DiffuseCase{"InsideUnscaledWithoutLimit",
                                         8,
                                         0,
                                         1,
                                         0,
                                         false,
                                         1,
                                         false,
                                         0.5,
                                         {{{9, 0}, 7}, {{7, 1}, 3}, {{8, 1}, 5}, {{9, 1}, 1}},
                                         {}},
                             // Mirrored row: scan x 7 is physical 16 in scan column 0 (physical column 2); its +1
                             // neighbour is physical 15, in scan column 1, so that share waits.
                             DiffuseCase{"MirroredRowParksForward",
                                         7,
                                         3,
                                         0,
                                         0,
                                         true,
                                         1,
                                         false,
                                         1,
                                         {{{17, 4}, 3}, {{16, 4}, 5}},
                                         {{{15, 3}, 7}, {{15, 4}, 1}}},
                             // Right edge of the image: shares with dx > 0 are dropped.
                             DiffuseCase{
                                 "RightEdgeDrops", 23, 2, 2, 0, false, 1, false, 1, {{{22, 3}, 3}, {{23, 3}, 5}}, {}},
                             // A single-colour winner (range 0) with the limit on moves nothing inside the cell.
                             DiffuseCase{"ZeroRangeMovesNothingInside",
                                         12,
                                         7,
                                         1,
                                         0,
                                         false,
                                         1,
                                         true,
                                         0.0,
                                         {{{13, 7}, 0}},
                                         {{{11, 8}, 3}, {{12, 8}, 5}, {{13, 8}, 1}}},
                             // Method 0 and the ordered method spread nothing.
                             DiffuseCase{"NoneSpreadsNothing", 12, 3, 1, 0, false, 0, false, 1, {}, {}},
                             DiffuseCase{"OrderedSpreadsNothing", 12, 3, 1, 0, false, 9, false, 1, {}, {}}));

TEST(CellDiffusion, StuckiWeightsSpread42Of48) {
  auto image = BlackImage(24, 16);
  image->CellX = 1;
  image->CellY = 0;
  image->DiffuseCellError(12, 3, TPxDitherMethod::Stucki, {48, 48, 48}, {1, 1, 1});
  double total = 0;
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 24; ++x)
      total += Lin(*image, x, y).G + image->CellDiffusion->GetDiffusion(x, y)->G;
  EXPECT_EQ(total, 42);
}

// A platform whose cells are not converted row by row routes each share itself: a dropped share reaches
// neither the pixel nor the carried error, a parked one waits even where InLaterCell says the cell is done.
TEST(CellDiffusion, ThePlatformRoutesEachShare) {
  class TRoutedImage : public TTestCellImage {
  public:
    TRoutedImage(int32_t ACellWidth, int32_t ACellHeight, const TBitmap32 &ABitmap)
        : TTestCellImage(ACellWidth, ACellHeight, ABitmap) {
      OwnShareTargets = true;
    }
    TPxCellShareTarget ShareTarget(int32_t nx, int32_t ny) const override {
      if (nx == 9)
        return TPxCellShareTarget::Dropped;
      return nx == 7 && ny == 1 ? TPxCellShareTarget::LaterCell : TPxCellShareTarget::Pixel;
    }
  };
  for (bool gray : {false, true}) {
    TRoutedImage image(8, 8, Solid(24, 16, 0));
    image.CacheLinearAndLuminance();
    image.CellX = 1;
    image.CellY = 0;
    if (gray)
      image.DiffuseCellGrayError(8, 0, TPxDitherMethod::FloydSteinberg, 16, {1, 1, 1});
    else
      image.DiffuseCellError(8, 0, TPxDitherMethod::FloydSteinberg, {16, 16, 16}, {1, 1, 1});
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 24; ++x) {
        const double direct = (x == 8 && y == 1) ? 5 : 0, parked = (x == 7 && y == 1) ? 3 : 0;
        EXPECT_EQ(image.GetPixels(x, y)->GetLinRGB().G, direct) << x << "," << y << (gray ? " grey" : "");
        EXPECT_EQ(image.CellDiffusion->GetDiffusion(x, y)->G, parked) << x << "," << y << (gray ? " grey" : "");
      }
  }
}

// Unless the platform routes the shares, the diffusion finds the later cells by the current cell's edges: the
// shares go where InLaterCell sends them, asked share by share, for every pixel, kernel and direction, with a
// narrow last column, cell rows of their own heights and a current cell beyond the grid's ends.
TEST(CellDiffusion, TheCellEdgesSendSharesAsInLaterCell) {
  TTestCellImage edges(4, 3, Solid(11, 8, 0));
  TAskingImage asking(4, 3, Solid(11, 8, 0));
  for (TTestCellImage *image : {&edges, static_cast<TTestCellImage *>(&asking)}) {
    image->SetCellRows({0, 1, 3, 6, 8});
    image->CacheLinearAndLuminance();
    image->LimitErrorInsideBlock = true;
  }
  for (int method = 1; method <= 8; ++method)
    for (bool mirror : {false, true})
      for (int32_t cellY = -1; cellY <= edges.CellRows(); ++cellY)
        for (int32_t cellX = -1; cellX <= edges.CellColumns(); ++cellX) {
          for (TTestCellImage *image : {&edges, static_cast<TTestCellImage *>(&asking)}) {
            image->SetMirror(mirror);
            image->CellDiffusion->Mirror = mirror;
            image->CellX = cellX;
            image->CellY = cellY;
            for (int32_t y = 0; y < 8; ++y)
              for (int32_t x = 0; x < 11; ++x) {
                const double e = 1 + x + 16 * y;
                if ((x + y) % 3 == 0)
                  image->DiffuseCellGrayError(x, y, static_cast<TPxDitherMethod>(method), e, {0.5, 0.25, 2});
                else
                  image->DiffuseCellError(x, y, static_cast<TPxDitherMethod>(method), {e, 2 * e, 3 * e},
                                          {0.5, 0.25, 2});
              }
            image->SetMirror(false);
            image->CellDiffusion->Mirror = false;
          }
          for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 11; ++x) {
              ASSERT_EQ(Lin(edges, x, y), Lin(asking, x, y))
                  << "pixel " << x << "," << y << " method " << method << " cell " << cellX << "," << cellY;
              ASSERT_EQ(*edges.CellDiffusion->GetDiffusion(x, y), *asking.CellDiffusion->GetDiffusion(x, y))
                  << "parked " << x << "," << y << " method " << method << " cell " << cellX << "," << cellY;
            }
        }
}

TEST(CellDiffusion, ApplyScalesChannelByChannelAndClearEmpties) {
  auto image = BlackImage(16, 8);
  *image->CellDiffusion->GetDiffusion(3, 2) = {0.25, 0.5, -0.5};
  image->ApplyCellDiffusion({0, 0, 8, 8}, {1, 0.5, 0});
  EXPECT_EQ(Lin(*image, 3, 2), (TPxLinRGBColor{0.25, 0.25, 0}));
  // The entries stay; Clear empties them.
  EXPECT_EQ(image->CellDiffusion->GetDiffusion(3, 2)->R, 0.25);
  image->CellDiffusion->Clear();
  EXPECT_EQ(*image->CellDiffusion->GetDiffusion(3, 2), (TPxLinRGBColor{0, 0, 0}));
}

// ---- The scratch image ----

TEST(CellHelper, BorderOfANarrowLastColumn) {
  // 18 pixels wide: the last column is 2 wide.  A bright cell dithered to black pushes error out.
  auto image = std::make_unique<TTestCellImage>(8, 8, Solid(18, 8, 0xFFFFFF));
  image->CacheLinearAndLuminance();
  TPxCellHelper &h = *image->Helper;
  TRect rect = image->ScanCellRect(2, 0, false);
  ASSERT_EQ(rect.Width(), 2);
  h.LoadCell(rect);
  EXPECT_EQ(h.BorderError(rect), 0);
  auto options = pxtest::Options(TPxDitherMethod::JarvisJudiceNinke, 100, false);
  TPxPalette256 black;
  black.AddRGB(0, 0, 0);
  h.TrialDither(nullptr, *options, &black, rect.Width(), rect.Height());
  // The border is columns 2 and 3 of rows 0..7 and rows 8 and 9 of columns 0..3; nothing lands further.
  double sum = 0;
  for (int32_t y = 0; y < h.Height(); ++y)
    for (int32_t x = 0; x < h.Width(); ++x) {
      TPxLinRGBColor v = h.PixelData()[y * h.Width() + x].GetLinRGB();
      bool border = (y < 8 && (x == 2 || x == 3)) || (y >= 8 && x < 4);
      if (border) {
        sum = sum + (v.R * v.R + v.G * v.G + v.B * v.B);
      } else if (x >= 2) {
        EXPECT_EQ(v, LinBlack) << x << "," << y;
      }
    }
  EXPECT_GT(sum, 0);
  EXPECT_DOUBLE_EQ(h.BorderError(rect), sum);
  EXPECT_EQ(h.ColorRange, LinBlack);
  // The cell error is the squared distance of every cell pixel from black: 3 per pixel.
  EXPECT_EQ(h.CellError(rect), 16 * 3);
}

TEST(CellHelper, StoreCellWritesTheCornerBack) {
  auto image = BlackImage(16, 8);
  image->SetMirror(true);
  TPxCellHelper &h = *image->Helper;
  TRect rect = image->ScanCellRect(0, 0, true);
  h.LoadCell(rect);
  h.PixelData()[1].SetLinRGB({0.5, 0.25, 0.125}); // scratch (1, 0)
  h.StoreCell(rect);
  // Scan x 1 of a mirrored row is physical column 14.
  image->SetMirror(false);
  EXPECT_EQ(Lin(*image, 14, 0), (TPxLinRGBColor{0.5, 0.25, 0.125}));
}

// ---- Conversions ----

TEST(CellConversion, SerpentineRowsAlternateAndThePreviewKeepsTheLastDirection) {
  TTestCellImage image(8, 8, Solid(16, 192, 0x808080));
  TTestCellScreen screen(16, 192, 8, 8);
  auto options = CellOptions(TPxCellMethod::V1, TPxDitherMethod::FloydSteinberg, true);
  std::vector<int> mirroredRows;
  image.OnEncode = [&](TPxData *s, int32_t, int32_t cy, TPxCellPalette *) {
    if (s->Mirror() && (mirroredRows.empty() || mirroredRows.back() != cy))
      mirroredRows.push_back(cy);
  };
  auto preview = image.Convert(nullptr, *options, nullptr, &screen);
  std::vector<int> odd;
  for (int r = 1; r < 24; r += 2)
    odd.push_back(r);
  EXPECT_EQ(mirroredRows, odd);
  EXPECT_TRUE(preview->Mirror());
  EXPECT_TRUE(screen.Mirror());
}

TEST(CellConversion, OrderedOffsetsDependOnTheScanPosition) {
  // Linear grey 0.5 everywhere, one black-and-white candidate: the offsets -0.125, 0.375, 0.625, 0.125
  // make (0, 0) black and the other three white; nothing is diffused, so the pattern repeats.
  auto options = CellOptions(TPxCellMethod::V1, TPxDitherMethod::Ordered2x2, false);
  TTestCellImage image(8, 8, Solid(16, 8, 0xBCBCBC));
  image.MakeList = [](TPxPalette256 &p) {
    auto *list = new TPxCellPaletteList;
    list->Add(std::make_unique<TPxCellPaperIncPalette>(p, 0, 7));
    return list;
  };
  auto preview = image.Convert(nullptr, *options, nullptr, nullptr);
  struct Case {
    int32_t x, y, expected;
  };
  for (Case c :
       {Case{0, 0, 0}, Case{0, 1, 7}, Case{1, 0, 7}, Case{1, 1, 7}, Case{2, 0, 0}, Case{10, 4, 0}, Case{11, 5, 7}})
    EXPECT_EQ(preview->GetPixel(c.x, c.y), c.expected) << c.x << "," << c.y;
}

struct UsableCase {
  TPxCellMethod method;
  int32_t expected; // preview value of every pixel
  friend void PrintTo(const UsableCase &c, std::ostream *os) { *os << "V" << (int)c.method + 1; }
};

class CellUsableTest : public ::testing::TestWithParam<UsableCase> {};

// A red picture; candidates white only (usable) and red only (not usable).  V1 never takes red, V2 does.
TEST_P(CellUsableTest, UsableFlag) {
  const UsableCase &c = GetParam();
  auto options = CellOptions(c.method, TPxDitherMethod::FloydSteinberg);
  TTestCellImage image(8, 8, Solid(16, 16, 0xFF0000));
  image.MakeList = [](TPxPalette256 &p) {
    auto *list = new TPxCellPaletteList;
    list->Add(std::make_unique<TPxCellPaperIncPalette>(p, -1, 7, true, 0));
    list->Add(std::make_unique<TPxCellPaperIncPalette>(p, -1, 4, true, 0));
    list->GetPalette(1).Usable = false;
    return list;
  };
  auto preview = image.Convert(nullptr, *options, nullptr, nullptr);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x)
      ASSERT_EQ(preview->GetPixel(x, y), c.expected) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Cases, CellUsableTest,
                         ::testing::Values(UsableCase{TPxCellMethod::V1, 7}, UsableCase{TPxCellMethod::V2, 4}));

// The default writer dithers a cell on copies of its pixels and of the pixels and carried entries its
// kernel reaches; an image that routes every share itself (here by the default rule) takes the writer that
// handles one share at a time.  Both leave the same preview, screen, pixels and carried error, bit for bit:
// every method, the error limited inside the cells or not, at their boundary or not, serpentine or not, two
// strengths, a narrow last column and row, and cell rows of their own heights.
TEST(CellConversion, TheWriterOnCopiesEqualsTheWriterShareByShare) {
  struct TOutcome {
    TCellResult Written;
    std::vector<TPxLinRGBColor> Pixels, Carried;
  };
  const TBitmap32 picture = pxtest::PhotoPiece("baboon.jpg", 40, 40, 27, 21);
  auto convert = [&](TTestCellImage &AImage, TPxDestEngineOptions &AOptions, bool AOwnRows) {
    if (AOwnRows)
      AImage.SetCellRows({0, 2, 3, 6, 9, 12, 15, 18, 21});
    TTestCellScreen screen(picture.Width(), picture.Height(), AImage.CellWidth(), AImage.CellHeight());
    auto options = PxCreateOptions<TPxDestEngineOptions>();
    options->Assign(AOptions);
    std::unique_ptr<TPxBitmap> preview = AImage.Convert(nullptr, *options, nullptr, AOwnRows ? nullptr : &screen);
    TOutcome out;
    out.Written.Screen = screen.Memory;
    preview->SetMirror(false);
    for (int32_t y = 0; y < preview->Height(); ++y)
      for (int32_t x = 0; x < preview->Width(); ++x)
        out.Written.Preview.push_back(preview->GetPixel(x, y));
    for (size_t i = 0; i < AImage.PixelCount(); ++i)
      out.Pixels.push_back(AImage.PixelData()[i].GetLinRGB());
    out.Carried.assign(AImage.CellDiffusion->Entries(), AImage.CellDiffusion->Entries() + AImage.PixelCount());
    return out;
  };
  auto sameBits = [](const std::vector<TPxLinRGBColor> &a, const std::vector<TPxLinRGBColor> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(TPxLinRGBColor)) == 0;
  };
  for (int method = 0; method <= 9; ++method)
    for (int variant = 0; variant < 16; ++variant) {
      const bool inside = variant & 1, boundary = variant & 2, serpentine = variant & 4, ownRows = variant & 8;
      SCOPED_TRACE(testing::Message() << "method " << method << (inside ? ", limited inside" : "")
                                      << (boundary ? ", limited at the boundary" : "")
                                      << (serpentine ? ", serpentine" : "") << (ownRows ? ", own cell rows" : ""));
      auto options = CellOptions(TPxCellMethod::V1, static_cast<TPxDitherMethod>(method), serpentine);
      options->SetLimitErrorInsideBlock(inside);
      options->SetLimitErrorAtBlockBoundary(boundary);
      options->SetErrorDiffusion(method % 2 ? 100 : 55);
      const int32_t cw = ownRows ? 4 : 8, ch = ownRows ? 3 : 8;
      TTestCellImage copies(cw, ch, picture);
      TAskingImage shares(cw, ch, picture);
      const TOutcome a = convert(copies, *options, ownRows), b = convert(shares, *options, ownRows);
      EXPECT_EQ(a.Written, b.Written);
      EXPECT_TRUE(sameBits(a.Pixels, b.Pixels));
      EXPECT_TRUE(sameBits(a.Carried, b.Carried));
    }
}

TEST(CellConversion, LimitAtBoundaryLetsASingleColourWinnerTakeNoCarriedError) {
  auto palette = Palette16();
  for (bool limit : {true, false}) {
    auto image = std::make_unique<TTestCellImage>(8, 8, Solid(16, 8, 0x808080));
    image->CacheLinearAndLuminance();
    auto options = CellOptions(TPxCellMethod::V1, TPxDitherMethod::FloydSteinberg);
    image->TrialOptions = PxCreateOptions<TPxDestEngineOptions>();
    image->TrialOptions->Assign(*options);
    image->LimitErrorAtBlockBoundary = limit;
    TPxCellPaletteList list;
    list.Add(std::make_unique<TPxCellPaperIncPalette>(*palette, -1, 8, true, 0)); // dark grey only
    image->SetPaletteList(&list);
    TRect rect = image->ScanCellRect(1, 0, false);
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 8; x < 16; ++x)
        *image->CellDiffusion->GetDiffusion(x, y) = {0.125, 0.125, 0.125};
    TPxLinRGBColor before = Lin(*image, 9, 3);
    TPxCellPalette *chosen = nullptr;
    TPxLinRGBColor range{1, 1, 1};
    image->ChooseCellPalette(1, 0, rect, chosen, range);
    EXPECT_EQ(chosen, &list.GetPalette(0));
    EXPECT_EQ(range, LinBlack);
    TPxLinRGBColor after = Lin(*image, 9, 3);
    EXPECT_EQ(after.R, limit ? before.R : before.R + 0.125) << "limit " << limit;
    image->SetPaletteList(nullptr);
  }
}

TEST(CellConversion, CellMethodTwoIsAnInternalErrorAndTheListGoesBack) {
  auto options = CellOptions(TPxCellMethod::V1, TPxDitherMethod::FloydSteinberg);
  options->SetCellMethod(static_cast<TPxCellMethod>(2));
  TTestCellImage image(8, 8, Solid(16, 16, 0x123456));
  ExpectInternalError([&] { image.Convert(nullptr, *options, nullptr, nullptr); }, "method 2");
  EXPECT_TRUE(image.PreviewCreated);
  EXPECT_EQ(image.FreedLists, 1);
}

struct EmptyListCase {
  const char *name;
  TPxCellMethod method;
  bool withUnusable;   // one candidate whose Usable flag is off, else none at all
  const char *message; // nullptr: the conversion succeeds
  friend void PrintTo(const EmptyListCase &c, std::ostream *os) { *os << c.name; }
};

class CellEmptyListTest : public ::testing::TestWithParam<EmptyListCase> {};

// Without candidates no cell could be written: the conversion says so instead of indexing -1 or leaving
// cells unconverted.
TEST_P(CellEmptyListTest, ClearErrorOrConversion) {
  const EmptyListCase &c = GetParam();
  auto options = CellOptions(c.method, TPxDitherMethod::FloydSteinberg);
  TTestCellImage image(8, 8, Solid(16, 16, 0x123456));
  image.MakeList = [&c](TPxPalette256 &p) {
    auto *list = new TPxCellPaletteList;
    if (c.withUnusable) {
      list->Add(std::make_unique<TPxCellPaperIncPalette>(p, 0, 7));
      list->GetPalette(0).Usable = false;
    }
    return list;
  };
  TTestCellScreen screen(16, 16, 8, 8);
  if (!c.message) {
    EXPECT_NO_THROW(image.Convert(nullptr, *options, nullptr, &screen));
    // Every cell got its attribute.
    for (int32_t i = 0; i < 4; ++i)
      EXPECT_EQ(screen.Memory[2 * 16 + i], 0x07) << i;
  } else {
    ExpectRaises<Exception>([&] { image.Convert(nullptr, *options, nullptr, &screen); }, c.message);
    EXPECT_FALSE(image.PreviewCreated);
  }
  EXPECT_EQ(image.FreedLists, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CellEmptyListTest,
    ::testing::Values(EmptyListCase{"V1Empty", TPxCellMethod::V1, false, "The cell palette list is empty"},
                      EmptyListCase{"V2Empty", TPxCellMethod::V2, false, "The cell palette list is empty"},
                      EmptyListCase{"V1NoneUsable", TPxCellMethod::V1, true,
                                    "The cell palette list holds no usable cell palette"},
                      EmptyListCase{"V2NoneUsable", TPxCellMethod::V2, true, nullptr}),
    TNameField());

TEST(CellConversion, LightnessFixIsAppliedOnceAndCleared) {
  auto options = CellOptions(TPxCellMethod::V2, TPxDitherMethod::None);
  options->SetLightnessFix(50);
  options->SetSaturationFix(-20);
  // Black lightened by 50 % is linear 0.5, nearer the dark grey (64) of the candidate than black.
  TTestCellImage image(8, 8, Solid(8, 8, 0));
  image.MakeList = [](TPxPalette256 &p) {
    auto *list = new TPxCellPaletteList;
    list->Add(std::make_unique<TPxCellPaperIncPalette>(p, 0, 8));
    return list;
  };
  auto preview = image.Convert(nullptr, *options, nullptr, nullptr);
  EXPECT_EQ(preview->GetPixel(0, 0), 8);
  EXPECT_EQ(options->LightnessFix(), 0);
  EXPECT_EQ(options->SaturationFix(), 0);
}

// What the start of a conversion leaves for the cell walk, as a platform's hooks see it, and what it leaves
// in the options.
struct TStartSeen {
  int BeforeConvertCalls = 0;
  TPxLinRGBColor AtBeforeConvert{-1, -1, -1};
  TPxLinRGBColor AtPreview{-1, -1, -1};
  bool TrialOptions = false;
  bool TrialSerpentine = true;
  int32_t TrialLightnessFix = -1;
  int32_t LightnessFix = -1, SaturationFix = -1;
  friend bool operator==(const TStartSeen &, const TStartSeen &) = default;
  friend void PrintTo(const TStartSeen &s, std::ostream *os) {
    *os << "BeforeConvert " << s.BeforeConvertCalls << " at (" << s.AtBeforeConvert.R << ", " << s.AtBeforeConvert.G
        << ", " << s.AtBeforeConvert.B << "), preview at (" << s.AtPreview.R << ", " << s.AtPreview.G << ", "
        << s.AtPreview.B << "), trial options " << s.TrialOptions << " serpentine " << s.TrialSerpentine
        << " lightness " << s.TrialLightnessFix << ", options' fixes " << s.LightnessFix << ", " << s.SaturationFix;
  }
};

// Pixel (0, 0) when BeforeConvert runs and when the preview is made (the start done, no cell yet).
template <class TImage> class TStartProbe : public TImage {
public:
  using TImage::TImage;
  TStartSeen Seen;

  void BeforeConvert() override {
    ++Seen.BeforeConvertCalls;
    Seen.AtBeforeConvert = this->GetPixels(0, 0)->GetLinRGB();
  }
  std::unique_ptr<TPxBitmap> CreatePreviewBitmap() override {
    Seen.AtPreview = this->GetPixels(0, 0)->GetLinRGB();
    Seen.TrialOptions = this->TrialOptions != nullptr;
    if (this->TrialOptions) {
      Seen.TrialSerpentine = this->TrialOptions->SerpentineScanning();
      Seen.TrialLightnessFix = this->TrialOptions->LightnessFix();
    }
    return TImage::CreatePreviewBitmap();
  }
};

// Both starts apply the fixes once, make the picture grey in grey mode and make trial options without the
// serpentine scan, dropped when the conversion ends.  The single-cell conversion then clears the fixes in
// the options (V2's pre-dithering reads them again) and calls BeforeConvert on the picture in colour; the
// double-cell conversion leaves both fixes in the options and calls no BeforeConvert.
TEST(CellConversion, StartsOfTheSingleAndTheDoubleCellConversion) {
  const TBitmap32 picture = Solid(16, 8, 0xC02020);
  TPxImage expected(picture);
  expected.ApplyLightnessSaturation(30, -40);
  const TPxLinRGBColor fixed = expected.GetPixels(0, 0)->GetLinRGB();
  expected.MakeGray();
  const TPxLinRGBColor grey = expected.GetPixels(0, 0)->GetLinRGB();
  ASSERT_NE(fixed.R, fixed.G);

  const auto convert = [](auto &AImage) {
    auto options = CellOptions(TPxCellMethod::V1, TPxDitherMethod::FloydSteinberg);
    options->SetUseAsGrayPalette(true);
    options->SetLightnessFix(30);
    options->SetSaturationFix(-40);
    AImage.Convert(nullptr, *options, nullptr, nullptr);
    EXPECT_FALSE(AImage.TrialOptions);
    TStartSeen seen = AImage.Seen;
    seen.LightnessFix = options->LightnessFix();
    seen.SaturationFix = options->SaturationFix();
    return seen;
  };
  TStartProbe<TTestCellImage> single(8, 8, picture);
  TStartProbe<TTestDoubleCellImage> pairs(8, 8, picture);
  TStartSeen seen;
  seen.BeforeConvertCalls = 1;
  seen.AtBeforeConvert = fixed;
  seen.AtPreview = grey;
  seen.TrialOptions = true;
  seen.TrialSerpentine = false;
  seen.TrialLightnessFix = seen.LightnessFix = seen.SaturationFix = 0;
  EXPECT_EQ(convert(single), seen);
  seen.BeforeConvertCalls = 0;
  seen.AtBeforeConvert = {-1, -1, -1};
  seen.TrialLightnessFix = seen.LightnessFix = 30;
  seen.SaturationFix = -40;
  EXPECT_EQ(convert(pairs), seen);
}

// Whole conversions at every level of the vector code the processor executes give the plain path's screens and
// previews: cell methods V1 and V2, double cells, kernels dividing by powers of two and by 48 (the reciprocal
// quotients of four lanes), the ordered offsets, colour and grey, the carried error applied after and before the
// choice, cells of 8 x 8, 8 x 1 (the group trials' row of registers) and 4 x 2.
TEST(CellConversion, EveryLevelOfTheVectorCodeConvertsAsThePlainPath) {
  const TBitmap32 picture = pxtest::PhotoPiece("baboon.jpg", 60, 40, 40, 24);
  struct TCase {
    TPxCellMethod Method;
    TPxDitherMethod Dither;
    bool Grey, Boundary, Double;
    int32_t CellWidth, CellHeight;
  };
  std::vector<TCase> cases;
  for (const auto dither : {TPxDitherMethod::FloydSteinberg, TPxDitherMethod::JarvisJudiceNinke,
                            TPxDitherMethod::Atkinson, TPxDitherMethod::Ordered2x2})
    for (const auto &size : {std::pair{8, 8}, std::pair{8, 1}, std::pair{4, 2}}) {
      for (const bool boundary : {true, false})
        cases.push_back({TPxCellMethod::V1, dither, false, boundary, false, size.first, size.second});
      cases.push_back({TPxCellMethod::V1, dither, true, true, false, size.first, size.second});
      cases.push_back({TPxCellMethod::V2, dither, false, true, false, size.first, size.second});
      cases.push_back({TPxCellMethod::V1, dither, false, false, true, size.first, size.second});
    }
  TSimdLevelGuard guard;
  for (const TCase &c : cases) {
    auto options = CellOptions(c.Method, c.Dither);
    options->SetUseAsGrayPalette(c.Grey);
    options->SetLimitErrorAtBlockBoundary(c.Boundary);
    const auto convert = [&] {
      return c.Double ? ConvertWith<TTestDoubleCellImage>(picture, *options, nullptr, c.CellWidth, c.CellHeight)
                      : ConvertWith<TTestCellImage>(picture, *options, nullptr, c.CellWidth, c.CellHeight);
    };
    guard.Set(TPxSimdLevel::slOff);
    const TCellResult plain = convert();
    for (const TPxSimdLevel level : TestedSimdLevels()) {
      guard.Set(level);
      EXPECT_TRUE(convert() == plain) << PxSimdLevelName(level) << ": method " << static_cast<int>(c.Method)
                                      << ", dither " << static_cast<int>(c.Dither) << ", grey " << c.Grey
                                      << ", boundary " << c.Boundary << ", double cells " << c.Double << ", cells "
                                      << c.CellWidth << "x" << c.CellHeight;
    }
  }
}

TEST(CellConversion, CarriedErrorStartsEmptyInEveryConversion) {
  auto options = CellOptions(TPxCellMethod::V1, TPxDitherMethod::FloydSteinberg);
  options->SetLimitErrorAtBlockBoundary(false);
  TBitmap32 picture = pxtest::PhotoPiece("baboon.jpg", 100, 100, 24, 16);
  TCellResult expected = ConvertWith(picture, *options);
  TTestCellImage image(8, 8, picture);
  for (int32_t i = 0; i < 24 * 16; ++i)
    *image.CellDiffusion->GetDiffusion(i % 24, i / 24) = {0.3, -0.2, 0.1};
  TTestCellScreen screen(24, 16, 8, 8);
  image.Convert(nullptr, *options, nullptr, &screen);
  screen.SetMirror(false);
  EXPECT_EQ(screen.Memory, expected.Screen);
}

// A program that keeps conversion memory (the window's live preview) converts again in the planes of the
// last conversion: the working image and the carried error take the blocks the first conversion freed,
// even when other memory of that size was taken in between, and the results stay the same.  (Where both
// planes lie on one whole huge page each, the two blocks are alike and either plane may take either.)
TEST(CellConversion, ASecondConversionReusesTheFirstOnesPlanes) {
  PxKeepConversionMemory();
  auto options = CellOptions(TPxCellMethod::V1, TPxDitherMethod::FloydSteinberg);
  options->SetLimitErrorAtBlockBoundary(false);
  // 256 x 192: a carried-error plane of more than 1 MiB.
  const TBitmap32 picture = pxtest::PhotoPiece("baboon.jpg", 0, 0, 256, 192);
  struct TRun {
    const void *Pixels, *Error;
    TCellResult Result;
  };
  const auto run = [&] {
    TRun r{};
    r.Result = ConvertWith<TTestCellImage>(picture, *options, [&](TTestCellImage &AImage) {
      r.Pixels = AImage.PixelData();
      r.Error = AImage.CellDiffusion->GetDiffusion(0, 0);
    });
    return r;
  };
  const TRun first = run();
  // Blocks of the planes' sizes taken meanwhile would receive the freed memory from the allocator.
  std::vector<char> other1(static_cast<size_t>(256) * 192 * sizeof(TPxColorValue), 1);
  std::vector<char> other2(static_cast<size_t>(256) * 192 * sizeof(TPxLinRGBColor), 2);
  const TRun second = run();
  EXPECT_NE(first.Pixels, first.Error);
  EXPECT_TRUE((second.Pixels == first.Pixels && second.Error == first.Error) ||
              (second.Pixels == first.Error && second.Error == first.Pixels));
  EXPECT_TRUE(second.Result == first.Result);
}

TEST(CellConversion, CancelledBeforeTheFirstCell) {
  std::atomic<uint8_t> cancel{1};
  for (TPxCellMethod method : {TPxCellMethod::V1, TPxCellMethod::V2}) {
    auto options = CellOptions(method, TPxDitherMethod::FloydSteinberg);
    TTestCellImage image(8, 8, Solid(16, 16, 0x123456));
    EXPECT_THROW(image.Convert(&cancel, *options, nullptr, nullptr), EAbort);
    EXPECT_EQ(image.FreedLists, 1);
    EXPECT_FALSE(image.TrialOptions);
  }
}

// Both cell writers give each pixel the entry of the winner that the winner's palette finds nearest (by
// luminance in grey mode) to the pixel as it stands then (V1: offset and error included), and V1 leaves
// the pixel that entry's colour: compact cell palettes of one and two colours and full ones of three and six.
TEST(CellConversion, WritersTakeTheEntryThePaletteFindsNearest) {
  struct TCase {
    TPxCellMethod method;
    TPxDitherMethod dither;
  };
  // Cells per method and number of entries of their winner.
  int entries[2][7] = {};
  for (const TCase &c : {TCase{TPxCellMethod::V2, TPxDitherMethod::FloydSteinberg},
                         TCase{TPxCellMethod::V1, TPxDitherMethod::FloydSteinberg},
                         TCase{TPxCellMethod::V1, TPxDitherMethod::Ordered2x2}})
    for (bool grey : {false, true}) {
      SCOPED_TRACE(testing::Message() << "method " << static_cast<int>(c.method) << ", dither "
                                      << static_cast<int>(c.dither) << (grey ? ", grey" : ", colour"));
      auto options = CellOptions(c.method, c.dither);
      options->SetUseAsGrayPalette(grey);
      // The top four rows in platform colour 5, which a single-colour candidate matches exactly.
      TBitmap32 picture = pxtest::PhotoPiece("baboon.jpg", 40, 40, 48, 32);
      for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 48; ++x)
          picture.SetPixel(x, y, 0xFFFF00FFu);
      TTestCellImage image(8, 2, picture);
      image.MakeList = [](TPxPalette256 &p) {
        auto *list = new TPxCellPaletteList;
        for (int i = 0; i < 16; i += 5)
          list->Add(std::make_unique<TPxCellPaperIncPalette>(p, -1, i, true, 0));
        for (int i = 0; i + 9 < 16; i += 3)
          list->Add(std::make_unique<TPxCellPaperIncPalette>(p, i, i + 9));
        for (const std::vector<int> &colours : {std::vector<int>{1, 6, 12}, std::vector<int>{0, 3, 5, 9, 10, 15}}) {
          auto cell = std::make_unique<TPxCellPalette>();
          for (int k : colours)
            cell->Palette().AddColor(*p.GetPColor(k));
          cell->Palette().PrepareCaches();
          list->Add(std::move(cell));
        }
        return list;
      };
      image.OnEncode = [&](TPxData *, int32_t, int32_t, TPxCellPalette *cell) {
        ++entries[static_cast<int>(c.method)][cell->EntryCount()];
      };
      // The pixel written last, checked once the writer has moved on: the kernels never reach back to it.
      // Held by address, as serpentine rows mirror the coordinates.
      struct {
        int32_t x = -1, y = -1;
        TPxColorValue *pixel = nullptr;
        TPxCellPalette *cell = nullptr;
        int32_t k = -1;
      } last;
      auto checkLast = [&] {
        if (c.method != TPxCellMethod::V1 || !last.cell)
          return;
        const TPxLinRGBColor got = last.pixel->GetLinRGB();
        const TPxLinRGBColor want = last.cell->Palette().GetLinRGB(last.k);
        EXPECT_TRUE(got.R == want.R && got.G == want.G && got.B == want.B) << last.x << "," << last.y;
      };
      int32_t written = 0;
      image.OnPreviewPixel = [&](int32_t x, int32_t y, TPxCellPalette *cell, int32_t k) {
        checkLast();
        TPxColorValue &q = *image.GetPixels(x, y);
        ASSERT_EQ(k, grey ? cell->Palette().FindNearestByLuminance(q) : cell->Palette().FindNearestColor(q))
            << x << "," << y;
        last = {x, y, &q, cell, k};
        ++written;
      };
      image.Convert(nullptr, *options, nullptr, nullptr);
      checkLast();
      EXPECT_EQ(written, 48 * 32);
    }
  // The picture made each writer meet compact palettes and full ones.
  for (const int *counts : entries) {
    EXPECT_GT(counts[1] + counts[2], 0);
    EXPECT_GT(counts[3] + counts[6], 0);
  }
}

TEST(CellConversion, ProgressCountsEveryCell) {
  for (TPxCellMethod method : {TPxCellMethod::V1, TPxCellMethod::V2}) {
    auto options = CellOptions(method, TPxDitherMethod::FloydSteinberg);
    TTestCellImage image(8, 8, Solid(20, 12, 0x123456));
    TPxDestProgress progress;
    std::vector<int32_t> seen;
    image.OnProgress = [&seen](int32_t done) { seen.push_back(done); };
    image.Convert(nullptr, *options, &progress, nullptr);
    int32_t total = 0, done = 0;
    progress.GetProgress(total, done);
    EXPECT_EQ(total, 6);
    EXPECT_EQ(done, 6);
    EXPECT_EQ(seen.size(), 7u);
  }
}

} // namespace
