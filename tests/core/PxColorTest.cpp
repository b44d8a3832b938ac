/*
 * Checks the colour record against published reference values, against its own inverse conversions
 * and against a plain model of its caching. FromBytes and FromLin build the colours for most
 * conversion tests, which read them back through the getters. The cache tests then follow which
 * representations stay valid as getters fill them and setters drop them, ending in a random walk
 * that drives the packed record and TRefColor through the same operations. The last tests feed
 * byte streams to DetectPictureKind and check the result, the stream position and the error on
 * short input.
 */
#include "PxColor.h"

#include "Classes.h"
#include "ExpectRaises.h"
#include "SysUtils.h"

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

TEST(ErrorRaisers, MessagesAreExact) {
  ExpectRaises<Exception>([] { RaiseInternalError(); }, "Internal error");
  ExpectRaises<Exception>([] { RaiseInvalidPalette(); }, "Invalid palette");
}

// ---------------------------------------------------------------------------------------------------------
// sRGB levels

// A level of an N-level scale is the byte nearest to level * 255 / (N - 1): the sRGB decode and encode are
// inverse functions, so a level decoded and turned back into a byte lands there.  No level of 2, 3, 5 or
// 6 bits is a tie (N - 1 is odd and does not divide 255 * level), 4 bits is exact (x 17).
static int NearestByte(int level, int maxLevel) {
  // Integer rounding to nearest: half the divisor is added before dividing, with both sides
  // doubled to avoid fractions. Level 3 of 7 gives (1530 + 7) / 14 = 109, from 109.29.
  return (level * 255 * 2 + maxLevel) / (2 * maxLevel);
}

TEST(SRGBLevels, DecodedLevelsBecomeTheirBytes) {
  struct {
    int Bits;
    double (*Decode)(int);
  } scales[] = {{2, SRGB2BitToLinear}, {3, SRGB3BitToLinear}, {4, SRGB4BitToLinear},
                {5, SRGB5BitToLinear}, {6, SRGB6BitToLinear}, {8, SRGB8BitToLinear}};
  for (auto s : scales) {
    int maxLevel = (1 << s.Bits) - 1;
    // Runs over the whole scale, both ends included, so 0 must decode to byte 0 and the top level
    // to byte 255 at every depth.
    for (int level = 0; level <= maxLevel; ++level)
      EXPECT_EQ(LinearToSRGBByte(s.Decode(level)), NearestByte(level, maxLevel)) << s.Bits << "-bit level " << level;
  }
}

TEST(SRGBLevels, ListedBytesOfTheSmallScales) {
  for (int level = 0; level < 4; ++level)
    EXPECT_EQ(LinearToSRGBByte(SRGB2BitToLinear(level)), StdLevels2Bit[level]);
  // Literal bytes, so this check does not depend on NearestByte: level 2 is 2 x 255 / 7 = 72.86,
  // hence 73.
  const int bytes3[8] = {0, 36, 73, 109, 146, 182, 219, 255};
  for (int level = 0; level < 8; ++level)
    EXPECT_EQ(LinearToSRGBByte(SRGB3BitToLinear(level)), bytes3[level]);
}

TEST(SRGBLevels, ReducedDepthEncodersRoundTripAndClamp) {
  struct {
    int MaxLevel;
    double (*Decode)(int);
    uint8_t (*Encode)(double);
  } scales[] = {{7, SRGB3BitToLinear, LinearToSRGB3Bit},
                {31, SRGB5BitToLinear, LinearToSRGB5Bit},
                {63, SRGB6BitToLinear, LinearToSRGB6Bit}};
  for (auto s : scales) {
    for (int level = 0; level <= s.MaxLevel; ++level)
      EXPECT_EQ(s.Encode(s.Decode(level)), level) << "max " << s.MaxLevel;
    // Linear values can leave 0..1, so the encoders must saturate at both ends instead of wrapping
    // in the uint8_t result.
    EXPECT_EQ(s.Encode(-0.2), 0);
    EXPECT_EQ(s.Encode(1.3), s.MaxLevel);
    // Converting a NaN to an integer is undefined in C++, so the encoder has to settle this case
    // itself; the result must be 0.
    EXPECT_EQ(s.Encode(NAN), 0);
  }
}

