// The MSX pattern modes SCREEN 2, 3 and 4: file layout, candidate lists, the palette modes' tables and
// pattern bits, the panel hook, and the files opened again by the readers.
#include "PxSavePlatformMSXPattern.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPlatformMSX.h"
#include "PxPlatformMSXPattern.h"
#include "PxStreams.h"
#include "TBitmap32.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A picture whose left half is black and right half white.
TBitmap32 HalfBlackHalfWhite() {
  // The edge lies at x = 128, a multiple of 8, so no 8-pixel pattern byte mixes the two colours:
  // columns 0 to 15 must give 0x00 and columns 16 to 31 must give 0xFF.
  TBitmap32 b(TmsWidth, TmsHeight);
  for (int32_t y = 0; y < TmsHeight; ++y)
    for (int32_t x = 0; x < TmsWidth; ++x)
      b.SetPixel(x, y, x < TmsWidth / 2 ? 0xFF000000u : 0xFFFFFFFFu);
  return b;
}

void SetMode(TPxDestEngineOptions &AOptions, TPxPaletteMode AMode) {
  AOptions.SetPaletteMode(AMode);
}

} // namespace

TEST(MsxPatternModes, FilesHaveTheirSizesHeadersAndNameTables) {
  struct TRow {
    const char *Mode, *Extension;
    int32_t Width, Height;
    size_t Size;
    // High byte of the last address in the BSAVE header; the low byte is 0xFF in each row. It
    // follows from the size without the 7 header bytes: 14343 - 7 = 0x3800, so the last address is
    // 0x37FF.
    uint8_t EndHigh;
  };
  for (const TRow &row :
       {TRow{"2 256x192x4", "sc2", 256, 192, 14343, 0x37}, TRow{"3 64x48x4", "sc3", 64, 48, 1543, 0x05},
        TRow{"4 256x192x4", "sc4", 256, 192, 16391, 0x3F}}) {
    SCOPED_TRACE(row.Mode);
    const TConversion c = ConvertWithMode(RegisteredMode("MSX", row.Mode), TestPattern(row.Width, row.Height));
    // Fatal, like the size check below, because the lines after it dereference the streams and
    // index into the file.
    ASSERT_TRUE(c.Streams);
    EXPECT_EQ(StreamExtensions(*c.Streams), std::vector<std::string>{row.Extension});
    const std::vector<uint8_t> file = StreamBytes(*c.Streams, row.Extension);
    ASSERT_EQ(file.size(), row.Size);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 7),
              (std::vector<uint8_t>{0xFE, 0x00, 0x00, 0xFF, row.EndHigh, 0x00, 0x00}));
    // Only the 256-pixel modes reach a name table at 0x1800; the 1536 data bytes of SCREEN 3 end
    // before it. The 768 names count from 0 to 255 three times, once for each third of the screen,
    // so each cell of a third has its own pattern.
    if (row.Width == 256) {
      for (int32_t k = 0; k < 768; ++k)
        ASSERT_EQ(file[7 + 0x1800 + k], k % 256) << k;
    }
  }
}

