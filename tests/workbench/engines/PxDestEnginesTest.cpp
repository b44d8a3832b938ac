/*
 * Checks the registry that groups engine classes by platform and mode, and the helpers that name
 * colours, find the two table levels around a linear value and compare text without regard to
 * case. The registry tests add stub classes that carry names but convert nothing, then compare the
 * platform order before and after sorting. Lookups are checked by address, so the stubs are
 * declared ahead of the lists and outlive them.
 */
#include "PxDestEngines.h"

#include "ExpectRaises.h"
#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxDestEngineOptions.h"
#include "PxTextCompare.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class TNamedEngine final : public TPxDestEngineClass {
public:
  TNamedEngine(std::string APlatform, std::string AMode) : FPlatform(std::move(APlatform)), FMode(std::move(AMode)) {}
  std::string_view PlatformName() const override { return FPlatform; }
  std::string_view ModeName() const override { return FMode; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override {
    return PxCreateOptions<TPxDestEngineOptions>();
  }
  void DeclareUI(IPxPanelBuilder &, TPxDestEngineOptions &) const override {}
  std::unique_ptr<TPxBitmap> Convert(TPxCancel, const TBitmap32 &, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &) const override {
    return nullptr;
  }

private:
  std::string FPlatform, FMode;
};

std::vector<std::string> Platforms(const TPxDestEngineList &AList) {
  std::vector<std::string> names;
  for (int i = 0; i < AList.Count(); ++i)
    names.push_back(AList.GetPlatformName(i));
  return names;
}

} // namespace

TEST(DestEngineRegistry, GroupsModesAndSortsPlatformsAfterTheFirst) {
  TNamedEngine common1("Common", "B/W"), zx("ZX Spectrum", "Standard"), common2("Common", "Palette"),
      agat("Agat", "Mono"), amstrad("amstrad", "Mode 0"), agatLower("agat", "Other"), zx2("ZX Spectrum", "Standard");
  TPxDestEngineList list;
  // Seven classes make five platforms: the second Common and the second ZX Spectrum join the
  // entries already there.
  for (const TNamedEngine *e : {&common1, &zx, &common2, &agat, &amstrad, &agatLower, &zx2})
    list.AddEngine(*e);
  // Names that differ in case are two platforms; two classes of the same names are both listed.
  EXPECT_EQ(Platforms(list), (std::vector<std::string>{"Common", "ZX Spectrum", "Agat", "amstrad", "agat"}));
  // The order ignores case: plain byte order would put ZX Spectrum ahead of agat and amstrad.
  list.SortPlatforms();
  EXPECT_EQ(Platforms(list), (std::vector<std::string>{"Common", "Agat", "agat", "amstrad", "ZX Spectrum"}));
  const TPxDestSubTypes &common = list.GetSubTypes(0);
  ASSERT_EQ(common.Count(), 2);
  EXPECT_EQ(common.GetModeName(0), "B/W");
  EXPECT_EQ(&common.GetEngineClass(1), &common2);
  // ZX Spectrum moved from index 1 to 4, so an index taken before the sort no longer names the
  // same platform.
  EXPECT_EQ(list.GetSubTypes(4).Count(), 2);
  EXPECT_EQ(list.FindEngine("Agat", "Mono"), &agat);
  // Lookup of a mode respects case, unlike the sort.
  EXPECT_EQ(list.FindEngine("Agat", "mono"), nullptr);
  EXPECT_THROW(list.GetSubTypes(5), EListError);

  // Entry 0 stays first even when another name sorts before it.
  TNamedEngine zFirst("Zeta", "a"), alpha("Alpha", "a"), beta("Beta", "a");
  TPxDestEngineList second;
  for (const TNamedEngine *e : {&zFirst, &beta, &alpha})
    second.AddEngine(*e);
  second.SortPlatforms();
  EXPECT_EQ(Platforms(second), (std::vector<std::string>{"Zeta", "Alpha", "Beta"}));
  // Fewer than three platforms never move.
  TPxDestEngineList two;
  two.AddEngine(beta);
  two.AddEngine(alpha);
  two.SortPlatforms();
  EXPECT_EQ(Platforms(two), (std::vector<std::string>{"Beta", "Alpha"}));
}

