// The PC8000 palettes, ".vm2" layout, cell candidates and the "256x192x4" engine; every written file
// reopened; every mode through the developer tool.
#include "PxSavePlatformPC8000.h"
#include "ExpectRaises.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "PxPlatformPC8000.h"
#include "PxStreams.h"
#include "PxThreadJob.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

const TPxDestEngineClass &Pc8000Mode() {
  return RegisteredMode("PC8000", "256x192x4");
}

// Starts from an empty palette on each call, so the result is just what FillPc8000Palette puts in.
// The engine tests use it as their expected value, and the refusal cases below count on its error
// passing through.
std::vector<uint32_t> Palette(TPxPaletteType AType, TPxPaletteMode AMode) {
  TPxPalette256 palette;
  FillPc8000Palette(palette, AType, AMode);
  return PaletteQuads(palette);
}

} // namespace

// Linear levels 0.5 show as sRGB 0xBC.
TEST(PC8000Palettes, EveryTypeAndMode) {
  // Colour entries follow their bits: bit 0 is full level, bit 1 green, bit 2 blue, bit 3 red.
  // Entry 11 is 1011, so full red and green, 0xFFFF00; entries 0 and 1 are both black. The grey
  // rows equal entries 1, 14 and 15 of the colour row of the same type.
  struct Row {
    TPxPaletteType Type;
    TPxPaletteMode Mode;
    std::vector<uint32_t> Colors;
  } rows[] = {
      {ptColoredLinear, TPxPaletteMode::BlackWhite, {0x000000, 0xFFFFFF}},
      {ptColoredLinear, TPxPaletteMode::Gray, {0x000000, 0xBCBCBC, 0xFFFFFF}},
      {ptColoredLinear,
       TPxPaletteMode::Color,
       {0x000000, 0x000000, 0x00BC00, 0x00FF00, 0x0000BC, 0x0000FF, 0x00BCBC, 0x00FFFF, 0xBC0000, 0xFF0000, 0xBCBC00,
        0xFFFF00, 0xBC00BC, 0xFF00FF, 0xBCBCBC, 0xFFFFFF}},
      {ptColoredDDp, TPxPaletteMode::BlackWhite, {0x080808, 0xF6F6F6}},
      {ptColoredDDp, TPxPaletteMode::Gray, {0x080808, 0xEBEBEB, 0xF6F6F6}},
      {ptColoredDDp,
       TPxPaletteMode::Color,
       {0x080808, 0x080808, 0x08DF07, 0x07F707, 0x0709DC, 0x0609F6, 0x08E7E7, 0x07F5F5, 0xDE0906, 0xF80908, 0xEAE808,
        0xF8F607, 0xE809E8, 0xF709F5, 0xEBEBEB, 0xF6F6F6}},
  };
  for (const Row &r : rows)
    EXPECT_EQ(Palette(r.Type, r.Mode), r.Colors) << int(r.Type) << " " << PxPaletteModeName(r.Mode);
  // One pair has a type without PC8000 colours, the other a good type with a mode it lacks; each
  // must raise error 87 instead of leaving an empty palette.
  for (auto [type, mode] :
       {std::pair{ptRGB888, TPxPaletteMode::Color}, std::pair{ptColoredLinear, TPxPaletteMode::Colors8}})
    ExpectOSError([type = type, mode = mode] { Palette(type, mode); }, 87u, nullptr,
                  std::to_string(int(type)) + " " + std::to_string(int(mode)));
}

