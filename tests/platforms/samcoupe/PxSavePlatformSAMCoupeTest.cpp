// The SAM Coupé colour table, colour numbers and trailers; the mode 3, mode 4, interlaced and per-line
// engines; every file they write reopened through the registered readers; the developer tool's file names.
#include "PxSavePlatformSAMCoupe.h"
#include "ExpectRaises.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxHAMPalette.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPlatformSAMCoupe.h"
#include "PxStreams.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "TempFolder.h"
#include "WriterTestSupport.h"
#include "ZxWriterFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

namespace {

const TPxDestEngineClass &Mode(std::string_view AName) {
  return RegisteredMode("SAM Coupé", AName);
}

constexpr std::string_view Mode3 = "3 512x192x2", Mode4 = "4 256x192x4", Interlaced = "4 256x384x4 Interlaced",
                           Ham = "4 256x192x4 HAM1/127";

TBitmap32 PictureOf(std::string_view AMode) {
  if (AMode == Mode3)
    return TestPattern(512, 192);
  return TestPattern(256, AMode == Interlaced ? 384 : 192);
}

std::vector<uint8_t> Bytes(const TPxStream &AStream, int32_t AFrom, int32_t ACount) {
  return std::vector<uint8_t>(AStream.Memory() + AFrom, AStream.Memory() + AFrom + ACount);
}

// The colour numbers of the palette's entries, 0 for entries up to ACount beyond it.
std::vector<uint8_t> ColorNumbers(TPxPalette256 &APalette, int32_t ACount) {
  std::vector<uint8_t> numbers(static_cast<size_t>(ACount), 0);
  WriteSamColorNumbers(APalette, numbers.data(), ACount);
  return numbers;
}

TPxPalette256 &Palette(TPxPalette256 &APalette, std::initializer_list<int32_t> ANumbers) {
  APalette.Clear();
  for (int32_t n : ANumbers)
    APalette.AddStdRGB(SamTableColor(n));
  return APalette;
}

std::string Hex(TPxStdRGBColor AColor) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X%02X%02X", AColor.R, AColor.G, AColor.B);
  return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Tables

TEST(SamCoupeTable, EveryColorNumberDecodesAsTheTable) {
  TPxPalette256 palette;
  FillSamCoupePalette(palette);
  ASSERT_EQ(palette.GetCount(), 128);
  for (int32_t n = 0; n < 128; ++n) {
    EXPECT_EQ(Hex(SamColorFromBits(static_cast<uint8_t>(n))), Hex(SamTableColor(n))) << n;
    EXPECT_EQ(Hex(palette.GetStdRGB(n)), Hex(SamTableColor(n))) << n;
    EXPECT_EQ(SamColorNumber(SamTableColor(n)), n);
  }
  // Levels round(255 L / 7) from the bits: 0 black, 127 white, 8 one bright step, 7 the three middle bits.
  struct Row {
    int32_t Number;
    const char *Color;
  } rows[] = {{0, "000000"},  {127, "FFFFFF"}, {8, "242424"},   {7, "494949"},   {16, "000092"}, {32, "920000"},
              {64, "009200"}, {2, "490000"},   {120, "B6B6B6"}, {121, "B6B6FF"}, {119, "DBDBDB"}};
  for (const Row &r : rows)
    EXPECT_EQ(Hex(SamTableColor(r.Number)), r.Color) << r.Number;
  // The colours that are not in the table.
  for (TPxStdRGBColor outside :
       {TPxStdRGBColor{0x25, 0x24, 0x24}, TPxStdRGBColor{0x24, 0x00, 0x00}, TPxStdRGBColor{0x80, 0x80, 0x80}}) {
    ExpectOSError([&] { SamColorNumber(outside); }, 87u, nullptr, Hex(outside));
  }
}

TEST(SamCoupeTable, GreysAndPrimaries) {
  TPxPalette256 palette;
  palette.AddRGB(1, 2, 3); // cleared first
  FillSamCoupeGrays(palette);
  EXPECT_EQ(PaletteQuads(palette),
            (std::vector<uint32_t>{0x000000, 0x242424, 0x494949, 0x6D6D6D, 0x929292, 0xB6B6B6, 0xDBDBDB, 0xFFFFFF}));
  // The 16 primaries at linear 0.5 and 1.0, snapped: 0.5 linear is sRGB 0xBC, nearest level 0xB6 (5), and
  // 0xFF (7); both odd levels need the bright bit, which lifts the other channels to 0x24.
  FillSamCoupePrimaries(palette);
  EXPECT_EQ(PaletteQuads(palette),
            (std::vector<uint32_t>{0x000000, 0xB62424, 0x2424B6, 0xB624B6, 0x24B624, 0xB6B624, 0x24B6B6, 0xB6B6B6,
                                   0xFF2424, 0x2424FF, 0xFF24FF, 0x24FF24, 0xFFFF24, 0x24FFFF, 0xFFFFFF}));
}

TEST(SamCoupeTable, Trailers) {
  TPxPalette256 palette;
  uint8_t trailer[41];
  // Mode 3: entries 0..3 listed 0, 2, 1, 3 at offsets 0 and 16, nothing for entries 4..15.
  WriteSamPaletteTrailer3(Palette(palette, {1, 2, 3, 4}), trailer);
  const std::vector<uint8_t> mode3Half = {1, 3, 2, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 2, 4};
  std::vector<uint8_t> expected = mode3Half;
  expected.insert(expected.end(), mode3Half.begin(), mode3Half.end());
  expected.push_back(0xFF);
  EXPECT_EQ(std::vector<uint8_t>(trailer, trailer + 41), expected);
  // Two colours: the missing entries are colour 0.
  WriteSamPaletteTrailer3(Palette(palette, {127, 8}), trailer);
  EXPECT_EQ(std::vector<uint8_t>(trailer, trailer + 20),
            (std::vector<uint8_t>{127, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 8, 0}));
  // Mode 4: 16 numbers (0 beyond the palette), the signature 00 11 22 7F, the same again, FF.
  WriteSamPaletteTrailer4(Palette(palette, {5, 6, 7}), trailer);
  const std::vector<uint8_t> mode4Half = {5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x11, 0x22, 0x7F};
  expected = mode4Half;
  expected.insert(expected.end(), mode4Half.begin(), mode4Half.end());
  expected.push_back(0xFF);
  EXPECT_EQ(std::vector<uint8_t>(trailer, trailer + 41), expected);
  EXPECT_EQ(ColorNumbers(Palette(palette, {9, 10}), 4), (std::vector<uint8_t>{9, 10, 0, 0}));
  // A colour outside the table stops the writing.
  palette.AddRGB(1, 2, 3);
  EXPECT_THROW(WriteSamPaletteTrailer4(palette, trailer), EOSError);
}

// ---------------------------------------------------------------------------------------------------------
// Options, panels, screens

TEST(SamCoupeEngines, OptionsAndPanels) {
  struct Row {
    std::string_view Mode;
    int32_t Width, Height;
    uint8_t Aspect;
    TPxPaletteMode PaletteMode;
    int32_t Diffusion;
    std::vector<std::string> Panel;
  } rows[] = {
      {Mode3,
       512,
       192,
       1,
       TPxPaletteMode::ColorBright,
       80,
       {"AddPositionControls(0x0)", "AddPaletteSeparator()", "AddPaletteModeControls(0x106003)",
        "AddResultPalette(4, 1, 1)", "AddFixedPaletteControlsOfClass(TPxFixedPaletteComboBox, 16, 1)",
        "AddDitheringControls(0, 0)"}},
      {Mode4,
       256,
       192,
       10,
       TPxPaletteMode::Color,
       90,
       {"AddPositionControls(0x0)", "AddPaletteSeparator()", "AddPaletteModeControls(0x104003)",
        "AddResultPalette(16, 1, 1)", "AddFixedPaletteControlsOfClass(TPxFixedPaletteComboBox, 16, 1)",
        "AddDitheringControls(0, 0)"}},
      {Interlaced,
       256,
       384,
       17,
       TPxPaletteMode::Color,
       90,
       {"AddPositionControls(0x0)", "AddPaletteSeparator()", "AddPaletteModeControls(0x104003)",
        "AddResultPalette(16, 1, 1)", "AddFixedPaletteControlsOfClass(TPxFixedPaletteComboBox, 16, 1)",
        "AddDitheringControls(0, 0)"}},
      {Ham,
       256,
       192,
       10,
       TPxPaletteMode::Color,
       90,
       {"AddPositionControls(0x0)", "AddPaletteSeparator()", "AddResultPalette(16, 8, 1)",
        "AddDitheringControls(0, 0)"}},
  };
  TPxPalette256 table;
  FillSamCoupePalette(table);
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.Mode));
    auto options = Mode(r.Mode).CreateOptions();
    options->SetWidth(100);
    EXPECT_EQ(options->GetWidth(), r.Width);
    EXPECT_EQ(options->GetHeight(), r.Height);
    EXPECT_EQ(options->PixelAspect(), r.Aspect);
    EXPECT_EQ(options->PaletteMode(), r.PaletteMode);
    EXPECT_EQ(options->ErrorDiffusion(), r.Diffusion);
    EXPECT_EQ(PaletteQuads(options->GetMasterPalette256()), PaletteQuads(table));
    TRecordingPanelBuilder builder;
    Mode(r.Mode).DeclareUI(builder, *options);
    EXPECT_EQ(builder.Calls, r.Panel);
    TPxPalette256 custom;
    int32_t columns = 0;
    Mode(r.Mode).FillCustomPalette(*options, custom, columns);
    EXPECT_EQ(custom.GetCount(), r.Mode == Ham ? 0 : 128);
    EXPECT_EQ(columns, r.Mode == Ham ? 0 : 16);
  }
}

