/*
 * Checks the contract of the engine options base class and its fixed-size variant, using small
 * subclasses that override a few virtual hooks and record what reaches them. Objects come from
 * PxCreateOptions, which runs the virtual creation step and then builds the first palette, so
 * counters already stand at one when a test begins. Most tests turn on two pieces of shared state,
 * the update count and the Modified flag. Opening a bracket raises the count and clears the flag,
 * setters raise the flag when a stored value changes, and the EndUpdate that brings the count back
 * to zero rebuilds the palette.
 */
#include "PxDestEngineOptions.h"

#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "PxPaletteType.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using Options = TPxDestEngineOptions;

std::unique_ptr<Options> NewOptions() {
  // Creation goes through this helper because a constructor cannot reach an overridden Create:
  // virtual dispatch stops at the class under construction.
  return PxCreateOptions<Options>();
}

// Counts palette rebuilds, and those that ran while an update bracket was open.
class CountingOptions : public TPxDestEngineOptions {
public:
  using TPxDestEngineOptions::TPxDestEngineOptions;
  // Reads 1, not 0, as soon as PxCreateOptions returns, because the build at creation is counted
  // too.
  int Updates = 0;
  int UpdatesInsideBracket = 0;
  // Left false during creation, so a test gets a working object first and then makes later
  // rebuilds fail.
  bool FailUpdate = false;
  bool InsideUpdate = false; // the mode rebuilds inside a bracket too

protected:
  // Returns a plain field, so a test can switch the behaviour on a live object after creation.
  bool RebuildsInsideUpdate() const override { return InsideUpdate; }
  void DoUpdatePalette() override {
    ++Updates;
    // The rebuild that ends a bracket already sees a count of 0 and is not counted here. The test
    // for > 0 also leaves out rebuilds made while an unmatched EndUpdate holds the count at -1.
    if (UpdateCount() > 0)
      ++UpdatesInsideBracket;
    // Throws after counting, so a failed rebuild still shows up in Updates.
    if (FailUpdate)
      throw std::runtime_error("update failed");
  }
};

// A mode with a native size and aspect of its own, set up the way platform options are.
class ScreenOptions : public TPxDestEngineOptions {
public:
  using TPxDestEngineOptions::TPxDestEngineOptions;
  // Create below sets no size, yet width and height read 256 and 192 after creation: they are
  // taken from this override.
  TPxSize64 GetNativeSize() const override { return PxMakeSize(256, 192); }
  // -1 means that no rebuild has run yet; the values expected later are all positive, so a skipped
  // rebuild cannot pass for a correct one.
  int32_t SeenWidth = -1, SeenHeight = -1, SeenNativeAspect = -1;
  int Updates = 0;

protected:
  // Takes a snapshot of what a rebuild can see. If the first palette were built before the
  // creation step had finished, the snapshot would hold the wrong size or aspect.
  void DoUpdatePalette() override {
    SeenWidth = GetWidth();
    SeenHeight = GetHeight();
    SeenNativeAspect = NativePixelAspect();
    ++Updates;
  }
  void Create() override {
    // The parent's step runs first, so the two values below are laid over whatever it sets and
    // cannot be overwritten by it.
    TPxDestEngineOptions::Create();
    // An aspect set during creation also becomes the native one; the same call on a finished
    // object changes the chosen aspect alone.
    SetPixelAspect(12);
    // A virtual call, which lands in DerivedScreenOptions when the object is of that class.
    SetPaletteType(ptPulsar);
  }
};

// A further subclass overriding a virtual setter that the parent's creation step calls.
class DerivedScreenOptions : public ScreenOptions {
public:
  using ScreenOptions::ScreenOptions;
  // Runs during creation as well, when the parent's Create calls it. Pushing to TypesSeen is valid
  // at that point because Create is called on a fully constructed object, after the members of
  // this class have been initialised.
  void SetPaletteType(TPxPaletteType AValue) override {
    TypesSeen.push_back(AValue);
    ScreenOptions::SetPaletteType(AValue);
  }
  std::vector<TPxPaletteType> TypesSeen;
};

// Adds nothing but a native size, so the behaviour of the size setters seen through it is that of
// the fixed-size parent.
class FixedScreenOptions : public TPxDestFixedSizeEngineOptions {
public:
  using TPxDestFixedSizeEngineOptions::TPxDestFixedSizeEngineOptions;
  TPxSize64 GetNativeSize() const override { return PxMakeSize(320, 200); }
};

} // namespace

