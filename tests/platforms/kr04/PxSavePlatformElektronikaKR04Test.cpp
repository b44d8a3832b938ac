/*
 * Converts small pictures with the Elektronika KR-04 modes and checks the bytes of the .krs files,
 * the option defaults and the picture a reader gets back. The first test drives the screen classes
 * directly on a memory buffer; most later ones go through Convert, whose result carries the
 * streams, the preview and the options after the conversion. The expectations rest on one layout:
 * a 12-byte header whose byte 4 holds the mode flags in bits 0-2 and the border index in bits 3-4,
 * then one frame or two equal frames of pixel lines.
 */
#include "PxSavePlatformElektronikaKR04.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxPalette.h"
#include "PxPlatformElektronikaKR04.h"
#include "PxStreams.h"
#include "TBitmap32.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr const char *Platform = "Elektronika KR-04";

// A conversion of the platform's mode AMode with its default options changed by AEdit.
TConversion Convert(std::string_view AMode, const TBitmap32 &APicture,
                    const std::function<void(TPxDestEngineOptions &)> &AEdit = {}) {
  // The mode comes from the engine registry, so a renamed or unregistered mode fails here before
  // any pixel is converted. An empty AEdit leaves the mode's defaults as they are.
  return ConvertWithMode(RegisteredMode(Platform, AMode), APicture, AEdit);
}

// Every layout writes its flags, its size and a file of the announced size.
TEST(Kr04Screens, FlagsAndSizesPerClass) {
  // In the flags bit 2 marks two frames, bit 0 the modes with two bits per pixel, and bit 1 is
  // added for EGA: 3 is a single EGA frame and 7 = 3 + 4 its two-frame form.
  const struct {
    const char *Name;
    int64_t Size;
    uint8_t Flags;
    std::function<std::unique_ptr<TPxElektronikaKR04Screen>(uint8_t *)> Make;
  } rows[] = {
      {"BW", TPxElektronikaKR04BWScreen::GetFileSize(480, 224), 0,
       [](uint8_t *m) { return std::make_unique<TPxElektronikaKR04BWScreen>(m, 0, 480, 224); }},
      {"BW two frames", TPxElektronikaKR04BWGigaScreen::GetFileSize(480, 224), 4,
       [](uint8_t *m) { return std::make_unique<TPxElektronikaKR04BWGigaScreen>(m, 0, 480, 224); }},
      {"BRGB", TPxElektronikaKR04BRGBScreen::GetFileSize(240, 224), 1,
       [](uint8_t *m) { return std::make_unique<TPxElektronikaKR04BRGBScreen>(m, 0, 240, 224); }},
      {"BRGB two frames", TPxElektronikaKR04BRGBGigaScreen::GetFileSize(240, 224), 5,
       [](uint8_t *m) { return std::make_unique<TPxElektronikaKR04BRGBGigaScreen>(m, 0, 240, 224); }},
      {"EGA", TPxElektronikaKR04EGAScreen::GetFileSize(240, 224), 3,
       [](uint8_t *m) { return std::make_unique<TPxElektronikaKR04EGAScreen>(m, 0, 240, 224); }},
      {"EGA two frames", TPxElektronikaKR04EGAGigaScreen::GetFileSize(240, 224), 7,
       [](uint8_t *m) { return std::make_unique<TPxElektronikaKR04EGAGigaScreen>(m, 0, 240, 224); }},
  };
  // Written out as numbers so that GetFileSize is not checked against itself. A line is 60 bytes
  // either way, 480 / 8 or 240 / 4, so one frame is 60 x 224 + 12 = 13452 and two are 2 x 13440 +
  // 12 = 26892.
  const int64_t sizes[] = {13452, 26892, 13452, 26892, 13452, 26892};
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(rows[i].Size, sizes[i]) << rows[i].Name;
    // The buffer starts as zeros, so the flags and the pixel bytes found below must come from the
    // screen object. It has to outlive the screen, which writes into it.
    std::vector<uint8_t> file(static_cast<size_t>(rows[i].Size));
    auto screen = rows[i].Make(file.data());
    EXPECT_EQ(file[4], rows[i].Flags) << rows[i].Name;
    EXPECT_TRUE(CheckKr04Header(file.data(), rows[i].Size)) << rows[i].Name;
    // The last pixel of two-frame screens splits into the last byte of each frame.
    screen->SetMirror(true);
    // Mirrored, x 0 is the rightmost pixel of the last line. A two-frame value packs one pixel
    // value per frame: 13 = 4 x 3 + 1 pairs 3 with 1, and 3 = 2 + 1 pairs 1 with 1, so neither
    // frame's share is 0.
    screen->SetPixel(0, 223, (rows[i].Flags & 1) ? 4 * 3 + 1 : 2 + 1);
    if (rows[i].Flags & 4) {
      // The frames are of equal length behind the header: (26892 - 12) / 2 = 13440, so the first
      // frame ends at byte 13451 and the second at the end of the file.
      const size_t frame = (file.size() - 12) / 2;
      EXPECT_NE(file[12 + frame - 1], 0) << rows[i].Name;
      EXPECT_NE(file.back(), 0) << rows[i].Name;
      EXPECT_EQ(screen->GetPixel(0, 223), (rows[i].Flags & 1) ? 13 : 3) << rows[i].Name;
    }
  }
}