// Line y lies in field y mod 2 (the second at 24617), line y div 2; the high nibble holds the even pixel.
TEST(SamCoupeEngines, InterlacedLinePlacement) {
  struct Row {
    int32_t X, Y;
    bool Mirror;
    int32_t Byte;
    uint8_t Value;
  } rows[] = {{0, 0, false, 0, 0x50},
              {1, 1, false, 24617, 0x05},
              {0, 2, false, 128, 0x50},
              {255, 383, false, 49192, 0x05},
              {0, 3, true, 24617 + 128 + 127, 0x05},
              {254, 0, true, 0, 0x05}};
  for (const Row &r : rows) {
    std::vector<uint8_t> memory(SamInterlacedSize, 0);
    TPxSAMCoupeMode4InterlacedScreen screen(memory.data());
    screen.SetMirror(r.Mirror);
    screen.SetPixel(r.X, r.Y, 0x15); // only the low four bits are stored
    std::vector<uint8_t> expected(SamInterlacedSize, 0);
    expected[r.Byte] = r.Value;
    EXPECT_EQ(memory, expected) << r.X << ", " << r.Y << (r.Mirror ? " mirrored" : "");
    EXPECT_EQ(screen.GetPixel(r.X, r.Y), 0);
  }
  // The other nibble of the byte is kept.
  std::vector<uint8_t> memory(SamInterlacedSize, 0);
  TPxSAMCoupeMode4InterlacedScreen screen(memory.data());
  screen.SetPixel(2, 1, 0xA);
  screen.SetPixel(3, 1, 0xB);
  EXPECT_EQ(memory[24617 + 1], 0xAB);
}