// The expected values are what a new object offers before anyone touches it, so changing a default
// in the class means changing its row here. Modified and UpdateCount are in the table too:
// creation must leave no open bracket and no change mark behind.
TEST(DestEngineOptions, DefaultsOfAFreshObject) {
  auto o = NewOptions();
  // int64_t takes bools and both signed and unsigned 32-bit values without narrowing, which brace
  // initialisation would reject. Scoped enums do not convert by themselves, hence the casts in
  // some rows.
  struct {
    const char *Field;
    int64_t Actual, Expected;
  } rows[] = {
      {"Width", o->GetWidth(), 0},
      {"Height", o->GetHeight(), 0},
      {"PositionMode", static_cast<int>(o->PositionMode()), 0},
      {"PixelAspect", o->PixelAspect(), 10},
      {"NativePixelAspect", o->NativePixelAspect(), 10},
      {"BorderColor", o->BorderColor(), 0},
      {"PaletteType", o->PaletteType(), 0},
      {"PaletteUsage", o->PaletteUsage(), 0},
      {"BorderColorIndex", o->BorderColorIndex(), 0},
      {"PaletteIndex", o->PaletteIndex(), 0},
      {"SecondPaletteIndex", o->SecondPaletteIndex(), 0},
      {"AuxFlag", o->AuxFlag(), 0},
      {"AuxIndex", o->AuxIndex(), 0},
      {"MaxFlickering", o->MaxFlickering(), 100},
      {"ColorUsage", static_cast<int>(o->ColorUsage()), 0},
      {"MixCalculation", static_cast<int>(o->MixCalculation()), 0},
      {"ExcludeGrayMixes", o->ExcludeGrayMixes(), 0},
      {"MaxColorCount", o->MaxColorCount(), 256},
      {"KeepWholePalette", o->KeepWholePalette(), 0},
      {"UseAsGrayPalette", o->UseAsGrayPalette(), 0},
      {"ExtraGrayLevels", o->ExtraGrayLevels(), 0},
      {"UseSourcePalette", o->UseSourcePalette(), 0},
      {"UseOnlyOriginalColors", o->UseOnlyOriginalColors(), 0},
      {"PaletteMode", static_cast<int>(o->PaletteMode()), 0},
      {"CustomColorSet1", PxColorSetCount(o->CustomColorSet1()), 0},
      {"CustomColorSet2", PxColorSetCount(o->CustomColorSet2()), 0},
      {"FlickerStyle", static_cast<int>(o->FlickerStyle()), 0},
      {"SafeMode", o->SafeMode(), 0},
      {"CellMethod", static_cast<int>(o->CellMethod()), 0},
      {"HAMInitialPaletteLines", o->HAMInitialPaletteLines(), 16},
      {"HAMPrevLines", o->HAMPrevLines(), 4},
      {"HAMNextLines", o->HAMNextLines(), 4},
      {"HAMMaxChangeCount", o->HAMMaxChangeCount(), 1},
      {"DitherMethod", static_cast<int>(o->DitherMethod()), 1},
      {"ErrorDiffusion", o->ErrorDiffusion(), 90},
      {"LimitErrorInsideBlock", o->LimitErrorInsideBlock(), 1},
      {"LimitErrorAtBlockBoundary", o->LimitErrorAtBlockBoundary(), 1},
      {"SerpentineScanning", o->SerpentineScanning(), 1},
      {"LightnessFix", o->LightnessFix(), 0},
      {"SaturationFix", o->SaturationFix(), 0},
      {"WriteFileHeader", o->WriteFileHeader(), 1},
      {"LockDimension", o->LockDimension(), 0},
      {"UpdateCount", o->UpdateCount(), 0},
      {"Modified", o->Modified(), 0},
  };
  // EXPECT rather than ASSERT lets the loop go on, so one run reports each wrong default by its
  // field name.
  for (const auto &r : rows)
    EXPECT_EQ(r.Actual, r.Expected) << r.Field;
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(o->AttributeColor(i), MakeStdRGBColor(0, 0, 0)) << i;
  EXPECT_EQ(o->Comment(), "");
  // The minimum is 8 x 8 while the default width and height are 0, so these limits are reported to
  // callers and not applied to the stored size.
  EXPECT_EQ(o->GetMinSize(), PxMakeSize(8, 8));
  EXPECT_EQ(o->GetMaxSize(), PxMakeSize(2048, 2048));
  // This 0 x 0 is also where the zero width and height in the table come from; ScreenOptions shows
  // the same path with 256 x 192.
  EXPECT_EQ(o->GetNativeSize(), PxMakeSize(0, 0));
  EXPECT_EQ(o->GetCellWidth(), 1);
  EXPECT_EQ(o->GetCellHeight(), 1);
  EXPECT_EQ(o->GetPalette().GetCount(), 0);
  EXPECT_EQ(o->GetPixelAspectRatio(), PxMakeSize(1, 1));
}

// Settings with a range pull an outside value to the nearer limit instead of refusing it: a colour
// count of 300 is stored as 256, -1 as 0, and 17 stays 17. Index settings have no range, and -1
// must survive in them.
TEST(DestEngineOptions, SettersClampOrStoreAsGiven) {
  struct Row {
    const char *Setter;
    std::function<void(Options &, int32_t)> Set;
    std::function<int32_t(const Options &)> Get;
    int32_t Given, Stored;
  };
  // Builds a row from two member pointers. The lambdas capture them by value because they outlive
  // this call. The pointer types fit int32_t settings only, so the dither method, an enum, is
  // checked by hand after the loop.
  const auto row = [](const char *name, void (Options::*set)(int32_t), int32_t (Options::*get)() const, int32_t given,
                      int32_t stored) {
    return Row{name, [set](Options &o, int32_t v) { (o.*set)(v); }, [get](const Options &o) { return (o.*get)(); },
               given, stored};
  };
  const Row rows[] = {
      row("SetMaxColorCount", &Options::SetMaxColorCount, &Options::MaxColorCount, 300, 256),
      row("SetMaxColorCount", &Options::SetMaxColorCount, &Options::MaxColorCount, -1, 0),
      row("SetMaxColorCount", &Options::SetMaxColorCount, &Options::MaxColorCount, 17, 17),
      row("SetExtraGrayLevels", &Options::SetExtraGrayLevels, &Options::ExtraGrayLevels, 101, 100),
      row("SetExtraGrayLevels", &Options::SetExtraGrayLevels, &Options::ExtraGrayLevels, -5, 0),
      row("SetMaxFlickering", &Options::SetMaxFlickering, &Options::MaxFlickering, 250, 100),
      row("SetMaxFlickering", &Options::SetMaxFlickering, &Options::MaxFlickering, -1, 0),
      row("SetMaxFlickering", &Options::SetMaxFlickering, &Options::MaxFlickering, 35, 35),
      row("SetErrorDiffusion", &Options::SetErrorDiffusion, &Options::ErrorDiffusion, 150, 100),
      row("SetErrorDiffusion", &Options::SetErrorDiffusion, &Options::ErrorDiffusion, -10, 0),
      row("SetLightnessFix", &Options::SetLightnessFix, &Options::LightnessFix, -95, -90),
      row("SetLightnessFix", &Options::SetLightnessFix, &Options::LightnessFix, 91, 90),
      row("SetLightnessFix", &Options::SetLightnessFix, &Options::LightnessFix, -90, -90),
      row("SetSaturationFix", &Options::SetSaturationFix, &Options::SaturationFix, 1000, 90),
      row("SetSaturationFix", &Options::SetSaturationFix, &Options::SaturationFix, -91, -90),
      row("SetHAMInitialPaletteLines", &Options::SetHAMInitialPaletteLines, &Options::HAMInitialPaletteLines, 0, 1),
      row("SetHAMInitialPaletteLines", &Options::SetHAMInitialPaletteLines, &Options::HAMInitialPaletteLines, -7, 1),
      row("SetHAMPrevLines", &Options::SetHAMPrevLines, &Options::HAMPrevLines, -3, 0),
      row("SetHAMPrevLines", &Options::SetHAMPrevLines, &Options::HAMPrevLines, 0, 0),
      row("SetHAMNextLines", &Options::SetHAMNextLines, &Options::HAMNextLines, -1, 0),
      row("SetHAMMaxChangeCount", &Options::SetHAMMaxChangeCount, &Options::HAMMaxChangeCount, 0, 1),
      row("SetHAMMaxChangeCount", &Options::SetHAMMaxChangeCount, &Options::HAMMaxChangeCount, 9, 9),
      // No limit: stored as given.
      row("SetPaletteIndex", &Options::SetPaletteIndex, &Options::PaletteIndex, -1, -1),
      row("SetSecondPaletteIndex", &Options::SetSecondPaletteIndex, &Options::SecondPaletteIndex, -1, -1),
      row("SetAuxIndex", &Options::SetAuxIndex, &Options::AuxIndex, -1, -1),
      row("SetBorderColorIndex", &Options::SetBorderColorIndex, &Options::BorderColorIndex, 100000, 100000),
  };
  for (const Row &r : rows) {
    // A fresh object for each row keeps a value stored by an earlier row from leaking into a later
    // one.
    auto o = NewOptions();
    r.Set(*o, r.Given);
    EXPECT_EQ(r.Get(*o), r.Stored) << r.Setter << "(" << r.Given << ")";
  }

  auto o = NewOptions();
  // An enum value is not checked against the known methods either: 200 goes in and comes back
  // unchanged.
  o->SetDitherMethod(static_cast<TPxDitherMethod>(200));
  EXPECT_EQ(static_cast<int>(o->DitherMethod()), 200);
  // 21 is the highest aspect code that still has a ratio of its own; BorderColorAndAspectPair
  // looks up that ratio and shows what 22 gives.
  o->SetPixelAspect(21);
  EXPECT_EQ(o->PixelAspect(), 21);
  o->SetWidth(-5); // sizes are the panel's business; the base stores them as given
  EXPECT_EQ(o->GetWidth(), -5);
}