// White borders set index 1 in the black-and-white modes, from luminance 0.5 on (sRGB 188 is just above it,
// 186 just below).
TEST(Kr04Modes, BlackAndWhiteBorderAtHalfLuminance) {
  const struct {
    uint32_t Border;
    int32_t Index;
  } rows[] = {{0xFFFFFF, 1}, {0x404040, 0}, {0xBCBCBC, 1}, {0xBABABA, 0}, {0x000000, 0}};
  for (const char *mode : {"480x224x1", "480x224x2 Gigascreen"})
    for (const auto &row : rows) {
      // The picture is the same mid grey for each row, so a change of the index can only come from
      // the border colour.
      TConversion c = Convert(mode, FilledPicture(16, 8, 0xFF000000u | 0x808080), [&](TPxDestEngineOptions &o) {
        o.SetWidth(16);
        o.SetHeight(8);
        o.SetBorderColor(row.Border);
      });
      // The border index sits above the three flag bits of byte 4, hence the shift by 3 before the
      // mask.
      EXPECT_EQ((StreamBytes(*c.Streams, "krs")[4] >> 3) & 3, row.Index) << mode << ", " << std::hex << row.Border;
    }
  // The colour modes take the nearest colour: red is index 3 of black, blue, green, red.
  TConversion c = Convert("240x224x2 BRGB", FilledPicture(8, 8, 0xFF000000u | 0), [](TPxDestEngineOptions &o) {
    o.SetWidth(8);
    o.SetHeight(8);
    o.SetBorderColor(0xE00000);
  });
  // E00000 is not a palette colour: its red is 31 short of full red but 224 above black, so the
  // nearest entry is index 3.
  EXPECT_EQ((StreamBytes(*c.Streams, "krs")[4] >> 3) & 3, 3);
}

// The smallest pictures, and lines rounded up to whole bytes with the bits beyond the width left 0.
TEST(Kr04Modes, SmallPicturesAndRoundedLines) {
  // Pixel 0 is the lowest bit, so nine white one-bit pixels give FF 01. In BRGB the low bit of
  // pixel k is bit k and the high bit is bit k + 4: five pixels of value 3 fill one byte with FF
  // and leave 11 for the fifth, its bits 0 and 4.
  const struct {
    const char *Mode;
    int32_t Width, Height;
    uint32_t Color;
    std::vector<uint8_t> Pixels; // the bytes after the header
  } rows[] = {
      {"480x224x1", 8, 8, 0xFFFFFF, std::vector<uint8_t>(8, 0xFF)},
      {"240x224x2 BRGB", 8, 8, 0xFF0000, std::vector<uint8_t>(16, 0xFF)},
      {"480x224x1", 9, 2, 0xFFFFFF, {0xFF, 0x01, 0xFF, 0x01}},
      {"240x224x2 BRGB", 5, 1, 0xFF0000, {0xFF, 0x11}},
  };
  for (const auto &row : rows) {
    TConversion c =
        Convert(row.Mode, FilledPicture(row.Width, row.Height, 0xFF000000u | row.Color), [&](TPxDestEngineOptions &o) {
          o.SetWidth(row.Width);
          o.SetHeight(row.Height);
        });
    const std::vector<uint8_t> file = StreamBytes(*c.Streams, "krs");
    // Stops the test on a wrong length, because the comparison below starts at begin() + 12 and
    // needs a file that holds at least the header.
    ASSERT_EQ(file.size(), 12 + row.Pixels.size()) << row.Mode << " " << row.Width;
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 12, file.end()), row.Pixels) << row.Mode << " " << row.Width;
  }
}

// "Black/white" of the BRGB screen is black and green, not red.
TEST(Kr04Modes, BrgbBlackAndWhiteIsGreen) {
  TConversion c = Convert("240x224x2 BRGB", FilledPicture(8, 1, 0xFF000000u | 0xFFFFFF), [](TPxDestEngineOptions &o) {
    o.SetWidth(8);
    o.SetHeight(1);
    o.SetPaletteMode(TPxPaletteMode::BlackWhite);
  });
  // Index 2 is green in the order black, blue, green, red. Value 2 has the high bit set and the
  // low bit clear, so four such pixels make the byte F0.
  EXPECT_EQ(c.Preview->GetPixel(3, 0), 2);
  EXPECT_EQ(StreamBytes(*c.Streams, "krs")[12], 0xF0) << "high bits set, low bits clear";
}

