// The Agat writer: modes and their files, screens and row orders, the band-palette screen and windows,
// the palette type and mode checks, the two-frame companions, every written file reopened through the
// registered readers, and the developer tool.
#include "PxSavePlatformAgat.h"

#include "Classes.h"
#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "PxPlatformAgat.h"
#include "PxProgress.h"
#include "PxStreams.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "TempFolder.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

using TBytes = std::vector<uint8_t>;

// What one mode must produce, by row. Height times Scale is 256 in each row, for example 64 * 4
// and 128 * 2. A row with companions has the mode byte of its one-frame mode plus 13: 0x40 becomes
// 0x4D for the 64x64 pair. Both relations must hold for a new row, as the tests below calculate
// with them.
struct TModeRow {
  const char *Name;
  int32_t Width, Height, Scale;
  int64_t FileSize, FrameFileSize; // FrameFileSize 0: no companions
  uint8_t ModeByte;
};

// The order is that of the registry: ModesInOrder compares by position, so a mode registered in
// between needs its row at the same place. FileSize is the main data plus 296 bytes, for example
// 2048 + 296 = 2344 and 32768 + 296 = 33064.
const TModeRow Modes[] = {
    {"64x64x4", 64, 64, 4, 2344, 0, 0x40},
    {"64x64x8 Gigascreen", 64, 64, 4, 4392, 2344, 0x4D},
    {"128x128x4", 128, 128, 2, 8488, 0, 0x50},
    {"128x128x8 Gigascreen", 128, 128, 2, 16680, 8488, 0x5D},
    {"128x128x4 HAM", 128, 128, 2, 9256, 0, 0x50},
    {"128x256x4", 128, 256, 1, 16680, 0, 0x80},
    {"128x256x8 Gigascreen", 128, 256, 1, 33064, 16680, 0x8D},
    {"256x256x1", 256, 256, 1, 8488, 0, 0x10},
    {"256x256x2 Gigascreen", 256, 256, 1, 16680, 8488, 0x1D},
    {"256x256x2", 256, 256, 1, 16680, 0, 0x60},
    {"256x256x4 Gigascreen", 256, 256, 1, 33064, 16680, 0x6D},
    {"512x256x1", 512, 256, 1, 16680, 0, 0x70},
    {"512x256x2 Gigascreen", 512, 256, 1, 33064, 16680, 0x7D},
};

const TPxDestEngineClass &AgatMode(const char *AName) {
  return RegisteredMode("Agat", AName);
}

// Counted from the end, as the data before it differs in length by mode. The file must hold at
// least a trailer, so tests check the size first where they can.
TBytes Trailer(const TBytes &AFile) {
  return TBytes(AFile.end() - AgatFilTrailerSize, AFile.end());
}

// The bytes between header and trailer: a 2344-byte file gives 2344 - 44 - 252 = 2048.
TBytes Data(const TBytes &AFile) {
  return TBytes(AFile.begin() + AgatFilHeaderSize, AFile.end() - AgatFilTrailerSize);
}

// The palette types and modes a mode's panel offers.
struct TChoices {
  std::vector<TPxPaletteType> Types;
  std::vector<TPxPaletteMode> PaletteModes;
};

