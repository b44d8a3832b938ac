// The "Common" engines and the shared palette operations.
#include "ExpectRaises.h"
#include "PxBitmaps.h"
#include "PxDest.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxImage.h"
#include "PxOptionFields.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "PxPanelBuilder.h"
#include "PxProgress.h"
#include "PxStreams.h"
#include "TBitmap32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <set>

namespace {

// A w x h picture of smooth colours.
TBitmap32 Colours(int32_t AWidth = 24, int32_t AHeight = 16) {
  TBitmap32 b(AWidth, AHeight);
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x)
      b.SetPixel(x, y,
                 0xFF000000u | (uint32_t(x * 255 / (AWidth - 1)) << 16) | (uint32_t(y * 255 / (AHeight - 1)) << 8) |
                     uint32_t((x + y) * 255 / (AWidth + AHeight - 2)));
  return b;
}

const TPxDestEngineClass &Common(std::string_view AMode) {
  const TPxDestEngineClass *cls = PxDestEngineRegistry().FindEngine("Common", AMode);
  EXPECT_NE(cls, nullptr) << AMode;
  return *cls;
}

struct TRun {
  std::unique_ptr<TPxDestEngineOptions> Options;
  std::unique_ptr<TPxBitmap> Preview;
  std::unique_ptr<TPxStreamList> Streams;
};

template <class TSetup>
TRun Convert(const TPxDestEngineClass &AClass, const TBitmap32 &ASource, TSetup ASetup, TPxPalette256 *AP1 = nullptr,
             TPxPalette256 *AP2 = nullptr) {
  TRun run;
  run.Options = AClass.CreateOptions();
  {
    TPxOptionsUpdate update(*run.Options);
    run.Options->SetWidth(ASource.Width());
    run.Options->SetHeight(ASource.Height());
    ASetup(*run.Options);
  }
  TPxDestProgress progress;
  run.Preview = AClass.Convert(nullptr, ASource, AP1, AP2, *run.Options, progress, run.Streams);
  return run;
}

// Records the builder calls by name.
class TRecordingBuilder : public IPxPanelBuilder {
public:
  std::vector<std::string> Calls;
  void AddDimensionControls(bool ANative) override { Calls.push_back(ANative ? "Dimension+native" : "Dimension"); }
  void AddPositionControls(uint32_t AMask) override { Calls.push_back("Position " + std::to_string(AMask)); }
  void AddPaletteSeparator() override { Calls.push_back("PaletteSeparator"); }
  void AddPaletteLabel() override { Calls.push_back("PaletteLabel"); }
  void AddPaletteControls() override { Calls.push_back("PaletteControls"); }
  void AddCustomPaletteCombo(const std::vector<TPxPaletteType> &, TPxPaletteType) override { Calls.push_back("?"); }
  void AddCustomPaletteComboEx() override { Calls.push_back("?"); }
  void AddPaletteIndexCombo() override { Calls.push_back("?"); }
  void AddBorderColorCombo() override { Calls.push_back("?"); }
  void AddUsageControls(uint8_t) override { Calls.push_back("?"); }
  void AddPaletteModeControls(uint32_t) override { Calls.push_back("?"); }
  void AddResultPalette(int32_t AColumns, int32_t ARows, bool AReadOnly) override {
    Calls.push_back("ResultPalette " + std::to_string(AColumns) + "x" + std::to_string(ARows) +
                    (AReadOnly ? " read-only" : ""));
  }
  void SetResultPaletteReadOnly(bool AReadOnly) override { Calls.push_back(AReadOnly ? "ReadOnly" : "Writable"); }
  void AddMaxColorCountEdit(int32_t, int32_t) override { Calls.push_back("?"); }
  void AddPaletteIndexItem(std::string_view, TPxPalette256 *) override { Calls.push_back("?"); }
  void AddPaletteIndexLabel() override { Calls.push_back("?"); }
  void AddGrayPaletteCheckBox() override { Calls.push_back("?"); }
  void AddOriginalColorsCheckBox() override { Calls.push_back("OriginalColors"); }
  void AddFixedPaletteControlsOfClass(std::string_view, int32_t, int32_t) override { Calls.push_back("?"); }
  void AddZxPaletteControls(uint32_t) override { Calls.push_back("?"); }
  void AddSpectraPaletteControls(bool, uint32_t) override { Calls.push_back("?"); }
  void AddColorUsageControls(bool) override { Calls.push_back("?"); }
  void AddMixCalculationControls() override { Calls.push_back("?"); }
  void AddMaxFlickeringControls() override { Calls.push_back("?"); }
  void AddStyleControls() override { Calls.push_back("?"); }
  void AddSafeModeCheckBox() override { Calls.push_back("?"); }
  void AddHamControls(bool, bool, bool, bool, bool) override { Calls.push_back("?"); }
  void AddDitheringControls(bool ALimit, bool ACell) override {
    Calls.push_back(std::string("Dithering") + (ALimit ? " limits" : "") + (ACell ? " cells" : ""));
  }
  void AddFileFormatSeparator() override { Calls.push_back("?"); }
  void AddFileFormatCheckBox(std::string_view) override { Calls.push_back("?"); }
  void AddCommentSeparator() override { Calls.push_back("?"); }
  void AddCommentEdit() override { Calls.push_back("?"); }
  void AddCustomControl(std::string_view) override { Calls.push_back("?"); }
  void AddCustomControlValues(std::string_view, int32_t, int32_t) override { Calls.push_back("?"); }
};

} // namespace