TEST(PC8000Screen, NewScreenAndCornerAddresses) {
  // Filled with 0xEE so that the comparison with blank also shows that the constructor writes
  // every byte and does not count on zeroed memory.
  std::vector<uint8_t> memory(Pc8000FileSize, 0xEE);
  TPxPC8000Screen screen(memory.data());
  std::vector<uint8_t> blank(Pc8000FileSize, 0);
  blank[0] = 'P', blank[1] = 'C', blank[2] = '8';
  // Attribute 0x0F gives clear bits colour 0 and set bits colour 15, so a new screen is black and
  // plain bits show white.
  std::fill(blank.begin() + 6148, blank.end(), 0x0F);
  ASSERT_EQ(memory, blank);
  EXPECT_TRUE(CheckPc8000Magic(memory.data(), memory.size()));
  // The bytes are the good ones from above; only the length of 3 makes the check fail, as the
  // magic needs four.
  EXPECT_FALSE(CheckPc8000Magic(memory.data(), 3));

  // Pixel (x, y): byte 4 + (y div 8) * 256 + (x div 8) * 8 + y mod 8; the attribute of its cell 6144 on.
  struct Row {
    int32_t X, Y;
    // Mirroring sends x to 255 - x: (0, 0) lands in byte column 31 at its lowest bit, so byte 252
    // with mask 0x01. The attribute must move along to 6396, or the pixel would be coloured by the
    // wrong cell.
    bool Mirror;
    int32_t Byte;
    uint8_t Mask;
    int32_t Attribute;
  } rows[] = {
      {0, 0, false, 4, 0x80, 6148},
      {255, 0, false, 4 + 248, 0x01, 6148 + 248},
      {0, 191, false, 4 + 23 * 256 + 7, 0x80, 6148 + 23 * 256 + 7},
      {255, 191, false, 6147, 0x01, 12291},
      {9, 10, false, 4 + 256 + 8 + 2, 0x40, 6148 + 256 + 8 + 2},
      {0, 0, true, 4 + 248, 0x01, 6148 + 248},
      {255, 191, true, 4 + 23 * 256 + 7, 0x80, 6148 + 23 * 256 + 7},
  };
  for (const Row &r : rows) {
    std::vector<uint8_t> bytes(Pc8000FileSize);
    TPxPC8000Screen s(bytes.data());
    s.SetMirror(r.Mirror);
    s.SetPixel(r.X, r.Y, 1);
    s.SetAttr(r.X / 8, r.Y, 0x5A);
    EXPECT_EQ(s.GetPixel(r.X, r.Y), 1);
    std::vector<uint8_t> expected = blank;
    expected[r.Byte] = r.Mask;
    expected[r.Attribute] = 0x5A;
    // Comparing the whole buffer catches stray writes, which GetPixel cannot, since it would undo
    // a wrong address used by both calls.
    EXPECT_EQ(bytes, expected) << r.X << ", " << r.Y << (r.Mirror ? " mirrored" : "");
  }
}

// Entries 1 to 15 make 15 x 14 / 2 = 105 pairs, and 15 one-colour cells bring that to 120. The
// three greys make 3 pairs, or 6 candidates with the single ones.
TEST(PC8000Cells, CandidatesPerListAndMethod) {
  TPxPalette256 palette;
  FillPc8000Palette(palette, ptColoredLinear, TPxPaletteMode::Color);
  struct Row {
    bool Gray, WithSingle;
    int32_t Count;
    // The expected start of the list, in order: one-colour cells come before the pairs. The grey
    // rows give the whole list, the colour rows just the first two.
    std::vector<std::pair<int32_t, int32_t>> First;
  } rows[] = {
      {false, true, 120, {{1, 1}, {2, 2}}},
      {false, false, 105, {{1, 2}, {1, 3}}},
      {true, true, 6, {{1, 1}, {14, 14}, {15, 15}, {1, 14}, {1, 15}, {14, 15}}},
      {true, false, 3, {{1, 14}, {1, 15}, {14, 15}}},
  };
  for (const Row &r : rows) {
    std::unique_ptr<TPxCellPaletteList> list;
    if (r.Gray)
      list = std::make_unique<TPxPC8000GrayPaletteList>(palette, r.WithSingle);
    else
      list = std::make_unique<TPxPC8000ColorPaletteList>(palette, r.WithSingle);
    ASSERT_EQ(list->Count(), r.Count) << r.Gray << r.WithSingle;
    std::set<std::pair<int32_t, int32_t>> pairs;
    for (int32_t i = 0; i < list->Count(); ++i) {
      // An unchecked downcast: it holds only while both lists return cells of this type, so a list
      // with another cell class needs a change here.
      const auto &cell = static_cast<const TPxCellPaperIncPalette &>(list->GetPalette(i));
      pairs.insert({cell.Index1, cell.Index2});
      EXPECT_GT(cell.Index1, 0); // index 0 is never offered
      EXPECT_LE(cell.Index1, cell.Index2);
      if (i < static_cast<int32_t>(r.First.size())) {
        EXPECT_EQ((std::pair{cell.Index1, cell.Index2}), r.First[i]) << i;
      }
    }
    // Because Index1 never exceeds Index2, (1, 2) and (2, 1) cannot both occur; a set as large as
    // the count therefore means no candidate is repeated.
    EXPECT_EQ(pairs.size(), size_t(r.Count));
  }
}

