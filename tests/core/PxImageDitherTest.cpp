// Error-diffusion conversions of the working image: kernels, scan order, ties, strength, abort, previews.
#include "PxImage.h"

#include "PxBitmaps.h"
#include "PxImageFixtures.h"
#include "PxPaletteRGB.h"
#include "PxQuantizationFixtures.h"
#include "PxScreens.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <limits>

using namespace pxtest;

namespace {

struct KernelCase {
  TPxDitherMethod method;
  double divisor;
  // What a 5 x 3 image receives from DiffuseError at (2, 0) of the error (D, D, D): the weights, as the
  // kernel table lists them per row and offset.
  double grid[3][5];
};

const KernelCase KernelCases[] = {
    {TPxDitherMethod::None, 1, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
    {TPxDitherMethod::FloydSteinberg, 16, {{0, 0, 0, 7, 0}, {0, 3, 5, 1, 0}, {0, 0, 0, 0, 0}}},
    {TPxDitherMethod::JarvisJudiceNinke, 48, {{0, 0, 0, 7, 5}, {3, 5, 7, 5, 3}, {1, 3, 5, 3, 1}}},
    {TPxDitherMethod::Burkes, 32, {{0, 0, 0, 8, 4}, {2, 4, 8, 4, 2}, {0, 0, 0, 0, 0}}},
    {TPxDitherMethod::Sierra, 32, {{0, 0, 0, 5, 3}, {2, 4, 5, 4, 2}, {0, 2, 3, 2, 0}}},
    {TPxDitherMethod::TwoRowSierra, 16, {{0, 0, 0, 4, 3}, {1, 2, 3, 2, 1}, {0, 0, 0, 0, 0}}},
    {TPxDitherMethod::SierraLite, 4, {{0, 0, 0, 2, 0}, {0, 1, 1, 0, 0}, {0, 0, 0, 0, 0}}},
    {TPxDitherMethod::Stucki, 48, {{0, 0, 0, 8, 4}, {2, 4, 8, 4, 2}, {1, 2, 4, 2, 1}}},
    {TPxDitherMethod::Atkinson, 8, {{0, 0, 0, 1, 1}, {0, 1, 1, 1, 0}, {0, 0, 1, 0, 0}}},
    {TPxDitherMethod::Ordered2x2, 1, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
    {static_cast<TPxDitherMethod>(200), 1, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
};

TPxPalette256 &BlackWhite() {
  static TPxPalette256 p;
  if (p.GetCount() == 0)
    AddLin(p, {LinBlack, LinWhite});
  return p;
}

// Sixteen colours: the corners of the RGB cube and their half-intensity versions.
void FillSixteen(TPxPalette256 &p) {
  AddLin(p, {LinBlack,
             LinDarkBlue,
             LinDarkRed,
             LinDarkMagenta,
             LinDarkGreen,
             LinDarkCyan,
             LinDarkYellow,
             LinGray,
             {0.25, 0.25, 0.25},
             LinBlue,
             LinRed,
             LinMagenta,
             LinGreen,
             LinCyan,
             LinYellow,
             LinWhite});
}

// The palette conversion written out on the image's records, one pixel at a time with DiffuseError, as
// the conversions are defined.  Returns the chosen indexes in plain column order.
std::vector<int32_t> ReferencePalette(TPxImage &img, const TPxDestEngineOptions &o, TPxPalette &pal, bool mirror) {
  img.ApplyLightnessSaturation(o.LightnessFix(), o.SaturationFix());
  img.SetSquaredError(0);
  const bool gray = o.UseAsGrayPalette();
  if (gray)
    img.MakeGray();
  img.SetMirror(mirror);
  const double s = o.ErrorDiffusion() / 100.0;
  const int32_t w = img.Width();
  std::vector<int32_t> out(img.PixelCount());
  for (int32_t y = 0; y < img.Height(); ++y) {
    for (int32_t x = 0; x < w; ++x) {
      TPxColorValue *px = img.GetPixels(x, y);
      int idx = gray ? pal.FindNearestByLuminance(*px) : pal.FindNearestColor(*px);
      out[size_t(y) * w + (img.Mirror() ? w - 1 - x : x)] = idx;
      TPxLinRGBColor orig = px->GetLinRGB(), chosen = pal.GetLinRGB(idx);
      img.AddSquaredError(orig, chosen);
      px->SetLinRGB(chosen);
      if (gray) {
        double g = pal.GetLinGray(idx);
        chosen = {g, g, g};
      }
      img.DiffuseError(x, y, o.DitherMethod(),
                       {(orig.R - chosen.R) * s, (orig.G - chosen.G) * s, (orig.B - chosen.B) * s});
    }
    if (o.SerpentineScanning())
      img.SetMirror(!img.Mirror());
  }
  return out;
}

// The two-level conversion written out with DiffuseGrayError.  Returns 0/1 levels in plain order.
std::vector<int32_t> ReferenceTwoLevels(TPxImage &img, const TPxDestEngineOptions &o) {
  img.ApplyLightnessSaturation(o.LightnessFix(), o.SaturationFix());
  img.MakeGray();
  img.SetMirror(false);
  const double s = o.ErrorDiffusion() / 100.0;
  const int32_t w = img.Width();
  std::vector<int32_t> out(img.PixelCount());
  for (int32_t y = 0; y < img.Height(); ++y) {
    for (int32_t x = 0; x < w; ++x) {
      TPxColorValue *px = img.GetPixels(x, y);
      double lum = px->GetLuminance();
      double level = lum >= 0.5 ? 1 : 0;
      out[size_t(y) * w + (img.Mirror() ? w - 1 - x : x)] = int32_t(level);
      px->SetLuminance(level);
      img.DiffuseGrayError(x, y, o.DitherMethod(), (lum - level) * s);
    }
    if (o.SerpentineScanning())
      img.SetMirror(!img.Mirror());
  }
  return out;
}

// A screen plane that sets the abort byte after a number of writes.
class AbortingScreen : public TPxScreen8 {
public:
  AbortingScreen(int32_t w, int32_t h, uint8_t *bits, std::atomic<uint8_t> &abort, int after)
      : TPxScreen8(w, h, bits), FAbort(abort), FLeft(after) {}
  void SetPixel(int32_t x, int32_t y, int32_t color) override {
    TPxScreen8::SetPixel(x, y, color);
    if (--FLeft == 0)
      FAbort = 1;
  }

private:
  std::atomic<uint8_t> &FAbort;
  int FLeft;
};

} // namespace

TEST(PxDither, KernelWeightsDirectionsAndEdges) {
  for (const KernelCase &k : KernelCases) {
    SCOPED_TRACE(int(k.method));
    for (bool mirror : {false, true}) {
      auto img = GreyImage(5, 3, 0);
      img->SetMirror(mirror);
      img->DiffuseError(2, 0, k.method, {k.divisor, k.divisor, k.divisor});
      img->SetMirror(false);
      double spread = 0;
      for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) {
          // A mirrored row sends the +1 tap to the left.
          double want = k.grid[y][mirror ? 4 - x : x];
          TPxLinRGBColor got = img->GetPixels(x, y)->GetLinRGB();
          EXPECT_EQ(got.R, want) << "mirror " << mirror << " at " << x << "," << y;
          EXPECT_EQ(got.B, want);
          spread += got.G;
        }
      // "Stucki" (7) spreads 42/48 and Atkinson 6/8 of the error; the others all of it.
      double wantSpread = k.method == TPxDitherMethod::Stucki     ? 42
                          : k.method == TPxDitherMethod::Atkinson ? 6
                                                                  : k.divisor;
      if (k.grid[0][3] != 0) {
        EXPECT_EQ(spread, wantSpread);
      }
    }
    // From the bottom-right corner every target lies outside: nothing changes.
    auto img = GreyImage(5, 3, 0.25);
    img->DiffuseError(4, 2, k.method, {1, 1, 1});
    for (size_t i = 0; i < img->PixelCount(); ++i)
      EXPECT_EQ(img->PixelData()[i].GetLinRGB().R, 0.25);
  }

  // The grey variant sets each target to the grey of its luminance plus the share; nothing is clamped.
  auto img = LinImage(2, 1, {LinBlack, {1, 0, 0}});
  img->DiffuseGrayError(0, 0, TPxDitherMethod::FloydSteinberg, 32);
  TPxColorValue *t = img->GetPixels(1, 0);
  EXPECT_EQ(t->GetLuminance(), 0.212655 + 32.0 * 7 / 16);
  EXPECT_EQ(t->GetLinRGB().B, 0.212655 + 32.0 * 7 / 16);
}

// 4 x 2 pixels of linear grey 0.4 into black and white with Floyd-Steinberg at full strength.  Worked out
// by hand (and checked with an independent script): errors 0.4, -0.425, 0.2140625, 0.49365234375 on the
// first row give 0 1 0 0; the second row starts from 0.4453125, 0.33232421875, 0.53289794921875,
// 0.5676452636718750.  Scanned left to right it gives 0 1 0 1; scanned right to left (serpentine) the +1
// neighbour is on the left and it gives 1 0 0 1.
TEST(PxDither, FloydSteinbergGreyByHand) {
  struct Case {
    bool serpentine;
    std::vector<int32_t> want;
    bool mirrorAfter;
  };
  const Case cases[] = {{false, {0, 1, 0, 0, 0, 1, 0, 1}, false}, {true, {0, 1, 0, 0, 1, 0, 0, 1}, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.serpentine);
    auto img = GreyImage(4, 2, 0.4);
    auto o = Options(TPxDitherMethod::FloydSteinberg, 100, c.serpentine);
    std::vector<uint8_t> bytes(8, 0xEE);
    TPxScreen8 screen(4, 2, bytes.data());
    auto preview = img->ConvertToPalette(nullptr, *o, &screen, &BlackWhite(), nullptr);
    ASSERT_NE(dynamic_cast<TPxBitmap4 *>(preview.get()), nullptr);
    EXPECT_EQ(Values(*preview), c.want);
    EXPECT_EQ(std::vector<int32_t>(bytes.begin(), bytes.end()), c.want);
    EXPECT_FALSE(screen.Mirror());
    EXPECT_EQ(img->Mirror(), c.mirrorAfter);
    // Every pixel ends as its chosen colour.
    for (int32_t i = 0; i < 8; ++i)
      EXPECT_EQ(img->PixelData()[i].GetLinRGB().G, double(c.want[i]));
  }
}

TEST(PxDither, StrengthZeroIsPlainNearestColour) {
  auto img = GreyImage(4, 2, 0.4);
  auto o = Options(TPxDitherMethod::JarvisJudiceNinke, 0, true);
  auto preview = img->ConvertToPalette(nullptr, *o, nullptr, &BlackWhite(), nullptr);
  EXPECT_EQ(Values(*preview), std::vector<int32_t>(8, 0));
  EXPECT_DOUBLE_EQ(img->SquaredError(), 8 * (3 * (0.4 * 0.4)));
}

TEST(PxDither, TiesGoToTheLowerIndexAndHalfIsLight) {
  // Grey 0.5 is as far from black as from white: the palette search takes black (index 0).
  auto img = GreyImage(1, 1, 0.5);
  auto o = Options(TPxDitherMethod::FloydSteinberg, 100, true);
  EXPECT_EQ(Values(*img->ConvertToPalette(nullptr, *o, nullptr, &BlackWhite(), nullptr)), std::vector<int32_t>{0});
  // The two-level conversion takes a luminance of exactly 0.5 as light.
  auto grey = std::make_unique<TPxImage>(1, 1);
  grey->PixelData()[0].SetLuminance(0.5);
  std::vector<uint8_t> bytes(1);
  TPxScreen8 screen(1, 1, bytes.data());
  auto preview = grey->ConvertToTwoColors(nullptr, *o, &screen, nullptr, 3, 7);
  ASSERT_NE(dynamic_cast<TPxBitmap1 *>(preview.get()), nullptr);
  EXPECT_EQ(preview->GetPixel(0, 0), 1);
  EXPECT_EQ(bytes[0], 7);
  EXPECT_EQ(grey->GetPixels(0, 0)->GetLuminance(), 1.0);
}

TEST(PxDither, TwoLevelsScreenValuesAndBits) {
  TPxPalette256 sixteen;
  FillSixteen(sixteen);
  auto o = Options(TPxDitherMethod::FloydSteinberg, 100, false);
  for (bool bits : {false, true}) {
    auto img = GreyImage(4, 2, 0.4);
    std::vector<uint8_t> bytes(8);
    TPxScreen8 screen(4, 2, bytes.data());
    auto preview = bits ? img->ConvertToTwoColorsAsBits(nullptr, *o, &screen, &sixteen, 0, 15)
                        : img->ConvertToTwoColors(nullptr, *o, &screen, &sixteen, 0, 15);
    ASSERT_NE(dynamic_cast<TPxBitmap4 *>(preview.get()), nullptr);
    // Grey 0.4 has luminance 0.4 here too, so the levels are those of the hand-worked case above.
    std::vector<int32_t> levels{0, 1, 0, 0, 0, 1, 0, 1};
    for (size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(Values(*preview)[i], levels[i] * 15);
      EXPECT_EQ(bytes[i], bits ? levels[i] : levels[i] * 15);
    }
  }
}

// The conversions keep a small window of rows instead of writing every error into the image's records;
// they must give exactly what the pixel-by-pixel definition gives, for every kernel, both scan orders,
// colour and grey palettes, with the lightness and saturation fixes in play.
TEST(PxDither, SameAsThePixelByPixelDefinition) {
  const TBitmap32 photo = PhotoPiece("baboon.jpg", 200, 180, 37, 23);
  TPxPalette256 sixteen;
  FillSixteen(sixteen);
  TPxPalette256 greys;
  for (int i = 0; i < 8; ++i)
    greys.AddLinRGB({i / 7.0, i / 7.0, i / 7.0});
  for (int m = 0; m <= 9; ++m) {
    for (int variant = 0; variant < 4; ++variant) {
      SCOPED_TRACE(testing::Message() << "method " << m << " variant " << variant);
      auto o = Options(static_cast<TPxDitherMethod>(m), variant == 2 ? 100 : 90, variant != 1);
      o->SetUseAsGrayPalette(variant == 3);
      if (variant == 2) {
        o->SetLightnessFix(20);
        o->SetSaturationFix(-30);
      }
      TPxPalette256 &pal = variant == 3 ? greys : sixteen;
      TPxImage fast(photo), slow(photo);
      auto preview = fast.ConvertToPalette(nullptr, *o, nullptr, &pal, nullptr);
      std::vector<int32_t> want = ReferencePalette(slow, *o, pal, false);
      EXPECT_EQ(Values(*preview), want);
      EXPECT_TRUE(SameLinear(fast, slow));
      EXPECT_EQ(fast.SquaredError(), slow.SquaredError());
      EXPECT_EQ(fast.Mirror(), slow.Mirror());

      TPxImage inPlace(photo), slow2(photo);
      inPlace.DitherInPlace(nullptr, *o, &pal, true);
      ReferencePalette(slow2, *o, pal, true);
      EXPECT_TRUE(SameLinear(inPlace, slow2));
      EXPECT_EQ(inPlace.SquaredError(), slow2.SquaredError());

      TPxImage two(photo), slow3(photo);
      auto levels = two.ConvertToTwoColors(nullptr, *o, nullptr, nullptr, 0, 1);
      EXPECT_EQ(Values(*levels), ReferenceTwoLevels(slow3, *o));
      EXPECT_TRUE(SameLinear(two, slow3));
    }
  }
}

// The search form: without reaching its limit it is DitherInPlace; past the limit it stops at the start of
// a row, the error then being that of the rows done (a limit equal to the whole error does not stop it).
TEST(PxDither, InPlaceBelowALimitStopsAtARow) {
  const TBitmap32 photo = PhotoPiece("baboon.jpg", 37, 23, 40, 6);
  TPxPalette256 sixteen;
  FillSixteen(sixteen);
  auto o = Options(TPxDitherMethod::FloydSteinberg, 90, true);
  TPxImage whole(photo), below(photo), equal(photo);
  whole.DitherInPlace(nullptr, *o, &sixteen, false);
  ASSERT_GT(whole.SquaredError(), 0);
  const std::atomic<double> unlimited{std::numeric_limits<double>::infinity()};
  EXPECT_TRUE(below.DitherInPlaceBelow(nullptr, *o, &sixteen, false, unlimited));
  EXPECT_EQ(below.SquaredError(), whole.SquaredError());
  EXPECT_TRUE(SameLinear(below, whole));
  const std::atomic<double> same{whole.SquaredError()};
  EXPECT_TRUE(equal.DitherInPlaceBelow(nullptr, *o, &sixteen, false, same));
  EXPECT_EQ(equal.SquaredError(), whole.SquaredError());

  // The top row alone gives the error the first row leaves; a limit of 0 stops right after it.
  TBitmap32 top(40, 1);
  for (int32_t x = 0; x < 40; ++x)
    top.SetPixel(x, 0, photo.Pixel(x, 0));
  TPxImage topRow(top), stopped(photo);
  topRow.DitherInPlace(nullptr, *o, &sixteen, false);
  const std::atomic<double> zero{0};
  EXPECT_FALSE(stopped.DitherInPlaceBelow(nullptr, *o, &sixteen, false, zero));
  EXPECT_EQ(stopped.SquaredError(), topRow.SquaredError());
  EXPECT_LT(stopped.SquaredError(), whole.SquaredError());
}

TEST(PxDither, AbortBeforeTheFirstPixelAndBetweenPixels) {
  std::atomic<uint8_t> abort{1};
  auto o = Options(TPxDitherMethod::FloydSteinberg, 100, true);
  auto img = GreyImage(4, 2, 0.4);
  std::vector<uint8_t> bytes(8, 0xEE);
  TPxScreen8 screen(4, 2, bytes.data());
  EXPECT_THROW(img->ConvertToPalette(&abort, *o, &screen, &BlackWhite(), nullptr), EAbort);
  EXPECT_THROW(img->ConvertToTwoColors(&abort, *o, &screen, nullptr, 0, 1), EAbort);
  EXPECT_THROW(img->ConvertToTrueColor(&abort, *o, &BlackWhite()), EAbort);
  EXPECT_THROW(img->DitherInPlace(&abort, *o, &BlackWhite(), false), EAbort);
  EXPECT_EQ(bytes, std::vector<uint8_t>(8, 0xEE));

  // Set after the third pixel was written: the fourth is never written, the first three stay.
  abort = 0;
  std::vector<uint8_t> partial(8, 0xEE);
  AbortingScreen stopper(4, 2, partial.data(), abort, 3);
  auto fresh = GreyImage(4, 2, 0.4);
  EXPECT_THROW(fresh->ConvertToPalette(&abort, *o, &stopper, &BlackWhite(), nullptr), EAbort);
  EXPECT_EQ(partial, (std::vector<uint8_t>{0, 1, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
  EXPECT_FALSE(stopper.Mirror());
}

TEST(PxDither, OnePixelAndEmptyPalette) {
  for (int m = 0; m <= 9; ++m) {
    auto img = GreyImage(1, 1, 0.7);
    auto o = Options(static_cast<TPxDitherMethod>(m), 100, true);
    auto preview = img->ConvertToPalette(nullptr, *o, nullptr, &BlackWhite(), nullptr);
    EXPECT_EQ(preview->GetPixel(0, 0), 1);
    EXPECT_DOUBLE_EQ(img->SquaredError(), 3 * (0.3 * 0.3)) << m;
  }
  // An empty palette has no nearest colour.
  TPxPalette256 empty;
  auto img = GreyImage(1, 1, 0.7);
  auto o = Options(TPxDitherMethod::FloydSteinberg, 100, true);
  EXPECT_THROW(img->ConvertToPalette(nullptr, *o, nullptr, &empty, nullptr), Exception);
}

TEST(PxDither, OutputPaletteTranslatesByExactColour) {
  TPxPalette256 out;
  AddLin(out, {LinRed, LinWhite, LinBlack});
  auto img = GreyImage(4, 2, 0.4);
  auto o = Options(TPxDitherMethod::FloydSteinberg, 100, false);
  std::vector<uint8_t> bytes(8);
  TPxScreen8 screen(4, 2, bytes.data());
  auto preview = img->ConvertToPalette(nullptr, *o, &screen, &BlackWhite(), &out);
  std::vector<int32_t> want{2, 1, 2, 2, 2, 1, 2, 1};
  EXPECT_EQ(Values(*preview), want);
  EXPECT_EQ(std::vector<int32_t>(bytes.begin(), bytes.end()), want);
  EXPECT_EQ(preview->Palette().GetCount(), 3);

  TPxPalette256 lacking;
  AddLin(lacking, {LinWhite, LinRed});
  auto again = GreyImage(4, 2, 0.4);
  EXPECT_THROW(again->ConvertToPalette(nullptr, *o, nullptr, &BlackWhite(), &lacking), Exception);
}

TEST(PxDither, PreviewKinds) {
  struct Case {
    int colors;
    bool allowOneBit;
    int bits; // 0: "Internal error"
  };
  const Case cases[] = {{0, false, 4},  {2, true, 1},    {2, false, 4},   {3, true, 4},  {16, false, 4},
                        {17, false, 8}, {256, false, 8}, {257, false, 0}, {257, true, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.colors);
    TPxPalette256 p;
    for (int i = 0; i < c.colors; ++i)
      p.AddRGB(uint8_t(i), uint8_t(i >> 8), 7);
    if (c.bits == 0) {
      EXPECT_THROW(TPxImage::CreateIndexedBitmap(3, 2, &p, c.allowOneBit), Exception);
      continue;
    }
    auto b = TPxImage::CreateIndexedBitmap(3, 2, &p, c.allowOneBit);
    EXPECT_EQ(b->BitsPerPixel(), c.bits);
    EXPECT_EQ(b->Palette().GetCount(), c.bits == 1 ? 0 : c.colors);
  }

  // More than 256 colours give a true-colour preview of the chosen colours' own values.
  TPxPalette256 big;
  big.AddLinRGB(LinBlack);
  big.AddLinRGB(LinRed);
  for (int i = 2; i < 257; ++i)
    big.AddRGB(10, 20, uint8_t(i));
  auto img = LinImage(2, 1, {{0.9, 0, 0}, LinBlack});
  auto o = Options(TPxDitherMethod::None, 100, false);
  auto preview = img->ConvertToBitmap(nullptr, *o, &big, nullptr);
  ASSERT_NE(dynamic_cast<TPxBitmap24 *>(preview.get()), nullptr);
  EXPECT_EQ(preview->GetPixel(0, 0), 0xFF0000);
  EXPECT_EQ(preview->GetPixel(1, 0), 0x000000);
  auto small = GreyImage(2, 1, 0.9);
  auto indexed = small->ConvertToBitmap(nullptr, *o, &BlackWhite(), nullptr);
  EXPECT_EQ(indexed->BitsPerPixel(), 4);
  EXPECT_EQ(Values(*indexed), (std::vector<int32_t>{1, 1}));
}

// Level palettes are searched through their own interface; the indexed preview lists their colours.
TEST(PxDither, LevelPalettes) {
  const TBitmap32 photo = PhotoPiece("baboon.jpg", 10, 20, 19, 11);
  auto o = Options(TPxDitherMethod::Burkes, 90, true);
  auto rgb222 = TPxPaletteRGB::CreateBits(2, 2, 2, false);
  TPxImage fast(photo), slow(photo);
  auto preview = fast.ConvertToPalette(nullptr, *o, nullptr, rgb222.get(), nullptr);
  EXPECT_EQ(preview->BitsPerPixel(), 8);
  ASSERT_EQ(preview->Palette().GetCount(), 64);
  EXPECT_EQ(preview->Palette().GetRGBQuad(63), 0xFFFFFFu);
  EXPECT_EQ(Values(*preview), ReferencePalette(slow, *o, *rgb222, false));
  EXPECT_TRUE(SameLinear(fast, slow));

  // 32768 colours: a true-colour preview with each chosen colour's own bytes.
  auto rgb555 = TPxPaletteRGB::CreateBits(5, 5, 5, false);
  TPxImage big(photo), bigSlow(photo);
  auto truecolor = big.ConvertToBitmap(nullptr, *o, rgb555.get(), nullptr);
  ASSERT_EQ(truecolor->BitsPerPixel(), 24);
  std::vector<int32_t> indexes = ReferencePalette(bigSlow, *o, *rgb555, false);
  std::vector<int32_t> quads;
  for (int32_t i : indexes)
    quads.push_back(int32_t(rgb555->GetRGBQuad(i)));
  EXPECT_EQ(Values(*truecolor), quads);
  EXPECT_TRUE(SameLinear(big, bigSlow));
}

// The conversions made straight from a picture, a few rows at a time, give the previews of the working
// image's own conversions: every kernel and scan order, both fixes (the caller's before the options'),
// grey, an output palette, a level palette, a true-colour preview, and pictures with fewer rows than the
// kernel reaches; with a luminance fit between the fixes too.  Collecting the dithered colours from the
// picture gives the image's colours in the image's order, whole or stopped.
TEST(PxDither, PictureConversionsMatchTheWorkingImage) {
  TPxPalette256 sixteen, reversed, greys, many, narrow;
  narrow.AddLinRGB({0.3, 0.1, 0.2});
  narrow.AddLinRGB({0.5, 0.6, 0.4});
  FillSixteen(sixteen);
  for (int i = sixteen.GetCount() - 1; i >= 0; --i)
    reversed.AddLinRGB(sixteen.GetLinRGB(i));
  for (int i = 0; i < 8; ++i)
    greys.AddLinRGB({i / 7.0, i / 7.0, i / 7.0});
  for (int i = 0; i < 300; ++i)
    many.AddRGB(uint8_t(i * 37), uint8_t(i * 11), uint8_t(i));
  auto rgb222 = TPxPaletteRGB::CreateBits(2, 2, 2, false);
  struct Size {
    int32_t w, h;
  };
  for (const Size size : {Size{37, 23}, Size{9, 1}, Size{5, 2}, Size{1, 4}}) {
    const TBitmap32 photo = PhotoPiece("baboon.jpg", 60, 70, size.w, size.h);
    for (int m = 0; m <= 9; ++m) {
      for (int variant = 0; variant < 6; ++variant) {
        SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " method " << m << " variant " << variant);
        auto o = Options(static_cast<TPxDitherMethod>(m), variant == 2 ? 100 : 85, variant % 2 == 0);
        o->SetUseAsGrayPalette(variant == 3);
        int32_t lightness = 0, saturation = 0;
        if (variant == 2) {
          lightness = -40;
          saturation = 25;
          o->SetLightnessFix(30);
          o->SetSaturationFix(-50);
        }
        TPxPalette *const palettes[] = {&sixteen, &sixteen, &sixteen, &greys, rgb222.get(), &many};
        TPxPalette *palette = palettes[variant];
        TPxPalette256 *out = variant == 1 ? &reversed : nullptr;
        TPxImage image(photo);
        image.ApplyLightnessSaturation(lightness, saturation);
        auto want = image.ConvertToBitmap(nullptr, *o, palette, out);
        auto got = TPxImage::ConvertPictureToBitmap(photo, lightness, saturation, nullptr, *o, palette, out);
        ASSERT_EQ(got->BitsPerPixel(), want->BitsPerPixel());
        EXPECT_EQ(Values(*got), Values(*want));
        if (want->BitsPerPixel() <= 8) {
          EXPECT_EQ(got->Palette().GetCount(), want->Palette().GetCount());
        }

        TPxImage fitImage(photo);
        fitImage.ApplyLightnessSaturation(lightness, saturation);
        fitImage.FitLuminanceToPalette(narrow);
        auto fitWant = fitImage.ConvertToBitmap(nullptr, *o, palette, out);
        auto fitGot =
            TPxImage::ConvertPictureToBitmap(photo, lightness, saturation, nullptr, *o, palette, out, &narrow);
        EXPECT_EQ(Values(*fitGot), Values(*fitWant));

        // (More than 256 colours of the large palette would overflow the collecting palettes.)
        for (int32_t max : {-1, 5}) {
          if (palette == &many)
            break;
          TPxImage collectImage(photo);
          collectImage.ApplyLightnessSaturation(lightness, saturation);
          TPxPalette256 wantFirst, wantSecond, gotFirst, gotSecond;
          const bool wantWhole = collectImage.CollectDitheredColors(nullptr, *o, palette, wantFirst, &wantSecond, max);
          const bool gotWhole = TPxImage::CollectPictureDitheredColors(photo, lightness, saturation, nullptr, *o,
                                                                       palette, gotFirst, &gotSecond, max);
          EXPECT_EQ(gotWhole, wantWhole) << max;
          EXPECT_EQ(pxquant::Show(pxquant::BytesOf(gotFirst)), pxquant::Show(pxquant::BytesOf(wantFirst))) << max;
          EXPECT_EQ(pxquant::Show(pxquant::BytesOf(gotSecond)), pxquant::Show(pxquant::BytesOf(wantSecond))) << max;
        }

        TPxImage twoImage(photo);
        auto twoWant = twoImage.ConvertToTwoColors(nullptr, *o, nullptr, variant == 1 ? &sixteen : nullptr, 3, 12);
        auto twoGot = TPxImage::ConvertPictureToTwoColors(photo, nullptr, *o, variant == 1 ? &sixteen : nullptr, 3, 12);
        ASSERT_EQ(twoGot->BitsPerPixel(), twoWant->BitsPerPixel());
        EXPECT_EQ(Values(*twoGot), Values(*twoWant));
      }
    }
  }

  // Aborted before the first pixel; an empty palette has no nearest colour.
  const TBitmap32 photo = PhotoPiece("baboon.jpg", 0, 0, 4, 3);
  const std::atomic<uint8_t> abort{1};
  auto o = Options(TPxDitherMethod::FloydSteinberg, 100, true);
  EXPECT_THROW(TPxImage::ConvertPictureToBitmap(photo, 0, 0, &abort, *o, &sixteen, nullptr), EAbort);
  EXPECT_THROW(TPxImage::ConvertPictureToBitmap(photo, 0, 0, &abort, *o, &many, nullptr), EAbort);
  EXPECT_THROW(TPxImage::ConvertPictureToTwoColors(photo, &abort, *o, nullptr, 0, 1), EAbort);
  TPxPalette256 empty;
  EXPECT_THROW(TPxImage::ConvertPictureToBitmap(photo, 0, 0, nullptr, *o, &empty, nullptr), Exception);
}