TEST(DestEngineHelpers, ColorNames) {
  // Red has some tolerance in these cases: 0x90 alone reads as Red, yet beside full green it
  // counts as none and the name is Green. Blue at 0x90 or 0xC0 matches no name, and the result is
  // the six hex digits in RGB order.
  const struct {
    TPxStdRGBColor color;
    const char *name;
  } cases[] = {
      {{0x00, 0x00, 0x00}, "Black"},   {{0x00, 0x00, 0xFF}, "Blue"},   {{0x90, 0x00, 0x00}, "Red"},
      {{0xC0, 0x00, 0x00}, "Red"},     {{0xFF, 0x00, 0x00}, "Red"},    {{0x80, 0x00, 0x00}, "800000"},
      {{0xC0, 0x00, 0xFF}, "Magenta"}, {{0x90, 0xFF, 0x00}, "Green"},  {{0xFF, 0xFF, 0x00}, "Yellow"},
      {{0x00, 0xFF, 0x90}, "00FF90"},  {{0x00, 0xFF, 0xFF}, "Cyan"},   {{0xFF, 0xFF, 0xFF}, "White"},
      {{0x00, 0x00, 0xC0}, "0000C0"},  {{0xAB, 0xCD, 0xEF}, "ABCDEF"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ColorName(c.color), c.name) << int(c.color.R) << " " << int(c.color.G) << " " << int(c.color.B);
}

TEST(DestEngineHelpers, LevelPairs) {
  const double *t5 = PxLevelTable5Bit();
  const double *t6 = PxLevelTable6Bit();
  EXPECT_EQ(t5[31], SRGB5BitToLinear(31));
  EXPECT_EQ(t6[63], SRGB6BitToLinear(63));
  // Values outside 0 to 1 are clamped, and there both ends of the pair are the same level: 7 gives
  // 1 and 1. Code that divides by high - low has to allow for zero.
  const struct {
    double value;
    double low, high;
  } cases[] = {
      {-0.1, 0, 0},
      {0, 0, 0},
      {1, 1, 1},
      {7, 1, 1},
      {0.5, t5[22], t5[23]},   // encloses 0.5
      {t5[10], t5[9], t5[10]}, // a level itself: the first pair that holds it
      {1e-9, t5[0], t5[1]},
  };
  for (const auto &c : cases) {
    // No level is negative, so an output that the call leaves unwritten fails the comparison.
    double low = -1, high = -1;
    FindLevelPair5Bit(c.value, low, high);
    EXPECT_EQ(low, c.low) << c.value;
    EXPECT_EQ(high, c.high) << c.value;
  }
  EXPECT_LE(t5[22], 0.5);
  EXPECT_GE(t5[23], 0.5);
  double low, high;
  FindLevelPair6Bit(0.5, low, high);
  EXPECT_TRUE(low <= 0.5 && 0.5 <= high && high - low < 0.05);
  // NaN compares false with every bound, so clamping would not catch it; the call has to refuse it
  // explicitly.
  ExpectOSError([&] { FindLevelPair5Bit(std::numeric_limits<double>::quiet_NaN(), low, high); },
                ERROR_INVALID_PARAMETER);
}

TEST(DestEngineHelpers, NamesCompareIgnoringCase) {
  const struct {
    const char *a, *b;
    int sign;
  } cases[] = {
      {"agat", "AGAT", 0},
      {"Agat", "Amstrad", -1},
      {"ZX", "zx spectrum", -1},
      {"Ёж", "ёж", 0},
      {"Корвет", "КОРВЕТ", 0},
      {"Élan", "élan", 0},
      {"b", "A", 1},
      {"", "", 0},
      {"\xFF", "\xFF", 0},
  };
  for (const auto &c : cases) {
    // Just the sign of the result is promised, so it is reduced to -1, 0 or 1 before the
    // comparison.
    const int r = PxCompareText(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
  }
}