TEST(DestEngineOptions, EverySetterMarksModifiedOnlyOnAChange) {
  // Each row changes one setting twice: to a new value (Modified), then to the value it now holds,
  // or one the limit maps to it (not Modified after a fresh BeginUpdate).
  struct Row {
    const char *Setter;
    // Repeat often passes a different argument from Change to show that the comparison is made
    // after limiting or trimming. SetMaxColorCount(-3) stores 0, so a following
    // SetMaxColorCount(0) is no change; likewise "  abc\t\r\n" is stored as "abc", and setting
    // "abc" then leaves the flag alone.
    std::function<void(Options &)> Change, Repeat;
  };
  TPxColorSet set{};
  // One colour has to be in the set, since an empty one equals the default and would not count as
  // a change.
  set[7] = 1;
  const Row rows[] = {
      {"SetWidth", [](Options &o) { o.SetWidth(64); }, [](Options &o) { o.SetWidth(64); }},
      {"SetHeight", [](Options &o) { o.SetHeight(48); }, [](Options &o) { o.SetHeight(48); }},
      {"SetPositionMode", [](Options &o) { o.SetPositionMode(TPxPositionMode::Centred); },
       [](Options &o) { o.SetPositionMode(TPxPositionMode::Centred); }},
      {"SetPixelAspect", [](Options &o) { o.SetPixelAspect(3); }, [](Options &o) { o.SetPixelAspect(3); }},
      {"SetBorderColor", [](Options &o) { o.SetBorderColor(0x123456); },
       [](Options &o) { o.SetBorderColor(0x123456); }},
      {"SetPaletteType", [](Options &o) { o.SetPaletteType(ptOrthodox); },
       [](Options &o) { o.SetPaletteType(ptOrthodox); }},
      {"SetPaletteUsage", [](Options &o) { o.SetPaletteUsage(2); }, [](Options &o) { o.SetPaletteUsage(2); }},
      {"SetBorderColorIndex", [](Options &o) { o.SetBorderColorIndex(3); },
       [](Options &o) { o.SetBorderColorIndex(3); }},
      {"SetPaletteIndex", [](Options &o) { o.SetPaletteIndex(5); }, [](Options &o) { o.SetPaletteIndex(5); }},
      {"SetAuxFlag", [](Options &o) { o.SetAuxFlag(true); }, [](Options &o) { o.SetAuxFlag(true); }},
      {"SetAuxIndex", [](Options &o) { o.SetAuxIndex(-1); }, [](Options &o) { o.SetAuxIndex(-1); }},
      {"SetMaxColorCount", [](Options &o) { o.SetMaxColorCount(-3); }, [](Options &o) { o.SetMaxColorCount(0); }},
      {"SetKeepWholePalette", [](Options &o) { o.SetKeepWholePalette(true); },
       [](Options &o) { o.SetKeepWholePalette(true); }},
      {"SetUseAsGrayPalette", [](Options &o) { o.SetUseAsGrayPalette(true); },
       [](Options &o) { o.SetUseAsGrayPalette(true); }},
      {"SetExtraGrayLevels", [](Options &o) { o.SetExtraGrayLevels(150); },
       [](Options &o) { o.SetExtraGrayLevels(100); }},
      {"SetUseSourcePalette", [](Options &o) { o.SetUseSourcePalette(true); },
       [](Options &o) { o.SetUseSourcePalette(true); }},
      {"SetUseOnlyOriginalColors", [](Options &o) { o.SetUseOnlyOriginalColors(true); },
       [](Options &o) { o.SetUseOnlyOriginalColors(true); }},
      {"SetMaxFlickering", [](Options &o) { o.SetMaxFlickering(-4); }, [](Options &o) { o.SetMaxFlickering(0); }},
      {"SetPaletteMode", [](Options &o) { o.SetPaletteMode(TPxPaletteMode::Color); },
       [](Options &o) { o.SetPaletteMode(TPxPaletteMode::Color); }},
      {"SetFlickerStyle", [](Options &o) { o.SetFlickerStyle(TPxFlickerStyle::Chessboard); },
       [](Options &o) { o.SetFlickerStyle(TPxFlickerStyle::Chessboard); }},
      {"SetSafeMode", [](Options &o) { o.SetSafeMode(true); }, [](Options &o) { o.SetSafeMode(true); }},
      {"SetCellMethod", [](Options &o) { o.SetCellMethod(TPxCellMethod::V2); },
       [](Options &o) { o.SetCellMethod(TPxCellMethod::V2); }},
      {"SetLightnessFix", [](Options &o) { o.SetLightnessFix(-95); }, [](Options &o) { o.SetLightnessFix(-90); }},
      {"SetSaturationFix", [](Options &o) { o.SetSaturationFix(20); }, [](Options &o) { o.SetSaturationFix(20); }},
      {"SetDitherMethod", [](Options &o) { o.SetDitherMethod(TPxDitherMethod::Atkinson); },
       [](Options &o) { o.SetDitherMethod(TPxDitherMethod::Atkinson); }},
      {"SetErrorDiffusion", [](Options &o) { o.SetErrorDiffusion(150); }, [](Options &o) { o.SetErrorDiffusion(100); }},
      {"SetLimitErrorInsideBlock", [](Options &o) { o.SetLimitErrorInsideBlock(false); },
       [](Options &o) { o.SetLimitErrorInsideBlock(false); }},
      {"SetLimitErrorAtBlockBoundary", [](Options &o) { o.SetLimitErrorAtBlockBoundary(false); },
       [](Options &o) { o.SetLimitErrorAtBlockBoundary(false); }},
      {"SetSerpentineScanning", [](Options &o) { o.SetSerpentineScanning(false); },
       [](Options &o) { o.SetSerpentineScanning(false); }},
      {"SetHAMInitialPaletteLines", [](Options &o) { o.SetHAMInitialPaletteLines(0); },
       [](Options &o) { o.SetHAMInitialPaletteLines(-3); }},
      {"SetHAMPrevLines", [](Options &o) { o.SetHAMPrevLines(-3); }, [](Options &o) { o.SetHAMPrevLines(0); }},
      {"SetHAMNextLines", [](Options &o) { o.SetHAMNextLines(9); }, [](Options &o) { o.SetHAMNextLines(9); }},
      {"SetHAMMaxChangeCount", [](Options &o) { o.SetHAMMaxChangeCount(7); },
       [](Options &o) { o.SetHAMMaxChangeCount(7); }},
      {"SetWriteFileHeader", [](Options &o) { o.SetWriteFileHeader(false); },
       [](Options &o) { o.SetWriteFileHeader(false); }},
      {"SetColorUsage", [](Options &o) { o.SetColorUsage(TPxColorUsage::BrightOnly); },
       [](Options &o) { o.SetColorUsage(TPxColorUsage::BrightOnly); }},
      {"SetMixCalculation", [](Options &o) { o.SetMixCalculation(TPxMixCalculation::Linear); },
       [](Options &o) { o.SetMixCalculation(TPxMixCalculation::Linear); }},
      {"SetExcludeGrayMixes", [](Options &o) { o.SetExcludeGrayMixes(true); },
       [](Options &o) { o.SetExcludeGrayMixes(true); }},
      {"SetAttributeColor0",
       [](Options &o) {
         o.SetAttributeColor0({1, 0, 0});
       },
       [](Options &o) {
         o.SetAttributeColor0({1, 0, 0});
       }},
      {"SetAttributeColor1",
       [](Options &o) {
         o.SetAttributeColor1({0, 1, 0});
       },
       [](Options &o) {
         o.SetAttributeColor1({0, 1, 0});
       }},
      {"SetAttributeColor2",
       [](Options &o) {
         o.SetAttributeColor2({0, 0, 1});
       },
       [](Options &o) {
         o.SetAttributeColor2({0, 0, 1});
       }},
      {"SetAttributeColor3",
       [](Options &o) {
         o.SetAttributeColor3({9, 9, 9});
       },
       [](Options &o) {
         o.SetAttributeColor3({9, 9, 9});
       }},
      {"SetComment", [](Options &o) { o.SetComment("  abc\t\r\n"); }, [](Options &o) { o.SetComment("abc"); }},
      {"SetCustomColorSet1", [set](Options &o) { o.SetCustomColorSet1(set); },
       [set](Options &o) { o.SetCustomColorSet1(set); }},
      {"SetCustomColorSet2", [set](Options &o) { o.SetCustomColorSet2(set); },
       [set](Options &o) { o.SetCustomColorSet2(set); }},
  };
  for (const Row &r : rows) {
    // Each row starts from the defaults, so its Change must pick a value that differs from the
    // default. That is why settings that start out true, such as SetSerpentineScanning, are
    // changed to false.
    auto o = NewOptions();
    o->BeginUpdate();
    r.Change(*o);
    EXPECT_TRUE(o->Modified()) << r.Setter << ": a change";
    o->EndUpdate();
    // EndUpdate leaves Modified set, so a second bracket is needed to clear it before the repeated
    // call can be judged.
    o->BeginUpdate();
    EXPECT_FALSE(o->Modified()) << r.Setter << ": BeginUpdate clears";
    r.Repeat(*o);
    EXPECT_FALSE(o->Modified()) << r.Setter << ": the same value again";
    o->EndUpdate();
  }
}

