// The PMD 85 palettes, screen layouts, ColorAce codes, candidate lists and the two engines; every file they
// write reopened; the palette types through the developer tool.
#include "PxSavePlatformPMD85.h"
#include "ExpectRaises.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformPMD85.h"
#include "PxStreams.h"
#include "PxThreadJob.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "TempFolder.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The tests below pass two mode names, "288x256x2" for one attribute per byte and "288x256x2
// ColorAce" for attributes shared by a pair of lines.
const TPxDestEngineClass &Pmd85Mode(std::string_view AMode) {
  return RegisteredMode("PMD 85", AMode);
}

// AOptions may stay null for the types with fixed colours. The custom type takes its four
// attribute colours from the options, so it raises without them.
std::vector<uint32_t> Pmd85Colors(TPxPaletteType AType, const TPxDestEngineOptions *AOptions = nullptr) {
  TPxPalette256 palette;
  FillPmd85Palette(AOptions, palette, AType);
  return PaletteQuads(palette);
}

// The attributes (bits 6-7) of the 48 pixel bytes of every line, and whether the 16 bytes after them stay 0.
std::set<int32_t> Attributes(const std::vector<uint8_t> &AFile, bool &ATailsZero) {
  // A set is enough because the callers ask which attributes occur, not where. ATailsZero starts
  // true and a single nonzero tail byte clears it for good, so the caller's initial value does not
  // matter.
  std::set<int32_t> attributes;
  ATailsZero = true;
  for (int32_t y = 0; y < Pmd85Height; ++y)
    for (int32_t j = 0; j < Pmd85BytesPerLine; ++j) {
      // The file is 256 lines of 64 bytes: 48 with six pixels each, then 16 unused. Shifting by 6
      // drops the pixels and leaves the attribute, so 0xBF gives 2.
      const uint8_t byte = AFile[y * Pmd85BytesPerLine + j];
      if (j < Pmd85PixelBytes)
        attributes.insert(byte >> 6);
      else if (byte != 0)
        ATailsZero = false;
    }
  return attributes;
}

// Converts in the plain mode. The three settings go in through the callback, so they apply on top
// of the mode's default options; the method defaults to V1 for tests that do not care about it.
TConversion Convert(TPxPaletteType AType, TPxPaletteMode AMode, const TBitmap32 &APicture,
                    TPxCellMethod AMethod = TPxCellMethod::V1) {
  return ConvertWithMode(Pmd85Mode("288x256x2"), APicture, [&](TPxDestEngineOptions &AOptions) {
    AOptions.SetPaletteType(AType);
    AOptions.SetPaletteMode(AMode);
    AOptions.SetCellMethod(AMethod);
  });
}

} // namespace

TEST(PMD85Palettes, EveryType) {
  // Entry 0 is the colour of unlit pixels, and attribute a shows entry a + 1. ptPMD85A has three
  // entries instead of five because its attributes 2 and 3 repeat the colours of 0 and 1.
  struct Row {
    TPxPaletteType Type;
    std::vector<uint32_t> Colors;
  } rows[] = {
      {ptPMD85A, {0x000000, 0xFFFFFF, 0xBFBFBF}},
      {ptPMD85B, {0x000000, 0xFFFFFF, 0xDFDFDF, 0xBFBFBF, 0xA0A0A0}},
      {ptPMD85C, {0x000000, 0xA0A0A0, 0xBFBFBF, 0xDFDFDF, 0xFFFFFF}},
      {ptPMD85D, {0x000000, 0x50FF50, 0xFFFF50, 0x50FFFF, 0xFFFFFF}},
      {ptPMD85E, {0x000000, 0x50FF50, 0xFF5050, 0x5050FF, 0xFF50FF}},
      {ptPMD85F, {0x000000, 0xFFFFFF, 0x00A000, 0xFF5050, 0xA00000}},
  };
  for (const Row &r : rows)
    EXPECT_EQ(Pmd85Colors(r.Type), r.Colors) << PaletteTypeDisplayName(r.Type);
  auto options = Pmd85Mode("288x256x2").CreateOptions();
  EXPECT_EQ(Pmd85Colors(ptPMD85GCustom, options.get()),
            (std::vector<uint32_t>{0x000000, 0xFFFFFF, 0x00FFFF, 0xFFFF00, 0xFF0000}));
  EXPECT_THROW(Pmd85Colors(ptPMD85GCustom), Exception);
  TPxPalette256 colorAce;
  FillPmd85ColorAcePalette(colorAce);
  EXPECT_EQ(PaletteQuads(colorAce),
            (std::vector<uint32_t>{0x000000, 0x5050FF, 0xFF5050, 0xFF50FF, 0x50FF50, 0x50FFFF, 0xFFFF00, 0xFFFFFF}));
  // ptPMD85H is refused although it is a PMD 85 type: its eight colours come from
  // FillPmd85ColorAcePalette. It fails with the same error 87 as the types of no PMD 85 mode.
  for (TPxPaletteType type : {ptPMD85H, ptColored16, ptRGB888})
    ExpectOSError([&] { Pmd85Colors(type); }, 87u, nullptr, std::to_string(int(type)));
  // The expected letter is computed from the distance to ptPMD85A, so the eight enumerators must
  // stay consecutive and in letter order.
  for (int32_t type = ptPMD85A; type <= ptPMD85H; ++type)
    EXPECT_EQ(Pmd85FileExtension(static_cast<TPxPaletteType>(type)), std::string("85") + char('A' + type - ptPMD85A));
  // 65 lies directly below ptPMD85A, which is 66, so this checks the lower bound of the range.
  EXPECT_THROW(Pmd85FileExtension(TPxPaletteType(65)), EOSError);
}

