// The Spectra screen readers: the trailer check, recognition with and without trailer, the fixtures of
// every mode byte, the decoding edge cases and the registration order.
#include "ExpectRaises.h"
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxPlatformZxSpectrum.h"
#include "PxPlatformZxSpectrumSpectra.h"
#include "PxSourceEngines.h"
#include "ReaderTestSupport.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The file of mode AMode: its screen memory filled with AFill, then the trailer.
std::vector<uint8_t> SpectraFile(uint8_t AMode, uint8_t AFill = 0) {
  std::vector<uint8_t> file(static_cast<size_t>(SpectraDataSize(AMode)), AFill);
  file.insert(file.end(), {'P', 'S', AMode});
  return file;
}

const TPxSourceEngineClass &ReaderNamed(const std::string &AName) {
  for (const TPxSourceEngineClass *cls : RegisteredReaders())
    if (cls->ClassName() == AName)
      return *cls;
  throw Exception("no reader " + AName);
}

// The CRC-32 of a picture's pixel values, one byte each, row by row (as make-fixtures.sh computes it).
uint32_t PixelCrc(const TPxBitmap &ABitmap) {
  std::vector<uint8_t> values;
  for (int32_t y = 0; y < ABitmap.Height(); ++y)
    for (int32_t x = 0; x < ABitmap.Width(); ++x)
      values.push_back(static_cast<uint8_t>(ABitmap.GetPixel(x, y)));
  return static_cast<uint32_t>(crc32(0, values.data(), static_cast<uInt>(values.size())));
}

} // namespace

// Allowed mode bytes per file size (the sizes of the eight memory layouts with the trailer).
TEST(SpectraTrailer, CheckAgainstTheSizeTable) {
  struct Row {
    int64_t Size;
    std::vector<uint8_t> Modes;
  } rows[] = {
      {6915, {0x00, 0x04, 0x80, 0x84}},  {7939, {0x08, 0x0C, 0x88, 0x8C}},  {9731, {0x01, 0x05, 0x81, 0x85}},
      {11779, {0x09, 0x0D, 0x89, 0x8D}}, {11267, {0x02, 0x06, 0x82, 0x86}}, {15363, {0x0A, 0x0E, 0x8A, 0x8E}},
      {14339, {0x03, 0x07, 0x83, 0x87}}, {16387, {0x0B, 0x0F, 0x8B, 0x8F}},
  };
  for (const Row &r : rows)
    for (int mode = 0; mode < 256; ++mode) {
      uint8_t trailer[SpectraTrailerSize];
      InitSpectraTrailer(trailer, static_cast<uint8_t>(mode));
      const bool allowed = std::count(r.Modes.begin(), r.Modes.end(), mode) > 0;
      EXPECT_EQ(CheckSpectraTrailer(trailer, r.Size), allowed) << r.Size << " " << mode;
      // Any other size refuses every byte; so do other letters.
      EXPECT_FALSE(CheckSpectraTrailer(trailer, r.Size + 1)) << r.Size << " " << mode;
      EXPECT_FALSE(CheckSpectraTrailer(trailer, r.Size - 3)) << r.Size << " " << mode;
      trailer[1] = 's';
      EXPECT_FALSE(CheckSpectraTrailer(trailer, r.Size)) << r.Size << " " << mode;
    }
  const uint8_t ps84[] = {'P', 'S', 0x84}, ps08[] = {'P', 'S', 0x08}, sp00[] = {'S', 'P', 0x00};
  EXPECT_TRUE(CheckSpectraTrailer(ps84, 6915));  // allowed though no writer mode makes it
  EXPECT_FALSE(CheckSpectraTrailer(ps08, 6915)); // a valid mode at a wrong size
  EXPECT_FALSE(CheckSpectraTrailer(sp00, 6915));
  EXPECT_FALSE(CheckSpectraTrailer(nullptr, 6915));
}