// ---------------------------------------------------------------------------------------------------------
// Files and round trips

namespace {

// Every stream of a conversion with its companions, as (extension, bytes).
std::vector<std::pair<std::string, std::vector<uint8_t>>> Files(TPxStreamList &AStreams) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (int32_t i = 0; i < AStreams.Count(); ++i) {
    TPxStream &stream = AStreams.GetStream(i);
    files.emplace_back(stream.Extension(), StreamBytes(stream));
    for (int32_t c = 0; c < stream.SubStreamCount(); ++c)
      files.emplace_back(stream.GetSubStream(c).Extension(), StreamBytes(stream.GetSubStream(c)));
  }
  return files;
}

// Rows AFirst, AFirst + 2, ... of APicture.
std::unique_ptr<TPxBitmap> EveryOtherRow(const TPxBitmap &APicture, int32_t AFirst) {
  auto rows = std::make_unique<TPxBitmap4>(APicture.Width(), APicture.Height() / 2, &APicture.Palette());
  for (int32_t y = 0; y < rows->Height(); ++y)
    for (int32_t x = 0; x < rows->Width(); ++x)
      rows->SetPixel(x, y, APicture.GetPixel(x, 2 * y + AFirst));
  return rows;
}

// Empty when the read picture holds the preview's pixel values and its palette begins with the preview's
// colours, any further entries black (the colour numbers written for missing entries are 0).
std::string SameIndicesAndPalette(const TPxBitmap &APreview, const TPxBitmap &ARead) {
  std::string problem = CompareIndices(APreview, ARead);
  if (!problem.empty())
    return problem;
  const std::vector<uint32_t> expected = PaletteQuads(APreview.Palette()), read = PaletteQuads(ARead.Palette());
  if (read.size() < expected.size() || !std::equal(expected.begin(), expected.end(), read.begin()))
    return "the palettes differ";
  for (size_t i = expected.size(); i < read.size(); ++i)
    if (read[i] != 0)
      return "palette entry " + std::to_string(i) + " is not black";
  return {};
}