TEST(CommonEngines, PanelsDeclareTheirGroupsInOrder) {
  const struct {
    const char *mode;
    std::vector<std::string> calls;
  } cases[] = {
      {"B/W", {"Dimension", "Position 0", "Dithering"}},
      {"Palette", {"Dimension", "Position 0", "PaletteControls", "Dithering"}},
      {"Original palette",
       {"Dimension", "Position 0", "PaletteSeparator", "OriginalColors", "PaletteLabel", "ResultPalette 16x16",
        "ReadOnly", "Dithering"}},
  };
  for (const auto &c : cases) {
    const TPxDestEngineClass &cls = Common(c.mode);
    auto options = cls.CreateOptions();
    TRecordingBuilder builder;
    cls.DeclareUI(builder, *options);
    EXPECT_EQ(builder.Calls, c.calls) << c.mode;
    EXPECT_EQ(cls.PixelScale(), 1);
    EXPECT_EQ(options->ErrorDiffusion(), std::string(c.mode) == "B/W" ? 90 : 95) << c.mode;
  }
}

TEST(CommonEngines, BlackAndWhite) {
  TRun run = Convert(Common("B/W"), Colours(), [](TPxDestEngineOptions &) {});
  ASSERT_TRUE(run.Preview);
  EXPECT_EQ(run.Preview->BitsPerPixel(), 1);
  EXPECT_EQ(run.Streams, nullptr);
}