TEST(PC8000Engine, OptionsPanelAndControlStates) {
  auto options = Pc8000Mode().CreateOptions();
  EXPECT_EQ(options->GetWidth(), 256);
  EXPECT_EQ(options->GetHeight(), 192);
  // The screen size is fixed: a height of 100 must be ignored without an error.
  options->SetHeight(100);
  EXPECT_EQ(options->GetHeight(), 192);
  EXPECT_EQ(options->GetCellWidth(), 8);
  // A cell is one line high because every bitmap byte has its own attribute byte.
  EXPECT_EQ(options->GetCellHeight(), 1);
  EXPECT_EQ(options->PixelAspect(), 10);
  EXPECT_EQ(options->PaletteType(), ptColoredLinear);
  EXPECT_EQ(options->PaletteMode(), TPxPaletteMode::Color);
  EXPECT_FALSE(options->LimitErrorInsideBlock());
  EXPECT_FALSE(options->LimitErrorAtBlockBoundary());
  EXPECT_EQ(options->DitherMethod(), TPxDitherMethod::JarvisJudiceNinke);
  EXPECT_EQ(options->ErrorDiffusion(), 90);
  EXPECT_EQ(PaletteQuads(options->GetPalette()), Palette(ptColoredLinear, TPxPaletteMode::Color));
  {
    // The braces end the update before the palette is read, so the check sees the state after both
    // changes.
    TPxOptionsUpdate update(*options);
    options->SetPaletteType(ptColoredDDp);
    options->SetPaletteMode(TPxPaletteMode::Gray);
  }
  EXPECT_EQ(PaletteQuads(options->GetPalette()), Palette(ptColoredDDp, TPxPaletteMode::Gray));
  TRecordingPanelBuilder builder;
  Pc8000Mode().DeclareUI(builder, *options);
  // The calls are compared as one ordered list, so a control that is moved, dropped or given other
  // arguments fails. The options still hold ptColoredDDp and the grey mode set above.
  EXPECT_EQ(builder.Calls,
            (std::vector<std::string>{"AddPositionControls(0x16400)", "AddPaletteSeparator()",
                                      "AddCustomPaletteCombo([27 42], 42)", "AddPaletteModeControls(0x4003)",
                                      "AddResultPalette(16, 1, 1)", "AddDitheringControls(1, 1)"}));
  // The block limits apply only when there are cell colours to choose and an error to spread:
  // "Black/white" disables both boxes even with dithering on, and so does colour without
  // dithering.
  for (auto [mode, dither, enabled] : {std::tuple{TPxPaletteMode::BlackWhite, TPxDitherMethod::FloydSteinberg, false},
                                       std::tuple{TPxPaletteMode::Gray, TPxDitherMethod::FloydSteinberg, true},
                                       std::tuple{TPxPaletteMode::Color, TPxDitherMethod::FloydSteinberg, true},
                                       std::tuple{TPxPaletteMode::Color, TPxDitherMethod::None, false}}) {
    {
      TPxOptionsUpdate update(*options);
      options->SetPaletteMode(mode);
      options->SetDitherMethod(dither);
    }
    // New boxes for each row keep the state of one row from hiding a missing update in the next.
    TBlockLimitBoxes boxes;
    Pc8000Mode().UpdateControlStates(boxes, *options);
    EXPECT_EQ(boxes.Inside, enabled) << PxPaletteModeName(mode);
    EXPECT_EQ(boxes.Boundary, enabled) << PxPaletteModeName(mode);
  }
}