TEST(DestEngineOptions, CommentIsTrimmed) {
  auto o = NewOptions();
  // The \x01 stands between the blank and the line feed. Trimming whitespace alone would stop
  // there and leave "abc \x01", so control characters at the ends must go as well.
  o->SetComment(" \t abc \x01\n");
  EXPECT_EQ(o->Comment(), "abc");
  o->SetComment("a b"); // inner blanks stay
  EXPECT_EQ(o->Comment(), "a b");
}

TEST(DestEngineOptions, AttributeColorsCompareEveryByte) {
  auto o = NewOptions();
  o->SetAttributeColor2({10, 20, 30});
  // The order matters: each colour differs from the one stored before it in exactly one byte. {10,
  // 20, 30} becomes {11, 20, 30}, then {11, 21, 30}, then {11, 21, 31}, so a comparison that
  // skipped red, green or blue would miss one of the steps.
  for (TPxStdRGBColor c : {TPxStdRGBColor{11, 20, 30}, TPxStdRGBColor{11, 21, 30}, TPxStdRGBColor{11, 21, 31}}) {
    // Clears the flag left by the previous colour; without it the second and third checks would
    // pass on the old mark.
    o->BeginUpdate();
    o->SetAttributeColor2(c);
    EXPECT_TRUE(o->Modified());
    EXPECT_EQ(o->AttributeColor(2), c);
    o->EndUpdate();
  }
  // A neighbouring slot still has its default, so the setter wrote to its own slot and not to this
  // one.
  EXPECT_EQ(o->AttributeColor(1), MakeStdRGBColor(0, 0, 0));
  // Valid indices are 0 to 3; the first one past the end raises an exception instead of reading
  // beyond the colours.
  EXPECT_THROW(o->AttributeColor(4), Exception);
}

TEST(DestEngineOptions, ColorSetSettersAnswerWhetherTheSetWasEqual) {
  auto o = NewOptions();
  TPxColorSet set{};
  // The result means "was already equal", the reverse of "has changed": true here, where an empty
  // set meets the empty default, goes together with Modified staying false.
  EXPECT_TRUE(o->SetCustomColorSet1(set));
  EXPECT_FALSE(o->Modified());
  // A high index makes sure the whole set is compared; looking at the first entries alone would
  // find the two sets equal.
  set[4095] = 1;
  EXPECT_FALSE(o->SetCustomColorSet1(set));
  EXPECT_TRUE(o->Modified());
  EXPECT_EQ(o->CustomColorSet1()[4095], 1);
  // The two custom sets are stored apart, so filling the first leaves the second empty.
  EXPECT_EQ(PxColorSetCount(o->CustomColorSet2()), 0);
  EXPECT_TRUE(o->SetCustomColorSet1(set));
}