TEST(CommonEngines, PaletteFromTheLibraryOrFromLevels) {
  const TPxDestEngineClass &palette = Common("Palette");
  TPxPalette256 library;
  for (int i = 0; i < 300; ++i)
    library.AddRGB(static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 13), static_cast<uint8_t>(i));
  const auto useLibrary = [&](int32_t AMax, bool AKeep) {
    return [&, AMax, AKeep](TPxDestEngineOptions &o) {
      o.SetPalette(&library);
      o.SetPaletteType(ptColored);
      o.SetMaxColorCount(AMax);
      o.SetKeepWholePalette(AKeep);
    };
  };
  // 300 colours and no limit: the 24-bit conversion.
  TRun all = Convert(palette, Colours(), useLibrary(0, false));
  EXPECT_EQ(all.Preview->BitsPerPixel(), 24);
  // 16 of them: the working palette holds the 16 chosen colours, all from the library.
  TRun sixteen = Convert(palette, Colours(), useLibrary(16, false));
  EXPECT_EQ(sixteen.Preview->BitsPerPixel(), 4);
  TPxPalette256 &chosen = sixteen.Options->GetPalette();
  EXPECT_LE(chosen.GetCount(), 16);
  EXPECT_GE(chosen.GetCount(), 2);
  for (int i = 0; i < chosen.GetCount(); ++i)
    EXPECT_GE(library.IndexOfStdRGB(chosen.GetStdRGB(i)), 0);
  // Keeping the whole palette of more than 256 colours indexes all of them: 24 bits again.
  TRun kept = Convert(palette, Colours(), useLibrary(16, true));
  EXPECT_EQ(kept.Preview->BitsPerPixel(), 24);
  // A level type (RGB 111) with a limit of 4 of its 8 colours: quantised on the levels.
  TRun levels = Convert(palette, Colours(), [](TPxDestEngineOptions &o) {
    o.SetPaletteType(ptRGB111);
    o.SetMaxColorCount(4);
  });
  EXPECT_LE(levels.Options->GetPalette().GetCount(), 4);
  EXPECT_EQ(levels.Options->LightnessFix(), 0);
  // As a grey ramp.
  TRun greys = Convert(palette, Colours(), [](TPxDestEngineOptions &o) {
    o.SetPaletteType(ptRGB444);
    o.SetUseAsGrayPalette(true);
    o.SetMaxColorCount(4);
  });
  ASSERT_TRUE(greys.Preview);
  EXPECT_LE(greys.Options->GetPalette().GetCount(), 4);
  for (int i = 0; i < greys.Options->GetPalette().GetCount(); ++i) {
    const TPxStdRGBColor c = greys.Options->GetPalette().GetStdRGB(i);
    EXPECT_TRUE(c.R == c.G && c.G == c.B);
  }
}

// The "Palette" options' master palette is the library palette or the whole level palette of the type,
// also beyond what an explicit palette holds.
TEST(CommonEngines, PaletteMasterIsTheLevelPalette) {
  auto options = Common("Palette").CreateOptions();
  const auto master = [&](TPxPaletteType AType) {
    TPxOptionsUpdate update(*options);
    options->SetPaletteType(AType);
  };
  master(ptRGB444);
  EXPECT_EQ(options->GetMasterPalette().GetCount(), 4096);
  master(ptRGB222);
  EXPECT_EQ(options->GetMasterPalette().GetCount(), 64);
  TPxPalette256 library;
  library.AddRGB(1, 2, 3);
  library.AddRGB(4, 5, 6);
  {
    TPxOptionsUpdate update(*options);
    options->SetPalette(&library);
    options->SetPaletteType(ptColored);
  }
  ASSERT_EQ(options->GetMasterPalette().GetCount(), 2);
  EXPECT_EQ(options->GetMasterPalette().GetStdRGB(1), MakeStdRGBColor(4, 5, 6));
}