struct TRoundTrip {
  std::string_view Mode;
  TPxPaletteMode PaletteMode;
};

} // namespace

// Every mode writes its files at their exact sizes (the interlaced fields as a stream with its companion).
TEST(SamCoupeEngines, EveryModeWritesItsFiles) {
  struct Row {
    std::string_view Mode;
    std::vector<std::pair<std::string, size_t>> Files;
  } rows[] = {
      {Mode3, {{"ssx", 24580}, {"ss3", 24617}}},
      {Mode4, {{"ssx", 24592}, {"ss4", 24617}}},
      {Interlaced, {{"lce", 49234}, {"odd.ss4", 24617}, {"eve.ss4", 24617}}},
  };
  for (const Row &r : rows) {
    TConversion c = ConvertWithMode(Mode(r.Mode), PictureOf(r.Mode));
    ASSERT_TRUE(c.Streams) << r.Mode;
    std::vector<std::pair<std::string, size_t>> files;
    for (const auto &[extension, bytes] : Files(*c.Streams))
      files.emplace_back(extension, bytes.size());
    EXPECT_EQ(files, r.Files) << r.Mode;
  }
  // The fields are the two halves of the interlaced file; their trailers are written from one palette.
  TConversion c = ConvertWithMode(Mode(Interlaced), PictureOf(Interlaced));
  const auto files = Files(*c.Streams);
  const std::vector<uint8_t> &lce = files[0].second;
  EXPECT_EQ(files[1].second, std::vector<uint8_t>(lce.begin(), lce.begin() + 24617));
  EXPECT_EQ(files[2].second, std::vector<uint8_t>(lce.begin() + 24617, lce.end()));
  EXPECT_EQ(std::vector<uint8_t>(lce.begin() + 24576, lce.begin() + 24617),
            std::vector<uint8_t>(lce.begin() + 49193, lce.end()));
  // The per-line mode: the screen, the line-0 trailer, 4 bytes per change.
  TConversion ham = ConvertWithMode(Mode(Ham), PictureOf(Ham));
  ASSERT_EQ(ham.Streams->Count(), 1);
  EXPECT_EQ(ham.Streams->GetExtension(0), "ss4");
  const int64_t size = ham.Streams->GetStream(0).GetSize();
  EXPECT_GT(size, 24617);
  EXPECT_EQ((size - 24617) % 4, 0);
}

