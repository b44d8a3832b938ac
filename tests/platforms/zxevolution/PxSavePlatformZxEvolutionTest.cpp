// The ZX Evolution writer: options, panel and custom palette, the ".sxg" bytes it writes (header words,
// palette words, line padding, palette modes), every mode and palette type reopened through the reader,
// and the file sizes of the test pictures at the native sizes.
#include "PxSavePlatformZxEvolution.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformZxEvolution.h"
#include "PxStreams.h"
#include "RecordingPanelBuilder.h"
#include "TBitmap32.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

struct TMode {
  const char *Name;
  int32_t Width, Height, Bits;
};
const TMode Modes[] = {
    {"256x192x4", 256, 192, 4}, {"256x192x8", 256, 192, 8}, {"320x200x4", 320, 200, 4}, {"320x200x8", 320, 200, 8},
    {"320x240x4", 320, 240, 4}, {"320x240x8", 320, 240, 8}, {"360x288x4", 360, 288, 4}, {"360x288x8", 360, 288, 8},
};
const TPxPaletteType Types[] = {ptEvoEGA,      ptEvoEGAPWM1,  ptEvoEGAPWM2,  ptEvoEGAPWM3, ptPentevo,
                                ptPentevoPWM1, ptPentevoPWM2, ptPentEvoPWM3, ptVideoDAC};

const TPxDestEngineClass &Mode(const char *AName) {
  return RegisteredMode("ZX Evolution", AName);
}

uint32_t Word(const TBytes &AFile, size_t AAt) {
  return AFile.at(AAt) | (AFile.at(AAt + 1) << 8);
}

// The ".sxg" of APicture converted by mode AMode with AType, APaletteMode and the picture's size.
TConversion ConvertSxg(const char *AMode, const TBitmap32 &APicture, TPxPaletteType AType, TPxPaletteMode APaletteMode,
                       uint32_t ABorder = 0) {
  return ConvertWithMode(Mode(AMode), APicture, [&](TPxDestEngineOptions &AOptions) {
    AOptions.SetWidth(APicture.Width());
    AOptions.SetHeight(APicture.Height());
    AOptions.SetPaletteType(AType);
    AOptions.SetPaletteMode(APaletteMode);
    AOptions.SetBorderColor(ABorder);
  });
}

TEST(ZxEvolutionEngine, OptionsPanelAndCustomPalette) {
  for (const TMode &m : Modes) {
    std::unique_ptr<TPxDestEngineOptions> options = Mode(m.Name).CreateOptions();
    EXPECT_EQ(options->GetWidth(), m.Width) << m.Name;
    EXPECT_EQ(options->GetHeight(), m.Height) << m.Name;
    EXPECT_EQ(options->GetMaxSize(), PxMakeSize(512, 512)) << m.Name;
    EXPECT_EQ(options->GetMinSize(), PxMakeSize(8, 8)) << m.Name;
    EXPECT_EQ(options->PaletteType(), ptEvoEGA) << m.Name;
    EXPECT_EQ(options->PaletteMode(), TPxPaletteMode::Color) << m.Name;
    TRecordingPanelBuilder builder;
    Mode(m.Name).DeclareUI(builder, *options);
    const std::vector<std::string> panel{"AddDimensionControls(1)",
                                         "AddPositionControls(0x500)",
                                         "AddPaletteSeparator()",
                                         "AddCustomPaletteCombo([74 75 76 77 78 79 80 81 82], 74)",
                                         "AddPaletteModeControls(0x104003)",
                                         m.Bits == 4 ? "AddResultPalette(16, 4, 1)" : "AddResultPalette(16, 16, 1)",
                                         "AddFixedPaletteControlsOfClass(TPxFixedPaletteComboBox, 16, 1)",
                                         "AddDitheringControls(0, 0)"};
    EXPECT_EQ(builder.Calls, panel) << m.Name;
  }
  // The working palette of each mode and the master palette the custom palette editor lists.
  struct {
    TPxPaletteType Type;
    TPxPaletteMode Mode;
    bool Editable;
    int32_t Working, Master;
  } const rows[] = {
      {ptEvoEGA, TPxPaletteMode::Custom, true, 64, 64},      {ptPentevo, TPxPaletteMode::Color, true, 64, 64},
      {ptEvoEGAPWM1, TPxPaletteMode::Color, false, 64, 343}, {ptPentEvoPWM3, TPxPaletteMode::Color, false, 64, 15625},
      {ptEvoEGAPWM2, TPxPaletteMode::Gray, false, 13, 2197}, {ptPentevo, TPxPaletteMode::BlackWhite, true, 2, 64},
      {ptVideoDAC, TPxPaletteMode::Color, false, 0, 32768},  {ptVideoDAC, TPxPaletteMode::Gray, false, 0, 32768},
  };
  for (const auto &r : rows) {
    std::unique_ptr<TPxDestEngineOptions> options = Mode("256x192x4").CreateOptions();
    {
      TPxOptionsUpdate update(*options);
      options->SetPaletteType(r.Type);
      options->SetPaletteMode(r.Mode);
    }
    const std::string what = std::string(PaletteTypeName(r.Type)) + " mode " + std::to_string(int(r.Mode));
    EXPECT_EQ(Mode("256x192x4").CanEditCustomPalette(*options), r.Editable) << what;
    EXPECT_EQ(options->GetPalette().GetCount(), r.Working) << what;
    EXPECT_EQ(options->GetMasterPalette().GetCount(), r.Master) << what;
  }
  std::unique_ptr<TPxDestEngineOptions> options = Mode("256x192x8").CreateOptions();
  TPxPalette256 custom;
  int32_t columns = 0;
  Mode("256x192x8").FillCustomPalette(*options, custom, columns);
  EXPECT_EQ(custom.GetCount(), 64);
  EXPECT_EQ(columns, 8);
  EXPECT_EQ(custom.GetRGBQuad(63), 0xFFFFFFu);
  EXPECT_EQ(custom.GetRGBQuad(1), 0x000055u);
}