// An EGA picture of two colours stores two colours; the bits of colours 2 and 3 stay 0.
TEST(Kr04Modes, EgaPaletteOfTwoColours) {
  // Starts all black; the loop then paints the right half AA5500, which leaves exactly two colours
  // for the palette.
  TBitmap32 picture = FilledPicture(16, 4, 0xFF000000u | 0x000000);
  for (int32_t x = 8; x < 16; ++x)
    for (int32_t y = 0; y < 4; ++y)
      picture.SetPixel(x, y, 0xFFAA5500u);
  TConversion c = Convert("240x224x2 EGA", picture, [](TPxDestEngineOptions &o) {
    o.SetWidth(16);
    o.SetHeight(4);
    o.SetPaletteMode(TPxPaletteMode::Color);
  });
  ASSERT_EQ(c.Options->GetPalette().GetCount(), 2);
  const std::vector<uint8_t> file = StreamBytes(*c.Streams, "krs");
  EXPECT_EQ(file[4] & 7, 3);
  // Each of the three bytes holds one channel of four colours, two bits per colour with colour 0
  // lowest. Colours 2 and 3 therefore lie in the high nibble.
  for (int32_t at : {Kr04BlueAt, Kr04GreenAt, Kr04RedAt})
    EXPECT_EQ(file[at] & 0xF0, 0) << at;
  // The channel levels step by 55, so AA is level 2 and 55 is level 1; colour 1 takes bits 2-3.
  // The whole byte is compared, which also requires colour 0 to be black.
  EXPECT_EQ(file[Kr04RedAt], 2 << 2) << "colour 1 is AA5500";
  EXPECT_EQ(file[Kr04GreenAt], 1 << 2);
  // These palette modes are refused with error 87 instead of being replaced by a supported one.
  for (TPxPaletteMode mode : {TPxPaletteMode::RGB, TPxPaletteMode::Colors8})
    EXPECT_EQ(OSErrorCodeOf(
                  [&] { Convert("240x224x2 EGA", picture, [&](TPxDestEngineOptions &o) { o.SetPaletteMode(mode); }); }),
              87u);
}

TEST(Kr04Options, DefaultsAndSizes) {
  const struct {
    const char *Mode;
    int32_t Width, Aspect, Diffusion;
    TPxPaletteMode PaletteMode;
  } rows[] = {{"240x224x2 EGA", 240, 15, 80, TPxPaletteMode::ColorBright},
              {"240x224x4 EGA Gigascreen", 240, 15, 80, TPxPaletteMode::ColorBright},
              {"240x224x2 BRGB", 240, 15, 80, TPxPaletteMode::Color},
              {"240x224x4 BRGB Gigascreen", 240, 15, 80, TPxPaletteMode::Color},
              {"480x224x1", 480, 5, 90, TPxPaletteMode::BlackWhite}};
  for (const auto &row : rows) {
    auto options = PxDestEngineRegistry().FindEngine(Platform, row.Mode)->CreateOptions();
    EXPECT_EQ(options->GetWidth(), row.Width) << row.Mode;
    EXPECT_EQ(options->GetHeight(), 224) << row.Mode;
    EXPECT_EQ(options->PixelAspect(), row.Aspect) << row.Mode;
    EXPECT_EQ(options->ErrorDiffusion(), row.Diffusion) << row.Mode;
    EXPECT_EQ(options->PaletteMode(), row.PaletteMode) << row.Mode;
    // Both native limits are exceeded, and the setters clamp instead of raising an error. Each row
    // creates its own options, so the change does not reach the next one.
    options->SetWidth(1000);
    options->SetHeight(1000);
    EXPECT_EQ(options->GetWidth(), row.Width) << "cut to the native size";
    EXPECT_EQ(options->GetHeight(), 224);
  }
  auto ega = PxDestEngineRegistry().FindEngine(Platform, "240x224x2 EGA")->CreateOptions();
  // Four levels in each of three channels give 4 x 4 x 4 = 64 colours to choose from.
  EXPECT_EQ(ega->GetMasterPalette().GetCount(), 64);
  auto giga = PxDestEngineRegistry().FindEngine(Platform, "240x224x4 EGA Gigascreen")->CreateOptions();
  // The default ColorBright mode has no fixed palette before a conversion, so the count is 0; the
  // grey mode below fills it as soon as it is set.
  EXPECT_EQ(giga->GetPalette().GetCount(), 0);
  {
    // The inner block ends the update before the palette is read below, so the check sees the
    // options after the change is complete.
    TPxOptionsUpdate update(*giga);
    giga->SetPaletteMode(TPxPaletteMode::Gray);
  }
  // Each of the four greys of one frame can meet each of the four of the other: 4 x 4 = 16 ordered
  // pairs.
  EXPECT_EQ(giga->GetPalette().GetCount(), 16) << "the four greys' mixes";
  EXPECT_EQ(OSErrorCodeOf([&] {
              TPxOptionsUpdate update(*giga);
              giga->SetPaletteMode(TPxPaletteMode::BlackWhite);
            }),
            87u);
}

