// The Corvette palettes and headers, the three-plane screen, the ".grf" packer and the "512x256x3" engine,
// and every file it writes reopened through the registered readers.
#include "PxSavePlatformCorvette.h"
#include "ExpectRaises.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxOpenPlatformCorvette.h"
#include "PxPalette.h"
#include "PxPlatformCorvette.h"
#include "PxProgress.h"
#include "PxStreams.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "TempFolder.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>

namespace {

using TBytes = std::vector<uint8_t>;

// Looks the mode up by platform and mode name, so every engine test below also needs it registered
// under exactly these two strings.
const TPxDestEngineClass &CorvetteMode() {
  return RegisteredMode("Corvette", "512x256x3");
}

// Joins the parts in order. The initializer list lets a test mix Text() with plain byte lists, as
// in Text("WIN1.0") followed by {0xFF, 0x01, 0xFF}.
TBytes Concat(std::initializer_list<TBytes> AParts) {
  TBytes all;
  for (const TBytes &part : AParts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The length comes from strlen, so the terminating zero is left out: "GRF1.0" gives 6 bytes, the
// whole signature.
TBytes Text(const char *AText) {
  return TBytes(AText, AText + std::strlen(AText));
}

// ACount bits of ABytes from bit AFirst on, most significant first.
uint32_t Bits(const TBytes &ABytes, int64_t AFirst, int32_t ACount) {
  // The first bit read ends up as the highest. With 0x4B 0x40 (01001011 01000000), Bits(.., 0, 3)
  // is 010 = 2 and Bits(.., 3, 8) is 01011010 = 0x5A, which crosses the byte border. ABytes must
  // hold AFirst + ACount bits, as nothing checks the index, and ACount may be at most 32.
  uint32_t value = 0;
  for (int64_t bit = AFirst; bit < AFirst + ACount; ++bit)
    value = value << 1 | ((ABytes[static_cast<size_t>(bit / 8)] >> (7 - bit % 8)) & 1);
  return value;
}

// 64 bytes: AValue at the first ACount places, then distinct values from 100 on.
TBytes BlockWith(uint8_t AValue, int32_t ACount) {
  // The filler runs from 100 + ACount to 163, so an AValue below 100 cannot turn up in it by
  // chance and occurs exactly ACount times.
  TBytes block(64);
  for (int32_t i = 0; i < 64; ++i)
    block[i] = i < ACount ? AValue : static_cast<uint8_t>(100 + i);
  return block;
}

// Gives the list as "grf:390 pic:49152", so one comparison covers the number of files, their
// order, extensions and sizes. A null list gives an empty string, the same as an empty list.
std::string StreamNames(const TPxStreamList *AStreams) {
  std::string names;
  for (int32_t i = 0; AStreams && i < AStreams->Count(); ++i)
    names +=
        (names.empty() ? "" : " ") + AStreams->GetExtension(i) + ":" + std::to_string(AStreams->GetStream(i).GetSize());
  return names;
}

} // namespace

// Index bits green 4, red 2, blue 1; the first eight at the lower level.
TEST(CorvettePalettes, LinearAndEmu) {
  struct Row {
    TPxPaletteType Type;
    // The level of a colour bit that is clear or set, in the lower and the upper eight entries.
    // Only EMU has a bright "off" above 0, which makes its entry 8 a dark grey (75, 75, 75), while
    // the linear entry 8 is black like entry 0.
    uint8_t NormalOff, NormalOn, BrightOff, BrightOn;
  } rows[] = {{ptColoredLinear, 0, 0xBC, 0, 0xFF}, {ptColoredEMU, 0, 180, 75, 255}};
  for (const Row &r : rows) {
    TPxPalette256 palette;
    // An entry put in beforehand: the count of 16 below shows that filling replaces the old
    // contents, since appending would give 17.
    palette.AddRGB(1, 2, 3);
    FillCorvettePalette(palette, r.Type);
    ASSERT_EQ(palette.GetCount(), 16) << int(r.Type);
    for (int i = 0; i < 16; ++i) {
      const uint32_t off = i < 8 ? r.NormalOff : r.BrightOff, on = i < 8 ? r.NormalOn : r.BrightOn;
      // GetRGBQuad holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. Entry 6 (green
      // and red) is therefore 0xBCBC00 in the linear palette, and entry 14 is 0xFFFF00.
      const uint32_t expected = (i & 2 ? on : off) << 16 | (i & 4 ? on : off) << 8 | (i & 1 ? on : off);
      EXPECT_EQ(palette.GetRGBQuad(i), expected) << int(r.Type) << " entry " << i;
    }
  }
  TPxPalette256 palette;
  // Only a concrete palette type has levels to fill in; ptAuto is refused with error 86.
  EXPECT_EQ(OSErrorCodeOf([&] { FillCorvettePalette(palette, ptAuto); }), 86u);
}

TEST(CorvetteHeaders, WriteAndCheck) {
  uint8_t grf[CorvetteGrfHeaderSize];
  InitCorvetteGrfHeader(grf);
  EXPECT_EQ(TBytes(grf, grf + 6), Text("GRF1.0"));
  EXPECT_TRUE(CheckCorvetteGrfHeader(grf, 6));
  // The same valid bytes fail once the length given is one short of the signature.
  EXPECT_FALSE(CheckCorvetteGrfHeader(grf, 5));
  uint8_t win[CorvetteWinHeaderSize];
  InitCorvetteWinHeader(win, 511, 255);
  // Sizes are stored less one, the width low byte first: 511 becomes 510 = 0x01FE, written FE 01,
  // and 255 becomes 254 = 0xFE.
  EXPECT_EQ(TBytes(win, win + 9), Concat({Text("WIN1.0"), {0xFE, 0x01, 0xFE}}));
  EXPECT_TRUE(CheckCorvetteWinHeader(win, 9));
  // The largest window. Storing the size less one is what lets a height of 256 fit in a single
  // byte, as 0xFF.
  InitCorvetteWinHeader(win, 512, 256);
  EXPECT_EQ(TBytes(win + 6, win + 9), (TBytes{0xFF, 0x01, 0xFF}));
  EXPECT_TRUE(CheckCorvetteWinHeader(win, 9));
  win[6] = 0x00, win[7] = 0x02; // width - 1 = 512
  EXPECT_FALSE(CheckCorvetteWinHeader(win, 9));
  win[5] = '1';
  win[6] = 0;
  EXPECT_FALSE(CheckCorvetteWinHeader(win, 9));
}

// Each palette mode's working palette, taken from the master palette of the palette type.
TEST(CorvetteEngine, OptionsPanelAndWorkingPalettes) {
  auto options = CorvetteMode().CreateOptions();
  EXPECT_EQ(options->GetWidth(), 512);
  EXPECT_EQ(options->GetHeight(), 256);
  EXPECT_EQ(options->GetMaxSize(), PxMakeSize(512, 256));
  EXPECT_EQ(options->PixelAspect(), 7);
  EXPECT_EQ(options->PaletteType(), ptColoredLinear);
  EXPECT_EQ(options->PaletteMode(), TPxPaletteMode::Colors8);
  EXPECT_EQ(options->ErrorDiffusion(), 90);
  options->SetWidth(300);
  EXPECT_EQ(options->GetWidth(), 300);

  struct Row {
    TPxPaletteMode Mode;
    // Indices into the 16-entry master palette, in the order the working palette must have.
    // Colors8 pairs black with the bright entries 9 to 15, so a position in it equals the colour
    // number without the brightness; entry 8 is skipped because it has no colour bit set.
    std::vector<int> Entries;
  } rows[] = {
      {TPxPaletteMode::BlackWhite, {0, 15}},
      {TPxPaletteMode::Gray, {0, 7, 8, 15}},
      {TPxPaletteMode::Colors8, {0, 9, 10, 11, 12, 13, 14, 15}},
      {TPxPaletteMode::Colors8From15, {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15}},
      {TPxPaletteMode::Colors8From16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {TPxPaletteMode::Custom, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
  };
  for (TPxPaletteType type : {ptColoredLinear, ptColoredEMU})
    for (const Row &r : rows) {
      {
        // The braces end the update before the palettes are read below. Type and mode are set
        // together, so the working palette is compared only after both have taken effect.
        TPxOptionsUpdate update(*options);
        options->SetPaletteType(type);
        options->SetPaletteMode(r.Mode);
      }
      TPxPalette256 master;
      FillCorvettePalette(master, type);
      // The master palette depends on the type alone and keeps all 16 entries whatever the mode
      // selects from it.
      EXPECT_EQ(PaletteQuads(options->GetMasterPalette256()), PaletteQuads(master));
      std::vector<uint32_t> expected;
      for (int entry : r.Entries)
        expected.push_back(master.GetRGBQuad(entry));
      EXPECT_EQ(PaletteQuads(options->GetPalette()), expected) << int(type) << " " << PxPaletteModeName(r.Mode);
    }
  // The mode has to be set within an update to be refused here. Set outside one it raises nothing,
  // which RefusedSettings relies on.
  EXPECT_EQ(OSErrorCodeOf([&] {
              TPxOptionsUpdate update(*options);
              options->SetPaletteMode(TPxPaletteMode::Color);
            }),
            86u);
  EXPECT_EQ(OSErrorCodeOf([&] {
              TPxOptionsUpdate update(*options);
              // Puts back a valid mode first, so that the error can come only from the palette
              // type.
              options->SetPaletteMode(TPxPaletteMode::Colors8);
              options->SetPaletteType(ptAuto);
            }),
            86u);

  // New options, because the refused settings above were made on the old ones.
  auto fresh = CorvetteMode().CreateOptions();
  TRecordingPanelBuilder builder;
  CorvetteMode().DeclareUI(builder, *fresh);
  // The recorder notes each call with its arguments, so this list fixes the order of the controls
  // as well as their parameters.
  EXPECT_EQ(builder.Calls,
            (std::vector<std::string>{"AddDimensionControls(1)", "AddPositionControls(0x0)", "AddPaletteSeparator()",
                                      "AddCustomPaletteCombo([27 39], 27)", "AddPaletteModeControls(0x100383)",
                                      "AddGrayPaletteCheckBox()", "AddResultPalette(16, 1, 1)",
                                      "AddFixedPaletteControlsOfClass(TPxFixedPaletteComboBox, 16, 1)",
                                      "AddDitheringControls(0, 0)"}));
  TPxPalette256 custom;
  int32_t columns = 0;
  {
    TPxOptionsUpdate update(*fresh);
    fresh->SetPaletteType(ptColoredEMU);
  }
  CorvetteMode().FillCustomPalette(*fresh, custom, columns);
  // Eight columns lay the 16 colours out in two rows, the lower level above the bright one.
  EXPECT_EQ(columns, 8);
  EXPECT_EQ(PaletteQuads(custom), PaletteQuads(fresh->GetMasterPalette256()));
}

TEST(CorvetteScreen, PlaneBitsMirrorAndTwoColours) {
  TPxCorvetteScreen screen(20, 3); // 3 bytes per plane line, 9 per plane
  // A reference to the screen's own buffer, so the checks below see each later SetPixel without
  // fetching the planes again.
  const TBytes &planes = screen.Planes();
  ASSERT_EQ(planes.size(), 27u);
  screen.SetPixel(0, 0, 1); // blue: plane 0
  screen.SetPixel(1, 0, 4); // green: plane 1
  screen.SetPixel(2, 0, 2); // red: plane 2
  EXPECT_EQ(planes[0], 0x80);
  EXPECT_EQ(planes[9], 0x40);
  EXPECT_EQ(planes[18], 0x20);
  // Colour 0 must clear the bit set before: SetPixel replaces a pixel and does not merge into it.
  screen.SetPixel(1, 0, 0);
  EXPECT_EQ(planes[9], 0x00);
  screen.SetMirror(true);
  // Mirrored, x becomes 20 - 1 - 0 = 19, which is byte 19 / 8 = 2 and mask 0x80 >> 3 = 0x10. Row 2
  // starts 2 * 3 = 6 bytes into each plane.
  screen.SetPixel(0, 2, 7); // x 19 of row 2: bit 4 of byte 2
  for (int plane = 0; plane < 3; ++plane)
    EXPECT_EQ(planes[9 * plane + 6 + 2], 0x10) << plane;
  // Reading is mirrored too: x 19 now means the stored column 0, which is still empty in this row.
  // An unmirrored read would return the 7 just written.
  EXPECT_EQ(screen.GetPixel(19, 2), 0);

  TPxCorvetteScreen two(8, 1);
  // In this mode a pixel value only chooses between two colours: 0 takes Color0 and anything else
  // takes Color1. Values 1 and 5 both store 7, setting bits 0x80 and 0x01 in all three planes.
  two.TwoColors = true;
  two.Color0 = 0;
  two.Color1 = 7;
  two.SetPixel(0, 0, 1);
  two.SetPixel(7, 0, 5);
  two.SetPixel(3, 0, 0);
  EXPECT_EQ(two.Planes(), (TBytes{0x81, 0x81, 0x81}));
}

// Code, content and length of each block form; the packed blocks unpack to what was packed.
TEST(CorvetteGrfPacker, BlockForms) {
  TBytes tied(64);
  for (int i = 0; i < 64; ++i)
    tied[i] = i % 2 ? 0x80 : 0x10;
  TBytes tenTen = BlockWith(0x33, 10);
  // The higher value comes first here, so a packer that simply kept the first value to reach the
  // top count would fail. In "tied" the lower value also comes first and could not show this.
  std::fill(tenTen.begin() + 10, tenTen.begin() + 20, 0x22);
  struct Row {
    const char *What;
    TBytes Block;
    // A literal block costs 3 + 64 * 8 = 515 bits. A flag block costs 3 + 8 + 64 and 8 for each
    // byte that differs: with 9 repeats that is 75 + 55 * 8 = 515, no gain, so the literal form is
    // kept; with 10 it is 507 and wins.
    int64_t Bits;
    uint32_t Code;
    int32_t Value; // the byte after a 010 or 011 code, -1 for none
  } rows[] = {
      {"64 x 00", TBytes(64, 0x00), 4, 1, -1},
      {"64 x FF", TBytes(64, 0xFF), 4, 1, -1},
      {"64 x 5A", TBytes(64, 0x5A), 11, 2, 0x5A},
      {"a value 9 times", BlockWith(7, 9), 515, 0, -1},
      {"a value 10 times", BlockWith(7, 10), 3 + 8 + 64 + 54 * 8, 3, 7},
      {"63 times", BlockWith(0, 63), 3 + 8 + 64 + 8, 3, 0},
      {"two values 32 times: the lower", tied, 3 + 8 + 64 + 32 * 8, 3, 0x10},
      {"two values 10 times: the lower", tenTen, 3 + 8 + 64 + 54 * 8, 3, 0x22},
  };
  for (const Row &r : rows) {
    TBytes out;
    TPxCorvetteGrfPacker packer(out);
    packer.PackBlock(r.Block.data());
    // Taken before Flush, so it counts the block's own bits without the padding.
    EXPECT_EQ(packer.BitCount(), r.Bits) << r.What;
    packer.Flush();
    // Flush fills up the last byte: 83 bits take 11 bytes, 515 take 65.
    ASSERT_EQ(out.size(), static_cast<size_t>((r.Bits + 7) / 8)) << r.What;
    EXPECT_EQ(Bits(out, 0, 3), r.Code) << r.What;
    if (r.Value >= 0) {
      EXPECT_EQ(Bits(out, 3, 8), static_cast<uint32_t>(r.Value)) << r.What;
    }
    // The reader is given the bytes only after Flush, when the last partly filled byte is in the
    // output too.
    TPxCorvetteBitReader reader;
    reader.Init(out.data(), static_cast<int64_t>(out.size()));
    TBytes back(64);
    uint8_t *at = back.data();
    reader.ReadBlock(at);
    EXPECT_EQ(back, r.Block) << r.What;
  }
  TBytes out;
  TPxCorvetteGrfPacker packer(out);
  packer.PackBlock(TBytes(64, 0).data());
  packer.PackBlock(TBytes(64, 0xFF).data());
  // Two uniform blocks, 0010 and 0011, fill one byte exactly, and it is in the output without a
  // Flush.
  EXPECT_EQ(out, (TBytes{0x23}));
  packer.PackBlock(TBytes(64, 0x5A).data());
  packer.Flush();
  // 010 01011010 is 11 bits: 0x4B, then the remaining 010 padded with zeros to 0x40.
  EXPECT_EQ(out, (TBytes{0x23, 0x4B, 0x40}));
}

// Flat pictures in both file-writing modes: uniform blocks end on a byte, so nothing follows them.
TEST(CorvetteEngine, FlatScreens) {
  const TBytes winHeader = Concat({Text("WIN1.0"), {0xFF, 0x01, 0xFF}});
  struct Row {
    const char *What;
    TPxPaletteMode Mode;
    uint32_t Color;
    // Packed is two 4-bit uniform blocks in one byte, 0010 0010 for black and 0011 0011 for white.
    // Plane is the unpacked byte, the same in all three planes since black is 0 and white is 7.
    uint8_t Packed, Plane;
  } rows[] = {
      {"black, 8 colors", TPxPaletteMode::Colors8, 0xFF000000, 0x22, 0x00},
      {"white, 8 colors", TPxPaletteMode::Colors8, 0xFFFFFFFF, 0x33, 0xFF},
      {"black, black/white", TPxPaletteMode::BlackWhite, 0xFF000000, 0x22, 0x00},
      {"white, black/white", TPxPaletteMode::BlackWhite, 0xFFFFFFFF, 0x33, 0xFF},
  };
  for (const Row &r : rows) {
    TConversion c = ConvertWithMode(CorvetteMode(), FilledPicture(512, 256, r.Color),
                                    [&](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteMode(r.Mode); });
    // The stream is 768 blocks * 4 bits = 384 bytes and a 6-byte header. The planes are 3 * 64 *
    // 256 = 49152 bytes, to which the window adds its 9-byte header.
    ASSERT_EQ(StreamNames(c.Streams.get()), "grf:390 pic:49152 win:49161") << r.What;
    EXPECT_EQ(StreamBytes(c.Streams->GetStream(0)), Concat({Text("GRF1.0"), TBytes(384, r.Packed)})) << r.What;
    EXPECT_EQ(StreamBytes(c.Streams->GetStream(1)), TBytes(49152, r.Plane)) << r.What;
    EXPECT_EQ(StreamBytes(c.Streams->GetStream(2)), Concat({winHeader, TBytes(49152, r.Plane)})) << r.What;
  }
}

// Below the full screen only the window is written; its lines round up to whole bytes.
TEST(CorvetteEngine, SmallerPictureWritesOnlyTheWindow) {
  // One pixel short in each direction, the closest size below the full screen. 511 pixels still
  // need 64 bytes a line.
  TConversion c = ConvertWithMode(CorvetteMode(), TestPattern(511, 255), [](TPxDestEngineOptions &AOptions) {
    AOptions.SetWidth(511);
    AOptions.SetHeight(255);
  });
  ASSERT_EQ(StreamNames(c.Streams.get()), "win:" + std::to_string(9 + 3 * 64 * 255));
  const TBytes win = StreamBytes(c.Streams->GetStream(0));
  EXPECT_EQ(win[6] | win[7] << 8, 510);
  EXPECT_EQ(win[8], 254);
}

// Modes that choose their colours, and the file-writing modes with a fixed palette, give a preview of at
// most eight colours and no file.
TEST(CorvetteEngine, PreviewOnlyConversions) {
  TPxPalette256 fixed;
  fixed.AddRGB(0x40, 0x80, 0xC0);
  struct Row {
    TPxPaletteMode Mode;
    bool Fixed;
  } rows[] = {
      {TPxPaletteMode::Gray, false},   {TPxPaletteMode::Colors8From15, false}, {TPxPaletteMode::Colors8From16, false},
      {TPxPaletteMode::Custom, false}, {TPxPaletteMode::BlackWhite, true},     {TPxPaletteMode::Colors8, true},
      {TPxPaletteMode::Gray, true}};
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << PxPaletteModeName(r.Mode) << (r.Fixed ? " with a fixed palette" : ""));
    TConversion c = ConvertWithMode(CorvetteMode(), TestPattern(512, 256), [&](TPxDestEngineOptions &AOptions) {
      AOptions.SetPaletteMode(r.Mode);
      if (r.Fixed)
        AOptions.SetFixedPalette(&fixed);
    });
    // The list itself must exist even with no file in it, because it carries the text that says
    // why the files were left out.
    ASSERT_TRUE(c.Streams);
    EXPECT_EQ(c.Streams->Count(), 0);
    EXPECT_EQ(PxLeftOutText(c.Streams.get()), "the .grf, .pic and .win files are written only in the palette modes "
                                              "\"Black/white\" and \"8 colors\" with no fixed colours");
    ASSERT_TRUE(c.Preview);
    const int32_t colors = c.Options->GetPalette().GetCount();
    EXPECT_GE(colors, 2);
    EXPECT_LE(colors, 8);
    std::set<int32_t> values;
    for (int32_t y = 0; y < 256; y += 3)
      for (int32_t x = 0; x < 512; x += 3)
        values.insert(c.Preview->GetPixel(x, y));
    // The set is sorted, so its last element is the highest index the preview uses, and it must
    // have an entry in the working palette.
    EXPECT_LT(*values.rbegin(), colors);
    if (r.Fixed) {
      EXPECT_EQ(c.Options->GetPalette().GetRGBQuad(0), 0x4080C0u) << "the fixed colour keeps its place";
    }
  }
}

TEST(CorvetteEngine, RefusedSettings) {
  auto options = CorvetteMode().CreateOptions();
  options->SetPaletteMode(TPxPaletteMode::Color); // outside an update: no palette rebuilt
  TPxDestProgress progress;
  std::unique_ptr<TPxStreamList> streams;
  EXPECT_EQ(OSErrorCodeOf([&] {
              CorvetteMode().Convert(nullptr, TestPattern(64, 64), nullptr, nullptr, *options, progress, streams);
            }),
            87u);
  // Separate options with a valid mode, so that only the palette type is at fault and the error is
  // 86, not the 87 of a refused mode.
  auto other = CorvetteMode().CreateOptions();
  other->SetPaletteType(ptAuto);
  EXPECT_EQ(OSErrorCodeOf([&] {
              CorvetteMode().Convert(nullptr, TestPattern(64, 64), nullptr, nullptr, *other, progress, streams);
            }),
            86u);
  // The height of 10 is within limits and the options are untouched, so the width alone causes the
  // refusal. The message must name the largest size allowed.
  if (const auto e = ExpectRaises<Exception>(
          [&] {
            auto fresh = CorvetteMode().CreateOptions();
            CorvetteMode().Convert(nullptr, TestPattern(513, 10), nullptr, nullptr, *fresh, progress, streams);
          },
          nullptr, "a picture wider than the screen")) {
    EXPECT_NE(std::string(e->what()).find("512 x 256"), std::string::npos) << e->what();
  }
}

// Every file opens again with the colour numbers the preview shows: "8 colors" writes its index (black and
// the bright colours, index = colour number), "Black/white" writes 0 and 7.  The files hold no palette; the
// readers show numbers 0..7 as the palette type's first eight entries.
TEST(CorvetteEngine, WrittenFilesReopen) {
  struct Row {
    TPxPaletteMode Mode;
    TPxPaletteType Type;
    // The width of 101 is no multiple of 8: its lines take 13 bytes with 3 unused bits, which must
    // not show up as pixels after reopening.
    int32_t Width, Height;
  } rows[] = {{TPxPaletteMode::Colors8, ptColoredLinear, 512, 256},
              {TPxPaletteMode::BlackWhite, ptColoredLinear, 512, 256},
              {TPxPaletteMode::Colors8, ptColoredEMU, 101, 37},
              {TPxPaletteMode::BlackWhite, ptColoredEMU, 64, 40}};
  const std::map<std::string, std::string> readers = {
      {"grf", "TPxCorvetteGrfEngine"}, {"pic", "TPxCorvettePicEngine"}, {"win", "TPxCorvetteWinEngine"}};
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << PxPaletteModeName(r.Mode) << " " << r.Width << " x " << r.Height);
    TConversion c =
        ConvertWithMode(CorvetteMode(), TestPattern(r.Width, r.Height), [&](TPxDestEngineOptions &AOptions) {
          AOptions.SetWidth(r.Width);
          AOptions.SetHeight(r.Height);
          AOptions.SetPaletteMode(r.Mode);
          AOptions.SetPaletteType(r.Type);
        });
    ASSERT_TRUE(c.Streams);
    EXPECT_EQ(c.Streams->Count(), r.Width == 512 ? 3 : 1);
    // The black/white preview holds indices 0 and 1 while the file holds 0 and 7, hence the
    // factor. With eight colours the two numbers are equal.
    const int32_t scale = r.Mode == TPxPaletteMode::BlackWhite ? 7 : 1;
    for (int32_t i = 0; i < c.Streams->Count(); ++i) {
      const std::string extension = c.Streams->GetExtension(i);
      std::string reader;
      std::unique_ptr<TPxBitmap> read =
          ReopenFirst("picture." + extension, StreamBytes(c.Streams->GetStream(i)), r.Type, &reader);
      ASSERT_TRUE(read) << extension;
      EXPECT_EQ(reader, readers.at(extension));
      ASSERT_EQ(read->Width(), r.Width);
      ASSERT_EQ(read->Height(), r.Height);
      TPxPalette256 palette;
      FillCorvettePalette(palette, r.Type);
      EXPECT_EQ(PaletteQuads(read->Palette()), PaletteQuads(palette)) << extension;
      std::set<int32_t> values;
      for (int32_t y = 0; y < r.Height; ++y)
        for (int32_t x = 0; x < r.Width; ++x) {
          values.insert(read->GetPixel(x, y));
          ASSERT_EQ(read->GetPixel(x, y), scale * c.Preview->GetPixel(x, y)) << extension << " at " << x << ", " << y;
        }
      // Guards the comparison above, which a blank preview and a blank file would also pass.
      EXPECT_GT(values.size(), 1u) << extension;
    }
  }
}