// Every mode byte's fixture (tests/data/spectra/make-fixtures.sh, built from the layout tables and decoded
// there): the trailer reader and, on the memory without trailer, the mode's own reader show the indices
// the script computed.
TEST(SpectraReader, FixtureOfEveryModeByte) {
  struct Row {
    const char *Name;
    uint8_t Mode;
    uint32_t Crc;
  } rows[] = {
      {"8x8x16x1.bin", 0x00, 0x00C897BE}, {"8x4x16x1.bin", 0x01, 0xE4898DAA}, {"8x2x16x1.bin", 0x02, 0xB48136FD},
      {"8x1x16x1.bin", 0x03, 0xA2AE3201}, {"8x8x64x1.bin", 0x04, 0xF68D46FD}, {"8x4x64x1.bin", 0x05, 0x93EE40C3},
      {"8x2x64x1.bin", 0x06, 0x599D4F48}, {"8x1x64x1.bin", 0x07, 0x64BD3ABD}, {"8x8x16x2.bin", 0x08, 0x68376E1D},
      {"8x4x16x2.bin", 0x09, 0x43B3380D}, {"8x2x16x2.bin", 0x0A, 0xD27A103D}, {"8x1x16x2.bin", 0x0B, 0xD99CC8C9},
      {"8x8x64x2.bin", 0x0C, 0xDE013C75}, {"8x4x64x2.bin", 0x0D, 0x43568793}, {"8x2x64x2.bin", 0x0E, 0x5BB4D37A},
      {"8x1x64x2.bin", 0x0F, 0x8424C4C3}, {"4x8x16x1.bin", 0x80, 0x8A2E4EF3}, {"4x4x16x1.bin", 0x81, 0x062B1A7B},
      {"4x2x16x1.bin", 0x82, 0xED135F70}, {"4x1x16x1.bin", 0x83, 0x8EFD78C1}, {"4x8x64x1.bin", 0x84, 0x38189DCB},
      {"4x4x64x1.bin", 0x85, 0xF9D82A6B}, {"4x2x64x1.bin", 0x86, 0x26CFB446}, {"4x1x64x1.bin", 0x87, 0x208EAA5C},
      {"4x8x16x2.bin", 0x88, 0x8DE037CB}, {"4x4x16x2.bin", 0x89, 0xBD84EF72}, {"4x2x16x2.bin", 0x8A, 0x2176FA12},
      {"4x1x16x2.bin", 0x8B, 0x80AE32EA}, {"4x8x64x2.bin", 0x8C, 0xD0186001}, {"4x4x64x2.bin", 0x8D, 0xBFAAF407},
      {"4x2x64x2.bin", 0x8E, 0x94EF2382}, {"4x1x64x2.bin", 0x8F, 0xDA115B94},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.Name);
    const std::vector<uint8_t> file = ReadTestFile(std::string("spectra/") + r.Name);
    ASSERT_EQ(file.size(), static_cast<size_t>(SpectraFileSize(r.Mode)));
    std::vector<std::string> offers = Offers("picture.bin", file);
    ASSERT_FALSE(offers.empty());
    EXPECT_EQ(offers[0], "TPxSpectraSourceEngine:11");
    EXPECT_EQ(Offers("picture.scr", file)[0], "TPxSpectraSourceEngine:9");
    std::string description;
    std::unique_ptr<TPxBitmap> withTrailer = DecodeFirst("picture.bin", file, &description);
    ASSERT_TRUE(withTrailer);
    const bool colors64 = (r.Mode & SpectraMode64Colors) != 0;
    EXPECT_EQ(description, std::string("ZX Spectrum Spectra 256x192x") + (colors64 ? "6 " : "4 ") +
                               std::string(r.Name).substr(0, 3) + ((r.Mode & SpectraModeDoubleByte) ? " DB" : " SB") +
                               " image");
    EXPECT_EQ(withTrailer->BitsPerPixel(), colors64 ? 8 : 4);
    EXPECT_EQ(withTrailer->Palette().GetCount(), colors64 ? 64 : 16);
    EXPECT_EQ(PixelCrc(*withTrailer), r.Crc);

    // The memory alone, through the reader of its mode (named after cell width, height, colours, bytes).
    const std::vector<uint8_t> memory(file.begin(), file.end() - 3);
    const std::string binName = std::string("TPxSpectraSource") + std::string(r.Name, 8) + "Engine";
    const std::vector<std::string> binOffers = Offers("dump.bin", memory);
    EXPECT_NE(std::find(binOffers.begin(), binOffers.end(), binName + ":10"), binOffers.end());
    TPxMemoryLoadSource source("dump.mem", memory.data(), static_cast<int32_t>(memory.size()), false);
    const TPxSourceEngineClass &binClass = ReaderNamed(binName);
    EXPECT_EQ(binClass.CanOpen(source), 8);
    std::unique_ptr<TPxSourceEngine> engine = binClass.Create(source);
    EXPECT_EQ(engine->Description, description);
    std::unique_ptr<TPxBitmap> withoutTrailer = engine->GetBitmap();
    ASSERT_TRUE(withoutTrailer);
    EXPECT_EQ(CompareBitmaps(*withTrailer, *withoutTrailer), "");
  }
}

