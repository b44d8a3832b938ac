// Flicker maps and the two-frame conversions of the working image.
#include "PxImageFlicker.h"

#include "PxBitmaps.h"
#include "PxImage.h"
#include "PxImageFixtures.h"
#include "PxScreens.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

using namespace pxtest;

namespace {

// The n x n mix palette of the colours: entry A * n + B is the mean of A and B.
void FillMix(TPxPalette256 &mix, std::initializer_list<TPxLinRGBColor> colors) {
  std::vector<TPxLinRGBColor> c(colors);
  for (const TPxLinRGBColor &a : c)
    for (const TPxLinRGBColor &b : c)
      mix.AddLinRGB(AverageLinRGB(a, b));
}

std::vector<int32_t> FrameValues(TPxBitmap &preview, int32_t index) {
  return Values(preview.Frames()->GetBitmap(index));
}

// 3 x 3: two rows of grey 0.5 (one frame lit), then black, white, grey.
std::unique_ptr<TPxImage> MonoFixture() {
  return LinImage(3, 3, {LinGray, LinGray, LinGray, LinGray, LinGray, LinGray, LinBlack, LinWhite, LinGray});
}

} // namespace

TEST(PxFlickMap, OffsetTable) {
  ASSERT_EQ(TPxFlickMap::OffsetCount(), 628);
  const TPxFlickOffset *o = TPxFlickMap::Offsets();
  const TPxFlickOffset first[] = {{0, -1, 1}, {-1, 0, 1}, {1, -1, 2}, {-1, -1, 2}, {0, -2, 4}, {-2, 0, 4}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(o[i].DX, first[i].DX) << i;
    EXPECT_EQ(o[i].DY, first[i].DY) << i;
    EXPECT_EQ(o[i].Distance, first[i].Distance) << i;
  }
  for (int i = 0; i < 628; ++i) {
    // Only pixels that precede in scan order, within radius 20, nearest first.
    EXPECT_TRUE(o[i].DY < 0 || (o[i].DY == 0 && o[i].DX < 0)) << i;
    EXPECT_EQ(o[i].Distance, o[i].DX * o[i].DX + o[i].DY * o[i].DY);
    EXPECT_LE(o[i].Distance, 400);
    if (i > 0) {
      EXPECT_LE(o[i - 1].Distance, o[i].Distance);
    }
  }
}