// Sorts the modes into three groups: four colours a frame, a fixed choice, and sixteen colours a
// frame. The order of the checks matters, as the four-colour modes are also 256 wide and would
// otherwise fall into the fixed group.
TChoices ChoicesOf(const TModeRow &AMode) {
  const std::string name = AMode.Name;
  const bool giga = name.find("Gigascreen") != std::string::npos;
  // Compared whole, not by prefix: "256x256x2 Gigascreen" starts with the same text but belongs to
  // the fixed group below.
  if (name == "256x256x2" || name == "256x256x4 Gigascreen") {
    std::vector<TPxPaletteMode> modes = {TPxPaletteMode::Gray, TPxPaletteMode::ColorBright, TPxPaletteMode::Color};
    // Black and white is for one frame only; PaletteTypeAndModeChecks expects the two-frame modes
    // to refuse it with 87.
    if (!giga)
      modes.push_back(TPxPaletteMode::BlackWhite);
    return {{ptGrayBRGB, ptGrayWRGB, ptColoredBRGB, ptColoredWRGB, ptColored4096}, modes};
  }
  // One type and one mode, so WrittenFilesReopen runs a single time for each of these.
  if (AMode.Width >= 256 || name == "128x128x4 HAM")
    return {{ptColored16}, {TPxPaletteMode::Color}};
  std::vector<TPxPaletteType> types = {ptGray8, ptGray16, ptColored8, ptColored16, ptColored4096};
  std::vector<TPxPaletteMode> modes = {TPxPaletteMode::Gray, TPxPaletteMode::Color};
  // Two-frame modes have neither the 15-colour type nor black and white: converting with either is
  // refused with 87.
  if (!giga) {
    types.push_back(ptColored15);
    modes.push_back(TPxPaletteMode::BlackWhite);
  }
  return {types, modes};
}

// The palette type a file of this type opens in: "15 colors" is written with the nibbles of all 16.
TPxPaletteType ReadType(TPxPaletteType AType) {
  return AType == ptColored15 ? ptColored16 : AType;
}

} // namespace

TEST(AgatWriter, ModesInOrder) {
  const TPxDestEngineList &registry = PxDestEngineRegistry();
  const int32_t platform = registry.IndexOf("Agat");
  // A missing platform would give a negative index for GetSubTypes, so the test stops here.
  ASSERT_GE(platform, 0);
  const TPxDestSubTypes &modes = registry.GetSubTypes(platform);
  // Fatal on a mismatch, because the loop runs to the registry's count and would read past the end
  // of Modes if a mode had been added there.
  ASSERT_EQ(modes.Count(), static_cast<int32_t>(std::size(Modes)));
  for (int32_t i = 0; i < modes.Count(); ++i) {
    EXPECT_EQ(modes.GetModeName(i), Modes[i].Name);
    EXPECT_EQ(modes.GetEngineClass(i).PixelScale(), Modes[i].Scale) << Modes[i].Name;
    auto options = modes.GetEngineClass(i).CreateOptions();
    EXPECT_EQ(options->GetWidth(), Modes[i].Width) << Modes[i].Name;
    EXPECT_EQ(options->GetHeight(), Modes[i].Height) << Modes[i].Name;
  }
}