// The sizes of every palette mode's files as the developer tool converts a photo, at the screen's size and
// at the size the picture fits (only the window); one run of the tool itself writes them.
TEST(CorvetteTool, FileSizesOfEveryMode) {
  using TFields = std::vector<std::pair<std::string, std::string>>;
  const TFields full = {{"Width", "512"}, {"Height", "256"}};
  for (const char *mode : {"0", "7"}) {
    TFields fields = full;
    fields.emplace_back("PaletteMode", mode);
    const std::map<std::string, uintmax_t> sizes = ToolConversionSizes("Corvette", "512x256x3", fields, "coffee.png");
    ASSERT_EQ(sizes.size(), 3u) << mode;
    EXPECT_EQ(sizes.at("pic"), 49152u) << mode;
    EXPECT_EQ(sizes.at("win"), 49161u) << mode;
    EXPECT_GT(sizes.at("grf"), 6u) << mode;
    // A loose upper bound of 50694 bytes. If every block were literal, the stream would take 768 *
    // 515 / 8 = 49440 bytes, plus 6 for the header.
    EXPECT_LT(sizes.at("grf"), 6u + 49152 * 65 / 64 + 768) << mode;
    // Fitted to the picture (coffee.png is 4:3; "2:3" pixels make it 512 x 256 at most, kept in proportion).
    const auto fitted = ToolConversionSizes("Corvette", "512x256x3", {{"PaletteMode", mode}}, "coffee.png");
    // No width or height is passed here, so the size follows the picture; falling short of 512 x
    // 256, it leaves only the window.
    ASSERT_EQ(fitted.size(), 1u) << mode;
    ASSERT_TRUE(fitted.count("win")) << mode;
  }
  // The modes that yield only a preview: the tool must write no file at all for them.
  for (const char *mode : {"1", "8", "9", "20"})
    EXPECT_TRUE(ToolConversionSizes("Corvette", "512x256x3", {{"PaletteMode", mode}}, "coffee.png").empty()) << mode;
}