// The writer's code of every colour puts attributes into the even and the odd line that the reader's table
// turns back into that colour, from either line.
TEST(PMD85ColorAce, EveryCodeReadsBackAsItsColour) {
  // Indexed by colour; the loop starts at 1, so the first 0 is only a filler. Bits 0-1 are the
  // attribute of the even line and bits 2-3 that of the odd one: colour 5 has code 8, which is
  // attribute 0 above attribute 2.
  const int32_t codes[8] = {0, 10, 5, 15, 0, 8, 4, 12};
  for (int32_t color = 1; color <= 7; ++color) {
    const int32_t code = Pmd85ColorAceCode(color);
    EXPECT_EQ(code, codes[color]);
    const auto even = static_cast<uint8_t>((code & 3) << 6), odd = static_cast<uint8_t>((code >> 2) << 6);
    EXPECT_EQ(Pmd85ColorAceColor(even, odd), color) << color;
    EXPECT_EQ(Pmd85ColorAceColor(odd, even), color) << color;
  }
  // Colour 0 shares code 0 with colour 4. The code alone cannot tell them apart; the pixel bits
  // do, since an unlit pixel shows entry 0 under any attributes.
  EXPECT_EQ(Pmd85ColorAceCode(0), 0);
  EXPECT_THROW(Pmd85ColorAceCode(8), Exception);
  // The whole table is symmetric.
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b)
      EXPECT_EQ(Pmd85ColorAceColor(uint8_t(a << 6), uint8_t(b << 6)),
                Pmd85ColorAceColor(uint8_t(b << 6), uint8_t(a << 6)));
}