// Every mode's file and companions: sizes, header length word, mode and palette bytes; the companions
// hold the two halves of the main data and the same palette nibbles.
TEST(AgatWriter, FilesAndCompanions) {
  for (const TModeRow &m : Modes) {
    SCOPED_TRACE(m.Name);
    TConversion c = ConvertWithMode(AgatMode(m.Name), TestPattern(m.Width, m.Height),
                                    [](TPxDestEngineOptions &AOptions) { AOptions.SetComment("test"); });
    ASSERT_EQ(c.Streams->Count(), 1);
    TPxStream &main = c.Streams->GetStream(0);
    EXPECT_EQ(main.Extension(), "fil");
    const TBytes file = StreamBytes(main);
    // Fatal, since the fixed offsets below rely on this size.
    ASSERT_EQ(int64_t(file.size()), m.FileSize);
    // Low byte first. For 64x64x4 the bytes are 0x00 and 0x08, which makes 2048. The shift is done
    // in int, so 32768 stays positive.
    const int32_t length = file[42] | (file[43] << 8);
    // 296 is the 44-byte header plus the 252-byte trailer; the length word counts neither.
    EXPECT_EQ(length + 296, m.FileSize);
    const TBytes trailer = Trailer(file);
    EXPECT_EQ(trailer[0], 0xD6);
    EXPECT_EQ(trailer[1], 0xD2);
    EXPECT_EQ(trailer[2], m.ModeByte);
    // "test" in Agat codes. Small Latin letters start at 0x41, so t, the twentieth, is 0x54; a
    // capital T would be 0xD4.
    EXPECT_EQ(TBytes(trailer.begin() + 60, trailer.begin() + 64), (TBytes{0x54, 0x45, 0x53, 0x54}));
    if (m.FrameFileSize == 0) {
      EXPECT_EQ(main.SubStreamCount(), 0);
      continue;
    }
    ASSERT_EQ(main.SubStreamCount(), 2);
    const TBytes data = Data(file);
    for (int32_t i = 0; i < 2; ++i) {
      TPxStream &frame = main.GetSubStream(i);
      EXPECT_EQ(frame.Extension(), i == 0 ? "0.fil" : "1.fil");
      const TBytes bytes = StreamBytes(frame);
      ASSERT_EQ(int64_t(bytes.size()), m.FrameFileSize);
      // The frames lie one after the other in the main file. With 4096 bytes of data, companion 0
      // holds bytes 0 to 2047 and companion 1 holds 2048 to 4095.
      const TBytes half(data.begin() + i * (data.size() / 2), data.begin() + (i + 1) * (data.size() / 2));
      EXPECT_EQ(Data(bytes), half) << i;
      const TBytes frameTrailer = Trailer(bytes);
      // Takes the two-frame mode back to its one-frame mode, 0x4D - 13 = 0x40, so that a companion
      // opens by itself as an ordinary picture. WrittenFilesReopen depends on this.
      EXPECT_EQ(frameTrailer[2], m.ModeByte - 13);
      EXPECT_EQ(frameTrailer[3], trailer[3]);
      // Nibbles and comment alike; only the mode byte may differ between the trailers.
      EXPECT_EQ(TBytes(frameTrailer.begin() + 4, frameTrailer.end()), TBytes(trailer.begin() + 4, trailer.end()));
    }
  }
}

// The conversion runs before any file name is known, so naming a stream must rewrite the name in
// bytes already in memory. Only ".fil" is dropped: the companion keeps "pic.0", where 0xAE is the
// dot and 0xB0 the zero. The 0xA0 after each name is the space that fills the field.
TEST(AgatWriter, SavedNamesGoToTheHeader) {
  TConversion c = ConvertWithMode(AgatMode("64x64x8 Gigascreen"), TestPattern(64, 64));
  TPxStream &main = c.Streams->GetStream(0);
  main.SetFileName("pic.fil");
  main.GetSubStream(0).SetFileName("pic.0.fil");
  EXPECT_EQ(TBytes(main.Memory(), main.Memory() + 4), (TBytes{0x50, 0x49, 0x43, 0xA0}));
  EXPECT_EQ(TBytes(main.GetSubStream(0).Memory(), main.GetSubStream(0).Memory() + 6),
            (TBytes{0x50, 0x49, 0x43, 0xAE, 0xB0, 0xA0}));
}