// Header, palette words and lines: 4 colours of a 4-bit picture 5 pixels wide.
TEST(ZxEvolutionEngine, FileLayout) {
  const TConversion c = ConvertSxg("256x192x4", TestPattern(9, 3), ptEvoEGA, TPxPaletteMode::BlackWhite, 0xFFFFFF);
  const TBytes file = StreamBytes(*c.Streams, "sxg");
  ASSERT_EQ(file.size(), 16u + 2 * 2 + 6 * 3); // 9 pixels of 4 bits: 5 bytes, padded to 6
  EXPECT_EQ(TBytes(file.begin(), file.begin() + 16), (TBytes{0x7F, 'S', 'X', 'G', 3, 1, 0, 1, 9, 0, 3, 0, 2, 0, 4, 0}));
  // Black and white: levels 0 and 24 on every channel; the border byte names white.
  EXPECT_EQ(Word(file, 16), 0x0000u);
  EXPECT_EQ(Word(file, 18), 0x6318u);
  for (int32_t y = 0; y < 3; ++y) {
    EXPECT_EQ(file[20 + 6 * y + 5], 0) << y;
    for (int32_t x = 0; x < 9; ++x)
      EXPECT_EQ((file[20 + 6 * y + x / 2] >> (x % 2 ? 0 : 4)) & 15, c.Preview->GetPixel(x, y)) << x << "," << y;
  }
}

// 257 pixels of 4 bits take 129 bytes and a padding byte; 255 of 8 bits 255 and one; the padding stays 0.
TEST(ZxEvolutionEngine, LinePadding) {
  struct {
    const char *Mode;
    int32_t Width, Pixels, LineBytes;
  } const rows[] = {{"256x192x4", 257, 129, 130}, {"320x200x8", 255, 255, 256}, {"360x288x4", 8, 4, 4}};
  for (const auto &r : rows) {
    const TConversion c = ConvertSxg(r.Mode, TestPattern(r.Width, 9), ptEvoEGAPWM3, TPxPaletteMode::Color);
    const TBytes file = StreamBytes(*c.Streams, "sxg");
    const uint32_t dataOffset = Word(file, 14);
    EXPECT_EQ(dataOffset, 2u * c.Options->GetPalette().GetCount()) << r.Mode;
    ASSERT_EQ(file.size(), 16 + dataOffset + size_t(r.LineBytes) * 9) << r.Mode;
    for (int32_t y = 0; y < 9; ++y)
      for (int32_t i = r.Pixels; i < r.LineBytes; ++i)
        EXPECT_EQ(file[16 + dataOffset + size_t(r.LineBytes) * y + i], 0) << r.Mode << " line " << y;
  }
}