TEST(SpectraReader, RecognitionEdgeCases) {
  std::vector<uint8_t> mode84 = SpectraFile(0x84), mode01 = SpectraFile(0x84);
  mode01.back() = 0x01; // mode 1 needs 9731 bytes
  std::vector<uint8_t> mode16 = SpectraFile(0x0B), short84 = mode84;
  mode16.back() = 0x1B; // bit 4 set
  short84.erase(short84.begin());
  std::string description;
  ASSERT_TRUE(DecodeFirst("x.bin", mode84, &description));
  EXPECT_EQ(description, "ZX Spectrum Spectra 256x192x6 4x8 SB image");
  struct Row {
    const char *Name;
    std::vector<uint8_t> Bytes;
    std::vector<std::string> Expected;
  } rows[] = {
      {"x.bin", mode84, {"TPxSpectraSourceEngine:11"}},
      {"x.bin", mode01, {}},
      {"x.bin", mode16, {}},
      {"x.bin", short84, {}},
      {"x.bin", {'P', 'S', 0x00}, {}},
      // A ZX screen without trailer: the screen readers and the fixed-mode readers of modes 4, 0, 132, 128.
      {"x.bin",
       std::vector<uint8_t>(6912, 0x38),
       {"TPxSpectraSource8x8x64x1Engine:10", "TPxSpectraSource8x8x16x1Engine:10", "TPxSpectraSource4x8x64x1Engine:10",
        "TPxSpectraSource4x8x16x1Engine:10", "TPxZxSpectrumColorEngine:8", "TPxZxSpectrumFlashColorEngine:8"}},
      {"x.scr",
       std::vector<uint8_t>(6912, 0x38),
       {"TPxZxSpectrumColorEngine:10", "TPxZxSpectrumFlashColorEngine:10", "TPxSpectraSource8x8x64x1Engine:8",
        "TPxSpectraSource8x8x16x1Engine:8", "TPxSpectraSource4x8x64x1Engine:8", "TPxSpectraSource4x8x16x1Engine:8"}},
      {"x.bin",
       std::vector<uint8_t>(16384, 0),
       {"TPxSpectraSource8x1x64x2Engine:10", "TPxSpectraSource8x1x16x2Engine:10", "TPxSpectraSource4x1x64x2Engine:10",
        "TPxSpectraSource4x1x16x2Engine:10"}},
  };
  for (const Row &r : rows)
    EXPECT_EQ(OffersOf(std::vector<std::string>{"TPxSpectra", "TPxZxSpectrum"}, r.Name, r.Bytes), r.Expected)
        << r.Name << ", " << r.Bytes.size() << " bytes";
}

// The palettes: 16 ZX colours at linear 0.5 and 1.0; 64 colours G * 16 + R * 4 + B of levels 0, 89, 185, 255.
TEST(SpectraReader, Palettes) {
  std::unique_ptr<TPxBitmap> p16 = DecodeFirst("x.bin", SpectraFile(0x00));
  std::unique_ptr<TPxBitmap> p64 = DecodeFirst("x.bin", SpectraFile(0x04));
  ASSERT_TRUE(p16 && p64);
  std::vector<uint32_t> colors16, colors64;
  for (int i = 0; i < p16->Palette().GetCount(); ++i)
    colors16.push_back(p16->Palette().GetRGBQuad(i));
  EXPECT_EQ(colors16,
            (std::vector<uint32_t>{0x000000, 0x0000BC, 0xBC0000, 0xBC00BC, 0x00BC00, 0x00BCBC, 0xBCBC00, 0xBCBCBC,
                                   0x000000, 0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00, 0xFFFFFF}));
  EXPECT_EQ(p16->Palette().GetLinRGB(1).B, 0.5);
  const uint32_t levels[4] = {0, 89, 185, 255};
  ASSERT_EQ(p64->Palette().GetCount(), 64);
  for (int g = 0; g < 4; ++g)
    for (int r = 0; r < 4; ++r)
      for (int b = 0; b < 4; ++b)
        EXPECT_EQ(p64->Palette().GetRGBQuad(g * 16 + r * 4 + b), levels[r] << 16 | levels[g] << 8 | levels[b]);
  EXPECT_EQ(p64->Palette().GetRGBQuad(42), 0xB9B9B9u);
}