// Where each layout stores a pixel, mirrored rows too.
TEST(AgatScreens, Layouts) {
  // Room for two frames of 16384 bytes, the largest pair used here. The blocks share this buffer,
  // and the screens write straight into it.
  TBytes memory(2 * 16384, 0);
  const auto at = [&](size_t AOffset) { return memory[AOffset]; };
  {
    // Two pixels a byte and 64 bytes a row. Even lines fill the first 128 rows and odd lines the
    // last 128, so line y is at row y / 2, plus 128 when y is odd.
    TPxAgat7Engine128x256Screen screen(128, 256, memory.data());
    screen.SetPixel(1, 1, 0xA); // odd line 1: row 128, low nibble of byte 0
    screen.SetPixel(2, 2, 0x5); // line 2: row 1, high nibble of byte 1
    EXPECT_EQ(at(128 * 64), 0x0A);
    EXPECT_EQ(at(64 + 1), 0x50);
    // Mirroring turns column x into 127 - x for writing and reading alike, which is why GetPixel
    // below finds the value at the same coordinates.
    screen.SetMirror(true);
    screen.SetPixel(0, 3, 0xF); // column 127 of line 3: row 129, low nibble of byte 63
    EXPECT_EQ(at(129 * 64 + 63), 0x0F);
    EXPECT_EQ(screen.GetPixel(0, 3), 0xF);
  }
  // Clears what the last layout wrote. SetPixel changes only part of a byte, so old bits would
  // show up in the whole-byte comparisons.
  std::fill(memory.begin(), memory.end(), 0);
  {
    TPxAgat9Engine256x256Screen screen(256, 256, memory.data());
    screen.SetPixel(5, 3, 2); // row 129, byte 1, bits 5-4
    EXPECT_EQ(at(129 * 64 + 1), 0x20);
    // One bit a pixel, highest bit first, placed in the second half of the buffer to keep it apart
    // from the screen above.
    TPxAgat9Engine512x256Screen mono(512, 256, memory.data() + 16384);
    mono.SetPixel(9, 255, 1); // row 255, byte 1, bit 6
    EXPECT_EQ(at(16384 + 255 * 64 + 1), 0x40);
  }
  std::fill(memory.begin(), memory.end(), 0);
  {
    // Two frames: c div N to the first, c mod N to the second, each frame in its own mode's order.
    TPxAgat9Engine256x256ExScreen screen(256, 256, memory.data(), 16384, 4);
    screen.SetPixel(0, 1, 3 * 4 + 1);
    EXPECT_EQ(at(128 * 64), 0xC0);
    EXPECT_EQ(at(16384 + 128 * 64), 0x40);
    EXPECT_EQ(screen.GetPixel(0, 1), 13);
    // Here the rows are in plain order, 32 bytes each. Mirrored column 0 is column 63, the low
    // nibble of byte 31; 0x7E splits by 16 into 7 and 14.
    TPxAgat7Engine64x64ExScreen small(64, 64, memory.data(), 2048, 16);
    small.SetMirror(true);
    small.SetPixel(0, 2, 0x7E);
    EXPECT_EQ(at(2 * 32 + 31), 0x07);
    EXPECT_EQ(at(2048 + 2 * 32 + 31), 0x0E);
    TPxAgat7Engine256x256ExScreen mono(256, 256, memory.data(), 8192, 2);
    mono.SetPixel(8, 1, 1);
    EXPECT_EQ(at(32 + 1), 0x00);
    EXPECT_EQ(at(8192 + 32 + 1), 0x80);
  }
}

TEST(AgatScreens, BandPaletteScreen) {
  TBytes memory(AgatHamDataSize, 0);
  TPxAgat7_128x128HAMScreen screen(memory.data());
  screen.SetPixel(0, 3, 3);  // band 0: as it is
  screen.SetPixel(0, 4, 3);  // band 1: + 8
  screen.SetPixel(3, 12, 7); // band 3
  screen.SetPixel(3, 8, 7);  // band 2
  EXPECT_EQ(memory[3 * 64], 0x30);
  EXPECT_EQ(memory[4 * 64], 0xB0);
  EXPECT_EQ(memory[12 * 64 + 1], 0x0F);
  EXPECT_EQ(memory[8 * 64 + 1], 0x07);

  // The 4-bit levels that the band's colours are matched to: 0x11 becomes 1, 0x22 becomes 2, 0x33
  // becomes 3 and 0xFF becomes 15.
  auto levels = TPxPaletteRGB::CreateFromType(ptRGB444, false);
  TPxPalette256 band;
  band.AddRGB(0x11, 0x22, 0xFF);
  band.AddRGB(0, 0, 0x33);
  // The last byte of band 5's slot, made non-zero beforehand; on cleared memory the test could not
  // tell whether the unused entries are written.
  memory[8192 + 5 * 24 + 23] = 0x55; // a slot beyond the palette's count is cleared
  screen.SetBandPalette(5, *levels, band);
  // One byte for each of red, green and blue, so 24 bytes hold eight colours.
  TBytes expected = {1, 2, 15, 0, 0, 3};
  expected.resize(24, 0);
  EXPECT_EQ(TBytes(memory.begin() + 8192 + 120, memory.begin() + 8192 + 144), expected);
  // Seven more make nine colours, one over the eight a band has room for.
  for (int i = 0; i < 7; ++i)
    band.AddRGB(0x44, 0x44, static_cast<uint8_t>(i * 17));
  EXPECT_THROW(screen.SetBandPalette(6, *levels, band), Exception);
}

