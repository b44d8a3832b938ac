// The ZX Spectrum Next writer: the palette bytes, the 8-bit palette, every palette mode of both palette
// types with the ".nxi" and ".sl2" bytes they write, and the options, panel and custom palette.
#include "PxSavePlatformZxSpectrumNext.h"
#include "ExpectRaises.h"

#include "PxBitmaps.h"
#include "PxDestEngines.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformZxSpectrum.h"
#include "PxProgress.h"
#include "PxStreams.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "ZxWriterFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <vector>

namespace {

const TPxDestEngineClass &NextEngine() {
  static const TPxDestEngineList list = [] {
    TPxDestEngineList result;
    RegisterPlatformZxSpectrumNext(result);
    return result;
  }();
  const TPxDestEngineClass *engine = list.FindEngine("ZX Spectrum Next", "256x192x8");
  if (!engine)
    throw Exception("no Next mode");
  return *engine;
}

struct TResult {
  std::unique_ptr<TPxBitmap> Preview;
  std::unique_ptr<TPxStreamList> Streams;
  std::unique_ptr<TPxDestEngineOptions> Options;
  std::vector<uint8_t> Nxi, Sl2;
};

TResult Convert(const TBitmap32 &APicture, TPxPaletteType AType, TPxPaletteMode AMode,
                const std::function<void(TPxDestEngineOptions &)> &AEdit = {}) {
  TResult result;
  result.Options = NextEngine().CreateOptions();
  {
    TPxOptionsUpdate update(*result.Options);
    result.Options->SetPaletteType(AType);
    result.Options->SetPaletteMode(AMode);
    if (AEdit)
      AEdit(*result.Options);
  }
  TPxDestProgress progress;
  result.Preview = NextEngine().Convert(nullptr, APicture, nullptr, nullptr, *result.Options, progress, result.Streams);
  for (int32_t s = 0; s < result.Streams->Count(); ++s) {
    TPxStream &stream = result.Streams->GetStream(s);
    (result.Streams->GetExtension(s) == "nxi" ? result.Nxi : result.Sl2)
        .assign(stream.Memory(), stream.Memory() + stream.GetSize());
  }
  return result;
}

// The sRGB byte of 3-bit level v: v x 255 / 7, rounded.
uint8_t Level(int32_t v) {
  return static_cast<uint8_t>(std::lround(v * 255.0 / 7));
}

// The colour of a ".nxi" palette entry.
TPxStdRGBColor EntryColor(const std::vector<uint8_t> &ANxi, int32_t AIndex) {
  const uint8_t b0 = ANxi[static_cast<size_t>(2 * AIndex)], b1 = ANxi[static_cast<size_t>(2 * AIndex + 1)];
  return {Level(b0 >> 5), Level((b0 >> 2) & 7), Level(((b0 & 3) << 1) | (b1 & 1))};
}

TBitmap32 GreyRamp() {
  TBitmap32 picture(256, 192);
  for (int32_t y = 0; y < 192; ++y)
    for (int32_t x = 0; x < 256; ++x)
      picture.SetPixel(x, y, 0xFF000000u | 0x010101u * static_cast<uint32_t>(x));
  return picture;
}

TEST(ZxNextPalette, EntryBytesOfEveryBlueLevel) {
  struct {
    uint8_t Blue, Low, Second;
  } const cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 0}, {3, 1, 1}, {4, 2, 0}, {5, 2, 1}, {6, 3, 0}, {7, 3, 1}};
  for (const auto &c : cases) {
    uint8_t b0 = 0xAA, b1 = 0xAA;
    ZxNextPaletteEntry(5, 2, c.Blue, b0, b1);
    EXPECT_EQ(b0, 0xA0 | 0x08 | c.Low) << int(c.Blue);
    EXPECT_EQ(b1, c.Second) << int(c.Blue);
  }
  uint8_t b0, b1;
  ZxNextPaletteEntry(7, 0, 0, b0, b1);
  EXPECT_EQ(b0, 0xE0);
  ZxNextPaletteEntry(0, 7, 0, b0, b1);
  EXPECT_EQ(b0, 0x1C);
}