TEST(CommonEngines, OriginalPalette) {
  const TPxDestEngineClass &original = Common("Original palette");
  const TBitmap32 source = Colours();
  // Without a source palette the picture comes back unchanged.
  TRun unchanged = Convert(original, source, [](TPxDestEngineOptions &) {});
  ASSERT_EQ(unchanged.Preview->BitsPerPixel(), 24);
  EXPECT_EQ(unchanged.Preview->GetPixel(5, 7), static_cast<int32_t>(source.Pixel(5, 7) & 0xFFFFFF));

  TPxPalette256 p1, p2;
  for (int i = 0; i < 16; ++i)
    p1.AddRGB(static_cast<uint8_t>(i * 17), static_cast<uint8_t>(255 - i * 17), static_cast<uint8_t>(i * 5));
  p2.AddRGB(255, 0, 0);
  p2.AddRGB(0, 0, 255);
  p2.AddRGB(40, 200, 40);
  const auto onlyOriginal = [](TPxDestEngineOptions &o) {
    o.SetUseOnlyOriginalColors(true);
    o.SetSaturationFix(50);
    o.SetLightnessFix(20);
  };
  TRun run = Convert(original, source, onlyOriginal, &p1, &p2);
  ASSERT_TRUE(run.Preview);
  EXPECT_EQ(run.Options->GetPalette().GetCount(), 16);
  // Every pixel is the palette-1 colour nearest to some palette-2 colour.
  std::set<uint32_t> allowed;
  for (int i = 0; i < p2.GetCount(); ++i)
    allowed.insert(p1.GetRGBQuad(p1.FindNearest(p2.GetLinRGB(i))));
  const TBitmap32 shown = run.Preview->ToBitmap32(1, 1);
  for (int32_t y = 0; y < shown.Height(); ++y)
    for (int32_t x = 0; x < shown.Width(); ++x)
      ASSERT_TRUE(allowed.count(shown.Pixel(x, y) & 0xFFFFFF)) << x << "," << y;

  // Both fixes are applied once: in the first pass only.
  auto options = original.CreateOptions();
  onlyOriginal(*options);
  TPxImage reference(source);
  reference.ConvertToBitmap(nullptr, *options, &p2, nullptr);
  auto plain = original.CreateOptions();
  plain->SetDitherMethod(TPxDitherMethod::None);
  std::unique_ptr<TPxImage> second = TPxImage::CreateCopy(reference);
  const TBitmap32 expected = second->ConvertToBitmap(nullptr, *plain, &p1, nullptr)->ToBitmap32(1, 1);
  for (int32_t y = 0; y < shown.Height(); ++y)
    for (int32_t x = 0; x < shown.Width(); ++x)
      ASSERT_EQ(shown.Pixel(x, y), expected.Pixel(x, y)) << x << "," << y;
  EXPECT_EQ(run.Options->SaturationFix(), 0);
}

TEST(SharedPalettes, QuantizePaletteCollectsOrQuantises) {
  // Five colours and black; no dithering, so the mapped copy holds exactly the picture's colours.
  TBitmap32 five(10, 2);
  const uint32_t colours[5] = {0xFF102030, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 10; ++x)
      five.SetPixel(x, y, colours[x / 2]);
  std::unique_ptr<TPxPaletteRGB> space = TPxPaletteRGB::CreateBits(8, 8, 8, false);
  auto options = PxCreateOptions<TPxDestEngineOptions>();
  options->SetDitherMethod(TPxDitherMethod::None);
  TPxPalette256 fixed;
  fixed.AddRGB(0, 0, 0);
  options->SetFixedPalette(&fixed);
  TPxImage image(five);
  TPxDestEngineClass::QuantizePalette(nullptr, image, *space, 16, *options);
  TPxPalette256 &work = options->GetPalette();
  ASSERT_EQ(work.GetCount(), 6);
  EXPECT_EQ(work.GetRGBQuad(0), 0u) << "the fixed colour stays first";
  for (int i = 2; i < 6; ++i)
    EXPECT_LE(work.GetLinGray(i - 1), work.GetLinGray(i)) << "sorted by luminance after the fixed colours";
  // A limit of 4 quantises, then tops up from the collected colours.
  TPxDestEngineClass::QuantizePalette(nullptr, image, *space, 4, *options);
  EXPECT_EQ(work.GetCount(), 4);
  EXPECT_EQ(work.GetRGBQuad(0), 0u);
  // More than 729 colours cannot be collected: quantised, nothing to top up from.
  TBitmap32 many(40, 20);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 40; ++x)
      many.SetPixel(x, y, 0xFF000000u | uint32_t(y * 40 + x) * 17);
  TPxImage manyImage(many);
  TPxDestEngineClass::QuantizePalette(nullptr, manyImage, *space, 8, *options);
  EXPECT_LE(work.GetCount(), 8);
  EXPECT_GE(work.GetCount(), 2);
  // The working palette itself as the colour space is refused.
  ExpectRaises<Exception>([&] { TPxDestEngineClass::QuantizePalette(nullptr, image, work, 4, *options); },
                          "Internal error", "the working palette as colour space");
}