TEST(AgatScreens, BandWindows) {
  struct Row {
    int32_t Band, Prev, First, Count;
  } rows[] = {{0, 0, 0, 4},  {1, 0, 4, 4},    {31, 0, 124, 4},  {0, 4, 0, 8},   {1, 4, 0, 12},
              {2, 4, 4, 12}, {31, 4, 120, 8}, {30, 4, 116, 12}, {0, 10, 0, 14}, {31, 10, 114, 14}};
  for (const Row &r : rows) {
    int32_t first, count;
    AgatHamBandWindow(r.Band, r.Prev, 128, first, count);
    EXPECT_EQ(first, r.First) << r.Band << "/" << r.Prev;
    EXPECT_EQ(count, r.Count) << r.Band << "/" << r.Prev;
  }
}

// The checks of the palette type and mode: 86 for a type (or, with ptColored4096, a mode) the options
// know nothing of, 87 for a mode the type has no palette for; the conversions refuse with 87.
TEST(AgatWriter, PaletteTypeAndModeChecks) {
  struct Row {
    const char *Mode;
    TPxPaletteType Type;
    TPxPaletteMode PaletteMode;
    // The code expected from EndUpdate and from Convert, 0 for no error. The two are independent:
    // the first row fails the update with 87 yet converts, while ptColoredBRGB in 64x64x4 passes
    // the update and is refused by the conversion.
    uint32_t UpdateCode, ConvertCode;
  } rows[] = {
      // The fixed palettes convert whatever the mode (the working palette comes from the options).
      {"64x64x4", ptColored16, TPxPaletteMode::RGB, 87, 0},
      {"64x64x4", ptColored4096, TPxPaletteMode::RGB, 86, 87},
      {"64x64x4", ptRGB444, TPxPaletteMode::Color, 86, 87},
      {"64x64x4", ptColoredBRGB, TPxPaletteMode::Color, 0, 87},
      {"64x64x4", ptColored4096, TPxPaletteMode::ColorBright, 0, 87},
      {"64x64x4", ptColored15, TPxPaletteMode::Color, 0, 0},
      {"64x64x8 Gigascreen", ptColored15, TPxPaletteMode::Color, 0, 87},
      {"64x64x8 Gigascreen", ptColoredBRGB, TPxPaletteMode::Color, 0, 87},
      {"64x64x8 Gigascreen", ptColored4096, TPxPaletteMode::BlackWhite, 0, 87},
      {"256x256x2", ptColored16, TPxPaletteMode::Color, 0, 87},
      {"256x256x2", ptColored4096, TPxPaletteMode::Custom, 0, 87},
      {"256x256x4 Gigascreen", ptGray16, TPxPaletteMode::Gray, 0, 87},
      {"256x256x4 Gigascreen", ptColored4096, TPxPaletteMode::BlackWhite, 0, 87},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.Mode << " type " << int(r.Type) << " mode " << int(r.PaletteMode));
    auto options = AgatMode(r.Mode).CreateOptions();
    // Type and mode are set inside one update so that EndUpdate judges the pair, not the new type
    // with the default mode.
    options->BeginUpdate();
    options->SetPaletteType(r.Type);
    options->SetPaletteMode(r.PaletteMode);
    EXPECT_EQ(OSErrorCodeOf([&] { options->EndUpdate(); }), r.UpdateCode);
    const int32_t width = PxSizeWidth(options->GetNativeSize()), height = PxSizeHeight(options->GetNativeSize());
    // The conversion of these settings, whatever the update made of the palettes.
    auto copy = AgatMode(r.Mode).CreateOptions();
    // This update is left open on purpose: EndUpdate would raise the error already tested above,
    // and Convert has to meet the settings with its own checks.
    copy->BeginUpdate();
    copy->SetPaletteType(r.Type);
    copy->SetPaletteMode(r.PaletteMode);
    const TBitmap32 picture = TestPattern(width, height);
    TPxDestProgress progress;
    std::unique_ptr<TPxStreamList> streams;
    EXPECT_EQ(
        OSErrorCodeOf([&] { AgatMode(r.Mode).Convert(nullptr, picture, nullptr, nullptr, *copy, progress, streams); }),
        r.ConvertCode);
  }
}