TEST(SpectraReader, DecodingEdgeCases) {
  // Mode 11, a 16384-byte dump: lines 128 and 129 share the attribute pair at 6144 and 7168 (ink 9 and
  // paper 12 for byte column 0), line 130 takes the next pair row at 6144 + 256.
  std::vector<uint8_t> dump(16384, 0);
  dump[ZxLineAddress(128)] = 0xF0;
  dump[ZxLineAddress(129)] = 0x0F;
  dump[6144] = 0x41;
  dump[7168] = 0x44;
  dump[6144 + 256] = 0x02;
  dump[7168 + 256] = 0x03;
  TPxMemoryLoadSource source("dump.bin", dump.data(), static_cast<int32_t>(dump.size()), false);
  std::unique_ptr<TPxBitmap> mode11 = ReaderNamed("TPxSpectraSource8x1x16x2Engine").Create(source)->GetBitmap();
  ASSERT_TRUE(mode11);
  for (int32_t x = 0; x < 8; ++x) {
    EXPECT_EQ(mode11->GetPixel(x, 128), x < 4 ? 9 : 12) << x;
    EXPECT_EQ(mode11->GetPixel(x, 129), x < 4 ? 12 : 9) << x;
    EXPECT_EQ(mode11->GetPixel(x, 130), 3) << x;
  }

  struct Row {
    uint8_t Mode;
    uint8_t Attribute;
    std::vector<int32_t> Line; // the 8 pixels of byte column 0, line 0, under pixel byte 0xCC
  } rows[] = {
      {0x04, 0x7F, {63, 63, 42, 42, 63, 63, 42, 42}}, // ink white, paper light grey
      {0x04, 0x3F, {63, 63, 0, 0, 63, 63, 0, 0}},     // ink white, paper black
      {0x80, 0x4A, {9, 9, 0, 0, 10, 10, 0, 0}},       // left bright blue, right bright red, clear black
      {0x80, 0xCA, {9, 9, 0, 0, 10, 10, 0, 0}},       // bit 7 does not count
      {0x00, 0x4A, {10, 10, 9, 9, 10, 10, 9, 9}},     // ZX attribute: ink 2, paper 1, bright
  };
  for (const Row &r : rows) {
    std::vector<uint8_t> file = SpectraFile(r.Mode);
    file[0] = 0xCC;
    file[6144] = r.Attribute;
    std::unique_ptr<TPxBitmap> bitmap = DecodeFirst("x.bin", file);
    ASSERT_TRUE(bitmap);
    std::vector<int32_t> line;
    for (int32_t x = 0; x < 8; ++x)
      line.push_back(bitmap->GetPixel(x, 0));
    EXPECT_EQ(line, r.Line) << int(r.Mode) << " " << int(r.Attribute);
  }
}

// A mode outside 0-15 and 128-143 that reaches decoding (a reader made without recognition) is refused
// with EOSError 86.
TEST(SpectraReader, InvalidModeRefusedWhenDecoding) {
  std::vector<uint8_t> file = SpectraFile(0x00);
  file.back() = 0x10;
  TPxMemoryLoadSource source("x.bin", file.data(), static_cast<int32_t>(file.size()), false);
  const TPxSourceEngineClass &reader = ReaderNamed("TPxSpectraSourceEngine");
  EXPECT_EQ(reader.CanOpen(source), 0);
  std::unique_ptr<TPxSourceEngine> engine = reader.Create(source);
  ExpectOSError([&] { engine->GetBitmap(); }, 86u);
}

// The trailer reader first, then cells 8 pixels wide before 4, height 1, 2, 4, 8, then 64 x 2, 64 x 1,
// 16 x 2, 16 x 1; between the ZX Spectrum readers and those of the other platforms.
TEST(SpectraReader, RegistrationOrder) {
  std::vector<std::string> names;
  for (const TPxSourceEngineClass *cls : RegisteredReaders())
    if (std::string_view(cls->ClassName()).substr(0, 16) == "TPxSpectraSource")
      names.emplace_back(cls->ClassName());
  std::vector<std::string> expected = {"TPxSpectraSourceEngine"};
  for (const char *width : {"8", "4"})
    for (const char *height : {"1", "2", "4", "8"})
      for (const char *kind : {"64x2", "64x1", "16x2", "16x1"})
        expected.push_back(std::string("TPxSpectraSource") + width + "x" + height + "x" + kind + "Engine");
  EXPECT_EQ(names, expected);
}