TEST(SharedPalettes, PrepareGrayPalette) {
  TBitmap32 greys(12, 1);
  for (int32_t x = 0; x < 12; ++x) {
    const uint32_t g = (x / 4) * 100;
    greys.SetPixel(x, 0, 0xFF000000u | (g << 16) | (g << 8) | g);
  }
  std::unique_ptr<TPxPaletteRGB> ramp = TPxPaletteRGB::CreateBits(8, 8, 8, true);
  auto options = PxCreateOptions<TPxDestEngineOptions>();
  options->SetDitherMethod(TPxDitherMethod::None);
  TPxImage image(greys);
  int32_t first = -1, second = -1;
  // Three greys fit a limit of 8: they become the fixed colours.
  EXPECT_TRUE(TPxDestEngineClass::PrepareGrayPalette(nullptr, image, *ramp->GrayPalette(), 8, *options, first, second));
  EXPECT_TRUE(options->UseAsGrayPalette());
  EXPECT_EQ(options->GetFixedPalette().GetCount(), 3);
  EXPECT_EQ(options->GetPalette().GetCount(), 3);
  EXPECT_EQ(first, -1) << "the indexes are not written";
  // A limit of 2 merges the greys into the fixed palette within the limit.
  auto tight = PxCreateOptions<TPxDestEngineOptions>();
  tight->SetDitherMethod(TPxDitherMethod::None);
  TPxDestEngineClass::PrepareGrayPalette(nullptr, image, *ramp->GrayPalette(), 2, *tight, first, second);
  EXPECT_LE(tight->GetFixedPalette().GetCount(), 2);
  EXPECT_GE(first, 0);
  EXPECT_GE(second, 0);
}

TEST(OptionFields, SetByNameWithTheSettersLimits) {
  auto options = PxCreateOptions<TPxDestEngineOptions>();
  const struct {
    const char *name, *value;
    std::function<int64_t(TPxDestEngineOptions &)> get;
    int64_t expected;
  } cases[] = {
      {"Width", "320", [](auto &o) { return o.GetWidth(); }, 320},
      {"BorderColor", "0xFF8000", [](auto &o) { return o.BorderColor(); }, 0xFF8000},
      {"MaxColorCount", "256", [](auto &o) { return o.MaxColorCount(); }, 256},
      {"DitherMethod", "7", [](auto &o) { return int64_t(o.DitherMethod()); }, 7},
      {"UseAsGrayPalette", "1", [](auto &o) { return int64_t(o.UseAsGrayPalette()); }, 1},
      {"LightnessFix", "-90", [](auto &o) { return o.LightnessFix(); }, -90},
      {"PaletteType", "15", [](auto &o) { return int64_t(o.PaletteType()); }, 15},
  };
  for (const auto &c : cases) {
    PxSetOptionField(*options, c.name, c.value);
    EXPECT_EQ(c.get(*options), c.expected) << c.name;
  }
  PxSetOptionField(*options, "Comment", "  a note ");
  EXPECT_EQ(options->Comment(), "a note");
  for (const auto &[name, value] : {std::pair{"Nothing", "1"}, std::pair{"Width", "12x"}, std::pair{"SafeMode", "2"},
                                    std::pair{"PixelAspect", "22"}, std::pair{"Height", ""}})
    EXPECT_THROW(PxSetOptionField(*options, name, value), Exception) << name << "=" << value;
  // A value outside the field's range is refused with the range, not clamped or kept for an engine that
  // does not know it; the sizes are the mode's own.
  const std::unique_ptr<TPxDestEngineOptions> zx =
      PxDestEngineRegistry().FindEngine("ZX Spectrum", "256x192x4")->CreateOptions();
  const struct {
    TPxDestEngineOptions *Options;
    const char *Name, *Value, *Message;
  } refused[] = {
      {options.get(), "ColorUsage", "4", "Bad value \"4\" for the option ColorUsage: allowed are 0 to 3"},
      {options.get(), "DitherMethod", "99", "Bad value \"99\" for the option DitherMethod: allowed are 0 to 9"},
      {options.get(), "MaxColorCount", "300", "Bad value \"300\" for the option MaxColorCount: allowed are 0 to 256"},
      {options.get(), "LightnessFix", "-100", "Bad value \"-100\" for the option LightnessFix: allowed are -90 to 90"},
      {options.get(), "PaletteMode", "21", "Bad value \"21\" for the option PaletteMode: allowed are 0 to 20"},
      {options.get(), "Width", "4000", "Bad value \"4000\" for the option Width: allowed are 8 to 2048"},
      {zx.get(), "Width", "320", "Bad value \"320\" for the option Width: only 256 is allowed"},
  };
  for (const auto &r : refused) {
    ExpectRaises<Exception>([&] { PxSetOptionField(*r.Options, r.Name, r.Value); }, r.Message,
                            std::string(r.Name) + "=" + r.Value);
  }
  EXPECT_EQ(options->ColorUsage(), TPxColorUsage::DarkAndBright);
  EXPECT_EQ(PxOptionFieldNames().size(), 35u);
}