// Checks where pixels and attributes land by comparing the whole file, so a stray write to another
// byte also fails. Pixel x of line y is bit x % 6, lowest first, of byte y * 64 + x / 6: (287,
// 255) is bit 5 of byte 47 in the last line.
TEST(PMD85Screens, PixelAndAttributeAddresses) {
  struct Row {
    int32_t X, Y;
    bool Mirror;
    int32_t Byte;
    uint8_t Mask;
  } rows[] = {
      {0, 0, false, 0, 0x01},          {5, 0, false, 0, 0x20},
      {6, 0, false, 1, 0x01},          {287, 255, false, 255 * 64 + 47, 0x20},
      {0, 3, true, 3 * 64 + 47, 0x20}, {287, 3, true, 3 * 64, 0x01},
  };
  for (const Row &r : rows) {
    std::vector<uint8_t> bytes(Pmd85FileSize, 0), expected(Pmd85FileSize, 0);
    TPxPMD85Screen screen(bytes.data());
    // Mirroring turns around both the bytes of a line and the bits within a byte. X = 0 therefore
    // lands in byte 47 under mask 0x20, and X = 287 in byte 0 under 0x01. The attribute column
    // follows the same byte order.
    screen.SetMirror(r.Mirror);
    screen.SetAttr(r.X / 6, r.Y, 2);
    // A pixel has one bit, so 7 counts as lit and reads back as 1. The attribute written just
    // before must survive, hence 0x80 beside the mask in the expected byte.
    screen.SetPixel(r.X, r.Y, 7);
    expected[r.Byte] = static_cast<uint8_t>(0x80 | r.Mask);
    EXPECT_EQ(bytes, expected) << r.X << ", " << r.Y << (r.Mirror ? " mirrored" : "");
    EXPECT_EQ(screen.GetPixel(r.X, r.Y), 1);
    EXPECT_EQ(screen.GetAttr(r.X / 6, r.Y), 2);
    screen.SetAttr(r.X / 6, r.Y, 1); // keeps the pixels
    screen.SetPixel(r.X, r.Y, 0);
    expected[r.Byte] = 0x40;
    EXPECT_EQ(bytes, expected);
  }
  // SetAllAttributes touches every pixel byte and no other.
  std::vector<uint8_t> bytes(Pmd85FileSize, 0);
  TPxPMD85Screen screen(bytes.data());
  screen.SetAllAttributes(3);
  for (int32_t at = 0; at < Pmd85FileSize; ++at)
    ASSERT_EQ(bytes[at], at % 64 < 48 ? 0xC0 : 0) << at;
  // ColorAce cells of two lines: code bits 0-1 in the even line, 2-3 in the odd one.
  std::vector<uint8_t> pair(Pmd85FileSize, 0), expectedPair(Pmd85FileSize, 0);
  TPxPMD85CAScreen ca(pair.data());
  ca.SetAttr(2, 5, 12);
  expectedPair[10 * 64 + 2] = 0x00;
  expectedPair[11 * 64 + 2] = 0xC0;
  ca.SetMirror(true);
  // Mirrored, column 0 moves to byte 47, but the two lines keep their order. Code 9 is binary
  // 1001, so the even line gets attribute 1 (0x40) and the odd one attribute 2 (0x80).
  ca.SetAttr(0, 0, 9);
  expectedPair[47] = 0x40;
  expectedPair[64 + 47] = 0x80;
  EXPECT_EQ(pair, expectedPair);
  EXPECT_EQ(ca.GetAttr(0, 0), 9);
}

// A palette of n entries gives 2n - 1 candidates: n cells of a single colour, then entry 0 paired
// with each of the others. That makes 5 for three entries, 9 for five and 15 for the eight of
// ColorAce.
TEST(PMD85Cells, CandidateLists) {
  for (auto [type, count] : {std::pair{ptPMD85A, 5}, std::pair{ptPMD85D, 9}}) {
    TPxPalette256 palette;
    FillPmd85Palette(nullptr, palette, type);
    TPxPMD85PaletteList list(palette);
    ASSERT_EQ(list.Count(), count);
    const int32_t n = palette.GetCount();
    for (int32_t i = 0; i < count; ++i) {
      // The cast is unchecked and relies on the list storing cells of this type.
      const auto &cell = static_cast<const TPxCellPaperIncPalette &>(list.GetPalette(i));
      // With n = 3 the list runs {0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}. The order matters to code
      // that turns a candidate's index back into an attribute.
      const std::pair<int32_t, int32_t> expected = i < n ? std::pair{i, i} : std::pair{0, i - n + 1};
      EXPECT_EQ((std::pair{cell.Index1, cell.Index2}), expected) << i;
    }
  }
  TPxPalette256 colorAce;
  FillPmd85ColorAcePalette(colorAce);
  EXPECT_EQ(TPxPMD85CAPaletteList(colorAce).Count(), 15);
}

