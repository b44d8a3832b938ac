// The Vector-06C palettes, the ".spr" packer and screens, the ".rmb" screen, the "256x256x4" engine with its
// palette usages and modes, the per-line modes with their ".pals" lists; every file reopened through the
// registered readers; the file sizes of every mode and one run of the developer tool.
#include "PxSavePlatformVector.h"
#include "ExpectRaises.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformVector.h"
#include "PxStreams.h"
#include "ReaderExercise.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "TempFolder.h"
#include "WriterTestSupport.h"
#include "ZxWriterFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

using TBytes = std::vector<uint8_t>;

const TPxDestEngineClass &Mode(std::string_view AName) {
  return RegisteredMode("Vector-06C", AName);
}

TBytes Pack(const TBytes &ABytes) {
  TBytes out;
  TPxVectorSprPacker packer(out);
  for (uint8_t byte : ABytes)
    packer.PackByte(byte);
  packer.FlushBlock();
  return out;
}

TBytes Distinct(int32_t ACount, uint8_t AFirst = 0) {
  TBytes bytes;
  for (int32_t i = 0; i < ACount; ++i)
    bytes.push_back(static_cast<uint8_t>(AFirst + i));
  return bytes;
}

TBytes Concat(TBytes A, const TBytes &B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// A screen of AWidth x AHeight whose pixel values come from AValue.
struct TValueScreen {
  TValueScreen(int32_t AWidth, int32_t AHeight, const std::function<int32_t(int32_t, int32_t)> &AValue)
      : Bits(static_cast<size_t>((AWidth + 1) / 2) * static_cast<size_t>(AHeight), 0),
        Screen(AWidth, AHeight, Bits.data()) {
    for (int32_t y = 0; y < AHeight; ++y)
      for (int32_t x = 0; x < AWidth; ++x)
        Screen.SetPixel(x, y, AValue(x, y));
  }
  TBytes Bits;
  TPxScreen4 Screen;
};

TPxPalette256 &Colors(TPxPaletteType AType) {
  static TPxPalette256 palettes[3];
  TPxPalette256 &palette = palettes[AType == ptColoredLinear ? 0 : AType == ptColoredEMU ? 1 : 2];
  FillVectorPalette(AType, palette);
  return palette;
}

// The first n colours of the 256 as an output palette.
std::unique_ptr<TPxPalette256> FirstColors(TPxPaletteType AType, const TBytes &ANumbers) {
  auto palette = std::make_unique<TPxPalette256>();
  for (uint8_t n : ANumbers)
    palette->AddStdRGB(Colors(AType).GetStdRGB(n));
  return palette;
}

// The files a conversion wrote, by extension, with the ".pals" companion of each.
struct TFiles {
  std::map<std::string, TBytes> Main, Pals;
};

TFiles Files(const TPxStreamList *AStreams) {
  TFiles files;
  for (int32_t i = 0; AStreams && i < AStreams->Count(); ++i) {
    TPxStream &stream = AStreams->GetStream(i);
    files.Main[stream.Extension()] = StreamBytes(stream);
    for (int32_t s = 0; s < stream.SubStreamCount(); ++s) {
      EXPECT_EQ(stream.GetSubStream(s).Extension(), "pals");
      files.Pals[stream.Extension()] = StreamBytes(stream.GetSubStream(s));
    }
  }
  return files;
}

// The file reopened through the registered readers as "picture.<ext>" with its ".pals" beside it when
// given, in palette type AType.
std::unique_ptr<TPxBitmap> Reopen(const std::string &AExtension, const TBytes &ABytes, const TBytes *APals,
                                  TPxPaletteType AType, std::string *AClassName = nullptr) {
  std::vector<TPxLoadSourceRec> companions;
  if (APals)
    companions.push_back({"picture.pals", ".pals", APals->data(), static_cast<int32_t>(APals->size())});
  TPxCompanionLoadSource source("picture." + AExtension, ABytes.data(), static_cast<int32_t>(ABytes.size()),
                                companions);
  std::unique_ptr<TPxSourceEngineList> offers = source.MatchSourceEngines(PxSourceEngineRegistry());
  if (!offers || offers->Count() == 0)
    return nullptr;
  TPxSourceEngine &reader = offers->GetEngine(0);
  reader.PaletteType = AType;
  if (AClassName)
    *AClassName = std::string(reader.Class().ClassName());
  return reader.GetBitmap();
}

// Empty when every file of the conversion opens again through the registered readers (in the options'
// palette type) with the preview's pixel values and colours; else the first difference.
std::string ReopenProblem(const TConversion &AConversion) {
  if (!AConversion.Streams)
    return "no file";
  const TPxPaletteType type = AConversion.Options->PaletteType();
  for (const auto &[extension, bytes] : Files(AConversion.Streams.get()).Main) {
    std::unique_ptr<TPxBitmap> read = Reopen(extension, bytes, nullptr, type);
    if (!read)
      return extension + ": offered by no reader";
    std::string problem = CompareIndices(*AConversion.Preview, *read);
    if (problem.empty())
      problem = CompareColors(*AConversion.Preview, *read);
    if (!problem.empty())
      return extension + ": " + problem;
  }
  return {};
}

// Replays an ".rmb" and its ".pals" by hand: the registers from the reversed header, changed line by line;
// empty when every pixel shows the preview's colour, else the first pixel that does not.
std::string ReplayProblem(const TBytes &ARmb, const TBytes &APals, const TPxBitmap &APreview, TPxPaletteType AType) {
  TPxStdRGBColor registers[16];
  for (int32_t r = 0; r < 16; ++r)
    registers[r] = Colors(AType).GetStdRGB(ARmb[15 - r]);
  const int32_t rowBytes = ARmb[16], changes = APals[0];
  for (int32_t y = 0; y < 256; ++y) {
    if (y > 0)
      for (int32_t k = 0; k < changes; ++k) {
        const size_t at = 1 + (static_cast<size_t>(y - 1) * changes + k) * 2;
        registers[APals[at]] = Colors(AType).GetStdRGB(APals[at + 1]);
      }
    const uint8_t *row = ARmb.data() + 19 + static_cast<size_t>(4 * rowBytes) * y;
    for (int32_t x = 0; x < rowBytes * 8; ++x) {
      int32_t value = 0;
      for (int32_t bit = 0; bit < 4; ++bit)
        value |= ((row[bit * rowBytes + x / 8] >> (7 - x % 8)) & 1) << bit;
      if (registers[value] != APreview.GetStdRGBPixel(x, y))
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    }
  }
  return {};
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Palettes

// Colour number: red in bits 0-2, green in bits 3-5, blue in bits 6-7, each through its level table.
TEST(VectorPalettes, ThreeTypes) {
  struct Row {
    TPxPaletteType Type;
    std::vector<std::pair<int32_t, uint32_t>> Entries;
  } rows[] = {
      {ptColoredLinear,
       {{0, 0x000000}, {7, 0xFF0000}, {56, 0x00FF00}, {192, 0x0000FF}, {255, 0xFFFFFF}, {73, 0x242455}}},
      {ptColoredEMU, {{0, 0x000000}, {1, 0x320000}, {8, 0x003200}, {64, 0x00007F}, {255, 0xFFFFFF}, {150, 0xDF5CBF}}},
      {ptColoredVirtualVector,
       {{0, 0x000000}, {3, 0x710000}, {24, 0x007100}, {128, 0x0000A7}, {255, 0xFFFFFF}, {109, 0xB4B458}}},
  };
  TPxPalette256 palette;
  for (const Row &r : rows) {
    palette.AddRGB(1, 2, 3); // cleared first
    FillVectorPalette(r.Type, palette);
    ASSERT_EQ(palette.GetCount(), 256) << int(r.Type);
    for (auto [index, quad] : r.Entries)
      EXPECT_EQ(palette.GetRGBQuad(index), quad) << int(r.Type) << " entry " << index;
    std::set<uint32_t> distinct;
    for (int32_t i = 0; i < 256; ++i)
      distinct.insert(palette.GetRGBQuad(i));
    EXPECT_EQ(distinct.size(), 256u) << int(r.Type);
  }
  EXPECT_EQ(OSErrorCodeOf([&] { FillVectorPalette(ptColoredDDp, palette); }), 87u);
}

// ---------------------------------------------------------------------------------------------------------
// ".spr"

// Literal blocks end with their count, runs are the byte and 128 + their length; two equal bytes stay
// literal, the third turns them into a run; blocks and runs stop at 127.
TEST(VectorSprPacker, Blocks) {
  struct Row {
    const char *What;
    TBytes Input, Expected;
  } rows[] = {
      {"a run among literals", {1, 2, 2, 2, 3}, {1, 1, 2, 131, 3, 1}},
      {"two equal bytes", {4, 4}, {4, 4, 2}},
      {"a pair then another byte", {1, 1, 2}, {1, 1, 2, 3}},
      {"a run then a literal", {5, 5, 5, 6}, {5, 131, 6, 1}},
      {"126 equal bytes", TBytes(126, 8), {8, 254}},
      {"127 equal bytes", TBytes(127, 8), {8, 255}},
      {"128 equal bytes", TBytes(128, 8), {8, 255, 8, 1}},
      {"127 distinct bytes", Distinct(127), Concat(Distinct(127), {127})},
      {"128 distinct bytes", Distinct(128), Concat(Concat(Distinct(127), {127}), {127, 1})},
      {"a pair that fills the block", Concat(Distinct(125), {9, 9}), Concat(Distinct(125), {9, 9, 127})},
  };
  for (const Row &r : rows)
    EXPECT_EQ(Pack(r.Input), r.Expected) << r.What;
}

// Pixel (x, y): bit 7 - x mod 8 of byte (x div 8) * 256 + 255 - y in each plane, bit 3's plane first.
TEST(VectorSprScreen, PlanesHeaderAndFile) {
  const auto palette = FirstColors(ptColoredVirtualVector, {0, 200, 7});
  TValueScreen source(256, 256, [](int32_t x, int32_t y) { return x == 9 && y == 3 ? 0xA : 0; });
  TPxVectorSPRScreen screen(source.Screen, *palette, Colors(ptColoredVirtualVector));
  const TBytes &memory = screen.Memory();
  ASSERT_EQ(memory.size(), 32768u);
  const size_t at = 1 * 256 + 252;     // column 1, line 3 from the bottom up
  EXPECT_EQ(memory[at], 0x40);         // bit 3
  EXPECT_EQ(memory[8192 + at], 0x00);  // bit 2
  EXPECT_EQ(memory[16384 + at], 0x40); // bit 1
  EXPECT_EQ(memory[24576 + at], 0x00); // bit 0
  EXPECT_EQ(screen.GetPixel(9, 3), 0xA);
  screen.SetMirror(true);
  screen.SetPixel(0, 255, 0xF); // the last pixel of the bottom line: column 31, byte 0 of the column
  EXPECT_EQ(screen.GetPixel(0, 255), 0xF);
  screen.SetMirror(false);
  for (int32_t plane = 0; plane < 4; ++plane)
    EXPECT_EQ(memory[plane * 8192 + 31 * 256], 0x01) << plane;
  EXPECT_EQ(TBytes(screen.ColorNumbers(), screen.ColorNumbers() + 16),
            (TBytes{0, 200, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  // A black screen: 258 runs of 127 zero bytes and the literal block 0, 0, 2 after the 18-byte header,
  // 537 bytes in all, padded to 640.
  TValueScreen black(256, 256, [](int32_t, int32_t) { return 0; });
  TPxStream stream("spr");
  TPxVectorSPRScreen(black.Screen, *palette, Colors(ptColoredVirtualVector)).WriteTo(stream);
  const TBytes file = StreamBytes(stream);
  ASSERT_EQ(file.size(), 640u);
  EXPECT_EQ(TBytes(file.begin(), file.begin() + 18), (TBytes{0, 200, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  for (size_t i = 0; i < 258; ++i)
    ASSERT_EQ(TBytes(file.begin() + 18 + 2 * i, file.begin() + 20 + 2 * i), (TBytes{0, 255})) << i;
  EXPECT_EQ(TBytes(file.begin() + 534, file.begin() + 537), (TBytes{0, 0, 2}));
  EXPECT_EQ(TBytes(file.begin() + 537, file.end()), TBytes(103, 0));
}

// One header byte per register: 17 entries have no place; a colour outside the 256 has no number.
TEST(VectorScreens, PalettesThatCannotBeWritten) {
  TValueScreen source(256, 256, [](int32_t, int32_t) { return 0; });
  const auto seventeen = FirstColors(ptColoredLinear, Distinct(17));
  TPxPalette256 foreign;
  foreign.AddRGB(1, 2, 3);
  for (TPxPalette256 *palette : {seventeen.get(), &foreign}) {
    ExpectRaises<Exception>([&] { TPxVectorSPRScreen(source.Screen, *palette, Colors(ptColoredLinear)); },
                            "Internal error");
    ExpectRaises<Exception>([&] { TPxVectorRMBScreen(source.Screen, *palette, Colors(ptColoredLinear)); },
                            "Internal error");
  }
  const auto sixteen = FirstColors(ptColoredLinear, Distinct(16));
  EXPECT_EQ(RaisedMessage([&] { TPxVectorSPRScreen(source.Screen, *sixteen, Colors(ptColoredLinear)); }), "");
}

// ---------------------------------------------------------------------------------------------------------
// ".rmb"

// The header: the colour numbers reversed, bytes per plane row, the height (256 as 0) and 15; the file a
// multiple of 256 bytes; each line the plane rows of bit 0, 1, 2, 3.
TEST(VectorRmbScreen, HeadersAndSizes) {
  const auto palette = FirstColors(ptColoredEMU, {3, 4, 5});
  struct Row {
    int32_t Width, Height;
    uint8_t RowBytes, HeightByte;
    size_t Size;
  } rows[] = {
      {8, 1, 1, 1, 256},    {8, 100, 1, 100, 512},      {8, 256, 1, 0, 1280},
      {200, 1, 25, 1, 256}, {200, 100, 25, 100, 10240}, {200, 256, 25, 0, 25856},
      {256, 1, 32, 1, 256}, {256, 100, 32, 100, 13056}, {256, 256, 32, 0, 33024},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.Width << " x " << r.Height);
    TValueScreen source(r.Width, r.Height, [](int32_t x, int32_t y) { return (x + y) % 16; });
    TPxVectorRMBScreen screen(source.Screen, *palette, Colors(ptColoredEMU));
    TPxStream stream("rmb");
    screen.WriteTo(stream);
    const TBytes file = StreamBytes(stream);
    EXPECT_EQ(file.size(), r.Size);
    EXPECT_EQ(TBytes(file.begin() + 13, file.begin() + 19), (TBytes{5, 4, 3, r.RowBytes, r.HeightByte, 15}));
    EXPECT_EQ(TBytes(file.begin(), file.begin() + 13), TBytes(13, 0));
    EXPECT_TRUE(CheckVectorRmbHeader(file.data(), static_cast<int64_t>(file.size())));
    // The sector rule: one sector more or less is refused; the unpadded length passes.
    EXPECT_FALSE(CheckVectorRmbHeader(file.data(), static_cast<int64_t>(file.size()) + 1));
    EXPECT_FALSE(CheckVectorRmbHeader(file.data(), static_cast<int64_t>(file.size()) - 256));
    EXPECT_TRUE(CheckVectorRmbHeader(file.data(), 19 + 4 * int64_t{r.RowBytes} * r.Height));
  }
  // Pixel 9 of line 1 of a 16-pixel block: value 0b0110 sets bit 1 of byte 1 in the rows of bits 1 and 2.
  TValueScreen source(16, 2, [](int32_t x, int32_t y) { return x == 9 && y == 1 ? 6 : 0; });
  TPxVectorRMBScreen screen(source.Screen, *palette, Colors(ptColoredEMU));
  EXPECT_EQ(screen.Memory(), (TBytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0, 0x40, 0, 0}));
  EXPECT_EQ(screen.GetPixel(9, 1), 0);
}

// ---------------------------------------------------------------------------------------------------------
// "256x256x4"

TEST(VectorEngine, OptionsAndPanel) {
  auto options = Mode("256x256x4").CreateOptions();
  EXPECT_EQ(options->GetWidth(), 256);
  EXPECT_EQ(options->GetHeight(), 256);
  EXPECT_EQ(options->GetMaxSize(), PxMakeSize(256, 256));
  EXPECT_EQ(options->PixelAspect(), 13);
  EXPECT_EQ(options->PaletteType(), ptColoredVirtualVector);
  EXPECT_EQ(options->PaletteUsage(), 1);
  EXPECT_EQ(options->PaletteMode(), TPxPaletteMode::Color);
  EXPECT_EQ(options->MaxColorCount(), 16);
  EXPECT_EQ(options->HAMMaxChangeCount(), 8);
  TPxPalette256 colors;
  FillVectorPalette(ptColoredVirtualVector, colors);
  EXPECT_EQ(PaletteQuads(options->GetMasterPalette256()), PaletteQuads(colors));
  EXPECT_EQ(PaletteQuads(options->GetPalette()), PaletteQuads(colors));
  // "Black/white" takes colours 0 and 255; "Gray" the colours nearest to the greys of the blue levels.
  struct Row {
    TPxPaletteType Type;
    TPxPaletteMode Mode;
    std::vector<uint32_t> Colors;
  } rows[] = {
      {ptColoredEMU, TPxPaletteMode::BlackWhite, {0x000000, 0xFFFFFF}},
      {ptColoredEMU, TPxPaletteMode::Gray, {0x000000, 0x7F7F7F, 0xBFBFBF, 0xFFFFFF}},
      {ptColoredVirtualVector, TPxPaletteMode::Gray, {0x000000, 0x4B4B58, 0xB4B4A7, 0xFFFFFF}},
      {ptColoredLinear, TPxPaletteMode::Gray, {0x000000, 0x494955, 0xB6B6AA, 0xFFFFFF}},
  };
  for (const Row &r : rows) {
    {
      TPxOptionsUpdate update(*options);
      options->SetPaletteType(r.Type);
      options->SetPaletteMode(r.Mode);
    }
    EXPECT_EQ(PaletteQuads(options->GetPalette()), r.Colors) << int(r.Type) << " " << PxPaletteModeName(r.Mode);
  }
  options->SetWidth(200); // the size can be edited
  EXPECT_EQ(options->GetWidth(), 200);
  TRecordingPanelBuilder builder;
  Mode("256x256x4").DeclareUI(builder, *options);
  EXPECT_EQ(builder.Calls,
            (std::vector<std::string>{"AddDimensionControls(1)", "AddPositionControls(0x2C00)", "AddPaletteSeparator()",
                                      "AddCustomPaletteCombo([27 39 41], 27)", "AddUsageControls(7)",
                                      "AddPaletteModeControls(0x104003)", "AddResultPalette(16, 16, 1)",
                                      "AddMaxColorCountEdit(4, 16)",
                                      "AddFixedPaletteControlsOfClass(TPxVectorEngineUIExFixedPaletteComboBox, 16, 1)",
                                      "AddDitheringControls(0, 0)"}));
  TPxPalette256 custom;
  int32_t columns = 5;
  Mode("256x256x4").FillCustomPalette(*options, custom, columns);
  EXPECT_EQ(columns, 0);
  EXPECT_EQ(PaletteQuads(custom), PaletteQuads(Colors(ptColoredLinear)));
}

// Files by size: ".spr" only at 256 x 256, ".rmb" for a width that is a multiple of 8, otherwise none, each
// file left out noted with the reason; a picture beyond the screen is refused.
TEST(VectorEngine, FilesBySize) {
  struct Row {
    int32_t Width, Height;
    std::vector<std::string> Files;
    std::string LeftOut;
  } rows[] = {
      {256, 256, {"spr", "rmb"}, ""},
      {248, 200, {"rmb"}, "the .spr file needs 256 x 256 pixels, not 248 x 200"},
      {250,
       200,
       {},
       "the .spr file needs 256 x 256 pixels, not 250 x 200; the .rmb file needs a width that is a multiple of 8, "
       "not 250"},
      {8, 8, {"rmb"}, "the .spr file needs 256 x 256 pixels, not 8 x 8"},
      {256, 255, {"rmb"}, "the .spr file needs 256 x 256 pixels, not 256 x 255"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.Width << " x " << r.Height);
    TConversion c =
        ConvertWithMode(Mode("256x256x4"), TestPattern(r.Width, r.Height), [&](TPxDestEngineOptions &AOptions) {
          AOptions.SetWidth(r.Width);
          AOptions.SetHeight(r.Height);
        });
    ASSERT_TRUE(c.Preview);
    std::vector<std::string> written;
    for (int32_t i = 0; c.Streams && i < c.Streams->Count(); ++i) {
      written.push_back(c.Streams->GetExtension(i));
      EXPECT_EQ(c.Streams->GetStream(i).SubStreamCount(), 0);
    }
    EXPECT_EQ(written, r.Files);
    // A file left out says why (what the save, the batch and pxtool tell the user).
    EXPECT_EQ(PxLeftOutText(c.Streams.get()), r.LeftOut);
    const TFiles files = Files(c.Streams.get());
    if (files.Main.count("rmb")) {
      EXPECT_EQ(files.Main.at("rmb").size(), size_t((19 + 4 * ((r.Width + 7) / 8) * r.Height + 255) / 256 * 256));
    }
    if (files.Main.count("spr")) {
      EXPECT_EQ(files.Main.at("spr").size() % 128, 0u);
      EXPECT_GT(files.Main.at("spr").size(), 18u);
    }
  }
  EXPECT_THROW(ConvertWithMode(Mode("256x256x4"), TestPattern(257, 10),
                               [](TPxDestEngineOptions &AOptions) { AOptions.SetWidth(257), AOptions.SetHeight(10); }),
               Exception);
}

// The usages: "15 colors" puts black before at most 15 colours, "Black + 15 colors" keeps black first, "16
// colors" has no rule.  Every mode's file opens again with the preview's pixel values and colours.
TEST(VectorEngine, UsagesAndModesReopen) {
  const auto photo = zxtest::LoadPhoto("baboon.jpg", 256, 256);
  struct Row {
    TPxPaletteMode Mode;
    uint8_t Usage;
    int32_t MaxCount;
    TPxPaletteType Type;
  } rows[] = {
      {TPxPaletteMode::Color, 0, 16, ptColoredVirtualVector}, {TPxPaletteMode::Color, 1, 16, ptColoredEMU},
      {TPxPaletteMode::Color, 2, 16, ptColoredLinear},        {TPxPaletteMode::Color, 0, 6, ptColoredLinear},
      {TPxPaletteMode::Custom, 1, 8, ptColoredVirtualVector}, {TPxPaletteMode::BlackWhite, 0, 16, ptColoredEMU},
      {TPxPaletteMode::Gray, 1, 16, ptColoredVirtualVector},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << PxPaletteModeName(r.Mode) << ", usage " << int(r.Usage) << ", " << r.MaxCount
                                    << " colours, type " << int(r.Type));
    TConversion c = ConvertWithMode(Mode("256x256x4"), *photo, [&](TPxDestEngineOptions &AOptions) {
      AOptions.SetPaletteMode(r.Mode);
      AOptions.SetPaletteUsage(r.Usage);
      AOptions.SetMaxColorCount(r.MaxCount);
      AOptions.SetPaletteType(r.Type);
      TPxColorSet set{};
      set[0] = set[7] = set[200] = 1;
      AOptions.SetCustomColorSet1(set);
    });
    TPxPalette256 &palette = c.Options->GetPalette();
    EXPECT_LE(palette.GetCount(), r.Usage == 0 ? std::min(r.MaxCount, 15) + 1 : r.MaxCount);
    if (r.Usage != 2) {
      EXPECT_EQ(palette.GetRGBQuad(0), 0u);
    }
    EXPECT_EQ(ReopenProblem(c), "");
  }
}

// "Black/white" and "Gray" with a fixed palette.  With "15 colors" black comes first and the dark pixels use
// it.  When "Gray" keeps two of the fixed palette's entries, the file holds their indices as register
// numbers, so it opens as previewed.
TEST(VectorEngine, FixedPalettesReopenAsPreviewed) {
  const auto photo = zxtest::LoadPhoto("coffee.png", 256, 256);
  struct Row {
    TPxPaletteMode Mode;
    uint8_t Usage;
    int32_t MaxCount;
    TBytes Fixed;
    bool TwoColors;
  } rows[] = {
      {TPxPaletteMode::BlackWhite, 0, 16, {7, 56}, true},        {TPxPaletteMode::BlackWhite, 1, 16, {0, 7, 56}, true},
      {TPxPaletteMode::Gray, 1, 4, {0, 7, 56, 192}, true},       {TPxPaletteMode::Gray, 0, 4, {7, 56, 192, 73}, true},
      {TPxPaletteMode::Gray, 2, 16, {7, 56, 192, 73, 9}, false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << PxPaletteModeName(r.Mode) << ", usage " << int(r.Usage));
    const auto fixed = FirstColors(ptColoredVirtualVector, r.Fixed);
    TConversion c = ConvertWithMode(Mode("256x256x4"), *photo, [&](TPxDestEngineOptions &AOptions) {
      AOptions.SetPaletteMode(r.Mode);
      AOptions.SetPaletteUsage(r.Usage);
      AOptions.SetMaxColorCount(r.MaxCount);
      AOptions.SetFixedPalette(fixed.get());
    });
    std::set<int32_t> used;
    for (int32_t y = 0; y < 256; ++y)
      for (int32_t x = 0; x < 256; ++x)
        used.insert(c.Preview->GetPixel(x, y));
    if (r.TwoColors) {
      EXPECT_EQ(used.size(), 2u);
      EXPECT_NE(used, (std::set<int32_t>{0, 1})); // entries that are not simply the first two
    } else
      EXPECT_GT(used.size(), 2u);
    if (r.Usage == 0) {
      EXPECT_EQ(c.Options->GetPalette().GetRGBQuad(0), 0u);
      EXPECT_TRUE(used.count(0)) << "black is not used";
    }
    EXPECT_EQ(ReopenProblem(c), "");
  }
}

// ---------------------------------------------------------------------------------------------------------
// Per-line modes

TEST(VectorHamEngines, NamesOptionsAndPanel) {
  struct Row {
    int32_t Changes, Width;
  } widths[] = {{1, 256}, {2, 256}, {3, 248}, {4, 216}, {8, 88}};
  for (const Row &r : widths)
    EXPECT_EQ(VectorHamLineWidth(r.Changes), r.Width) << r.Changes;
  for (int32_t k : {1, 2}) {
    SCOPED_TRACE(k);
    const TPxDestEngineClass &mode = Mode("256x256x4 HAM" + std::to_string(k));
    auto options = mode.CreateOptions();
    EXPECT_EQ(options->HAMMaxChangeCount(), k);
    EXPECT_EQ(options->GetWidth(), 256);
    EXPECT_EQ(options->GetHeight(), 256);
    EXPECT_EQ(options->GetNativeSize(), PxMakeSize(256, 256));
    options->SetWidth(100);
    options->SetHeight(100);
    EXPECT_EQ(options->GetWidth(), 256);
    EXPECT_EQ(options->GetHeight(), 256);
    // The size follows the change count.
    options->SetHAMMaxChangeCount(3);
    EXPECT_EQ(options->GetMaxSize(), PxMakeSize(248, 256));
    EXPECT_EQ(options->PaletteUsage(), 1);
    TRecordingPanelBuilder builder;
    mode.DeclareUI(builder, *options);
    EXPECT_EQ(builder.Calls, (std::vector<std::string>{"AddPositionControls(0x2C00)", "AddPaletteSeparator()",
                                                       "AddCustomPaletteCombo([27 39 41], 41)", "AddUsageControls(7)",
                                                       "AddResultPalette(16, 16, 1)", "AddDitheringControls(0, 0)"}));
  }
}

// The ".pals" list starts with K and holds K pairs for each of lines 1..255; ".spr" and ".rmb" hold line 0's
// registers and get the same list.  Replaying the list gives the preview's colour at every pixel, in every
// usage, on photos.  Register 0 stays black unless the usage is "16 colors".
TEST(VectorHamEngines, ListsReplayThePreview) {
  struct Row {
    int32_t Changes;
    uint8_t Usage;
    const char *Photo;
    TPxPaletteType Type;
  } rows[] = {
      {1, 1, "fruits.jpg", ptColoredVirtualVector}, {2, 2, "fruits.jpg", ptColoredEMU},
      {2, 2, "baboon.jpg", ptColoredLinear},        {2, 2, "chelsea.png", ptColoredVirtualVector},
      {1, 2, "coffee.png", ptColoredVirtualVector}, {2, 0, "astronaut.png", ptColoredVirtualVector},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << "HAM" << r.Changes << ", usage " << int(r.Usage) << ", " << r.Photo);
    const auto photo = zxtest::LoadPhoto(r.Photo, 256, 256);
    const auto edit = [&](TPxDestEngineOptions &AOptions) {
      AOptions.SetPaletteUsage(r.Usage);
      AOptions.SetPaletteType(r.Type);
    };
    TConversion c = ConvertWithMode(Mode("256x256x4 HAM" + std::to_string(r.Changes)), *photo, edit);
    const TFiles files = Files(c.Streams.get());
    ASSERT_EQ(files.Main.size(), 2u);
    ASSERT_EQ(files.Pals.size(), 2u);
    const TBytes &pals = files.Pals.at("spr");
    EXPECT_EQ(files.Pals.at("rmb"), pals);
    ASSERT_EQ(pals.size(), size_t(1 + 510 * r.Changes));
    EXPECT_EQ(pals[0], r.Changes);
    EXPECT_TRUE(CheckVectorPalsList(pals.data(), static_cast<int64_t>(pals.size())));
    const TBytes &spr = files.Main.at("spr"), &rmb = files.Main.at("rmb");
    EXPECT_EQ(rmb.size(), 33024u);
    for (int32_t i = 0; i < 16; ++i)
      EXPECT_EQ(spr[i], rmb[15 - i]) << i;
    if (r.Usage != 2) {
      EXPECT_EQ(spr[0], 0);
      for (size_t at = 1; at < pals.size(); at += 2)
        if (pals[at] == 0) {
          ASSERT_EQ(pals[at + 1], 0) << at;
        }
    }
    EXPECT_EQ(ReplayProblem(rmb, pals, *c.Preview, r.Type), "");
    // The readers replay it too; without the list they show line 0's registers.
    for (const char *extension : {"spr", "rmb"}) {
      std::string reader;
      std::unique_ptr<TPxBitmap> read = Reopen(extension, files.Main.at(extension), &pals, r.Type, &reader);
      ASSERT_TRUE(read) << extension;
      EXPECT_EQ(CompareColors(*c.Preview, *read), "") << extension << " " << reader;
      std::unique_ptr<TPxBitmap> plain = Reopen(extension, files.Main.at(extension), nullptr, r.Type);
      ASSERT_TRUE(plain) << extension;
      for (int32_t x = 0; x < 256; ++x)
        ASSERT_EQ(plain->GetStdRGBPixel(x, 0), c.Preview->GetStdRGBPixel(x, 0)) << extension << " " << x;
    }
    ASSERT_TRUE(c.Options->GetPalette().GetCount() > 0);
    for (int32_t i = 1; i < c.Options->GetPalette().GetCount(); ++i)
      EXPECT_LE(c.Options->GetPalette().GetLinGray(i - 1), c.Options->GetPalette().GetLinGray(i));
  }
}

// The register palette of line 0 must begin with black unless the usage is 2, and a change may not give
// register 0 another colour.
TEST(VectorHamImage, RegisterZeroStaysBlack) {
  class TProbe : public TPxVectorHAMImage {
  public:
    using TPxVectorHAMImage::TPxVectorHAMImage;
    void Initial(TPxPalette256 &AOut, TPxPalette256 &ALine) { SetInitialPalette(AOut, ALine); }
    void Change(TPxPalette256 &AOut, int32_t ARegister, TPxStdRGBColor AColor) {
      ChangePaletteRegister(AOut, ARegister, &AColor, 1);
    }
  };
  TBitmap32 picture(1, 1);
  TPxPalette256 &colors = Colors(ptColoredLinear);
  const auto red = FirstColors(ptColoredLinear, {7, 0});
  const auto black = FirstColors(ptColoredLinear, {0, 7});
  for (uint8_t usage : {0, 1, 2}) {
    SCOPED_TRACE(int(usage));
    TProbe image(picture, usage, 2);
    EXPECT_EQ(RaisedMessage([&] { image.Initial(colors, *red); }), usage != 2 ? "Internal error" : "");
    image.Initial(colors, *black);
    EXPECT_EQ(image.RegisterPalette().GetCount(), 2);
    EXPECT_EQ(RaisedMessage([&] { image.Change(colors, 0, {255, 0, 0}); }), usage != 2 ? "Internal error" : "");
    image.Change(colors, 3, {0, 255, 0});
    image.Change(colors, 0, {0, 0, 0});
    const TBytes expected = usage == 2 ? TBytes{2, 0, 7, 3, 56, 0, 0} : TBytes{2, 3, 56, 0, 0};
    EXPECT_EQ(image.Changes(), expected);
  }
}

// ---------------------------------------------------------------------------------------------------------
// File sizes of every mode, and the developer tool

// Every mode writes its files at their exact sizes from every test picture (through the registry, as the
// tool does).
TEST(VectorTool, EveryModeWritesItsSizes) {
  for (const std::string &picture : TestPictureNames()) {
    SCOPED_TRACE(picture);
    const auto photo = zxtest::LoadPhoto(picture, 256, 256);
    for (const char *name : {"256x256x4", "256x256x4 HAM1", "256x256x4 HAM2"}) {
      TConversion c = ConvertWithMode(Mode(name), *photo);
      const TFiles files = Files(c.Streams.get());
      ASSERT_EQ(files.Main.size(), 2u) << name;
      EXPECT_EQ(files.Main.at("rmb").size(), 33024u) << name;
      const size_t spr = files.Main.at("spr").size();
      EXPECT_TRUE(spr % 128 == 0 && spr > 18 && spr <= 18 + 33024 / 127 * 128 + 128) << name << " " << spr;
      if (std::string(name) == "256x256x4")
        EXPECT_TRUE(files.Pals.empty());
      else
        EXPECT_EQ(files.Pals.at("spr").size(), std::string(name).back() == '1' ? 511u : 1021u) << name;
    }
  }
}

// A test picture as the tool converts it: ".spr", ".rmb" and the ".pals" beside them (511 bytes, starting
// with 1).
TEST(VectorTestPictures, PerLineMode) {
  const TPictureRun run = ConvertTestPicture("Vector-06C", "256x256x4 HAM1", {}, "coffee.png");
  ASSERT_EQ(CheckNativeFiles(run, {{"spr", 0}, {"rmb", 33024}, {"pals", 511}}), "");
  EXPECT_EQ(run.Files.at("pals")[0], 1);
}