// Every file opens again through the registered readers: ".ssx", ".ss4", ".lce" and the two fields with
// the preview's indices and palette, ".ss3" with the same colours as the ".ssx" (it lists its colours in
// the hardware's order), the per-line file with the preview's colour in every pixel.
TEST(SamCoupeEngines, EveryFileReopens) {
  const TRoundTrip rows[] = {
      {Mode3, TPxPaletteMode::BlackWhite}, {Mode3, TPxPaletteMode::Gray},       {Mode3, TPxPaletteMode::ColorBright},
      {Mode3, TPxPaletteMode::Color},      {Mode3, TPxPaletteMode::Custom},     {Mode4, TPxPaletteMode::BlackWhite},
      {Mode4, TPxPaletteMode::Gray},       {Mode4, TPxPaletteMode::Color},      {Mode4, TPxPaletteMode::Custom},
      {Interlaced, TPxPaletteMode::Gray},  {Interlaced, TPxPaletteMode::Color}, {Ham, TPxPaletteMode::Color},
  };
  TPxColorSet warm{};
  for (int32_t n = 0; n < 128; ++n)
    warm[n] = (n & 0x22) != 0 || n == 0 || n == 127; // every colour with red, black and white
  for (const TRoundTrip &r : rows) {
    SCOPED_TRACE(testing::Message() << r.Mode << " " << PxPaletteModeName(r.PaletteMode));
    TConversion c = ConvertWithMode(Mode(r.Mode), PictureOf(r.Mode), [&](TPxDestEngineOptions &AOptions) {
      AOptions.SetPaletteMode(r.PaletteMode);
      AOptions.SetCustomColorSet1(warm);
    });
    ASSERT_TRUE(c.Streams);
    std::unique_ptr<TPxBitmap> ssx;
    for (const auto &[extension, bytes] : Files(*c.Streams)) {
      SCOPED_TRACE(extension);
      std::string reader;
      std::unique_ptr<TPxBitmap> read = ReopenFirst("picture." + extension, bytes, ptRGB888, &reader);
      ASSERT_TRUE(read);
      if (r.Mode == Ham) {
        EXPECT_EQ(reader, "TPxSAMCoupeModeSS4HamEngine");
        EXPECT_EQ(CompareColors(*c.Preview, *read), "");
      } else if (extension == "ss3") {
        EXPECT_EQ(reader, "TPxSAMCoupeMode3SS3Engine");
        ASSERT_TRUE(ssx);
        EXPECT_EQ(CompareColors(*ssx, *read), "");
        EXPECT_EQ(CompareColors(*c.Preview, *read), "");
      } else if (extension == "odd.ss4" || extension == "eve.ss4") {
        EXPECT_EQ(reader, "TPxSAMCoupeMode4SS4Engine");
        EXPECT_EQ(SameIndicesAndPalette(*EveryOtherRow(*c.Preview, extension == "odd.ss4" ? 0 : 1), *read), "");
      } else {
        EXPECT_EQ(SameIndicesAndPalette(*c.Preview, *read), "");
        if (extension == "ssx")
          ssx = std::move(read);
      }
    }
    // The working palette is what the files name: only table colours, at most the mode's count.
    EXPECT_LE(c.Options->GetPalette().GetCount(), r.Mode == Mode3 ? 4 : r.Mode == Ham ? 128 : 16);
  }
}

TEST(SamCoupeEngines, PaletteModesOutsideAModeAreRefused) {
  for (auto [mode, paletteMode] :
       {std::pair{Mode4, TPxPaletteMode::ColorBright}, std::pair{Interlaced, TPxPaletteMode::ColorBright},
        std::pair{Mode3, TPxPaletteMode::Color17}, std::pair{Mode4, TPxPaletteMode::RGB}}) {
    ExpectOSError(
        [&] {
          ConvertWithMode(Mode(mode), PictureOf(mode),
                          [&](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteMode(paletteMode); });
        },
        87u, nullptr, std::string(mode) + " " + std::to_string(int(paletteMode)));
  }
}

// "Black/white" merges black and white into the fixed palette; the ".ssx" names the merged palette's first
// four entries, the ".ss3" trailer the same colours in the order 0, 2, 1, 3.
TEST(SamCoupeEngines, Mode3BlackWhiteWithAFixedPalette) {
  TPxPalette256 fixed;
  Palette(fixed, {16, 32});
  TConversion c = ConvertWithMode(Mode(Mode3), PictureOf(Mode3), [&](TPxDestEngineOptions &AOptions) {
    AOptions.SetPaletteMode(TPxPaletteMode::BlackWhite);
    AOptions.SetFixedPalette(&fixed);
  });
  const TPxStream &ssx = c.Streams->GetStream(0), &ss3 = c.Streams->GetStream(1);
  EXPECT_EQ(Bytes(ssx, 24576, 4), (std::vector<uint8_t>{16, 32, 0, 127}));
  EXPECT_EQ(Bytes(ss3, 24592, 4), (std::vector<uint8_t>{16, 0, 32, 127}));
  EXPECT_EQ(Bytes(ss3, 24576, 4), (std::vector<uint8_t>{16, 0, 32, 127}));
  EXPECT_EQ(ColorNumbers(c.Options->GetPalette(), 4), (std::vector<uint8_t>{16, 32, 0, 127}));
  // Only the dark (entry 2) and the light (entry 3) colour are on the screen.
  std::set<int32_t> values;
  for (int32_t y = 0; y < 192; ++y)
    for (int32_t x = 0; x < 512; ++x)
      values.insert(c.Preview->GetPixel(x, y));
  EXPECT_EQ(values, (std::set<int32_t>{2, 3}));
  for (int32_t i = 0; i < 24576; ++i)
    ASSERT_TRUE(((ssx.Memory()[i] >> 7) & 1) == 1) << i; // values 2 and 3 both have the high bit
}