TEST(DestEngineOptions, UpdateBracketCallsChangedOnceAtTheOutermostEnd) {
  auto o = PxCreateOptions<CountingOptions>();
  EXPECT_EQ(o->Updates, 1); // the first palette at creation
  o->BeginUpdate();
  o->BeginUpdate();
  o->SetErrorDiffusion(10);
  o->EndUpdate();
  // The inner EndUpdate took the count from 2 to 1. A rebuild belongs to the step from 1 to 0, so
  // the counter has not moved.
  EXPECT_EQ(o->Updates, 1);
  EXPECT_EQ(o->UpdateCount(), 1);
  o->EndUpdate();
  EXPECT_EQ(o->Updates, 2);
  // Even an update that changed nothing rebuilds.
  o->BeginUpdate();
  // The rebuild depends on the count reaching zero and not on Modified, so callers can use an
  // empty bracket to force one.
  o->EndUpdate();
  EXPECT_EQ(o->Updates, 3);
  // Modified survives EndUpdate and is cleared by the next BeginUpdate only.
  o->BeginUpdate();
  o->SetErrorDiffusion(20);
  o->EndUpdate();
  // This lets a caller close the bracket first and ask afterwards whether anything changed.
  EXPECT_TRUE(o->Modified());
  o->BeginUpdate();
  EXPECT_FALSE(o->Modified());
  o->EndUpdate();
}

// The guard is the framework's: whoever calls UpdatePalette, a mode's step runs inside a bracket only when
// the mode rebuilds there; the outermost EndUpdate rebuilds either way, and so does a direct call after an
// unmatched EndUpdate (no bracket is open then).
TEST(DestEngineOptions, UpdatePaletteRunsTheModeStepInsideABracketOnlyWhenTheModeDoes) {
  for (bool inside : {false, true}) {
    SCOPED_TRACE(inside ? "rebuilds inside a bracket" : "waits for the bracket's end");
    auto o = PxCreateOptions<CountingOptions>();
    // Set after creation, so the first build is counted once in both passes and the sums below
    // start from 1.
    o->InsideUpdate = inside;
    ASSERT_EQ(o->Updates, 1);
    {
      TPxOptionsUpdate outer(*o);
      o->UpdatePalette();
      {
        // Raises the count to 2. Its end brings it back to 1, which does not rebuild in either
        // mode, so the three direct calls are the only candidates inside the outer bracket.
        TPxOptionsUpdate inner(*o);
        o->UpdatePalette();
      }
      o->UpdatePalette();
      // With rebuilding inside allowed, 1 from creation plus 3 direct calls makes 4; otherwise the
      // direct calls are dropped and 1 remains.
      EXPECT_EQ(o->Updates, inside ? 4 : 1);
    }
    // Closing the outer guard adds one rebuild in both modes: 4 + 1 = 5, or 1 + 1 = 2.
    const int afterBracket = inside ? 5 : 2;
    EXPECT_EQ(o->Updates, afterBracket);
    o->UpdatePalette();
    EXPECT_EQ(o->Updates, afterBracket + 1);
    // Takes the count from 0 to -1 without a rebuild, which is why the next total rises by one
    // only, from the direct call.
    o->EndUpdate();
    ASSERT_EQ(o->UpdateCount(), -1);
    // The count is now -1, not 0. The call must still rebuild, so an open bracket has to be
    // recognised by a count above zero and not by any nonzero count.
    o->UpdatePalette();
    EXPECT_EQ(o->Updates, afterBracket + 2);
    // Just the three direct calls ran with a positive count; the rebuild at the bracket's end saw
    // 0, and the last one saw -1.
    EXPECT_EQ(o->UpdatesInsideBracket, inside ? 3 : 0);
  }
}

TEST(DestEngineOptions, UnmatchedEndUpdateNeverReachesZeroAgain) {
  auto o = PxCreateOptions<CountingOptions>();
  // The count goes from 0 to -1. Since it does not arrive at zero, nothing is rebuilt.
  o->EndUpdate();
  EXPECT_EQ(o->UpdateCount(), -1);
  EXPECT_EQ(o->Updates, 1);
  // Brings the count from -1 up to 0, but only an EndUpdate arriving at zero rebuilds. The
  // matching EndUpdate goes back to -1, so one surplus EndUpdate keeps later balanced brackets
  // from rebuilding.
  o->BeginUpdate();
  o->EndUpdate();
  EXPECT_EQ(o->UpdateCount(), -1);
  EXPECT_EQ(o->Updates, 1);
}

TEST(DestEngineOptions, UpdateGuardClosesTheBracket) {
  auto o = PxCreateOptions<CountingOptions>();
  {
    // The guard opens the bracket in its constructor and closes it in its destructor, so the
    // scope's end takes the place of an EndUpdate call.
    TPxOptionsUpdate update(*o);
    o->SetSafeMode(true);
    EXPECT_EQ(o->UpdateCount(), 1);
  }
  EXPECT_EQ(o->UpdateCount(), 0);
  // One build from creation and one from the guard's end.
  EXPECT_EQ(o->Updates, 2);
  EXPECT_TRUE(o->Modified());

  // An error inside the bracket still closes it, and the caller sees that error.
  EXPECT_THROW(
      {
        TPxOptionsUpdate update(*o);
        throw std::logic_error("inside");
      },
      std::logic_error);
  EXPECT_EQ(o->UpdateCount(), 0);
  // The palette is rebuilt even while the error is unwinding the stack: closing the bracket is the
  // same step on both ways out.
  EXPECT_EQ(o->Updates, 3);

  // A failing rebuild at the end reaches the caller...
  o->FailUpdate = true;
  // The error leaves through the guard's destructor. That works only if the destructor is declared
  // noexcept(false); with the default noexcept, std::terminate would be called instead.
  EXPECT_THROW({ TPxOptionsUpdate update(*o); }, std::runtime_error);
  // The count is back at 0 although the rebuild threw, so it has to be lowered before the rebuild
  // starts. Otherwise one failure would leave the bracket open for good.
  EXPECT_EQ(o->UpdateCount(), 0);
  // ...unless an earlier error is already on its way: that one wins.
  EXPECT_THROW(
      {
        TPxOptionsUpdate update(*o);
        throw std::logic_error("first");
      },
      std::logic_error);
  // FailUpdate was still set, so the rebuild failed during unwinding too. The guard has to hold
  // that second error back, because an exception leaving a destructor during unwinding ends the
  // process through std::terminate.
  EXPECT_EQ(o->UpdateCount(), 0);
}