TEST(SRGBLevels, BytesClampButLinearToSRGB255DoesNot) {
  EXPECT_EQ(LinearToSRGBByte(-0.2), 0);
  EXPECT_EQ(LinearToSRGBByte(1.3), 255);
  EXPECT_EQ(LinearToSRGBByte(NAN), 0);
  // Below the linear segment's end the encoding is 12.92 v.
  EXPECT_DOUBLE_EQ(LinearToSRGB255(-0.2), 12.92 * -0.2 * 255);
  // The unclamped form keeps out-of-range values apart, where the byte encoder folds everything
  // beyond white into 255.
  EXPECT_GT(LinearToSRGB255(1.3), 255.0);
  // Half intensity: the published sRGB value 0.7353569831 x 255 = 187.516, hence byte 188.
  EXPECT_NEAR(LinearToSRGB255(0.5), 187.516, 0.001);
  EXPECT_EQ(LinearToSRGBByte(0.5), 188);
  // Byte 188 decodes to 0.502886, not back to 0.5: passing through bytes loses precision, so
  // linear values should not be rebuilt from bytes when the original is at hand.
  EXPECT_NEAR(SRGB8BitToLinear(188), 0.502886, 1e-6);
}

TEST(SRGBLevels, HueToRGBSegments) {
  // P = 0.2, Q = 0.8: rising in the first sixth, Q up to one half, falling to two thirds, P after.
  struct {
    // With Q - P = 0.6, H 0.1 gives 0.2 + 0.6 x 0.6 = 0.56 and H 0.6 gives 0.44. The last two rows
    // wrap by a full turn: -0.9 acts as 0.1 and 1.3 as 0.3.
    double H, Expected;
  } cases[] = {{0.0, 0.2}, {0.1, 0.2 + 0.6 * 0.6},  {0.3, 0.8}, {0.6, 0.2 + 0.6 * (2.0 / 3.0 - 0.6) * 6},
               {0.9, 0.2}, {-0.9, 0.2 + 0.6 * 0.6}, {1.3, 0.8}};
  for (auto c : cases)
    EXPECT_NEAR(HueToRGB(0.2, 0.8, c.H), c.Expected, 1e-15) << "H " << c.H;
}

TEST(LinRGB, AverageAndBounds) {
  EXPECT_EQ(AverageLinRGB(LinBlack, LinWhite), LinGray);
  EXPECT_EQ(AverageLinRGB(LinRed, LinBlack), LinDarkRed);
  // The bounds start inverted, low at white and high at black, so the colours passed in pull them
  // apart. A low bound started this way cannot rise above 1, nor a high bound fall below 0.
  TPxLinRGBColor lo = LinWhite, hi = LinBlack;
  MakeLinRGBColor(0.25, -0.5, 1.5).ExtendBounds(lo, hi);
  MakeLinRGBColor(0.75, 0.5, 0.0).ExtendBounds(lo, hi);
  // The bounds are taken per channel and not clamped: green keeps -0.5 and blue keeps 1.5, though
  // no single input colour equals either corner.
  EXPECT_EQ(lo, MakeLinRGBColor(0.25, -0.5, 0.0));
  EXPECT_EQ(hi, MakeLinRGBColor(0.75, 0.5, 1.5));
}

// ---------------------------------------------------------------------------------------------------------
// Colour spaces of TPxColor

static TPxColor FromBytes(uint8_t R, uint8_t G, uint8_t B) {
  TPxColor c;
  // InitRGB leaves UseCount and Scratch as they are, so the record is reset first instead of
  // relying on the initialiser alone.
  c.Reset();
  c.InitRGB(R, G, B);
  return c;
}

// Builds a colour whose source is the linear value itself, so values outside 0..1 and fractions
// between two bytes survive until a byte is asked for.
static TPxColor FromLin(const TPxLinRGBColor &L) {
  TPxColor c;
  c.Reset();
  c.InitLinRGB(L);
  return c;
}