namespace {

// Options that refuse what the fields below set, as engines do: palette mode 1 when its palette is built,
// with the system's text of code 87; a width of 100 as soon as it is set, with the system's text of code
// 86, and of 101 with a text of its own.
class TRefusingOptions : public TPxDestEngineOptions {
public:
  using TPxDestEngineOptions::TPxDestEngineOptions;
  void SetWidth(int32_t AValue) override {
    if (AValue == 100)
      throw EOSError(ERROR_INVALID_PASSWORD);
    if (AValue == 101)
      throw Exception("Odd widths need a header");
    TPxDestEngineOptions::SetWidth(AValue);
  }

protected:
  void DoUpdatePalette() override {
    if (PaletteMode() == TPxPaletteMode::Gray)
      throw EOSError(ERROR_INVALID_PARAMETER);
  }
};

// A panel of a size, palette modes 0, 1 and 14, the HAM lines and a list of three palettes.
class TRefusingEngine final : public TPxDestEngineClass {
public:
  std::string_view PlatformName() const override { return "Test"; }
  std::string_view ModeName() const override { return "Refusing"; }
  std::unique_ptr<TPxDestEngineOptions> CreateOptions() const override { return PxCreateOptions<TRefusingOptions>(); }
  void DeclareUI(IPxPanelBuilder &ABuilder, TPxDestEngineOptions &) const override {
    ABuilder.AddDimensionControls(false);
    ABuilder.AddPaletteIndexCombo();
    for (const char *item : {"Auto", "1", "2"})
      ABuilder.AddPaletteIndexItem(item, nullptr);
    ABuilder.AddPaletteModeControls(PxPaletteModeBit(TPxPaletteMode::BlackWhite) |
                                    PxPaletteModeBit(TPxPaletteMode::Gray) | PxPaletteModeBit(TPxPaletteMode::Color));
    ABuilder.AddHamControls(true, false, true, true, false);
  }
  std::unique_ptr<TPxBitmap> Convert(TPxCancel, const TBitmap32 &, TPxPalette256 *, TPxPalette256 *,
                                     TPxDestEngineOptions &, TPxDestProgress &,
                                     std::unique_ptr<TPxStreamList> &) const override {
    return nullptr;
  }
};

} // namespace