// "15 colors" converts with 15 colours and writes the nibbles of all 16; the one-bit modes write black
// and white.
TEST(AgatWriter, NibblesOfFixedPalettes) {
  TConversion c = ConvertWithMode(AgatMode("64x64x4"), TestPattern(64, 64),
                                  [](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteType(ptColored15); });
  // The set of indices the preview really uses.
  std::set<int32_t> values;
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x)
      values.insert(c.Preview->GetPixel(x, y));
  // Entry 8 of the 16 colours is the dark grey 0x262626, which the 15 lack. The preview must keep
  // the numbering of the 16, so the index is skipped and not taken over by bright red.
  EXPECT_EQ(values.count(8), 0u);
  // Makes the check above mean something: a picture of very few colours could miss index 8 by
  // chance.
  EXPECT_GT(values.size(), 10u);
  const TBytes trailer = Trailer(StreamBytes(c.Streams->GetStream(0)));
  EXPECT_EQ(trailer[3], 0);
  // Two entries share a byte, the even one in the high nibble. Red of entry 8 is 0x26, nearest to
  // level 2, and of entry 9 0xFF, level 15. Both have green 0x26, hence 0x22 below; entries 14 and
  // 15 have full blue, hence 0xFF.
  EXPECT_EQ(trailer[4 + 4], 0x2F); // red of entries 8 and 9
  EXPECT_EQ(trailer[20 + 4], 0x22);
  EXPECT_EQ(trailer[36 + 7], 0xFF);

  TConversion mono = ConvertWithMode(AgatMode("512x256x1"), TestPattern(512, 256));
  const TBytes monoTrailer = Trailer(StreamBytes(mono.Streams->GetStream(0)));
  // The red, green and blue groups start at these offsets. Entry 0 is black and entry 1 white, so
  // each group begins with 0x0F and the rest stays zero.
  for (int offset : {4, 20, 36})
    EXPECT_EQ(TBytes(monoTrailer.begin() + offset, monoTrailer.begin() + offset + 8),
              (TBytes{0x0F, 0, 0, 0, 0, 0, 0, 0}));

  // The band-palette mode writes no nibbles and its palette byte.
  TConversion ham = ConvertWithMode(AgatMode("128x128x4 HAM"), TestPattern(128, 128));
  const TBytes hamTrailer = Trailer(StreamBytes(ham.Streams->GetStream(0)));
  // 0xE0 is 224, the one palette byte AcceptedModes takes with 8960 bytes of data. Mode byte 0x50
  // is shared with plain 128x128x4, so the length and this byte tell the two apart.
  EXPECT_EQ(hamTrailer[3], 0xE0);
  EXPECT_EQ(TBytes(hamTrailer.begin() + 4, hamTrailer.begin() + 60), TBytes(56, 0));
  EXPECT_GT(ham.Options->GetPalette().GetCount(), 16);
}