TEST(ZxNextPalette, EightBitPaletteIndexIsItsColour) {
  TPxPalette256 palette;
  FillZxNext8BitPalette(palette);
  ASSERT_EQ(palette.GetCount(), 256);
  for (int32_t i = 0; i < 256; ++i) {
    const TPxStdRGBColor expected{Level(i >> 5), Level((i >> 2) & 7), Level(ZxNextBlue2Levels[i & 3])};
    EXPECT_EQ(palette.GetStdRGB(i), expected) << i;
  }
}

TEST(ZxNextEngine, OptionsPanelAndCustomPalette) {
  std::unique_ptr<TPxDestEngineOptions> options = NextEngine().CreateOptions();
  EXPECT_EQ(options->GetWidth(), 256);
  EXPECT_EQ(options->GetHeight(), 192);
  EXPECT_EQ(options->PaletteType(), ptRGB333);
  EXPECT_EQ(options->PaletteMode(), TPxPaletteMode::Color);
  TRecordingPanelBuilder builder;
  NextEngine().DeclareUI(builder, *options);
  // Palette types 7 (8-bit) and 6 (9-bit); modes 0, 1, 14, 20.
  const std::vector<std::string> panel{
      "AddPositionControls(0x0)",        "AddPaletteSeparator()",
      "AddCustomPaletteCombo([7 6], 6)", "AddPaletteModeControls(0x104003)",
      "AddResultPalette(16, 16, 1)",     "AddFixedPaletteControlsOfClass(TPxFixedPaletteComboBox, 16, 1)",
      "AddDitheringControls(0, 0)"};
  EXPECT_EQ(builder.Calls, panel);
  // The editor offers the 512 colours, for the 9-bit type in "Custom" only.
  struct {
    TPxPaletteType Type;
    TPxPaletteMode Mode;
    bool Editable;
    int32_t Master;
    int32_t Working;
  } const rows[] = {
      {ptRGB333, TPxPaletteMode::Custom, true, 512, 0},    {ptRGB333, TPxPaletteMode::Color, false, 512, 0},
      {ptRGB333, TPxPaletteMode::Gray, false, 512, 8},     {ptRGB333, TPxPaletteMode::BlackWhite, false, 512, 2},
      {ptRGB332, TPxPaletteMode::Custom, false, 0, 256},   {ptRGB332, TPxPaletteMode::Gray, false, 0, 4},
      {ptRGB332, TPxPaletteMode::BlackWhite, false, 0, 2},
  };
  for (const auto &r : rows) {
    {
      TPxOptionsUpdate update(*options);
      options->SetPaletteType(r.Type);
      options->SetPaletteMode(r.Mode);
    }
    SCOPED_TRACE(testing::Message() << int(r.Type) << " mode " << int(r.Mode));
    EXPECT_EQ(NextEngine().CanEditCustomPalette(*options), r.Editable);
    TPxPalette256 master;
    int32_t columns = 0;
    NextEngine().FillCustomPalette(*options, master, columns);
    EXPECT_EQ(master.GetCount(), r.Master);
    EXPECT_EQ(columns, 32);
    EXPECT_EQ(options->GetPalette().GetCount(), r.Working);
  }
}