TEST(PC8000Engine, AttributesByModeAndMethod) {
  // "Black/white": plain bits under attribute 15 everywhere.
  TConversion bw = ConvertWithMode(Pc8000Mode(), TestPattern(256, 192), [](TPxDestEngineOptions &AOptions) {
    AOptions.SetPaletteMode(TPxPaletteMode::BlackWhite);
  });
  std::vector<uint8_t> file = StreamBytes(bw.Streams->GetStream(0));
  ASSERT_EQ(file.size(), size_t(Pc8000FileSize));
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 6148, file.end()), std::vector<uint8_t>(6144, 0x0F));
  // Guards against an empty conversion, which would pass the attribute check with a blank bitmap.
  EXPECT_NE(std::vector<uint8_t>(file.begin() + 4, file.begin() + 6148), std::vector<uint8_t>(6144, 0));
  EXPECT_EQ(bw.Preview->BitsPerPixel(), 1);
  EXPECT_EQ(PaletteQuads(bw.Options->GetPalette()), Palette(ptColoredLinear, TPxPaletteMode::BlackWhite));

  // A uniform bright green (entry 3): V1 takes the one-colour cell (3, 3); V2 offers pairs only.
  for (TPxCellMethod method : {TPxCellMethod::V1, TPxCellMethod::V2}) {
    // The picture's colour is exactly entry 3 of the linear palette, so no error arises and
    // dithering cannot bring in other colours.
    TConversion c = ConvertWithMode(Pc8000Mode(), FilledPicture(256, 192, 0xFF00FF00),
                                    [&](TPxDestEngineOptions &AOptions) { AOptions.SetCellMethod(method); });
    file = StreamBytes(c.Streams->GetStream(0));
    // A set of the distinct attributes: a single 0x33 means that all 6144 cells chose the same
    // one-colour candidate.
    std::set<uint8_t> attributes(file.begin() + 6148, file.end());
    if (method == TPxCellMethod::V1) {
      EXPECT_EQ(attributes, std::set<uint8_t>{0x33});
    } else {
      // Under V2 either nibble may hold the green and the partner is left open, so only unequal
      // nibbles are required here; the preview check below proves that the bits pick entry 3.
      for (uint8_t a : attributes)
        EXPECT_NE(a >> 4, a & 15) << int(a);
    }
    // Steps of 7 and 5 share no factor with 8, so the samples reach every bit position and every
    // line of a cell row without reading each pixel.
    for (int32_t y = 0; y < 192; y += 7)
      for (int32_t x = 0; x < 256; x += 5)
        ASSERT_EQ(c.Preview->GetPixel(x, y), 3) << x << ", " << y;
  }

  // "Gray" sets the grey flag and uses entries 1, 14 and 15; the options end with the three greys while the
  // preview keeps the 16 colours.
  TConversion gray = ConvertWithMode(Pc8000Mode(), TestPattern(256, 192), [](TPxDestEngineOptions &AOptions) {
    AOptions.SetPaletteMode(TPxPaletteMode::Gray);
  });
  EXPECT_TRUE(gray.Options->UseAsGrayPalette());
  EXPECT_EQ(PaletteQuads(gray.Options->GetPalette()), Palette(ptColoredLinear, TPxPaletteMode::Gray));
  EXPECT_EQ(PaletteQuads(gray.Preview->Palette()), Palette(ptColoredLinear, TPxPaletteMode::Color));
  file = StreamBytes(gray.Streams->GetStream(0));
  // Both nibbles are checked even where the bitmap uses only one of them. Entry 0 must not appear
  // although it is as black as entry 1, since the candidates never offer it.
  for (size_t at = 6148; at < file.size(); ++at)
    for (int nibble : {file[at] >> 4, file[at] & 15})
      ASSERT_TRUE(nibble == 1 || nibble == 14 || nibble == 15) << at;
}