TEST(Kr04RoundTrip, EveryModeOpensWithThePreviewedPicture) {
  // Most widths are not whole bytes: 61 two-bit pixels need 16 bytes with room for 64, and 125
  // one-bit pixels need 16 with room for 128. The reader must take the width from the header and
  // not from the line length.
  const struct {
    const char *Mode;
    int32_t Width;
    TPxPaletteMode PaletteMode;
    bool Indices;
  } rows[] = {
      {"240x224x2 EGA", 60, TPxPaletteMode::ColorBright, true},
      {"240x224x2 EGA", 60, TPxPaletteMode::Color, true},
      {"240x224x2 EGA", 60, TPxPaletteMode::Gray, true},
      {"240x224x2 EGA", 60, TPxPaletteMode::BlackWhite, true},
      // Two frames: the preview holds the pair before the frames' order was chosen (the same mix).
      {"240x224x4 EGA Gigascreen", 60, TPxPaletteMode::Color, false},
      {"240x224x4 EGA Gigascreen", 60, TPxPaletteMode::ColorBright, false},
      {"240x224x4 EGA Gigascreen", 60, TPxPaletteMode::Gray, false},
      {"240x224x2 BRGB", 61, TPxPaletteMode::Color, true},
      {"240x224x2 BRGB", 62, TPxPaletteMode::BlackWhite, true},
      {"240x224x4 BRGB Gigascreen", 63, TPxPaletteMode::Color, false},
      {"240x224x4 BRGB Gigascreen", 63, TPxPaletteMode::Gray, false},
      {"480x224x1", 125, TPxPaletteMode::BlackWhite, true},
      // Three levels in the preview, four pair mixes in the reader: the colours are the test.
      {"480x224x2 Gigascreen", 125, TPxPaletteMode::BlackWhite, false},
  };
  for (const auto &row : rows) {
    const TBitmap32 picture = TestPattern(row.Width, 30);
    TConversion c = Convert(row.Mode, picture, [&](TPxDestEngineOptions &o) {
      o.SetWidth(row.Width);
      o.SetHeight(30);
      o.SetPaletteMode(row.PaletteMode);
    });
    const std::string what = std::string(row.Mode) + ", mode " + std::to_string(int(row.PaletteMode));
    // The reader is asked for by name and gets the palette type of the finished conversion, so
    // both sides show their colours in the same way.
    std::unique_ptr<TPxBitmap> read =
        ReopenWith("picture.krs", StreamBytes(*c.Streams, "krs"), "TPxKR04Engine", c.Options->PaletteType());
    ASSERT_TRUE(read) << what;
    // Indices turns the comparison of pixel values on. Where it is false the reader may number its
    // colours differently from the preview, and the colours have to agree instead.
    EXPECT_EQ(CompareReopened(*c.Preview, *read, {.StoredValues = true, .Values = row.Indices}), "") << what;
  }
}

TEST(Kr04TestPictures, FileSizesOfEveryMode) {
  // The sizes follow the rounded line length: 164 two-bit pixels are 41 bytes, 9 are 3 bytes, and
  // 8 one-bit pixels are 1 byte, so the 8 x 8 picture takes 12 + 8 = 20.
  const struct {
    const char *Mode;
    std::vector<std::string> Options;
    uintmax_t Size;
  } rows[] = {
      // The wide pixels of the 240-pixel modes fit the picture to 164 columns; the locked size is the screen.
      {"240x224x2 EGA", {}, 12 + 41 * 224},
      {"240x224x2 EGA", {"LockDimension=1"}, 13452},
      {"240x224x2 EGA", {"LockDimension=1", "PaletteMode=1"}, 13452},
      {"240x224x4 EGA Gigascreen", {"LockDimension=1"}, 26892},
      {"240x224x2 BRGB", {"LockDimension=1"}, 13452},
      {"240x224x4 BRGB Gigascreen", {"LockDimension=1"}, 26892},
      {"480x224x1", {"LockDimension=1"}, 13452},
      {"480x224x2 Gigascreen", {"LockDimension=1"}, 26892},
      {"480x224x1", {"Width=8", "Height=8"}, 20},
      {"240x224x2 BRGB", {"Width=9", "Height=8"}, 12 + 3 * 8},
  };
  for (const auto &row : rows)
    EXPECT_EQ(CheckNativeFiles(ConvertTestPicture(Platform, row.Mode, row.Options, "fruits.jpg"), {{"krs", row.Size}}),
              "")
        << row.Mode;
}

} // namespace