// A mode takes a field only when its panel has a control for it, and only a value that control offers; a
// refusal raised while a value is set or while the palette of the settings is built comes in the
// program's words, naming the option or the palette settings.
TEST(OptionFields, AModeTakesWhatItsPanelOffersInItsOwnWords) {
  const TRefusingEngine mode;
  const TPxOfferedOptions offered = PxOfferedOptions(mode);
  std::vector<std::string> names;
  for (const auto &[name, values] : offered.Fields)
    names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"HAMNextLines", "HAMPrevLines", "Height", "LockDimension", "PaletteIndex",
                                             "PaletteMode", "Width"}));
  EXPECT_EQ(offered.Find("PaletteIndex")->Max, 2);
  EXPECT_EQ(offered.Find("PaletteMode")->Values, (std::vector<int64_t>{0, 1, 14}));
  const struct {
    std::vector<std::pair<std::string, std::string>> Fields;
    const char *Message; // nullptr: taken
  } cases[] = {
      {{{"PaletteMode", "14"}, {"PaletteIndex", "2"}, {"HAMPrevLines", "10"}, {"Width", "2048"}}, nullptr},
      {{{"PaletteMode", "2"}},
       "Bad value \"2\" for the option PaletteMode: Test \"Refusing\" takes 0 (Black/white), 1 (Gray), 14 (Сolor)"},
      {{{"PaletteIndex", "3"}}, "Bad value \"3\" for the option PaletteIndex: Test \"Refusing\" takes 0 to 2"},
      {{{"PaletteIndex", "-1"}}, "Bad value \"-1\" for the option PaletteIndex: Test \"Refusing\" takes 0 to 2"},
      {{{"HAMNextLines", "11"}}, "Bad value \"11\" for the option HAMNextLines: Test \"Refusing\" takes 0 to 10"},
      // A field refused is told with those the panel has, in the options' order.
      {{{"HAMMaxChangeCount", "2"}},
       "Test \"Refusing\" takes no option HAMMaxChangeCount; it takes Width, Height, LockDimension, PaletteIndex, "
       "PaletteMode, HAMPrevLines, HAMNextLines"},
      {{{"Comment", "a note"}},
       "Test \"Refusing\" takes no option Comment; it takes Width, Height, LockDimension, PaletteIndex, PaletteMode, "
       "HAMPrevLines, HAMNextLines"},
      {{{"Width", "2049"}}, "Bad value \"2049\" for the option Width: Test \"Refusing\" takes 8 to 2048"},
      {{{"Width", "x"}}, "Bad value \"x\" for the option Width: Test \"Refusing\" takes 8 to 2048"},
      {{{"Nothing", "1"}},
       "Unknown option \"Nothing\"; Test \"Refusing\" takes Width, Height, LockDimension, PaletteIndex, PaletteMode, "
       "HAMPrevLines, HAMNextLines"},
      {{{"Width", "64"}, {"HAMPrevLines", "2"}, {"Width", "64"}}, "The option Width is given twice"},
      // Raised while set: the system's text is replaced, an own text is kept with the option.
      {{{"Width", "100"}}, "Bad value \"100\" for the option Width: Test \"Refusing\" cannot take it"},
      {{{"Width", "101"}}, "Bad value \"101\" for the option Width: Odd widths need a header"},
      // Raised when the palette is built, once every field is set.
      {{{"PaletteMode", "1"}, {"Width", "64"}},
       "Test \"Refusing\" cannot convert with the palette type 0 (RGB888) and the palette mode 1 (Gray)"},
  };
  for (const auto &c : cases) {
    const std::string what = c.Fields.front().first + "=" + c.Fields.front().second;
    std::unique_ptr<TPxDestEngineOptions> options = PxCreateModeOptions(mode);
    if (!c.Message) {
      PxSetModeOptionFields(mode, *options, c.Fields);
      EXPECT_EQ(options->PaletteMode(), TPxPaletteMode::Color);
      EXPECT_EQ(options->PaletteIndex(), 2);
      EXPECT_EQ(options->HAMPrevLines(), 10);
      EXPECT_EQ(options->GetWidth(), 2048);
      EXPECT_TRUE(options->LockDimension()) << "a size given is kept";
    } else
      ExpectRaises<Exception>([&] { PxSetModeOptionFields(mode, *options, c.Fields); }, c.Message, what);
    EXPECT_EQ(options->UpdateCount(), 0) << what;
  }
}