TEST(PMD85Engines, OptionsAndPanels) {
  auto options = Pmd85Mode("288x256x2").CreateOptions();
  EXPECT_EQ(options->GetWidth(), 288);
  EXPECT_EQ(options->GetHeight(), 256);
  // The screen size is fixed, so a new width is ignored without an error.
  options->SetWidth(100);
  EXPECT_EQ(options->GetWidth(), 288);
  EXPECT_EQ(options->GetCellWidth(), 6);
  EXPECT_EQ(options->GetCellHeight(), 1);
  EXPECT_EQ(options->PaletteType(), ptPMD85A);
  EXPECT_EQ(options->PaletteMode(), TPxPaletteMode::Color);
  EXPECT_FALSE(options->LimitErrorInsideBlock());
  EXPECT_FALSE(options->LimitErrorAtBlockBoundary());
  EXPECT_EQ(options->DitherMethod(), TPxDitherMethod::JarvisJudiceNinke);
  EXPECT_EQ(options->ErrorDiffusion(), 90);
  EXPECT_EQ(PaletteQuads(options->GetPalette()), Pmd85Colors(ptPMD85A));
  {
    // The inner block ends the update object's life before the palette is read back. Both changes
    // belong to one update: the custom type and its colour for attribute 2, which shows up as
    // entry 3.
    TPxOptionsUpdate update(*options);
    options->SetPaletteType(ptPMD85GCustom);
    options->SetAttributeColor2({1, 2, 3});
  }
  EXPECT_EQ(PaletteQuads(options->GetPalette()), (std::vector<uint32_t>{0, 0xFFFFFF, 0x00FFFF, 0x010203, 0xFF0000}));
  TRecordingPanelBuilder builder;
  Pmd85Mode("288x256x2").DeclareUI(builder, *options);
  // The recorded strings pin both the order of the controls and their arguments. Numbers 66 to 72
  // are the types from ptPMD85A to ptPMD85GCustom; ColorAce is left out because it is a mode of
  // its own.
  EXPECT_EQ(builder.Calls,
            (std::vector<std::string>{"AddPositionControls(0x0)", "AddPaletteSeparator()",
                                      "AddCustomPaletteCombo([66 67 68 69 70 71 72], 72)",
                                      "AddPaletteModeControls(0x4001)", "AddResultPalette(8, 1, 1)",
                                      "AddCustomControl(TPxPMD85AttributeColors)", "AddDitheringControls(0, 1)"}));

  auto ca = Pmd85Mode("288x256x2 ColorAce").CreateOptions();
  EXPECT_EQ(ca->GetCellWidth(), 6);
  // A cell is two lines high because the attributes of both lines together pick one colour, so
  // neither line can be chosen alone.
  EXPECT_EQ(ca->GetCellHeight(), 2);
  EXPECT_EQ(ca->PaletteType(), ptPMD85H);
  EXPECT_EQ(ca->ErrorDiffusion(), 60);
  EXPECT_EQ(ca->DitherMethod(), TPxDitherMethod::JarvisJudiceNinke);
  EXPECT_FALSE(ca->LimitErrorInsideBlock());
  TRecordingPanelBuilder caBuilder;
  Pmd85Mode("288x256x2 ColorAce").DeclareUI(caBuilder, *ca);
  EXPECT_EQ(caBuilder.Calls, (std::vector<std::string>{"AddPositionControls(0x0)", "AddDitheringControls(1, 1)"}));
}