// "Gray" with a full fixed palette of colours without greys: the picture is drawn in the fixed palette's
// darkest and lightest entries, and the screen holds their indices (not 0 and 1).
TEST(SamCoupeEngines, GrayTwoColoursWriteTheFixedPaletteIndices) {
  TPxPalette256 fixed;
  Palette(fixed, {16, 32, 64, 48, 80, 0, 96, 17, 34, 68, 51, 85, 127, 102, 18, 36});
  for (std::string_view mode : {Mode4, Interlaced}) {
    SCOPED_TRACE(std::string(mode));
    TConversion c = ConvertWithMode(Mode(mode), PictureOf(mode), [&](TPxDestEngineOptions &AOptions) {
      AOptions.SetPaletteMode(TPxPaletteMode::Gray);
      AOptions.SetFixedPalette(&fixed);
    });
    EXPECT_EQ(PaletteQuads(c.Options->GetPalette()), PaletteQuads(fixed));
    const std::vector<uint8_t> bytes = StreamBytes(c.Streams->GetStream(0));
    std::set<int32_t> nibbles;
    for (int32_t field = 0; field < (mode == Interlaced ? 2 : 1); ++field)
      for (int32_t i = 0; i < 24576; ++i) {
        nibbles.insert(bytes[field * 24617 + i] >> 4);
        nibbles.insert(bytes[field * 24617 + i] & 15);
      }
    EXPECT_EQ(nibbles, (std::set<int32_t>{5, 12})); // black and white of the fixed palette
    std::unique_ptr<TPxBitmap> read =
        ReopenFirst(mode == Interlaced ? "picture.lce" : "picture.ss4",
                    StreamBytes(c.Streams->GetStream(mode == Interlaced ? 0 : 1)), ptRGB888);
    ASSERT_TRUE(read);
    EXPECT_EQ(SameIndicesAndPalette(*c.Preview, *read), "");
  }
}

// ---------------------------------------------------------------------------------------------------------
// Palette changes per line

namespace {

// A per-line image over one row of 16 colours, recording into a trailer.
struct THamFixture {
  std::vector<uint8_t> Trailer = std::vector<uint8_t>(41, 0xEE);
  TPxImage Picture{16, 2};
  std::unique_ptr<TPxSAMCoupeHAMImage> Image;
  TPxPalette256 Out, Row;
  THamFixture() {
    Image = std::make_unique<TPxSAMCoupeHAMImage>(Picture, Trailer.data());
    FillSamCoupePalette(Out);
    for (int32_t i = 0; i < 16; ++i)
      Row.AddStdRGB(SamTableColor(i));
    Image->SetInitialPalette(Out, Row);
  }
  std::vector<uint8_t> Records() const {
    return std::vector<uint8_t>(Image->RecordList(), Image->RecordList() + Image->RecordListSize());
  }
};

} // namespace

TEST(SamCoupeHam, RecordBytes) {
  THamFixture f;
  std::vector<uint8_t> numbers(16);
  for (int32_t i = 0; i < 16; ++i)
    numbers[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(std::vector<uint8_t>(f.Trailer.begin(), f.Trailer.begin() + 16), numbers);
  EXPECT_EQ(std::vector<uint8_t>(f.Trailer.begin() + 16, f.Trailer.begin() + 20),
            (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x7F}));
  EXPECT_EQ(f.Trailer[40], 0xFF);
  EXPECT_EQ(f.Records(), (std::vector<uint8_t>{0xFF}));
  const TPxStdRGBColor white = SamTableColor(127), grey = SamTableColor(8);
  // A change planned for line 1 is the first record, byte 0 = 0; the colour number twice.
  f.Image->ChangePaletteRegister(f.Out, 3, &white, 1);
  // A register given the colour it holds writes nothing (register 8 holds colour 8).
  f.Image->ChangePaletteRegister(f.Out, 8, &grey, 2);
  f.Image->ChangePaletteRegister(f.Out, 3, &white, 5);
  f.Image->ChangePaletteRegister(f.Out, 15, &grey, 191);
  EXPECT_EQ(f.Records(), (std::vector<uint8_t>{0, 3, 127, 127, 190, 15, 8, 8, 0xFF}));
  EXPECT_EQ(f.Image->RecordCount(), 2);
}