TEST(ColorSpaces, KnownColours) {
  // XYZ and Lab: published sRGB (D65) reference values, e.g. red = XYZ (41.2456, 21.2673, 1.9334),
  // Lab (53.2408, 80.0925, 67.2032).  HSL: the usual hue circle (red 0, green 1/3, cyan 1/2, blue 2/3).
  struct {
    uint8_t R, G, B;
    TPxHSLColor HSL;
    TPxXYZColor XYZ;
    TPxLabColor Lab;
  } cases[] = {
      {0, 0, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {255, 255, 255, {0, 0, 1}, {95.047, 100.0, 108.883}, {100.0, 0.0, 0.0}},
      {255, 0, 0, {0, 1, 0.5}, {41.2456, 21.2673, 1.9334}, {53.2408, 80.0925, 67.2032}},
      {0, 255, 0, {1.0 / 3, 1, 0.5}, {35.7576, 71.5152, 11.9192}, {87.7347, -86.1827, 83.1793}},
      {0, 0, 255, {2.0 / 3, 1, 0.5}, {18.0438, 7.2175, 95.0304}, {32.2970, 79.1875, -107.8602}},
      {0, 255, 255, {0.5, 1, 0.5}, {53.8014, 78.7327, 106.9496}, {91.1132, -48.0875, -14.1312}},
  };
  for (auto c : cases) {
    SCOPED_TRACE(std::to_string(c.R) + "," + std::to_string(c.G) + "," + std::to_string(c.B));
    TPxColor col = FromBytes(c.R, c.G, c.B);
    TPxHSLColor hsl = col.GetHSL();
    // HSL of these corner colours is exact apart from rounding, hence the tight tolerance. The XYZ
    // and Lab references carry only four decimals, so they get 1e-3.
    EXPECT_NEAR(hsl.H, c.HSL.H, 1e-12);
    EXPECT_NEAR(hsl.S, c.HSL.S, 1e-12);
    EXPECT_NEAR(hsl.L, c.HSL.L, 1e-12);
    TPxXYZColor xyz = col.GetXYZ();
    EXPECT_NEAR(xyz.X, c.XYZ.X, 1e-3);
    EXPECT_NEAR(xyz.Y, c.XYZ.Y, 1e-3);
    EXPECT_NEAR(xyz.Z, c.XYZ.Z, 1e-3);
    TPxLabColor lab = col.GetLab();
    EXPECT_NEAR(lab.L, c.Lab.L, 1e-3);
    EXPECT_NEAR(lab.A, c.Lab.A, 1e-3);
    EXPECT_NEAR(lab.B, c.Lab.B, 1e-3);
  }
}

TEST(ColorSpaces, BytesLinearLuminanceGray) {
  TPxColor black = FromBytes(0, 0, 0), white = FromBytes(255, 255, 255);
  EXPECT_EQ(black.GetLinRGB(), LinBlack);
  EXPECT_EQ(white.GetLinRGB(), LinWhite);
  // Exact equality works because the three luminance weights add up to 1; changing one weight
  // alone would break this and the gray byte of white.
  EXPECT_EQ(white.GetLuminance(), 1.0);
  EXPECT_EQ(white.GetGray(), 255);
  EXPECT_EQ(black.GetGray(), 0);
  TPxColor gray = FromLin(LinGray);
  EXPECT_EQ(gray.GetStdRGB(), MakeStdRGBColor(188, 188, 188));
  EXPECT_EQ(gray.GetRGBQuad(), 0x00BCBCBCu);
  TPxColor odd = FromLin({-0.2, 1.3, 0.5});
  // Each channel is clamped on its own when bytes are made: -0.2 becomes 0, 1.3 becomes 255 and
  // 0.5 becomes 188.
  EXPECT_EQ(odd.GetStdRGB(), MakeStdRGBColor(0, 255, 188));
  // Luminance weights 0.212655, 0.715158, 0.072187 of pure green: 0.715158, whose sRGB byte is 220.
  TPxColor green = FromLin(LinGreen);
  EXPECT_EQ(green.GetLuminance(), 0.715158);
  EXPECT_EQ(green.GetGray(), 220);
}

TEST(ColorSpaces, RGBQuadIsZeroRedGreenBlue) {
  TPxColor c;
  c.Reset();
  c.SetRGBQuad(0xFF123456); // the top byte is not a channel
  EXPECT_EQ(c.GetStdRGB(), MakeStdRGBColor(0x12, 0x34, 0x56));
  EXPECT_EQ(c.GetRGBQuad(), 0x00123456u);
}

TEST(ColorSpaces, HSLSources) {
  TPxColor c;
  c.Reset();
  c.SetHSL({0.3, 0.0, 0.42});
  TPxLinRGBColor l = c.GetLinRGB();
  // With saturation 0 the hue must have no influence, and each channel must equal the lightness
  // exactly, not just within rounding.
  EXPECT_EQ(l.R, 0.42);
  EXPECT_EQ(l.G, 0.42);
  EXPECT_EQ(l.B, 0.42);
  // Linear (0.2, 0.4, 0.6) is hue 210 degrees, saturation 0.5, lightness 0.4, and back.
  TPxColor d = FromLin({0.2, 0.4, 0.6});
  // HSL is taken from the linear channels, not from the sRGB bytes: L = (0.6 + 0.2) / 2 = 0.4, S =
  // 0.4 / 0.8 = 0.5, and with blue largest H = (4 + (0.2 - 0.4) / 0.4) / 6 = 0.5833.
  TPxHSLColor h = d.GetHSL();
  EXPECT_NEAR(h.H, 210.0 / 360, 1e-12);
  EXPECT_NEAR(h.S, 0.5, 1e-12);
  EXPECT_NEAR(h.L, 0.4, 1e-12);
  TPxColor e;
  e.Reset();
  e.SetHSL(h);
  l = e.GetLinRGB();
  EXPECT_NEAR(l.R, 0.2, 1e-12);
  EXPECT_NEAR(l.G, 0.4, 1e-12);
  EXPECT_NEAR(l.B, 0.6, 1e-12);
}

TEST(ColorSpaces, LabAndLChSources) {
  TPxColor c;
  c.Reset();
  c.SetLab({100, 0, 0});
  TPxLinRGBColor l = c.GetLinRGB();
  EXPECT_NEAR(l.R, 1.0, 1e-4);
  EXPECT_NEAR(l.G, 1.0, 1e-4);
  EXPECT_NEAR(l.B, 1.0, 1e-4);
  EXPECT_EQ(c.GetStdRGB(), MakeStdRGBColor(255, 255, 255));
  EXPECT_TRUE(c.XYZValid()); // linear RGB was reached through XYZ
  // A dark Lab colour exercises the linear segment of the inverse (f^3 <= 0.008856).
  TPxColor dark;
  dark.Reset();
  // L = 5 gives f = 21 / 116 = 0.181 and f^3 = 0.0059, below the limit, so Y must come from L /
  // 903.3 x 100 = 0.5535 and not from the cube.
  dark.SetLab({5, 0, 0});
  EXPECT_NEAR(dark.GetXYZ().Y, 5 / 903.3 * 100, 1e-3);
  // LCh (53.2408, 104.5518, 39.999) is sRGB red.
  TPxColor lch;
  lch.Reset();
  // The hue of LCh is in degrees: A = 104.5518 x cos 39.999 = 80.09 and B = 104.5518 x sin 39.999
  // = 67.20.
  lch.SetLCh({53.2408, 104.5518, 39.9990});
  TPxLabColor lab = lch.GetLab();
  EXPECT_NEAR(lab.A, 80.0925, 1e-3);
  EXPECT_NEAR(lab.B, 67.2032, 1e-3);
  EXPECT_EQ(lch.GetStdRGB(), MakeStdRGBColor(255, 0, 0));
  TPxColor xyz;
  xyz.Reset();
  xyz.SetXYZ({41.24564, 21.26729, 1.93339});
  EXPECT_EQ(xyz.GetStdRGB(), MakeStdRGBColor(255, 0, 0));
}

TEST(ColorSpaces, GrayTests) {
  EXPECT_FALSE(FromBytes(10, 10, 11).IsGray());
  EXPECT_TRUE(FromBytes(7, 7, 7).IsGray());
  TPxColor c = FromBytes(255, 0, 0);
  // Read before MakeGray, which replaces the colour. For pure red it is 0.212655, the value that
  // all three linear channels must then hold.
  double y = c.GetLuminance();
  c.MakeGray();
  EXPECT_EQ(c.GetLinRGB(), MakeLinRGBColor(y, y, y));
  EXPECT_TRUE(c.IsGray());
}

TEST(ColorSpaces, ReadingANeverSetColourIsAnInternalError) {
  TPxColor c;
  // After Reset no representation is valid, so a getter has no source to convert from and must
  // throw instead of returning leftover memory.
  c.Reset();
  EXPECT_THROW(c.GetLinRGB(), Exception);
  EXPECT_THROW(c.GetLab(), Exception);
}

// ---------------------------------------------------------------------------------------------------------
// Caches and bookkeeping

TEST(ColorCaches, SameBytesKeepCachesOtherBytesDropThem) {
  TPxColor c = FromBytes(10, 100, 200);
  // Filling HSL also fills linear RGB on the way, and Lab also fills XYZ, so two calls make all
  // four caches valid.
  c.GetHSL();
  c.GetLab();
  ASSERT_TRUE(c.HSLValid() && c.XYZValid() && c.LabValid() && c.LinRGBValid());
  c.SetStdRGB({10, 100, 200});
  EXPECT_TRUE(c.HSLValid() && c.XYZValid() && c.LabValid() && c.LinRGBValid());
  // A difference of one unit in one channel is enough to make every derived value stale, so they
  // all have to go together.
  c.SetStdRGB({10, 100, 201});
  EXPECT_FALSE(c.HSLValid() || c.XYZValid() || c.LabValid() || c.LinRGBValid());
  EXPECT_TRUE(c.StdRGBValid());
}

TEST(ColorCaches, BookkeepingSurvivesSettersNotInitialisers) {
  TPxColor c = FromBytes(1, 2, 3);
  c.Excluded = true;
  c.UseCount = 7;
  c.Scratch = 2.5;
  c.SetStdRGB({4, 5, 6});
  c.SetLinRGB(LinGray);
  c.InvalidateCaches();
  EXPECT_TRUE(c.Excluded);
  // The initialisers clear Excluded while the setters keep it, so code that recolours an excluded
  // entry must choose between them deliberately. UseCount and Scratch survive both.
  c.InitRGB(1, 2, 3);
  EXPECT_FALSE(c.Excluded);
  EXPECT_EQ(c.UseCount, 7);
  EXPECT_EQ(c.Scratch, 2.5);
  c.Excluded = true;
  c.InitLinRGB(LinRed);
  EXPECT_FALSE(c.Excluded);
}

// The working image's caches are filled by one call per record; it must leave every record byte for byte
// as GetLinRGB then GetLuminance leave it, whatever the record holds: fresh bytes, bytes with some caches
// already filled, a luminance kept by SetLuminance, linear, HSL and Lab sources.
TEST(ColorCaches, CachingLinearAndLuminanceInOneCallMatchesTheGetters) {
  std::vector<TPxColorValue> states;
  auto add = [&](auto AMake) {
    TPxColorValue c;
    c.Reset();
    AMake(c);
    states.push_back(c);
  };
  // A fixed seed makes the engine yield the same sequence on every run, so a failing state number
  // can be reproduced.
  std::mt19937 random(11);
  for (int i = 0; i < 64; ++i) {
    const auto r = static_cast<uint8_t>(random()), g = static_cast<uint8_t>(random()),
               b = static_cast<uint8_t>(random());
    add([&](TPxColorValue &c) { c.InitRGB(r, g, b); });
    add([&](TPxColorValue &c) {
      c.InitRGB(r, g, b);
      c.GetHSL();
    });
    // SetLuminance drops the bytes, so giving the same r, g, b again really stores them, over a
    // record that has just held a luminance.
    add([&](TPxColorValue &c) {
      c.InitRGB(r, g, b);
      c.SetLuminance(-(r / 255.0));
      c.SetStdRGB({r, g, b});
    });
    // Here the negative luminance is still valid when the batch call arrives. It must be kept as
    // given, not recomputed from the linear channels.
    add([&](TPxColorValue &c) {
      c.InitRGB(r, g, b);
      c.SetLuminance(-(r / 255.0));
    });
    add([&](TPxColorValue &c) { c.InitLinRGB({r / 255.0, g / 300.0, -b / 255.0}); });
    add([&](TPxColorValue &c) { c.SetHSL({r / 255.0, g / 255.0, b / 255.0}); });
    // Spreads the bytes over the Lab ranges: L from 0 to 100, A and B from -128 to 127. Many of
    // these lie outside the sRGB gamut, so linear channels may be negative or above 1.
    add([&](TPxColorValue &c) { c.SetLab({r / 2.55, g - 128.0, b - 128.0}); });
  }
  // The batch call works on a copy, so each expected record below starts from the same untouched
  // state.
  std::vector<TPxColorValue> cached = states;
  TPxColorValue::CacheLinRGBAndLuminance(cached.data(), cached.size());
  for (size_t i = 0; i < states.size(); ++i) {
    TPxColorValue expected = states[i];
    expected.GetLinRGB();
    expected.GetLuminance();
    // Comparing memory is stricter than comparing values: it also sees flags, storage that no
    // valid representation uses, and the difference between 0.0 and -0.0.
    EXPECT_EQ(std::memcmp(&expected, &cached[i], sizeof expected), 0) << "state " << i;
  }
}

TEST(ColorCaches, SetLuminanceKeepsTheGivenValue) {
  // 0.212655 * 0.9 + 0.715158 * 0.9 + 0.072187 * 0.9 is 0.8999999999999999 in doubles: the stored
  // luminance must be the 0.9 given, not the recomputed one.
  TPxColor c = FromBytes(1, 2, 3);
  c.SetLuminance(0.9);
  EXPECT_EQ(c.GetLuminance(), 0.9);
  EXPECT_EQ(c.GetLinRGB(), MakeLinRGBColor(0.9, 0.9, 0.9));
  // Shows that the value is a real test case: the same channels without a given luminance yield a
  // different number.
  EXPECT_NE(FromLin({0.9, 0.9, 0.9}).GetLuminance(), 0.9);
}

TEST(ColorCaches, GivenRepresentationIsReadBackExactly) {
  // An HSL value that does not survive HSL -> linear -> HSL bit for bit must still read back as given.
  TPxHSLColor h{0.123456789, 0.3456789, 0.456789};
  TPxColor c;
  c.Reset();
  c.SetHSL(h);
  TPxLinRGBColor l = c.GetLinRGB();
  // Fills more caches from the linear value; neither the given HSL nor the linear value may be
  // overwritten by that.
  c.GetLab();
  EXPECT_EQ(c.GetHSL(), h);
  EXPECT_EQ(c.GetLinRGB(), l);
  // Setting the cached HSL of a linear colour again is a no-op, so the linear value stays as given.
  TPxLinRGBColor given{0.31, 0.47, 0.83};
  TPxColor d = FromLin(given);
  d.SetHSL(d.GetHSL());
  EXPECT_EQ(d.GetLinRGB(), given);
}

// A straightforward model of the colour record: every representation in its own field with its own flag,
// exactly as the record is described.  The pairwise conversions come from fresh colours holding a single
// representation, so only the caching and invalidation logic of the packed record is under test.
namespace {

// A getter computes its field only while the flag is off, then sets the flag, and the same holds
// for each field it passes through. A setter has to come before the first getter: with no flag
// set, GetXYZ and GetLab would call each other without end.
struct TRefColor {
  TPxStdRGBColor Std{};
  TPxLinRGBColor Lin{};
  uint8_t Gray = 0;
  double Lum = 0;
  TPxHSLColor HSL{};
  TPxXYZColor XYZ{};
  TPxLabColor Lab{};
  TPxLChColor LCh{};
  bool StdV = false, LinV = false, GrayV = false, LumV = false, HSLV = false, XYZV = false, LabV = false, LChV = false;

  void Invalidate() { StdV = LinV = GrayV = LumV = HSLV = XYZV = LabV = LChV = false; }

  // A new colour for each conversion, so no cache from an earlier one can supply the answer.
  static TPxColor Fresh() {
    TPxColor c;
    c.Reset();
    return c;
  }
  TPxLinRGBColor GetLin() {
    if (!LinV) {
      TPxColor t = Fresh();
      if (StdV) {
        Lin = {SRGB8BitToLinear(Std.R), SRGB8BitToLinear(Std.G), SRGB8BitToLinear(Std.B)};
      } else if (HSLV) {
        t.SetHSL(HSL);
        Lin = t.GetLinRGB();
      } else {
        // Reached when only XYZ, Lab or LCh is a source. After SetLCh, this call leaves Lab, XYZ
        // and linear RGB all valid, and the packed record must show the same flags.
        t.SetXYZ(GetXYZ());
        Lin = t.GetLinRGB();
      }
      LinV = true;
    }
    return Lin;
  }
  TPxStdRGBColor GetStd() {
    if (!StdV) {
      TPxLinRGBColor l = GetLin();
      Std = {LinearToSRGBByte(l.R), LinearToSRGBByte(l.G), LinearToSRGBByte(l.B)};
      StdV = true;
    }
    return Std;
  }
  double GetLum() {
    if (!LumV) {
      TPxLinRGBColor l = GetLin();
      // The order of the terms matters because results are compared bit for bit; adding the same
      // products in another order can change the last bit.
      Lum = 0.212655 * l.R + 0.715158 * l.G + 0.072187 * l.B;
      LumV = true;
    }
    return Lum;
  }
  uint8_t GetGray() {
    if (!GrayV) {
      // Gray comes from the luminance, not straight from the channels, so a luminance given to
      // SetLum decides the byte, and reading gray makes the luminance valid too.
      Gray = LinearToSRGBByte(GetLum());
      GrayV = true;
    }
    return Gray;
  }
  TPxHSLColor GetHSL() {
    if (!HSLV) {
      TPxColor t = Fresh();
      t.InitLinRGB(GetLin());
      HSL = t.GetHSL();
      HSLV = true;
    }
    return HSL;
  }
  TPxXYZColor GetXYZ() {
    if (!XYZV) {
      TPxColor t = Fresh();
      // Picks the side that holds a source. Lab is asked only when bytes, linear RGB and HSL are
      // all invalid, so GetLab then finds Lab or LCh and does not come back here.
      if (StdV || LinV || HSLV)
        t.InitLinRGB(GetLin());
      else
        t.SetLab(GetLab());
      XYZ = t.GetXYZ();
      XYZV = true;
    }
    return XYZ;
  }
  TPxLabColor GetLab() {
    if (!LabV) {
      TPxColor t = Fresh();
      if (LChV)
        t.SetLCh(LCh);
      else
        t.SetXYZ(GetXYZ());
      Lab = t.GetLab();
      LabV = true;
    }
    return Lab;
  }
  void SetStd(TPxStdRGBColor c) {
    // The valid value may be a derived one: setting the bytes a Lab colour already shows keeps Lab
    // as it is, instead of reducing the colour to byte precision.
    if (StdV && Std == c)
      return;
    Invalidate();
    Std = c;
    StdV = true;
  }
  void SetLin(TPxLinRGBColor c) {
    if (LinV && Lin == c)
      return;
    Invalidate();
    Lin = c;
    LinV = true;
  }
  void SetLum(double y) {
    SetLin({y, y, y});
    // Stored after SetLin, which may clear the flags. If the linear value was equal already,
    // SetLin returns early and the other caches stay, but the luminance still becomes exactly y.
    Lum = y;
    LumV = true;
  }
  void SetHSL(TPxHSLColor c) {
    if (HSLV && HSL == c)
      return;
    Invalidate();
    HSL = c;
    HSLV = true;
  }
  void SetXYZ(TPxXYZColor c) {
    if (XYZV && XYZ == c)
      return;
    Invalidate();
    XYZ = c;
    XYZV = true;
  }
  void SetLab(TPxLabColor c) {
    if (LabV && Lab == c)
      return;
    Invalidate();
    Lab = c;
    LabV = true;
  }
  void SetLCh(TPxLChColor c) {
    if (LChV && LCh == c)
      return;
    Invalidate();
    LCh = c;
    LChV = true;
  }
};

// Unlike ==, this tells 0.0 from -0.0 and accepts a NaN with the same bits. T must have no
// padding, since padding bytes would be compared too.
template <class T> bool SameBits(const T &a, const T &b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

} // namespace

TEST(ColorCaches, PackedRecordMatchesTheFullRecordBitForBit) {
  std::mt19937 rng(12345);
  // Both bounds are inclusive, so op covers cases 0 to 16; a new case needs a higher bound here.
  // The real range runs past 0 and 1 to reach out-of-range channels.
  std::uniform_int_distribution<int> op(0, 16), byte(0, 255), pick(0, 3);
  std::uniform_real_distribution<double> unit(-0.1, 1.1);
  for (int run = 0; run < 300; ++run) {
    TPxColor c;
    c.Reset();
    c.InitRGB(uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng)));
    TRefColor r;
    // The model takes its bytes from the record, so both start from one source with only the bytes
    // valid.
    r.SetStd(c.GetStdRGB());
    for (int step = 0; step < 40; ++step) {
      int o = op(rng);
      SCOPED_TRACE("run " + std::to_string(run) + " step " + std::to_string(step) + " op " + std::to_string(o));
      // Setters take either a fresh value or the value the colour holds now, so that the "equal: do
      // nothing" path is taken as often as the storing one.
      bool same = pick(rng) == 0;
      switch (o) {
      // ASSERT leaves the test at the first mismatch: once the two have diverged, later steps
      // would only repeat the same failure.
      case 0: ASSERT_TRUE(SameBits(c.GetLinRGB(), r.GetLin())); break;
      case 1: ASSERT_EQ(c.GetStdRGB(), r.GetStd()); break;
      case 2: ASSERT_TRUE(SameBits(c.GetLuminance(), r.GetLum())); break;
      case 3: ASSERT_EQ(c.GetGray(), r.GetGray()); break;
      case 4: ASSERT_TRUE(SameBits(c.GetHSL(), r.GetHSL())); break;
      case 5: ASSERT_TRUE(SameBits(c.GetXYZ(), r.GetXYZ())); break;
      case 6: ASSERT_TRUE(SameBits(c.GetLab(), r.GetLab())); break;
      case 7: {
        TPxStdRGBColor v = same ? r.GetStd() : MakeStdRGBColor(uint8_t(byte(rng)), uint8_t(byte(rng)), 9);
        // Reading the value from the model has filled its caches, so the record must do the same
        // read. Otherwise the model would ignore the set while the record dropped its caches, and
        // the flags would differ.
        if (same)
          c.GetStdRGB();
        c.SetStdRGB(v);
        r.SetStd(v);
        break;
      }
      case 8: {
        TPxLinRGBColor v = same ? r.GetLin() : MakeLinRGBColor(unit(rng), unit(rng), unit(rng));
        if (same)
          c.GetLinRGB();
        c.SetLinRGB(v);
        r.SetLin(v);
        break;
      }
      case 9: {
        TPxHSLColor v = same ? r.GetHSL() : TPxHSLColor{unit(rng), unit(rng), unit(rng)};
        if (same)
          c.GetHSL();
        c.SetHSL(v);
        r.SetHSL(v);
        break;
      }
      case 10: {
        TPxLabColor v = same ? r.GetLab() : TPxLabColor{unit(rng) * 100, unit(rng) * 80 - 40, unit(rng) * 80 - 40};
        if (same)
          c.GetLab();
        c.SetLab(v);
        r.SetLab(v);
        break;
      }
      case 11: {
        TPxXYZColor v = same ? r.GetXYZ() : TPxXYZColor{unit(rng) * 95, unit(rng) * 100, unit(rng) * 108};
        if (same)
          c.GetXYZ();
        c.SetXYZ(v);
        r.SetXYZ(v);
        break;
      }
      case 12: {
        // The model has no LCh getter, so this case uses fresh values only and ignores same.
        TPxLChColor v{unit(rng) * 100, unit(rng) * 60, unit(rng) * 360};
        c.SetLCh(v);
        r.SetLCh(v);
        break;
      }
      case 13: {
        // An equal luminance is not an equal colour: pure red has 0.212655, and setting that still
        // replaces red by a gray, unless the channels all hold it already.
        double y = same ? r.GetLum() : unit(rng);
        if (same)
          c.GetLuminance();
        c.SetLuminance(y);
        r.SetLum(y);
        break;
      }
      case 14:
        c.MakeGray();
        r.SetLum(r.GetLum());
        break;
      // Grayness is judged on the bytes, so linear channels that differ slightly can count as
      // gray. The call must also leave the bytes valid, as GetStd does in the model.
      case 15: ASSERT_EQ(c.IsGray(), r.GetStd().R == r.GetStd().G && r.GetStd().G == r.GetStd().B); break;
      case 16: {
        TPxColor copy = c; // a block copy keeps every cache
        c = copy;
        break;
      }
      }
      // Checked after each step, getters included, so filling one cache too many or too few fails
      // even when the returned values are right.
      ASSERT_EQ(c.StdRGBValid(), r.StdV);
      ASSERT_EQ(c.LinRGBValid(), r.LinV);
      ASSERT_EQ(c.GrayValid(), r.GrayV);
      ASSERT_EQ(c.LuminanceValid(), r.LumV);
      ASSERT_EQ(c.HSLValid(), r.HSLV);
      ASSERT_EQ(c.XYZValid(), r.XYZV);
      ASSERT_EQ(c.LabValid(), r.LabV);
      ASSERT_EQ(c.LChValid(), r.LChV);
    }
  }
}