// Every mode in every palette type and mode of its panel: the file and its companions open again with the
// preview's indices (frames) and colours.
TEST(AgatWriter, WrittenFilesReopen) {
  for (const TModeRow &m : Modes) {
    const TChoices choices = ChoicesOf(m);
    for (TPxPaletteType type : choices.Types)
      for (TPxPaletteMode mode : choices.PaletteModes) {
        SCOPED_TRACE(testing::Message() << m.Name << " type " << int(type) << " mode " << int(mode));
        const bool mono = std::string(m.Name).find("x1") != std::string::npos ||
                          std::string(m.Name) == "256x256x2 Gigascreen" ||
                          std::string(m.Name) == "512x256x2 Gigascreen";
        TConversion c =
            ConvertWithMode(AgatMode(m.Name), TestPattern(m.Width, m.Height), [&](TPxDestEngineOptions &AOptions) {
              if (mono || std::string(m.Name) == "128x128x4 HAM")
                return;
              AOptions.SetPaletteType(type);
              AOptions.SetPaletteMode(mode);
            });
        TPxStream &main = c.Streams->GetStream(0);
        std::unique_ptr<TPxBitmap> read =
            ReopenWith("picture.fil", StreamBytes(main), "TPxAgatSourceEngine", ReadType(type));
        ASSERT_TRUE(read);
        // Taken from the companions the conversion really made, not from the mode's name.
        const bool giga = main.SubStreamCount() > 0;
        const bool ham = std::string(m.Name) == "128x128x4 HAM";
        // For two frames the indices are left out of this comparison; the loop below checks them
        // frame by frame.
        EXPECT_EQ(CompareReopened(*c.Preview, *read, {.StoredValues = true, .Values = !giga && !ham}), "");
        for (int32_t i = 0; i < main.SubStreamCount(); ++i) {
          // Each companion is opened by itself, as a one-frame picture under its own mode byte.
          std::unique_ptr<TPxBitmap> frame =
              ReopenWith("picture.fil", StreamBytes(main.GetSubStream(i)), "TPxAgatSourceEngine", ReadType(type));
          ASSERT_TRUE(frame);
          EXPECT_EQ(CompareIndices(c.Preview->Frames()->GetBitmap(i), *frame), "") << "frame " << i;
        }
      }
  }
}

// One colour in two-frame modes: the frame palette has fewer colours than a frame can show.
TEST(AgatWriter, FewColoursInTwoFrames) {
  // A single colour leaves most of the 16 or 4 entries of a frame palette without use.
  // ptColored4096 matters here, since the other types would bring a full set of fixed colours.
  for (const char *name : {"64x64x8 Gigascreen", "256x256x4 Gigascreen"})
    for (TPxPaletteMode mode : {TPxPaletteMode::Color, TPxPaletteMode::Gray}) {
      SCOPED_TRACE(testing::Message() << name << " mode " << int(mode));
      const int32_t size = std::string(name)[0] == '6' ? 64 : 256;
      // 0x33, 0x66 and 0x99 are 3, 6 and 9 times 17, exact 4-bit levels, so the colour itself
      // needs no rounding.
      TConversion c =
          ConvertWithMode(AgatMode(name), FilledPicture(size, size, 0xFF336699), [&](TPxDestEngineOptions &AOptions) {
            AOptions.SetPaletteType(ptColored4096);
            AOptions.SetPaletteMode(mode);
          });
      TPxStream &main = c.Streams->GetStream(0);
      std::unique_ptr<TPxBitmap> read =
          ReopenWith("picture.fil", StreamBytes(main), "TPxAgatSourceEngine", ptColored4096);
      ASSERT_TRUE(read);
      EXPECT_EQ(CompareReopened(*c.Preview, *read, {.StoredValues = true}), "");
    }
}

// The file sizes of every mode as the developer tool makes them, and the tool's files of a two-frame mode.
TEST(AgatTool, EveryModeSizes) {
  const std::string picture = TestPictureNames()[0];
  for (const TModeRow &m : Modes) {
    // Keyed by extension and compared as a whole map, so a missing or an additional file fails
    // just as a wrong size does.
    std::map<std::string, uintmax_t> expected{{"fil", uintmax_t(m.FileSize)}};
    if (m.FrameFileSize > 0)
      expected.insert({{"0.fil", uintmax_t(m.FrameFileSize)}, {"1.fil", uintmax_t(m.FrameFileSize)}});
    EXPECT_EQ(ToolConversionSizes("Agat", m.Name, {}, picture), expected) << m.Name;
  }
}