TEST(PC8000Engine, OneAndTwoProcessorsAgree) {
  const TBitmap32 picture = TestPattern(256, 192);
  for (TPxCellMethod method : {TPxCellMethod::V1, TPxCellMethod::V2}) {
    const auto edit = [&](TPxDestEngineOptions &AOptions) { AOptions.SetCellMethod(method); };
    // The count outlives the conversion, so it is set before each run and set to 0 after the
    // second, ahead of the next method and of later tests.
    SetProcessorCount(1);
    TConversion one = ConvertWithMode(Pc8000Mode(), picture, edit);
    SetProcessorCount(2);
    TConversion two = ConvertWithMode(Pc8000Mode(), picture, edit);
    SetProcessorCount(0);
    // Compares whole files, so neither the choice of cells nor their place may depend on how the
    // work is shared out.
    EXPECT_EQ(StreamBytes(one.Streams->GetStream(0)), StreamBytes(two.Streams->GetStream(0))) << "V" << int(method) + 1;
  }
}

// Every file opens again: the colour and grey modes with the preview's indices and palette in the options'
// palette type; "Black/white", whose preview is a plain 1-bit picture, with its colours.
TEST(PC8000Engine, WrittenFilesReopen) {
  struct Row {
    TPxPaletteType Type;
    TPxPaletteMode Mode;
    TPxCellMethod Method;
  } rows[] = {{ptColoredLinear, TPxPaletteMode::Color, TPxCellMethod::V1},
              {ptColoredDDp, TPxPaletteMode::Color, TPxCellMethod::V2},
              {ptColoredDDp, TPxPaletteMode::Gray, TPxCellMethod::V1},
              {ptColoredLinear, TPxPaletteMode::BlackWhite, TPxCellMethod::V1}};
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << int(r.Type) << " " << PxPaletteModeName(r.Mode));
    TConversion c = ConvertWithMode(Pc8000Mode(), TestPattern(256, 192), [&](TPxDestEngineOptions &AOptions) {
      AOptions.SetPaletteType(r.Type);
      AOptions.SetPaletteMode(r.Mode);
      AOptions.SetCellMethod(r.Method);
    });
    std::string reader;
    // The file holds only magic, bits and attributes and does not say which palette type it was
    // made for, so the reader must be told; otherwise the DDp rows would come back in linear
    // colours.
    std::unique_ptr<TPxBitmap> read = ReopenFirst("picture.vm2", StreamBytes(c.Streams->GetStream(0)), r.Type, &reader);
    ASSERT_TRUE(read);
    EXPECT_EQ(reader, "TPxPC8000SourceEngine");
    if (r.Mode == TPxPaletteMode::BlackWhite) {
      // The 1-bit preview has indices 0 and 1, while the reader returns 0 and 15 for the same
      // pixels under attribute 0x0F, so only the colours can agree.
      EXPECT_EQ(CompareColors(*c.Preview, *read), "");
    } else {
      EXPECT_EQ(CompareIndices(*c.Preview, *read), "");
      // Holds for grey too, as that preview keeps the full 16 colours and its indices are those
      // stored in the attributes.
      EXPECT_EQ(PaletteQuads(read->Palette()), PaletteQuads(c.Preview->Palette()));
    }
  }
}

TEST(PC8000TestPictures, EveryModeConvertsEveryTestPicture) {
  // The first three rows vary only the palette mode; the last one covers the other palette type
  // together with the other cell method. Each must yield one "vm2" file of the exact size.
  const std::vector<std::vector<std::string>> settings = {
      {"PaletteMode=0"}, {"PaletteMode=1"}, {"PaletteMode=14"}, {"PaletteType=42", "CellMethod=1"}};
  for (const auto &options : settings)
    for (const std::string &picture : TestPictureNames())
      EXPECT_EQ(CheckNativeFiles(ConvertTestPicture("PC8000", "256x192x4", options, picture), {{"vm2", 12292}}), "")
          << options[0] << " " << picture;
}