TEST(DestEngineOptions, SubclassSizeAndAspectAreInForceFromCreation) {
  auto o = PxCreateOptions<ScreenOptions>();
  // No setter was called for the size; creation took it from the overridden GetNativeSize.
  EXPECT_EQ(o->GetWidth(), 256);
  EXPECT_EQ(o->GetHeight(), 192);
  EXPECT_EQ(o->PixelAspect(), 12);
  EXPECT_EQ(o->NativePixelAspect(), 12);
  EXPECT_EQ(o->PaletteType(), ptPulsar);
  // The first palette was built once, after the creation step, and saw all of it.
  EXPECT_EQ(o->Updates, 1);
  EXPECT_EQ(o->SeenWidth, 256);
  EXPECT_EQ(o->SeenHeight, 192);
  EXPECT_EQ(o->SeenNativeAspect, 12);
  // The user's choice of aspect does not move the native one.
  o->SetPixelAspect(10);
  EXPECT_EQ(o->NativePixelAspect(), 12);

  // A parent's creation step reaches the most derived override of a virtual setter.
  auto d = PxCreateOptions<DerivedScreenOptions>();
  // Exactly one entry: creation sets the type through the virtual setter once, and the override
  // forwards to its parent without coming back to itself.
  ASSERT_EQ(d->TypesSeen.size(), 1u);
  EXPECT_EQ(d->TypesSeen[0], ptPulsar);
  EXPECT_EQ(d->GetWidth(), 256);
}

TEST(DestEngineOptions, FixedSizeKeepsItsNativeSize) {
  auto o = PxCreateOptions<FixedScreenOptions>();
  EXPECT_EQ(o->GetWidth(), 320);
  EXPECT_EQ(o->GetHeight(), 200);
  // The size setters do nothing in this class. They are still callable, so code that treats all
  // options alike needs no special case.
  o->SetWidth(100);
  o->SetHeight(100);
  EXPECT_EQ(o->GetWidth(), 320);
  EXPECT_EQ(o->GetHeight(), 200);
  // An ignored size must not look like a change to whoever checks the flag.
  EXPECT_FALSE(o->Modified());

  // The base class without a native size is fixed at 0 x 0.
  auto bare = PxCreateOptions<TPxDestFixedSizeEngineOptions>();
  bare->SetWidth(100);
  EXPECT_EQ(bare->GetWidth(), 0);

  // Assign stores the source's size directly, past the inert setters.
  auto source = NewOptions();
  source->SetWidth(64);
  source->SetHeight(32);
  o->Assign(*source);
  // The size is therefore fixed against the setters but not against Assign: 320 x 200 has become
  // 64 x 32.
  EXPECT_EQ(o->GetWidth(), 64);
  EXPECT_EQ(o->GetHeight(), 32);
}