// The attributes each type writes: "Standard" only 0 and 1; "Black/white" the attribute of the entry
// nearest to white everywhere; the 16 bytes after each line's pixels stay 0.
TEST(PMD85Engines, AttributesPerTypeAndMode) {
  // In black/white the attribute is the chosen entry minus 1. ptPMD85C has white at entry 4, hence
  // 3; ptPMD85E has no white, and its nearest colour, 0xFF50FF, is also entry 4.
  struct Row {
    TPxPaletteType Type;
    TPxPaletteMode Mode;
    std::set<int32_t> Allowed;
  } rows[] = {
      {ptPMD85A, TPxPaletteMode::Color, {0, 1}},       {ptPMD85B, TPxPaletteMode::Color, {0, 1, 2, 3}},
      {ptPMD85F, TPxPaletteMode::Color, {0, 1, 2, 3}}, {ptPMD85A, TPxPaletteMode::BlackWhite, {0}},
      {ptPMD85B, TPxPaletteMode::BlackWhite, {0}},     {ptPMD85C, TPxPaletteMode::BlackWhite, {3}},
      {ptPMD85D, TPxPaletteMode::BlackWhite, {3}},     {ptPMD85E, TPxPaletteMode::BlackWhite, {3}},
      {ptPMD85F, TPxPaletteMode::BlackWhite, {0}},     {ptPMD85GCustom, TPxPaletteMode::BlackWhite, {0}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << PaletteTypeDisplayName(r.Type) << " " << PxPaletteModeName(r.Mode));
    TConversion c = Convert(r.Type, r.Mode, TestPattern(288, 256));
    ASSERT_EQ(c.Streams->GetStream(0).Extension(), Pmd85FileExtension(r.Type));
    const std::vector<uint8_t> file = StreamBytes(c.Streams->GetStream(0));
    ASSERT_EQ(file.size(), size_t(Pmd85FileSize));
    bool tailsZero = false;
    const std::set<int32_t> attributes = Attributes(file, tailsZero);
    EXPECT_TRUE(tailsZero);
    // Black/white must use exactly the one attribute. In colour the picture decides which
    // attributes occur, so only forbidden ones count as a failure.
    if (r.Mode == TPxPaletteMode::BlackWhite)
      EXPECT_EQ(attributes, r.Allowed);
    else
      for (int32_t a : attributes)
        EXPECT_TRUE(r.Allowed.count(a)) << a;
  }
  // "Standard" and "Gray (PMD 85-3)" match by luminance, the other types by colour.
  for (auto [type, gray] :
       {std::pair{ptPMD85A, true}, std::pair{ptPMD85B, true}, std::pair{ptPMD85C, false}, std::pair{ptPMD85E, false}})
    EXPECT_EQ(Convert(type, TPxPaletteMode::Color, TestPattern(288, 256)).Options->UseAsGrayPalette(), gray)
        << int(type);
  ExpectOSError([] { Convert(ptPMD85A, TPxPaletteMode::Gray, TestPattern(288, 256)); }, 87u, nullptr, "Gray");
}

// A flat picture of a lit colour: its single-colour cell lights all six pixels of every byte.
TEST(PMD85Engines, SingleColourCellsLightEveryPixel) {
  // The picture's colour equals entry 3 of this palette exactly, so dithering has no error to
  // spread and every byte comes out the same.
  TConversion c = Convert(ptPMD85D, TPxPaletteMode::Color, FilledPicture(288, 256, 0xFF50FFFF));
  const std::vector<uint8_t> file = StreamBytes(c.Streams->GetStream(0));
  for (int32_t y = 0; y < Pmd85Height; ++y)
    for (int32_t j = 0; j < Pmd85BytesPerLine; ++j)
      ASSERT_EQ(file[y * 64 + j], j < 48 ? 0x80 | 0x3F : 0) << j << ", " << y; // entry 3: attribute 2

  // ColorAce: colour 5 writes attributes 0 and 2 into its two lines, colour 7 0 and 3.
  for (auto [color, even, odd] : {std::tuple{0xFF50FFFFu, 0x3F, 0xBF}, std::tuple{0xFFFFFFFFu, 0x3F, 0xFF}}) {
    TConversion ca = ConvertWithMode(Pmd85Mode("288x256x2 ColorAce"), FilledPicture(288, 256, color));
    ASSERT_EQ(ca.Streams->GetStream(0).Extension(), "85H");
    const std::vector<uint8_t> bytes = StreamBytes(ca.Streams->GetStream(0));
    for (int32_t y = 0; y < Pmd85Height; ++y)
      for (int32_t j = 0; j < Pmd85PixelBytes; ++j)
        ASSERT_EQ(bytes[y * 64 + j], y % 2 ? odd : even) << std::hex << color << std::dec << " " << j << ", " << y;
  }
}