// The option defaults and the panels of the four kinds of mode.
TEST(AgatWriter, OptionsAndPanels) {
  const std::vector<std::string> comment = {"AddDitheringControls(0, 0)", "AddCommentSeparator()", "AddCommentEdit()"};
  // Takes its list by value and adds the dithering and comment controls, which close every panel
  // tested here.
  const auto with = [&](std::vector<std::string> ACalls) {
    ACalls.insert(ACalls.end(), comment.begin(), comment.end());
    return ACalls;
  };
  const std::string fixed = "AddFixedPaletteControlsOfClass(TPxFixedPaletteComboBox, 16, 1)";
  // One-frame and two-frame modes with a palette choice, the band-palette mode and the fixed
  // modes. A two-frame mode with a choice has a palette mode mask without the lowest bit, 0x4002
  // against 0x4003, and adds the flicker control.
  struct Row {
    const char *Mode;
    TPxPaletteType Type;
    TPxPaletteMode PaletteMode;
    uint8_t Aspect;
    int32_t Diffusion;
    std::vector<std::string> Calls;
  } rows[] = {
      {"64x64x4", ptColored16, TPxPaletteMode::Color, 13, 90,
       with({"AddPositionControls(0x0)", "AddPaletteSeparator()", "AddCustomPaletteCombo([58 59 53 31 54 57], 54)",
             "AddPaletteModeControls(0x4003)", "AddResultPalette(16, 1, 1)", fixed})},
      {"128x256x8 Gigascreen", ptColored16, TPxPaletteMode::Color, 19, 90,
       with({"AddPositionControls(0x0)", "AddPaletteSeparator()", "AddCustomPaletteCombo([58 59 53 54 57], 54)",
             "AddPaletteModeControls(0x4002)", "AddResultPalette(16, 16, 1)", fixed, "AddMaxFlickeringControls()"})},
      {"256x256x2", ptColoredBRGB, TPxPaletteMode::ColorBright, 13, 80,
       with({"AddPositionControls(0x0)", "AddPaletteSeparator()", "AddCustomPaletteCombo([60 61 55 56 57], 55)",
             "AddPaletteModeControls(0x6003)", "AddResultPalette(4, 1, 1)", fixed})},
      {"256x256x4 Gigascreen", ptColoredBRGB, TPxPaletteMode::ColorBright, 13, 80,
       with({"AddPositionControls(0x0)", "AddPaletteSeparator()", "AddCustomPaletteCombo([60 61 55 56 57], 55)",
             "AddPaletteModeControls(0x6002)", "AddResultPalette(4, 4, 1)", fixed, "AddMaxFlickeringControls()"})},
      {"128x128x4 HAM", ptColored16, TPxPaletteMode::Color, 13, 90,
       with({"AddPositionControls(0x0)", "AddPaletteSeparator()", "AddResultPalette(16, 16, 1)",
             "AddHamControls(1, 0, 1, 0, 0)"})},
      {"256x256x2 Gigascreen", ptColored16, TPxPaletteMode::BlackWhite, 13, 90, with({"AddPositionControls(0x0)"})},
      {"512x256x1", ptColored16, TPxPaletteMode::ColorBright, 7, 90, with({"AddPositionControls(0x0)"})},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.Mode);
    auto options = AgatMode(r.Mode).CreateOptions();
    EXPECT_EQ(options->PaletteType(), r.Type);
    EXPECT_EQ(options->PaletteMode(), r.PaletteMode);
    EXPECT_EQ(options->PixelAspect(), r.Aspect);
    EXPECT_EQ(options->ErrorDiffusion(), r.Diffusion);
    // Records each call as text in the order made, so the comparison below also fails when
    // controls merely change places.
    TRecordingPanelBuilder builder;
    AgatMode(r.Mode).DeclareUI(builder, *options);
    EXPECT_EQ(builder.Calls, r.Calls);
  }
}