// ---------------------------------------------------------------------------------------------------------
// Picture-kind detection

TEST(PictureKind, RecognisesEachKindAndKeepsThePosition) {
  using namespace std::string_literals;
  using K = TPxPictureKind;
  struct {
    // The s suffix keeps the bytes after an embedded zero; as a plain C string the BMP case would
    // end after three characters.
    std::string Bytes;
    K Kind;
  } cases[] = {
      {"BM\x36\x00\x00\x00\x00\x00"s, K::pkBMP},
      {"\xFF\xD8\xFF\xE0\x00\x10JF"s, K::pkJPEG},
      {"\x89PNG\r\n\x1A\n"s, K::pkPNG},
      {"GIF89a\x01\x00"s, K::pkGIF},
      {"GIF87a\x01\x00"s, K::pkGIF},
      {"GIF88a\x01\x00"s, K::pkUnknown},
      {"JASC-PAL\r\n0100"s, K::pkJascPalette},
      {"JASC-PA\n"s, K::pkUnknown},
      {"RIFF\x10\x00\x00\x00PAL data"s, K::pkRIFF},
      {"RIFFjunk"s, K::pkRIFF},
      {"GIMP Palette\nName: x\n"s, K::pkGimpPalette},
      {"GIMP Palette"s, K::pkGimpPalette},
      {"GIMP Pal"s, K::pkUnknown},      // 12 bytes cannot be read
      {"GIMP Palfoo\n"s, K::pkUnknown}, // does not continue with "ette"
      {"\x89PNX\0\0\0\0"s, K::pkUnknown},
      {"\xFF\xD8\xFE\0\0\0\0\0"s, K::pkUnknown},
      {"hello world"s, K::pkUnknown},
  };
  for (const auto &c : cases) {
    // Starting at 3 behind filler bytes shows that the signature is looked for at the current
    // position, not at the start of the stream.
    for (int64_t start : {0, 3}) {
      SCOPED_TRACE(c.Bytes + " at " + std::to_string(start));
      std::string data = std::string(size_t(start), 'x') + c.Bytes;
      TMemoryStream s(std::vector<uint8_t>(data.begin(), data.end()));
      s.SetPosition(start);
      EXPECT_EQ(DetectPictureKind(s), c.Kind);
      // The position must be restored for unknown kinds too, and where the 12 bytes of the GIMP
      // signature cannot be read, so that a reader can start at the same place.
      EXPECT_EQ(s.GetPosition(), start);
    }
  }
}

TEST(PictureKind, FewerThanEightBytesIsAReadError) {
  // Even a complete short signature such as BM or GIF89a is an error, because eight bytes are
  // required before the kind is judged. The PNG case is one byte short.
  for (std::string data : {"", "BM", "GIF89a", "\x89PNG\r\n\x1A"}) {
    TMemoryStream s(std::vector<uint8_t>(data.begin(), data.end()));
    EXPECT_THROW(DetectPictureKind(s), EReadError) << data;
  }
  std::string data = "xxxxBMxxxx"; // 6 bytes left after position 4
  TMemoryStream s(std::vector<uint8_t>(data.begin(), data.end()));
  // What counts is the bytes left after the position, not the stream size: all ten bytes together
  // would be enough.
  s.SetPosition(4);
  EXPECT_THROW(DetectPictureKind(s), EReadError);
}