// Every type, mode and cell method reopens with the preview's indices and palette; "Custom" (".85G", which
// no reader claims) through the readers of five-entry palettes, by indices.
TEST(PMD85Engines, WrittenFilesReopen) {
  for (int32_t t = ptPMD85A; t <= ptPMD85GCustom; ++t)
    for (TPxPaletteMode mode : {TPxPaletteMode::Color, TPxPaletteMode::BlackWhite})
      for (TPxCellMethod method : {TPxCellMethod::V1, TPxCellMethod::V2}) {
        // Black/white is run with V1 only.
        if (mode == TPxPaletteMode::BlackWhite && method == TPxCellMethod::V2)
          continue;
        const auto type = static_cast<TPxPaletteType>(t);
        SCOPED_TRACE(testing::Message() << PaletteTypeDisplayName(type) << " " << PxPaletteModeName(mode) << " V"
                                        << int(method) + 1);
        TConversion c = Convert(type, mode, TestPattern(288, 256), method);
        const std::vector<uint8_t> file = StreamBytes(c.Streams->GetStream(0));
        if (type == ptPMD85GCustom) {
          // The ".85a" reader is not used because it ignores bit 7 and would fold attributes 2 and
          // 3 onto 0 and 1. These three keep all four apart, but show colours of their own, so
          // palettes are not compared.
          for (const char *name : {"picture.85b", "picture.85d", "picture.85f"}) {
            std::string reader;
            std::unique_ptr<TPxBitmap> read = ReopenFirst(name, file, type, &reader);
            ASSERT_TRUE(read);
            EXPECT_EQ(reader.substr(0, 8), "TPxPMD85");
            EXPECT_EQ(CompareIndices(*c.Preview, *read), "") << name;
          }
          continue;
        }
        std::string extension = Pmd85FileExtension(type);
        // The writer's extension ends in a capital, "85A"; the file is reopened under the
        // lower-case name "picture.85a". The letter selects the reader, whose class name is
        // checked below.
        extension.back() = char(extension.back() - 'A' + 'a');
        std::string reader;
        std::unique_ptr<TPxBitmap> read = ReopenFirst("picture." + extension, file, type, &reader);
        ASSERT_TRUE(read);
        EXPECT_EQ(reader, std::string("TPxPMD85") + char('A' + t - ptPMD85A) + "Engine");
        EXPECT_EQ(CompareIndices(*c.Preview, *read), "");
        EXPECT_EQ(PaletteQuads(read->Palette()), PaletteQuads(c.Preview->Palette()));
      }
  for (TPxCellMethod method : {TPxCellMethod::V1, TPxCellMethod::V2}) {
    TConversion c = ConvertWithMode(Pmd85Mode("288x256x2 ColorAce"), TestPattern(288, 256),
                                    [&](TPxDestEngineOptions &AOptions) { AOptions.SetCellMethod(method); });
    std::string reader;
    std::unique_ptr<TPxBitmap> read =
        ReopenFirst("picture.85h", StreamBytes(c.Streams->GetStream(0)), ptPMD85H, &reader);
    ASSERT_TRUE(read);
    EXPECT_EQ(reader, "TPxPMD85HEngine");
    EXPECT_EQ(CompareIndices(*c.Preview, *read), "") << "V" << int(method) + 1;
    EXPECT_EQ(PaletteQuads(read->Palette()), PaletteQuads(c.Preview->Palette()));
  }
}

// Both conversions get the same picture and options, so a difference in the bytes can only come
// from how the work is divided among threads. The count is set outside the options, so each call
// must come before its conversion.
TEST(PMD85Engines, OneAndTwoProcessorsAgree) {
  const TBitmap32 picture = TestPattern(288, 256);
  for (const char *mode : {"288x256x2", "288x256x2 ColorAce"})
    for (TPxCellMethod method : {TPxCellMethod::V1, TPxCellMethod::V2}) {
      const auto edit = [&](TPxDestEngineOptions &AOptions) { AOptions.SetCellMethod(method); };
      SetProcessorCount(1);
      TConversion one = ConvertWithMode(Pmd85Mode(mode), picture, edit);
      SetProcessorCount(2);
      TConversion two = ConvertWithMode(Pmd85Mode(mode), picture, edit);
      SetProcessorCount(0);
      EXPECT_TRUE(StreamBytes(one.Streams->GetStream(0)) == StreamBytes(two.Streams->GetStream(0)))
          << mode << " V" << int(method) + 1;
    }
}

// The extension follows the palette type: a test picture in the custom type writes ".85G".
TEST(PMD85TestPictures, CustomTypeWritesItsExtension) {
  // The setting is given as text, and 72 is ptPMD85GCustom; renumbering the palette types would
  // break this line. The expected size is 256 lines of 64 bytes, and an empty result means the
  // files match.
  EXPECT_EQ(CheckNativeFiles(ConvertTestPicture("PMD 85", "288x256x2", {"PaletteType=72"}, TestPictureNames().front()),
                             {{"85G", 16384}}),
            "");
}