// The conversion names a register on every line, with fillers that keep a register's colour: those never
// count against the 127 records, and only a 128th real change is refused.
TEST(SamCoupeHam, OnlyA128thRealChangeIsRefused) {
  THamFixture f;
  const TPxStdRGBColor colors[2] = {SamTableColor(100), SamTableColor(101)};
  for (int32_t line = 1; line <= 127; ++line) {
    f.Image->ChangePaletteRegister(f.Out, 0, &colors[line % 2], line);
    const TPxStdRGBColor same = colors[line % 2];
    f.Image->ChangePaletteRegister(f.Out, 0, &same, line); // a filler after the change
  }
  EXPECT_EQ(f.Image->RecordCount(), 127);
  EXPECT_EQ(f.Records().size(), 127u * 4 + 1);
  EXPECT_EQ(f.Records().back(), 0xFF);
  f.Image->ChangePaletteRegister(f.Out, 0, &colors[1], 128); // register 0 holds colours[1] already
  EXPECT_EQ(f.Image->RecordCount(), 127);
  EXPECT_THROW(f.Image->ChangePaletteRegister(f.Out, 0, &colors[0], 129), Exception);
}

// A photo converts with one record per line on which a register really changes (at most 127 lines keep
// changes), whichever line its last change falls on; the records name exactly those lines.
TEST(SamCoupeHam, PhotoRecordsEveryRealChange) {
  for (const char *name : {"fruits.jpg", "coffee.png"}) {
    SCOPED_TRACE(name);
    auto photo = zxtest::LoadPhoto(name, 256, 192);
    TConversion c = ConvertWithMode(Mode(Ham), *photo);
    ASSERT_TRUE(c.Streams);
    const std::vector<uint8_t> file = StreamBytes(c.Streams->GetStream(0));
    const int32_t records = static_cast<int32_t>((file.size() - 24617) / 4);
    // The plan the engine makes, made again.
    auto options = Mode(Ham).CreateOptions();
    TPxPalette256 colors;
    FillSamCoupePalette(colors);
    TPxImage image(*photo);
    image.DitherInPlace(nullptr, *options, &colors, false);
    TPxHAMPalette plan(nullptr, image, &colors, 16, 1, 127, 2);
    std::vector<int32_t> changing;
    TPxPalette256 above, below;
    for (int32_t y = 1; y < 192; ++y) {
      plan.GetLine(y - 1)->GetPalette(above);
      plan.GetLine(y)->GetPalette(below);
      if (PaletteQuads(above) != PaletteQuads(below))
        changing.push_back(y);
    }
    EXPECT_EQ(records, static_cast<int32_t>(changing.size()));
    EXPECT_GT(records, 0);
    EXPECT_LE(records, 127);
    std::vector<int32_t> recorded;
    for (int32_t i = 0; i < records; ++i)
      recorded.push_back(file[24616 + 4 * i] + 1);
    EXPECT_EQ(recorded, changing);
    EXPECT_EQ(file.back(), 0xFF);
  }
}

// A picture that needs no change after line 0 is a plain mode 4 file.
TEST(SamCoupeHam, NoChangeIsAPlainMode4File) {
  TConversion c = ConvertWithMode(Mode(Ham), FilledPicture(256, 192, 0xFF924900));
  const std::vector<uint8_t> file = StreamBytes(c.Streams->GetStream(0));
  ASSERT_EQ(file.size(), 24617u);
  EXPECT_EQ(file.back(), 0xFF);
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 24592, file.begin() + 24596),
            (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x7F}));
  EXPECT_EQ(PaletteQuads(c.Options->GetPalette()), (std::vector<uint32_t>{0x924900}));
  std::string reader;
  std::unique_ptr<TPxBitmap> read = ReopenFirst("picture.ss4", file, ptRGB888, &reader);
  ASSERT_TRUE(read);
  EXPECT_EQ(reader, "TPxSAMCoupeMode4SS4Engine");
  EXPECT_EQ(CompareColors(*c.Preview, *read), "");
}

// ---------------------------------------------------------------------------------------------------------
// Test pictures

// The interlaced mode as the developer tool converts a photo: the screen and the two fields, which are
// saved beside it as pic.odd.ss4 and pic.eve.ss4.
TEST(SamCoupeTestPictures, InterlacedFields) {
  EXPECT_EQ(CheckNativeFiles(ConvertTestPicture("SAM Coupé", std::string(Interlaced), {}, "fruits.jpg"),
                             {{"lce", 49234}, {"odd.ss4", 24617}, {"eve.ss4", 24617}}),
            "");
}