TEST(MsxPatternModes, Screen2BlackAndWhiteSetsBitsForLightPixelsOnly) {
  const TPxDestEngineClass &scr2 = RegisteredMode("MSX", "2 256x192x4");
  const auto bw = [](TPxDestEngineOptions &o) { SetMode(o, TPxPaletteMode::BlackWhite); };
  // A blank (black) screen: no bits, white-on-black colours everywhere, an empty palette area.
  const TConversion blank = ConvertWithMode(scr2, FilledPicture(256, 192, 0xFF000000u), bw);
  const std::vector<uint8_t> file = StreamBytes(*blank.Streams, "sc2");
  // The pattern table opens the data: 32 columns x 192 lines = 6144 bytes, one bit per pixel.
  EXPECT_TRUE(std::all_of(file.begin() + 7, file.begin() + 7 + 6144, [](uint8_t b) { return b == 0; }));
  // The high nibble colours the 1 bits and the low nibble the 0 bits, so 0xF1 is white (15) on
  // black (1).
  EXPECT_TRUE(std::all_of(file.begin() + 7 + 0x2000, file.end(), [](uint8_t b) { return b == 0xF1; }));
  // These 32 bytes are room for 16 palette entries of two bytes. Left at zero, they let the reader
  // take the file for a plain MSX one with the default colours.
  EXPECT_TRUE(std::all_of(file.begin() + 7 + 0x1B80, file.begin() + 7 + 0x1BA0, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(blank.Preview->BitsPerPixel(), 1);
  // Light pixels are 1 bits: the right half of every line.
  const TConversion half = ConvertWithMode(scr2, HalfBlackHalfWhite(), bw);
  const std::vector<uint8_t> halves = StreamBytes(*half.Streams, "sc2");
  for (int32_t y = 0; y < 192; y += 37)
    for (int32_t column = 0; column < 32; ++column)
      EXPECT_EQ(halves[7 + TmsGraphics2Byte(column, y)], column < 16 ? 0x00 : 0xFF) << column << "," << y;
}

TEST(MsxPatternModes, Screen2CandidateLists) {
  TPxPalette256 palette;
  FillMsxDefaultPalette(palette);
  // The counts fit unordered pairs out of 15 colours: 15 x 14 / 2 = 105 pairs of different
  // colours, and 120 once the 15 pairs of a colour with itself are added. The gray lists fit three
  // colours in the same way, 3 pairs and then 6.
  EXPECT_EQ(TPxMSXScr2ColorPaletteList(palette, false).Count(), 105);
  EXPECT_EQ(TPxMSXScr2ColorPaletteList(palette, true).Count(), 120);
  EXPECT_EQ(TPxMSXScr2GrayPaletteList(palette, true).Count(), 6);
  EXPECT_EQ(TPxMSXScr2GrayPaletteList(palette, false).Count(), 3);
}

TEST(MsxPatternModes, Screen4BlackAndWhiteNamesTheMergedIndices) {
  // A fixed palette whose black is at index 2: dark pixels are still 0 bits, light ones 1 bits, and the
  // colour table names the two entries.
  const TConversion c =
      ConvertWithMode(RegisteredMode("MSX", "4 256x192x4"), HalfBlackHalfWhite(), [](TPxDestEngineOptions &o) {
        SetMode(o, TPxPaletteMode::BlackWhite);
        TPxPalette256 &fixed = o.GetFixedPalette();
        // The order of the additions fixes the indices: red 0, blue 1, black 2. White is missing,
        // so the conversion has to add it to the working palette.
        fixed.Clear();
        fixed.AddStdRGB(MakeStdRGBColor(255, 0, 0));
        fixed.AddStdRGB(MakeStdRGBColor(0, 0, 255));
        fixed.AddStdRGB(MakeStdRGBColor(0, 0, 0));
      });
  const std::vector<uint8_t> file = StreamBytes(*c.Streams, "sc4");
  TPxPalette256 &work = c.Options->GetPalette();
  const int32_t dark = work.ExactIndexOfStdRGB(MakeStdRGBColor(0, 0, 0));
  const int32_t light = work.ExactIndexOfStdRGB(MakeStdRGBColor(255, 255, 255));
  EXPECT_EQ(dark, 2);
  // Fatal because the index is used below to build colour bytes and file offsets.
  ASSERT_GT(light, 2);
  // An index has to fit in one nibble of a colour byte, and the palette area holds 16 entries.
  EXPECT_LE(work.GetCount(), 16);
  for (int32_t column = 0; column < 32; ++column) {
    EXPECT_EQ(file[7 + TmsGraphics2Byte(column, 100)], column < 16 ? 0x00 : 0xFF) << column;
    // Pattern and colour tables share one layout 0x2000 apart, so the same offset serves both.
    // With white at index 3, for example, each byte would be 0x32.
    EXPECT_EQ(file[7 + 0x2000 + TmsGraphics2Byte(column, 100)], (light << 4) | dark) << column;
  }
  // The preview holds the merged palette's indices, not the 0 and 1 of the pattern bits.
  EXPECT_EQ(c.Preview->GetPixel(0, 0), dark);
  EXPECT_EQ(c.Preview->GetPixel(255, 0), light);
  // The palette registers: red, blue, black, ..., white.
  EXPECT_EQ(file[7 + 0x1B80], 0x70);
  // Each entry takes two bytes, red in the high and blue in the low nibble of the first, green in
  // the second, each from 0 to 7. Blue is entry 1, so its first byte is at 0x1B82; white is 0x77,
  // 0x07.
  EXPECT_EQ(file[7 + 0x1B82], 0x07);
  EXPECT_EQ(file[7 + 0x1B80 + 2 * light], 0x77);
  EXPECT_EQ(file[7 + 0x1B81 + 2 * light], 0x07);
}

TEST(MsxPatternModes, Screen3NibblePlaces) {
  // The 0xAA filling shows that constructing the screen clears the data: a leftover nibble would
  // turn the 0x03 expected below into 0xA3.
  std::vector<uint8_t> file(MsxScr3FileSize, 0xAA);
  TPxMSXScr3Screen screen(file.data());
  EXPECT_EQ(file[7], 0);
  // A byte holds two pixels side by side, the left one in the high nibble, and 8 successive bytes
  // go down one column. Pixel (x, y) is thus in data byte 256 * (y / 8) + 8 * (x / 2) + y % 8: (0,
  // 8) gives 256, and (2, 0) gives 8, which is file[15].
  screen.SetPixel(1, 0, 0x3);
  screen.SetPixel(0, 8, 0xC);
  screen.SetPixel(2, 0, 0x9);
  EXPECT_EQ(file[7], 0x03);
  EXPECT_EQ(file[7 + 256], 0xC0);
  EXPECT_EQ(file[15], 0x90);
}

TEST(MsxPatternModes, Screen3ColourWritesDefaultIndicesNeverZero) {
  for (uint32_t color : {0xFF000000u, 0xFFFF0000u, 0xFF20C040u, 0xFFFFFFFFu}) {
    const TConversion c = ConvertWithMode(RegisteredMode("MSX", "3 64x48x4"), FilledPicture(64, 48, color));
    const std::vector<uint8_t> file = StreamBytes(*c.Streams, "sc3");
    const int32_t index = c.Preview->GetPixel(0, 0);
    // Colour 0 is transparent on the MSX video chip, so even black must come out as a real colour
    // index.
    EXPECT_GE(index, 1) << std::hex << color;
    // A flat picture must stay flat: each byte repeats the one index in both nibbles, so index 15
    // fills the data with 0xFF.
    for (size_t at = 7; at < file.size(); ++at)
      ASSERT_EQ(file[at], (index << 4) | index) << std::hex << color << " at " << std::dec << at;
  }
}

TEST(MsxPatternModes, BlockLimitsFollowThePaletteModeAndDithering) {
  struct TRow {
    const char *Mode;
    TPxPaletteMode PaletteMode;
    TPxDitherMethod Dither;
    int Enabled;
  };
  // The two limits are expected to be enabled together, and only when the palette mode is not
  // black and white and a dither method is chosen; either condition failing gives 0.
  for (const TRow &row : {TRow{"2 256x192x4", TPxPaletteMode::BlackWhite, TPxDitherMethod::FloydSteinberg, 0},
                          TRow{"2 256x192x4", TPxPaletteMode::Color, TPxDitherMethod::FloydSteinberg, 1},
                          TRow{"2 256x192x4", TPxPaletteMode::Color, TPxDitherMethod::None, 0},
                          TRow{"4 256x192x4", TPxPaletteMode::Gray, TPxDitherMethod::JarvisJudiceNinke, 1},
                          TRow{"4 256x192x4", TPxPaletteMode::BlackWhite, TPxDitherMethod::JarvisJudiceNinke, 0}}) {
    const TPxDestEngineClass &engine = RegisteredMode("MSX", row.Mode);
    std::unique_ptr<TPxDestEngineOptions> options = engine.CreateOptions();
    options->SetPaletteMode(row.PaletteMode);
    options->SetDitherMethod(row.Dither);
    TBlockLimitBoxes boxes;
    // The control states come from the options alone, so no picture is converted here.
    engine.UpdateControlStates(boxes, *options);
    EXPECT_EQ(boxes.Inside, row.Enabled) << row.Mode << " " << int(row.PaletteMode);
    EXPECT_EQ(boxes.Boundary, row.Enabled) << row.Mode << " " << int(row.PaletteMode);
  }
}

TEST(MsxPatternModes, FilesOpenAgainWithThePreviewsColoursAndIndices) {
  struct TRow {
    const char *Mode, *Extension;
    TPxPaletteMode PaletteMode;
    TPxPaletteType Type;
  };
  for (const TRow &row : {
           TRow{"2 256x192x4", "sc2", TPxPaletteMode::Color, ptMSX9938},
           TRow{"2 256x192x4", "sc2", TPxPaletteMode::Gray, ptMSX9938},
           TRow{"3 64x48x4", "sc3", TPxPaletteMode::Color, ptMSX9938},
           TRow{"3 64x48x4", "sc3", TPxPaletteMode::BlackWhite, ptMSX9938},
           TRow{"4 256x192x4", "sc4", TPxPaletteMode::Color, ptMSX9938},
           TRow{"4 256x192x4", "sc4", TPxPaletteMode::Color, ptMSX9958},
           TRow{"4 256x192x4", "sc4", TPxPaletteMode::Gray, ptMSX9958},
       }) {
    SCOPED_TRACE(std::string(row.Mode) + " mode " + std::to_string(int(row.PaletteMode)));
    const TPxDestEngineClass &engine = RegisteredMode("MSX", row.Mode);
    // Comparing with a std::string compares the characters; two const char pointers would compare
    // addresses.
    const int32_t width = row.Extension == std::string("sc3") ? 64 : 256;
    const TConversion c =
        ConvertWithMode(engine, TestPattern(width, width == 64 ? 48 : 192), [&](TPxDestEngineOptions &o) {
          o.SetPaletteMode(row.PaletteMode);
          o.SetPaletteType(row.Type);
        });
    // The extension in the name matters, since the readers rank a file by it, and the chip given
    // here is the one the file was written for.
    std::unique_ptr<TPxBitmap> read =
        ReopenFirst(std::string("picture.") + row.Extension, StreamBytes(*c.Streams, row.Extension), row.Type);
    ASSERT_TRUE(read);
    EXPECT_EQ(CompareReopened(*c.Preview, *read, {.StoredValues = true, .Values = true}), "");
    // The plain MSX files show the default colours.
    if (row.Extension != std::string("sc4")) {
      // This holds for the gray and black-and-white rows too: those modes limit which colours are
      // used, not the palette the reader shows.
      TPxPalette256 defaults;
      FillMsxDefaultPalette(defaults);
      EXPECT_EQ(PaletteQuads(read->Palette()), PaletteQuads(defaults));
    }
  }
}
