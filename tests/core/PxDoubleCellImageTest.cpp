// Double-cell conversion on the test platform: the pair's list choice, its edge cases and failures.
#include "ExpectRaises.h"
#include "ProcessorCountGuard.h"
#include "PxCellFixtures.h"
#include "PxImageFixtures.h"
#include "PxProgress.h"
#include "PxThreadJob.h"
#include "TestNames.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

using namespace pxcelltest;

namespace {

// A list of single-colour candidates of the given platform entries.
std::unique_ptr<TPxCellPaletteList> Singles(TPxPalette256 &APalette, std::initializer_list<int> AColors) {
  auto list = std::make_unique<TPxCellPaletteList>();
  for (int c : AColors)
    list->Add(std::make_unique<TPxCellPaperIncPalette>(APalette, -1, c, true, 0));
  return list;
}

// A picture of 8 x 8 cells, each one colour ($RRGGBB), row by row.
TBitmap32 Cells(int32_t columns, const std::vector<uint32_t> &colors) {
  int32_t rows = static_cast<int32_t>(colors.size()) / columns;
  TBitmap32 b(columns * 8, rows * 8);
  for (int32_t y = 0; y < rows * 8; ++y)
    for (int32_t x = 0; x < columns * 8; ++x)
      b.SetPixel(x, y, 0xFF000000u | colors[static_cast<size_t>((y / 8) * columns + x / 8)]);
  return b;
}

// The preview value of each cell (its top-left pixel), row by row.
std::vector<int32_t> CellValues(const TCellResult &r, int32_t columns) {
  std::vector<int32_t> v;
  int32_t width = columns * 8;
  int32_t rows = static_cast<int32_t>(r.Preview.size()) / width / 8;
  for (int32_t cy = 0; cy < rows; ++cy)
    for (int32_t cx = 0; cx < columns; ++cx)
      v.push_back(r.Preview[static_cast<size_t>(cy * 8 * width + cx * 8)]);
  return v;
}

constexpr uint32_t Black = 0x000000, White = 0xFFFFFF, Red = 0xFF0000;

TEST(DoubleCells, OneListConvertsLikeMethodV1) {
  TBitmap32 picture = pxtest::PhotoPiece("baboon.jpg", 40, 60, 70, 43);
  for (bool limit : {true, false}) {
    auto options = CellOptions(TPxCellMethod::V1, TPxDitherMethod::FloydSteinberg);
    options->SetLimitErrorAtBlockBoundary(limit);
    EXPECT_TRUE(ConvertWith<TTestDoubleCellImage>(picture, *options) == ConvertWith(picture, *options))
        << "limit at boundary " << limit;
  }
}

struct PairCase {
  const char *name;
  int32_t columns;
  std::vector<uint32_t> colors;  // physical cells, row by row
  std::vector<int32_t> expected; // preview value per physical cell
  friend void PrintTo(const PairCase &c, std::ostream *os) { *os << c.name; }
};

class DoubleCellPairTest : public ::testing::TestWithParam<PairCase> {};

// Two lists: black or white (0), red or black (1).  No diffusion, so a cell's least score is the plain
// distance to its nearest colour; serpentine scanning mirrors the second row, whose pairs count from the
// physical right edge.
TEST_P(DoubleCellPairTest, ListChosenForBothCells) {
  TProcessorCountGuard count;
  const PairCase &c = GetParam();
  auto options = CellOptions(TPxCellMethod::V1, TPxDitherMethod::None, true);
  auto setUp = [](TTestDoubleCellImage &image) {
    image.ListCount = 2;
    image.MakeList = [](TPxPalette256 &p, int32_t i) { return i == 0 ? Singles(p, {0, 7}) : Singles(p, {4, 0}); };
  };
  for (int processors : {1, 8}) {
    count.Set(processors);
    TCellResult r = ConvertWith<TTestDoubleCellImage>(Cells(c.columns, c.colors), *options, setUp);
    EXPECT_EQ(CellValues(r, c.columns), c.expected) << processors << " processors";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoubleCellPairTest,
    ::testing::Values(
        // The lone third cell chooses by itself; equal sums of the black pair keep list 0.
        PairCase{"LoneLastCell", 3, {Black, Black, Red, Red, Black, Black}, {0, 0, 4, 4, 0, 0}},
        // White and red together: list 0 costs the red cell 1 per pixel, list 1 the white cell 2.
        PairCase{"PairOutvotesACell", 3, {White, Red, Black, Black, Red, White}, {7, 0, 0, 0, 0, 7}},
        // Four columns: two pairs per row, mirrored pairs are physical (3, 2) and (1, 0).
        PairCase{"TwoPairsPerRow", 4, {Red, Red, White, Black, Black, White, Red, Red}, {4, 4, 7, 0, 0, 7, 4, 4}}),
    TNameField());

// Two lists of the same colours: every pair takes the earlier, in the serial and the parallel choice.
TEST(DoubleCells, EqualSumsKeepTheEarlierList) {
  TProcessorCountGuard count;
  TBitmap32 picture = pxtest::PhotoPiece("baboon.jpg", 10, 10, 48, 16);
  auto options = CellOptions(TPxCellMethod::V1, TPxDitherMethod::FloydSteinberg);
  for (int processors : {1, 8}) {
    count.Set(processors);
    std::map<TPxCellPalette *, int32_t> owner;
    int32_t encoded = 0, fromFirst = 0;
    ConvertWith<TTestDoubleCellImage>(picture, *options, [&](TTestDoubleCellImage &image) {
      image.ListCount = 2;
      image.MakeList = [&owner](TPxPalette256 &p, int32_t i) {
        auto list = std::make_unique<TTestCellList>(p);
        for (int32_t k = 0; k < list->Count(); ++k)
          owner[&list->GetPalette(k)] = i;
        return list;
      };
      image.OnEncode = [&](TPxData *, int32_t, int32_t, TPxCellPalette *cell) {
        ++encoded;
        fromFirst += owner[cell] == 0;
      };
    });
    EXPECT_EQ(encoded, 12);
    EXPECT_EQ(fromFirst, 12) << processors << " processors";
  }
}

// LightnessFix 20 in the options the conversion is given: the picture is lightened, and those options
// still hold 20 afterwards (and the saturation fix they held).
TEST(DoubleCells, LightnessIsAppliedAndTheOptionsKeepIt) {
  auto options = CellOptions(TPxCellMethod::V2, TPxDitherMethod::None);
  options->SetLightnessFix(20);
  options->SetSaturationFix(-30);
  // Black lightened by 20 % is linear 0.2, nearer the dark grey (64) than black.
  TTestDoubleCellImage image(8, 8, Cells(1, {Black}));
  image.MakeList = [](TPxPalette256 &p, int32_t) { return Singles(p, {0, 8}); };
  TPxDestProgress progress;
  std::unique_ptr<TPxBitmap> preview = image.Convert(nullptr, *options, &progress, nullptr);
  EXPECT_EQ(preview->GetPixel(0, 0), 8);
  EXPECT_EQ(options->LightnessFix(), 20);
  EXPECT_EQ(options->SaturationFix(), -30);
}

struct DoubleFailureCase {
  const char *name;
  int32_t lists;
  bool usable;
  const char *message;
  friend void PrintTo(const DoubleFailureCase &c, std::ostream *os) { *os << c.name; }
};

class DoubleCellFailureTest : public ::testing::TestWithParam<DoubleFailureCase> {};

TEST_P(DoubleCellFailureTest, ClearError) {
  const DoubleFailureCase &c = GetParam();
  auto options = CellOptions(TPxCellMethod::V1, TPxDitherMethod::FloydSteinberg);
  TTestDoubleCellImage image(8, 8, Cells(2, {Black, White}));
  image.ListCount = c.lists;
  image.MakeList = [&c](TPxPalette256 &p, int32_t) {
    auto list = Singles(p, {0, 7});
    for (int32_t k = 0; k < list->Count(); ++k)
      list->GetPalette(k).Usable = c.usable;
    return list;
  };
  ExpectRaises<Exception>([&] { image.Convert(nullptr, *options, nullptr, nullptr); }, c.message);
  EXPECT_FALSE(image.PreviewCreated);
  EXPECT_EQ(image.PaletteListsCount(), 0);
  EXPECT_FALSE(image.TrialOptions);
}

INSTANTIATE_TEST_SUITE_P(Cases, DoubleCellFailureTest,
                         ::testing::Values(DoubleFailureCase{"NoList", 0, true, "The cell palette list is empty"},
                                           DoubleFailureCase{"NoUsableCandidate", 2, false,
                                                             "The cell palette list holds no usable cell palette"}),
                         TNameField());

} // namespace