TEST(DestEngineOptions, AssignCopiesTheSettingsButNotTheRest) {
  // Source and target are of different subclasses, so Assign has to work through the base class
  // they share. The values set below differ from the target's, so that a setting left out of the
  // copy shows up.
  auto s = PxCreateOptions<ScreenOptions>();
  TPxColorSet set1{}, set2{};
  set1[1] = 1;
  set2[4000] = 1;
  s->SetWidth(200);
  s->SetHeight(100);
  s->SetLockDimension(true);
  s->SetPositionMode(TPxPositionMode::Stretched);
  // Chosen to differ from the native aspect of 12, so that mixing up the two in the copy would be
  // noticed.
  s->SetPixelAspect(3);
  s->SetBorderColor(0xABCDEF);
  s->SetPaletteType(ptOrthodox);
  s->SetPaletteUsage(1);
  // The palettes get different colours, and the fixed one gets two entries instead of one, so a
  // copy into the wrong palette cannot go unseen.
  s->GetPalette().AddRGB(1, 2, 3);
  s->GetFixedPalette().AddRGB(4, 5, 6);
  s->GetFixedPalette().AddRGB(7, 8, 9);
  s->GetMasterPalette256().AddRGB(10, 11, 12);
  s->SetBorderColorIndex(7);
  s->SetPaletteIndex(4);
  s->SetSecondPaletteIndex(-1);
  s->SetAuxFlag(true);
  s->SetAuxIndex(-1);
  s->SetMaxColorCount(16);
  s->SetKeepWholePalette(true);
  s->SetUseAsGrayPalette(true);
  s->SetExtraGrayLevels(30);
  s->SetUseSourcePalette(true);
  s->SetUseOnlyOriginalColors(true);
  s->SetMaxFlickering(40);
  s->SetColorUsage(TPxColorUsage::DarkOnly);
  s->SetMixCalculation(TPxMixCalculation::Linear);
  s->SetExcludeGrayMixes(true);
  s->SetPaletteMode(TPxPaletteMode::Custom);
  s->SetCustomColorSet1(set1);
  s->SetCustomColorSet2(set2);
  s->SetFlickerStyle(TPxFlickerStyle::Mixed);
  s->SetSafeMode(true);
  s->SetCellMethod(TPxCellMethod::V2);
  s->SetAttributeColor0({1, 1, 1});
  s->SetAttributeColor1({2, 2, 2});
  s->SetAttributeColor2({3, 3, 3});
  s->SetAttributeColor3({4, 4, 4});
  s->SetHAMInitialPaletteLines(2);
  s->SetHAMPrevLines(3);
  s->SetHAMNextLines(5);
  s->SetHAMMaxChangeCount(6);
  s->SetDitherMethod(TPxDitherMethod::TwoRowSierra);
  s->SetErrorDiffusion(55);
  s->SetLimitErrorInsideBlock(false);
  s->SetLimitErrorAtBlockBoundary(false);
  s->SetSerpentineScanning(false);
  s->SetLightnessFix(-20);
  s->SetSaturationFix(15);
  s->SetWriteFileHeader(false);
  s->SetComment("note");
  s->BeginUpdate(); // UpdateCount 1, Modified false: neither travels

  auto t = PxCreateOptions<CountingOptions>();
  // This index and the master colour below give the target values of its own, which shows that
  // Assign leaves them alone and does not reset them.
  t->SetBorderColorIndex(3);
  t->GetMasterPalette256().AddRGB(99, 99, 99);
  t->SetErrorDiffusion(5); // Modified true: Assign leaves it so
  // Taken after all the setup, so the comparison at the end measures Assign alone.
  const int updatesBefore = t->Updates;
  t->Assign(*s);

  EXPECT_EQ(t->GetWidth(), 200);
  EXPECT_EQ(t->GetHeight(), 100);
  EXPECT_TRUE(t->LockDimension());
  EXPECT_EQ(t->PositionMode(), TPxPositionMode::Stretched);
  // SetPixelAspect on the finished target could not have produced this; its own native aspect was
  // 10, so the 12 came over with the copy.
  EXPECT_EQ(t->NativePixelAspect(), 12);
  EXPECT_EQ(t->PixelAspect(), 3);
  EXPECT_EQ(t->BorderColor(), 0xABCDEFu);
  EXPECT_EQ(t->PaletteType(), ptOrthodox);
  EXPECT_EQ(t->PaletteUsage(), 1);
  // ASSERT stops here if the count is wrong, before entry 0 of an empty palette is read.
  ASSERT_EQ(t->GetPalette().GetCount(), 1);
  EXPECT_EQ(t->GetPalette().GetStdRGB(0), MakeStdRGBColor(1, 2, 3));
  EXPECT_TRUE(t->GetFixedPalette().SameColors(&s->GetFixedPalette()));
  EXPECT_EQ(t->PaletteIndex(), 4);
  EXPECT_EQ(t->SecondPaletteIndex(), -1);
  EXPECT_TRUE(t->AuxFlag());
  EXPECT_EQ(t->AuxIndex(), -1);
  EXPECT_EQ(t->MaxColorCount(), 16);
  EXPECT_TRUE(t->KeepWholePalette());
  EXPECT_TRUE(t->UseAsGrayPalette());
  EXPECT_EQ(t->ExtraGrayLevels(), 30);
  EXPECT_TRUE(t->UseSourcePalette());
  EXPECT_TRUE(t->UseOnlyOriginalColors());
  EXPECT_EQ(t->MaxFlickering(), 40);
  EXPECT_EQ(t->ColorUsage(), TPxColorUsage::DarkOnly);
  EXPECT_EQ(t->MixCalculation(), TPxMixCalculation::Linear);
  EXPECT_TRUE(t->ExcludeGrayMixes());
  EXPECT_EQ(t->PaletteMode(), TPxPaletteMode::Custom);
  EXPECT_TRUE(PxColorSetsEqual(t->CustomColorSet1(), set1));
  EXPECT_TRUE(PxColorSetsEqual(t->CustomColorSet2(), set2));
  EXPECT_EQ(t->FlickerStyle(), TPxFlickerStyle::Mixed);
  EXPECT_TRUE(t->SafeMode());
  EXPECT_EQ(t->CellMethod(), TPxCellMethod::V2);
  for (int i = 0; i < 4; ++i) {
    // Slot i was filled with i + 1 in each byte, so slot 0 must hold {1, 1, 1} and slot 3 {4, 4,
    // 4}; swapped slots would fail.
    const uint8_t v = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(t->AttributeColor(i), MakeStdRGBColor(v, v, v)) << i;
  }
  EXPECT_EQ(t->HAMInitialPaletteLines(), 2);
  EXPECT_EQ(t->HAMPrevLines(), 3);
  EXPECT_EQ(t->HAMNextLines(), 5);
  EXPECT_EQ(t->HAMMaxChangeCount(), 6);
  EXPECT_EQ(t->DitherMethod(), TPxDitherMethod::TwoRowSierra);
  EXPECT_EQ(t->ErrorDiffusion(), 55);
  EXPECT_FALSE(t->LimitErrorInsideBlock());
  EXPECT_FALSE(t->LimitErrorAtBlockBoundary());
  EXPECT_FALSE(t->SerpentineScanning());
  EXPECT_EQ(t->LightnessFix(), -20);
  EXPECT_EQ(t->SaturationFix(), 15);
  EXPECT_FALSE(t->WriteFileHeader());
  EXPECT_EQ(t->Comment(), "note");

  // Not copied: the master palette, the border colour index, the update state; no rebuild.
  EXPECT_EQ(t->BorderColorIndex(), 3);
  ASSERT_EQ(t->GetMasterPalette().GetCount(), 1);
  EXPECT_EQ(t->GetMasterPalette().GetStdRGB(0), MakeStdRGBColor(99, 99, 99));
  EXPECT_EQ(t->UpdateCount(), 0);
  EXPECT_TRUE(t->Modified());
  EXPECT_EQ(t->Updates, updatesBefore);
  // Closes the bracket opened on the source before the copy.
  s->EndUpdate();
}

TEST(DestEngineOptions, AssignReadsTheSizeThroughTheSourcesGetters) {
  struct HalfSize : TPxDestEngineOptions {
    using TPxDestEngineOptions::TPxDestEngineOptions;
    // Makes the getter disagree with the stored width: 100 is stored but 50 is reported. Copying
    // the field itself would put 100 into the target, so the 50 shows that the virtual getter was
    // asked.
    int32_t GetWidth() const override { return TPxDestEngineOptions::GetWidth() / 2; }
  };
  auto s = PxCreateOptions<HalfSize>();
  s->SetWidth(100);
  auto t = NewOptions();
  t->Assign(*s);
  EXPECT_EQ(t->GetWidth(), 50);
}

TEST(DestEngineOptions, SetPaletteCopiesAndMarksOnlyNewColors) {
  auto o = NewOptions();
  // Declared after the options and so destroyed before them; SetPalette must copy the colours and
  // not keep the pointer.
  TPxPalette256 p;
  p.AddRGB(10, 20, 30);
  o->BeginUpdate();
  o->SetPalette(&p);
  EXPECT_TRUE(o->Modified());
  EXPECT_TRUE(o->GetPalette().SameColors(&p));
  o->EndUpdate();
  o->BeginUpdate();
  // Same colours as those already held, so the flag that BeginUpdate has just cleared stays down.
  o->SetPalette(&p);
  EXPECT_FALSE(o->Modified());
  o->SetFixedPalette(nullptr); // already empty: nothing changes
  EXPECT_FALSE(o->Modified());
  o->SetFixedPalette(&p);
  EXPECT_TRUE(o->Modified());
  EXPECT_EQ(o->GetFixedPalette().GetCount(), 1);
  o->EndUpdate();
  o->BeginUpdate();
  // A null pointer stands for "no colours". It empties a filled palette and counts as a change,
  // while on the already empty one above it did not.
  o->SetFixedPalette(nullptr);
  EXPECT_TRUE(o->Modified());
  EXPECT_EQ(o->GetFixedPalette().GetCount(), 0);
  o->EndUpdate();
}