namespace {

// What a mode makes of a picture with fields set by name, as pxtool converts: the preview's size, and its
// colours and pixels followed by every native file's extension and bytes.
struct TFieldsResult {
  int32_t Width = 0, Height = 0;
  std::vector<uint8_t> Bytes;
};
TFieldsResult ConvertWithFields(const TPxDestEngineClass &AClass,
                                const std::vector<std::pair<std::string, std::string>> &AFields) {
  std::unique_ptr<TPxDestEngineOptions> options = PxCreateModeOptions(AClass);
  PxSetModeOptionFields(AClass, *options, AFields);
  const auto picture = std::make_shared<const TBitmap32>(Colours(40, 30));
  PxFitOptionsToPicture(*options, picture->Width(), picture->Height());
  TPxDestProgress progress;
  const std::atomic<uint8_t> cancel{0};
  TPxDestWorkJob job;
  PxConvertPicture(picture, nullptr, nullptr, AClass, *options, progress, &cancel, job);
  TFieldsResult result;
  if (!job.ResultHandle) {
    ADD_FAILURE() << "no picture: " << job.Error;
    return result;
  }
  const auto add = [&](const void *AData, size_t ASize) {
    result.Bytes.insert(result.Bytes.end(), static_cast<const uint8_t *>(AData),
                        static_cast<const uint8_t *>(AData) + ASize);
  };
  const TPxDIB &dib = *job.ResultHandle;
  result.Width = dib.Width;
  result.Height = std::abs(dib.Height);
  add(dib.ColorTable.data(), dib.ColorTable.size() * sizeof(uint32_t));
  add(dib.Bits.data(), dib.Bits.size());
  for (int32_t i = 0; job.Streams && i < job.Streams->Count(); ++i) {
    add(job.Streams->GetExtension(i).data(), job.Streams->GetExtension(i).size());
    add(job.Streams->GetStream(i).Memory(), static_cast<size_t>(job.Streams->GetStream(i).GetSize()));
  }
  return result;
}

} // namespace

// Fields set at once give the same picture and files in either order: a size given is kept whatever
// LockDimension says, and a width is taken under the palette mode given with it (SymbOS rounds widths
// up to even in colour only).
TEST(OptionFields, TheOrderOfTheFieldsDoesNotMatter) {
  const struct {
    const char *Platform, *Mode;
    std::pair<std::string, std::string> First, Second;
    int32_t Width, Height; // of the picture converted (40 x 30)
  } cases[] = {
      {"Common", "B/W", {"Width", "100"}, {"LockDimension", "0"}, 100, 30},
      {"Common", "B/W", {"Height", "50"}, {"LockDimension", "0"}, 40, 50},
      {"SymbOS", "", {"Width", "101"}, {"PaletteMode", "1"}, 101, 30},
      {"SymbOS", "", {"Width", "101"}, {"PaletteMode", "14"}, 102, 30},
      {"Common", "Palette", {"MaxColorCount", "5"}, {"PaletteType", "3"}, 40, 30},
  };
  for (const auto &c : cases) {
    const std::string what = std::string(c.Platform) + " " + c.First.first + "=" + c.First.second + " " +
                             c.Second.first + "=" + c.Second.second;
    const TPxDestEngineClass *mode = PxDestEngineRegistry().FindEngine(c.Platform, c.Mode);
    ASSERT_NE(mode, nullptr) << what;
    const TFieldsResult given = ConvertWithFields(*mode, {c.First, c.Second});
    const TFieldsResult swapped = ConvertWithFields(*mode, {c.Second, c.First});
    EXPECT_EQ(given.Width, c.Width) << what;
    EXPECT_EQ(given.Height, c.Height) << what;
    EXPECT_EQ(swapped.Width, c.Width) << what << ", the other way round";
    EXPECT_EQ(swapped.Height, c.Height) << what << ", the other way round";
    EXPECT_TRUE(swapped.Bytes == given.Bytes) << what << ": the other order gives other pixels or files";
  }
}