TEST(PxFlickMap, ChooseFrame) {
  struct Cell {
    int32_t x, y;
    double first, second;
  };
  struct Case {
    const char *what;
    int32_t x, y;
    std::vector<Cell> cells;
    uint8_t want;
  };
  const Case cases[] = {
      {"first pixel: checkerboard", 0, 0, {}, 1},
      {"no neighbours, odd/odd", 3, 3, {}, 1},
      {"no neighbours, even/odd", 2, 3, {}, 0},
      {"left neighbour lit the first frame", 3, 3, {{2, 3, 1, 0}}, 0},
      {"upper neighbour lit the second frame", 3, 3, {{3, 2, 0, 1}}, 1},
      {"near sums equal, ring of distance 4 holds one first-lit pixel", 3, 3, {{3, 1, 1, 0}}, 0},
      {"near sums equal, ring of distance 4 holds one second-lit pixel", 3, 3, {{3, 1, 0, 1}}, 1},
      {"a ring that balances falls back to the checkerboard", 2, 3, {{2, 1, 0, 1}, {0, 3, 1, 0}}, 0},
      {"the same ring unbalanced", 2, 3, {{2, 1, 0, 1}}, 1},
      {"the nearer ring decides", 3, 3, {{4, 2, 0, 1}, {3, 1, 1, 0}}, 1},
      {"steady pixels are not flickering", 3, 3, {{3, 1, 1, 1}, {3, 0, 0.5, 0.5}}, 1},
      {"luminances, not flags", 3, 3, {{2, 3, 0.25, 0.75}, {3, 2, 0.5, 0.125}}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TPxFlickMap map(5, 5);
    for (const Cell &cell : c.cells)
      map.SetCell(cell.x, cell.y, cell.first, cell.second);
    EXPECT_EQ(map.ChooseFrame(c.x, c.y), c.want);
  }

  TPxFlickMap map(4, 2);
  EXPECT_EQ(map.GetCell(-1, 0), nullptr);
  EXPECT_EQ(map.GetCell(4, 0), nullptr);
  EXPECT_EQ(map.GetCell(0, 2), nullptr);
  EXPECT_EQ(map.GetCell(0, -1), nullptr);
  map.SetMirror(true);
  map.SetCell(0, 1, 1, 0);
  EXPECT_EQ(map.CheckerFrame(0, 0), 0); // column 3 of 4
  map.SetMirror(false);
  EXPECT_EQ(map.GetCell(3, 1)->First, 1.0);
  EXPECT_EQ(map.CheckerFrame(0, 0), 1);
}

// Without diffusion the frames follow the map alone.  Worked out by hand (and with an independent
// script): row 0 left to right lights first, second, first; row 1, scanned right to left, alternates the
// other way; on row 2 black lights neither frame, white both, and the last grey pixel finds equal near
// sums, so the ring at distance 1 (its upper and left neighbours) decides for the first frame.
TEST(PxFlicker, MonoFramesAndScreen) {
  auto img = MonoFixture();
  auto o = Options(TPxDitherMethod::None, 100, true);
  std::vector<uint8_t> bytes(9, 0xEE);
  TPxScreen8 screen(3, 3, bytes.data());
  auto preview = img->ConvertToFlickerMono(nullptr, *o, &screen);
  ASSERT_NE(dynamic_cast<TPxBitmap4 *>(preview.get()), nullptr);
  EXPECT_EQ(Values(*preview), (std::vector<int32_t>{1, 1, 1, 1, 1, 1, 0, 2, 1}));
  ASSERT_NE(preview->Frames(), nullptr);
  ASSERT_EQ(preview->Frames()->Count(), 2);
  EXPECT_NE(dynamic_cast<TPxBitmap1 *>(&preview->Frames()->GetBitmap(0)), nullptr);
  EXPECT_EQ(FrameValues(*preview, 0), (std::vector<int32_t>{1, 0, 1, 0, 1, 0, 0, 1, 1}));
  EXPECT_EQ(FrameValues(*preview, 1), (std::vector<int32_t>{0, 1, 0, 1, 0, 1, 0, 1, 0}));
  EXPECT_EQ(std::vector<int32_t>(bytes.begin(), bytes.end()), (std::vector<int32_t>{2, 1, 2, 1, 2, 1, 0, 3, 2}));
  EXPECT_FALSE(screen.Mirror());
  // Each pixel ends as its level's colour.
  img->SetMirror(false);
  EXPECT_EQ(img->GetPixels(0, 0)->GetLinRGB().R, 0.5);
  EXPECT_EQ(img->GetPixels(1, 2)->GetLinRGB().R, 1.0);
}

TEST(PxFlicker, TwoColorsOfAMixPalette) {
  TPxPalette256 mix;
  FillMix(mix, {LinBlack, LinWhite});
  auto img = MonoFixture();
  auto o = Options(TPxDitherMethod::None, 100, true);
  std::vector<uint8_t> bytes(9);
  TPxScreen8 screen(3, 3, bytes.data());
  auto preview = img->ConvertToFlickerTwoColors(nullptr, *o, &screen, mix, 0, 1);
  // The same choices as the mono case, as mix entries first * 2 + second.
  std::vector<int32_t> want{2, 1, 2, 1, 2, 1, 0, 3, 2};
  EXPECT_EQ(Values(*preview), want);
  EXPECT_EQ(std::vector<int32_t>(bytes.begin(), bytes.end()), want);
  ASSERT_EQ(preview->Frames()->Count(), 2);
  EXPECT_EQ(FrameValues(*preview, 0), (std::vector<int32_t>{1, 0, 1, 0, 1, 0, 0, 1, 1}));
  EXPECT_EQ(preview->Frames()->GetBitmap(0).Palette().GetCount(), 2);

  // Dark and light swapped: the light colour is pure colour 0.
  auto swapped = MonoFixture();
  auto p2 = swapped->ConvertToFlickerTwoColors(nullptr, *o, nullptr, mix, 1, 0);
  EXPECT_EQ(Values(*p2), (std::vector<int32_t>{1, 2, 1, 2, 1, 2, 3, 0, 1}));

  TPxPalette256 fifteen;
  for (int i = 0; i < 15; ++i)
    fifteen.AddRGB(uint8_t(i), 0, 0);
  EXPECT_THROW(MonoFixture()->ConvertToFlickerTwoColors(nullptr, *o, nullptr, fifteen, 0, 1), Exception);
  TPxPalette256 empty;
  EXPECT_THROW(MonoFixture()->ConvertToFlickerTwoColors(nullptr, *o, nullptr, empty, 0, 1), Exception);
}

TEST(PxFlicker, PaletteCanonicalPairsAndFrameOrder) {
  TPxPalette256 mix;
  FillMix(mix, {LinBlack, LinGray, LinWhite});
  auto o = Options(TPxDitherMethod::None, 100, false);

  // Grey looks like black + white (entries 2 and 6) and like grey + grey (4); the pair that differs
  // least in luminance wins, so the pixel does not flicker at all.
  auto grey = LinImage(1, 1, {LinGray});
  std::vector<uint8_t> bytes(1);
  TPxScreen8 screen(1, 1, bytes.data());
  auto p = grey->ConvertToFlickerPalette(nullptr, *o, &screen, mix, nullptr);
  EXPECT_EQ(p->GetPixel(0, 0), 4);
  EXPECT_EQ(bytes[0], 4);
  EXPECT_EQ(FrameValues(*p, 0), std::vector<int32_t>{1});
  EXPECT_EQ(FrameValues(*p, 1), std::vector<int32_t>{1});

  // Grey + white: whichever of the entries 5 (grey, white) and 7 (white, grey) the search finds, the map
  // alone says which frame shows white.  At the first pixel the checkerboard gives the first frame.
  TPxPalette256 uneven;
  FillMix(uneven, {LinBlack, LinGray, LinWhite});
  uneven.GetPColor(7)->SetLinRGB({0.8, 0.8, 0.8});
  for (TPxLinRGBColor c : {AverageLinRGB(LinGray, LinWhite), TPxLinRGBColor{0.8, 0.8, 0.8}}) {
    auto img = LinImage(1, 1, {c});
    auto q = img->ConvertToFlickerPalette(nullptr, *o, &screen, uneven, nullptr);
    EXPECT_EQ(FrameValues(*q, 0), std::vector<int32_t>{2});
    EXPECT_EQ(FrameValues(*q, 1), std::vector<int32_t>{1});
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(img->GetPixels(0, 0)->GetLinRGB().R, 0.8);
  }

  // With a frame palette the frames and the screen use its indexes.
  TPxPalette256 frames;
  AddLin(frames, {LinWhite, LinGray, LinBlack});
  auto img = LinImage(1, 1, {AverageLinRGB(LinGray, LinWhite)});
  auto r = img->ConvertToFlickerPalette(nullptr, *o, &screen, mix, &frames);
  EXPECT_EQ(FrameValues(*r, 0), std::vector<int32_t>{0});
  EXPECT_EQ(FrameValues(*r, 1), std::vector<int32_t>{1});
  EXPECT_EQ(bytes[0], 0 * 3 + 1);
  EXPECT_EQ(r->Frames()->GetBitmap(0).Palette().GetCount(), 3);

  TPxPalette256 lacking;
  AddLin(lacking, {LinWhite, LinBlack});
  auto again = LinImage(1, 1, {AverageLinRGB(LinGray, LinWhite)});
  EXPECT_THROW(again->ConvertToFlickerPalette(nullptr, *o, nullptr, mix, &lacking), Exception);
}

// The palette conversion with diffusion, written out on the image's records with TPxFlickMap and
// DiffuseError, against the conversion itself.
TEST(PxFlicker, PaletteSameAsThePixelByPixelDefinition) {
  const TBitmap32 photo = PhotoPiece("baboon.jpg", 100, 300, 29, 17);
  TPxPalette256 mix;
  FillMix(mix, {LinBlack, LinDarkRed, {0.2, 0.5, 0.9}, LinYellow, LinWhite});
  const int32_t n = 5;
  for (bool gray : {false, true}) {
    SCOPED_TRACE(gray);
    auto o = Options(TPxDitherMethod::Sierra, 80, true);
    o->SetUseAsGrayPalette(gray);
    TPxImage fast(photo), slow(photo);
    auto preview = fast.ConvertToFlickerPalette(nullptr, *o, nullptr, mix, nullptr);

    if (gray)
      slow.MakeGray();
    const int32_t w = slow.Width();
    TPxFlickMap map(w, slow.Height());
    std::vector<int32_t> first(slow.PixelCount()), second(slow.PixelCount());
    for (int32_t y = 0; y < slow.Height(); ++y) {
      map.SetMirror(slow.Mirror());
      for (int32_t x = 0; x < w; ++x) {
        TPxColorValue *px = slow.GetPixels(x, y);
        int32_t m = gray ? mix.FindNearestByLuminance(*px) : mix.FindNearestColor(*px);
        // No two entries of this mix look alike except (A, B) and (B, A), which spread equally.
        int32_t a = m / n, b = m % n;
        double ya = mix.GetLinGray(a * (n + 1)), yb = mix.GetLinGray(b * (n + 1));
        uint8_t f = map.ChooseFrame(x, y);
        if ((f == 1 && yb > ya) || (f == 0 && yb < ya)) {
          std::swap(a, b);
          std::swap(ya, yb);
          m = a * n + b;
        }
        map.SetCell(x, y, ya, yb);
        TPxLinRGBColor orig = px->GetLinRGB(), chosen = mix.GetLinRGB(m);
        px->SetLinRGB(chosen);
        if (gray) {
          double g = mix.GetLinGray(m);
          chosen = {g, g, g};
        }
        size_t at = size_t(y) * w + (slow.Mirror() ? w - 1 - x : x);
        first[at] = a;
        second[at] = b;
        slow.DiffuseError(x, y, o->DitherMethod(),
                          {(orig.R - chosen.R) * 0.8, (orig.G - chosen.G) * 0.8, (orig.B - chosen.B) * 0.8});
      }
      slow.SetMirror(!slow.Mirror());
    }
    EXPECT_NE(first, second); // some pixels flicker
    EXPECT_EQ(FrameValues(*preview, 0), first);
    EXPECT_EQ(FrameValues(*preview, 1), second);
    EXPECT_TRUE(SameLinear(fast, slow));
  }
}

TEST(PxFlicker, AbortBeforeTheFirstPixel) {
  std::atomic<uint8_t> abort{1};
  auto o = Options(TPxDitherMethod::FloydSteinberg, 100, true);
  TPxPalette256 mix;
  FillMix(mix, {LinBlack, LinWhite});
  std::vector<uint8_t> bytes(9, 0xEE);
  TPxScreen8 screen(3, 3, bytes.data());
  EXPECT_THROW(MonoFixture()->ConvertToFlickerMono(&abort, *o, &screen), EAbort);
  EXPECT_THROW(MonoFixture()->ConvertToFlickerTwoColors(&abort, *o, &screen, mix, 0, 1), EAbort);
  EXPECT_THROW(MonoFixture()->ConvertToFlickerPalette(&abort, *o, &screen, mix, nullptr), EAbort);
  EXPECT_EQ(bytes, std::vector<uint8_t>(9, 0xEE));
}