// "Custom" works with the 64 base colours of ptEvoEGA and ptPentevo only; the other types convert as
// "Сolor".
TEST(ZxEvolutionEngine, CustomFallsBackToColor) {
  const TBitmap32 picture = TestPattern(40, 20);
  for (TPxPaletteType type : {ptEvoEGAPWM2, ptVideoDAC}) {
    const TConversion custom = ConvertSxg("320x240x8", picture, type, TPxPaletteMode::Custom);
    const TConversion color = ConvertSxg("320x240x8", picture, type, TPxPaletteMode::Color);
    EXPECT_EQ(StreamBytes(*custom.Streams, "sxg"), StreamBytes(*color.Streams, "sxg")) << PaletteTypeName(type);
  }
  const TConversion custom = ConvertSxg("320x240x4", picture, ptEvoEGA, TPxPaletteMode::Custom);
  EXPECT_EQ(custom.Options->PaletteMode(), TPxPaletteMode::Custom);
}

// Every mode, palette type and palette mode: the file reopens with the preview's indices, and with the
// reader's table of the writer's family with the preview's colours.
TEST(ZxEvolutionEngine, EveryFileReopens) {
  const TBitmap32 picture = TestPattern(21, 13);
  for (const TMode &m : Modes)
    for (TPxPaletteType type : Types)
      for (TPxPaletteMode mode :
           {TPxPaletteMode::BlackWhite, TPxPaletteMode::Gray, TPxPaletteMode::Color, TPxPaletteMode::Custom}) {
        SCOPED_TRACE(testing::Message() << m.Name << " " << PaletteTypeName(type) << " mode " << int(mode));
        const TConversion c = ConvertSxg(m.Name, picture, type, mode);
        const TPxPaletteType family = type == ptVideoDAC ? ptVideoDAC : IsEvoEgaType(type) ? ptEvoEGA : ptPentevo;
        std::unique_ptr<TPxBitmap> read =
            ReopenWith("x.sxg", StreamBytes(*c.Streams, "sxg"), "TPxZxSpectrumSxgEngine", family);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->BitsPerPixel(), m.Bits);
        EXPECT_EQ(CompareReopened(*c.Preview, *read, {.StoredValues = true, .Values = true}), "");
      }
}

// Native sizes with full palettes: 16 + 2 x 16 or 2 x 256 palette bytes and the lines.  The default EGA
// type gives at most 64 colours, so the 8-bit modes take "EGA + PWM 3 bit" (a photo dithered into the 343
// colours of "EGA + PWM 1 bit" may use fewer than 256 of them).
TEST(ZxEvolutionEngine, TestPictureSizes) {
  const uintmax_t sizes[] = {24624, 49680, 32048, 64528, 38448, 77328, 51888, 104208};
  for (size_t i = 0; i < std::size(Modes); ++i) {
    const TMode &m = Modes[i];
    std::vector<std::string> fields = {"Width=" + std::to_string(m.Width), "Height=" + std::to_string(m.Height)};
    if (m.Bits == 8)
      fields.push_back("PaletteType=77");
    EXPECT_EQ(CheckNativeFiles(ConvertTestPicture("ZX Evolution", m.Name, fields, "baboon.jpg"), {{"sxg", sizes[i]}}),
              "")
        << m.Name;
  }
}

// Every test picture in a mode of each depth (the modes differ otherwise only in their native size), sized
// as the program fits it: the file is exactly the header, the palette its data offset names and the padded
// lines of the size in its header.
TEST(ZxEvolutionEngine, EveryTestPicture) {
  for (const std::string &name : TestPictureNames())
    for (const TMode &m : {Modes[0], Modes[7]}) {
      const TPictureRun run = ConvertTestPicture("ZX Evolution", m.Name, {}, name);
      ASSERT_EQ(run.Error, "") << name << " " << m.Name;
      ASSERT_EQ(run.Files.count("sxg"), 1u) << name << " " << m.Name;
      const TBytes &file = run.Files.at("sxg");
      TSxgLayout layout;
      ASSERT_TRUE(CheckSxgHeader(file.data(), file.size(), &layout)) << name << " " << m.Name;
      EXPECT_EQ(layout.Bits, m.Bits) << name << " " << m.Name;
      EXPECT_LE(layout.Width, 512) << name << " " << m.Name;
      EXPECT_LE(layout.Height, 512) << name << " " << m.Name;
      EXPECT_EQ(int64_t(file.size()), layout.DataStart + layout.LineBytes * layout.Height) << name << " " << m.Name;
    }
}

} // namespace