TEST(DestEngineOptions, NearestPaletteRGB) {
  auto o = NewOptions();
  TPxPalette256 p;
  p.AddRGB(0, 0, 0);
  p.AddRGB(255, 0, 0);
  p.AddRGB(0, 0, 255);
  // Splits into 224, 16 and 32. The distance to pure red is 31, 16 and 32 per channel, far less
  // than to black or blue.
  uint32_t color = 0xE01020; // reddish
  EXPECT_EQ(o->NearestPaletteRGB(color, p), 0xFF0000u);
  // The argument is passed by reference and receives the chosen colour as well, so a caller who
  // still needs the original must keep a copy.
  EXPECT_EQ(color, 0xFF0000u);
  // Blue 48 is 48 away from black but 207 away from full blue, so black wins although the hue is
  // blue.
  color = 0x000030;
  EXPECT_EQ(o->NearestPaletteRGB(color, p), 0x000000u);
  TPxPalette256 empty;
  color = 0x123456;
  EXPECT_THROW(o->NearestPaletteRGB(color, empty), Exception);
  // With no colour to choose from, the call throws before it writes, and the caller's value is
  // intact.
  EXPECT_EQ(color, 0x123456u);
}

TEST(DestEngineOptions, BorderColorAndAspectPair) {
  auto o = NewOptions();
  // Red is in the high byte of the 24 bits: FF, 80 and 00 become 255, 128 and 0.
  o->SetBorderColor(0x00FF8000);
  EXPECT_EQ(o->GetBorderStdRGB(), MakeStdRGBColor(255, 128, 0));
  const TPxLinRGBColor lin = o->GetBorderLinRGB();
  // Exact comparison of floating point values is intended: 255 and 0 must map to exactly 1.0 and
  // 0.0, and the middle value must equal what the conversion function returns.
  EXPECT_EQ(lin.R, 1.0);
  EXPECT_EQ(lin.G, SRGB8BitToLinear(128));
  EXPECT_EQ(lin.B, 0.0);

  // Code 0 is a real entry, a ratio of 12 to 5, and does not mean "unset"; the default is code 10,
  // which gives 1 to 1.
  o->SetPixelAspect(0);
  EXPECT_EQ(PxSizeWidth(o->GetPixelAspectRatio()), 12);
  EXPECT_EQ(PxSizeHeight(o->GetPixelAspectRatio()), 5);
  o->SetPixelAspect(21);
  EXPECT_EQ(o->GetPixelAspectRatio(), PxMakeSize(500, 2276));
  o->SetPixelAspect(22); // beyond the table: square pixels
  EXPECT_EQ(o->GetPixelAspectRatio(), PxMakeSize(1, 1));
}

// The master palette holds any palette: a level palette keeps all of its colours, and the editor's list
// takes them while they fit an explicit palette.
TEST(DestEngineOptions, MasterPaletteHoldsAnyPalette) {
  auto o = NewOptions();
  EXPECT_EQ(o->GetMasterPalette().GetCount(), 0);
  TPxPalette256 listed;
  // Put in beforehand to show that ListMasterPalette clears its target, even when there is nothing
  // to list.
  listed.AddRGB(1, 2, 3);
  o->ListMasterPalette(listed);
  EXPECT_EQ(listed.GetCount(), 0);

  o->SetMasterPalette(TPxPaletteRGB::CreateFromType(ptMSX9938, false));
  // Used only until the next SetMasterPalette call, which puts another palette in its place.
  TPxPalette &master = o->GetMasterPalette();
  // Eight levels per channel give 8 x 8 x 8 = 512 colours.
  ASSERT_EQ(master.GetCount(), 512);
  TPxPalette256 inside, outside;
  // Both colours are made of levels n * 255 / 7, rounded: 1 gives 36, 2 gives 73, 4 gives 146 and
  // 6 gives 219.
  inside.AddRGB(36, 0, 255);
  inside.AddRGB(146, 219, 73);
  // 254 lies one step beside the level 255. Membership is exact, so a near match must not count.
  outside.AddRGB(36, 0, 254);
  EXPECT_TRUE(master.ContainsAll(&inside));
  EXPECT_FALSE(master.ContainsAll(&outside));
  o->ListMasterPalette(listed);
  // The list holds more than 256 entries here; the number in the type's name is not its limit.
  ASSERT_EQ(listed.GetCount(), 512);
  // Entry 1 is the first step of blue, and entry 511, the last, has all three channels at their
  // top level.
  EXPECT_EQ(listed.GetStdRGB(1), MakeStdRGBColor(0, 0, 36));
  EXPECT_EQ(listed.GetStdRGB(511), MakeStdRGBColor(255, 255, 255));

  // 4096 colours stay the master, but are too many for the editor's list.
  o->SetMasterPalette(TPxPaletteRGB::CreateFromType(ptRGB444, false));
  // Four bits per channel give 16 x 16 x 16 = 4096 colours.
  EXPECT_EQ(o->GetMasterPalette().GetCount(), 4096);
  o->ListMasterPalette(listed);
  // The list is emptied, not cut short: neither the 512 earlier entries nor a first part of the
  // 4096 remain.
  EXPECT_EQ(listed.GetCount(), 0);

  // The explicit accessor replaces a level palette by an empty explicit one, and keeps an explicit one.
  TPxPalette256 &explicitMaster = o->GetMasterPalette256();
  // The getter has a side effect: asking for the explicit form has discarded the 4096 colours.
  // Code that only wants to read the master should use GetMasterPalette.
  EXPECT_EQ(explicitMaster.GetCount(), 0);
  explicitMaster.AddRGB(9, 9, 9);
  // A second call must return the same object; a new one each time would lose the colour just
  // added.
  EXPECT_EQ(&o->GetMasterPalette256(), &explicitMaster);
  // The cast brings both pointers to the base type, so the same object is compared through both
  // accessors.
  EXPECT_EQ(&o->GetMasterPalette(), static_cast<TPxPalette *>(&explicitMaster));
  o->SetMasterPalette(nullptr);
  // After a null palette the getter still returns a usable reference, now to an empty palette.
  // explicitMaster is not used again from here on.
  EXPECT_EQ(o->GetMasterPalette().GetCount(), 0);
}

TEST(DestEngineOptions, PalettesAreCreatedOnFirstUseAndOwned) {
  auto o = NewOptions();
  TPxPalette256 &a = o->GetPalette();
  // Repeated calls give the same object, so a caller may hold the reference while filling the
  // palette.
  EXPECT_EQ(&a, &o->GetPalette());
  // The master has an object of its own even while the palettes are all empty, so adding colours
  // to it does not change the fixed or the current palette.
  EXPECT_NE(&o->GetMasterPalette(), &o->GetFixedPalette());
  EXPECT_NE(&o->GetMasterPalette(), &a);
}