TEST(ZxNextEngine, EveryModeOfBothPaletteTypes) {
  const std::unique_ptr<TBitmap32> photo = zxtest::LoadPhoto("fruits.jpg", 256, 192);
  const TBitmap32 ramp = GreyRamp();
  struct {
    TPxPaletteType Type;
    TPxPaletteMode Mode;
    bool Grey;
    // The pixel values the file may hold (empty: any); the number of palette entries written (0: the
    // quantised palette, up to 256).
    std::set<int32_t> Values;
    int32_t Entries;
  } const cases[] = {
      {ptRGB332, TPxPaletteMode::BlackWhite, false, {0, 255}, 256},
      // The four greys' indices in the 8-bit palette: levels 0, 3, 5, 7 on every channel.
      {ptRGB332, TPxPaletteMode::Gray, true, {0, 3 * 32 + 3 * 4 + 1, 5 * 32 + 5 * 4 + 2, 255}, 256},
      {ptRGB332, TPxPaletteMode::Color, false, {}, 256},
      {ptRGB332, TPxPaletteMode::Custom, false, {}, 256},
      {ptRGB333, TPxPaletteMode::BlackWhite, false, {0, 1}, 2},
      {ptRGB333, TPxPaletteMode::Gray, true, {0, 1, 2, 3, 4, 5, 6, 7}, 8},
      {ptRGB333, TPxPaletteMode::Color, false, {}, 0},
      {ptRGB333, TPxPaletteMode::Custom, false, {}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Type) << " mode " << int(c.Mode));
    const TResult r = Convert(c.Grey ? ramp : *photo, c.Type, c.Mode);
    ASSERT_EQ(r.Nxi.size(), 49664u);
    // ".sl2" (the pixels alone) comes first, with the 8-bit palette only.
    ASSERT_EQ(r.Streams->Count(), c.Type == ptRGB332 ? 2 : 1);
    if (c.Type == ptRGB332) {
      EXPECT_EQ(r.Streams->GetExtension(0), "sl2");
      ASSERT_EQ(r.Sl2.size(), 49152u);
      EXPECT_TRUE(std::equal(r.Sl2.begin(), r.Sl2.end(), r.Nxi.begin() + 512));
    }
    TPxPalette256 &palette = r.Options->GetPalette();
    const int32_t entries = c.Entries ? c.Entries : palette.GetCount();
    ASSERT_EQ(palette.GetCount(), entries);
    if (!c.Entries) {
      ASSERT_GT(entries, 16);
    }
    // The palette block is the working palette, the preview's pixels are the file's.
    for (int32_t i = 0; i < 256; ++i) {
      if (i < entries)
        ASSERT_EQ(EntryColor(r.Nxi, i), palette.GetStdRGB(i)) << i;
      else
        ASSERT_EQ(r.Nxi[static_cast<size_t>(2 * i)] | r.Nxi[static_cast<size_t>(2 * i + 1)], 0) << i;
    }
    std::set<int32_t> values;
    for (int32_t y = 0; y < 192; ++y)
      for (int32_t x = 0; x < 256; ++x) {
        const int32_t value = r.Nxi[static_cast<size_t>(512 + y * 256 + x)];
        values.insert(value);
        ASSERT_EQ(r.Preview->GetPixel(x, y), value) << x << ", " << y;
      }
    if (!c.Values.empty())
      EXPECT_EQ(values, c.Values);
    else
      EXPECT_GT(values.size(), 50u);
  }
}

TEST(ZxNextEngine, EdgeCases) {
  // The 8-bit palette in black and white: white is entry 255, written 0xFF, 0x01.
  const std::unique_ptr<TBitmap32> photo = zxtest::LoadPhoto("fruits.jpg", 256, 192);
  const TResult bw = Convert(*photo, ptRGB332, TPxPaletteMode::BlackWhite);
  EXPECT_EQ(bw.Nxi[510], 0xFF);
  EXPECT_EQ(bw.Nxi[511], 0x01);
  // Ten colours in the 9-bit palette: at most ten entries, the rest of the block zero.
  const uint32_t colours[10] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF,
                                0xFFFF00, 0x00FFFF, 0xFF00FF, 0x929292, 0x246DB6};
  TBitmap32 ten(256, 192);
  for (int32_t y = 0; y < 192; ++y)
    for (int32_t x = 0; x < 256; ++x)
      ten.SetPixel(x, y, 0xFF000000u | colours[(x / 26 + y / 20) % 10]);
  const TResult few = Convert(ten, ptRGB333, TPxPaletteMode::Color);
  const int32_t count = few.Options->GetPalette().GetCount();
  EXPECT_LE(count, 10);
  EXPECT_GE(count, 2);
  for (int32_t i = 2 * count; i < 512; ++i)
    ASSERT_EQ(few.Nxi[static_cast<size_t>(i)], 0) << i;
  // Blue level 5 (0x92 = 146): 0x02 in the first byte's low bits, 1 in the second.
  bool sawBlue5 = false;
  for (int32_t i = 0; i < count; ++i)
    if (few.Options->GetPalette().GetStdRGB(i) == TPxStdRGBColor{0x24, 0x6D, 0xB6}) {
      sawBlue5 = true;
      EXPECT_EQ(few.Nxi[static_cast<size_t>(2 * i)] & 3, 0x02);
      EXPECT_EQ(few.Nxi[static_cast<size_t>(2 * i + 1)], 1);
    }
  EXPECT_TRUE(sawBlue5);
  // Any other palette mode is refused with code 87.
  for (TPxPaletteType type : {ptRGB332, ptRGB333}) {
    ExpectOSError([&] { Convert(*photo, type, TPxPaletteMode::ColorWithoutGray); }, 87u);
  }
}

} // namespace
