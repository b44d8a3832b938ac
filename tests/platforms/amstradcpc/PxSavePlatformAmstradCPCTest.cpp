// The Amstrad CPC helper (colours, AMSDOS headers, pixel packing), the screens, the standard, overscan,
// ".hgb" and two-frame engines, the pair chooser of B0, every written file reopened through the registered
// readers and the file sizes of every mode as the developer tool writes them.
#include "PxSavePlatformAmstradCPC.h"

#include "Classes.h"
#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxImage.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "PxPicture.h"
#include "PxPictureImport.h"
#include "PxPlatformAmstradCPC.h"
#include "PxSourceEngines.h"
#include "PxStreams.h"
#include "ReaderExercise.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "WriterTestSupport.h"
#include "zorvSwap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

constexpr std::string_view Platform = "Amstrad CPC";

const TPxDestEngineClass &Mode(std::string_view AName) {
  return RegisteredMode(Platform, AName);
}

struct TModeRow {
  std::string_view Name;
  int32_t Width, Height;
};

const TModeRow Modes[] = {
    {"0 160x200x4", 160, 200},          {"0 192x272x4 overscan", 192, 272}, {"1 320x200x2", 320, 200},
    {"1 384x272x2 overscan", 384, 272}, {"2 640x200x1", 640, 200},          {"2 768x272x1 overscan", 768, 272},
    {"2 512x256x1", 512, 256},          {"B0 192x272x8", 192, 272},         {"B1 384x272x4", 384, 272}};

const TModeRow &RowOf(std::string_view AName) {
  for (const TModeRow &row : Modes)
    if (row.Name == AName)
      return row;
  throw Exception("no such mode");
}

TBitmap32 PictureOf(std::string_view AMode) {
  const TModeRow &row = RowOf(AMode);
  return TestPattern(row.Width, row.Height);
}

// The photo fruits.jpg at the mode's size (nearest pixel).
TBitmap32 PhotoOf(std::string_view AMode) {
  TFileStream stream(std::string(PX_TEST_DATA) + "/pictures/fruits.jpg", TFileMode::fmOpenRead);
  TPxPicture picture;
  LoadPicture(stream, picture);
  std::unique_ptr<TBitmap32> photo;
  std::unique_ptr<TPxPalette256> palette, used;
  PictureToBitmap32(picture, photo, palette, used, TPxPictureParts::ppBitmap32);
  const TModeRow &row = RowOf(AMode);
  TBitmap32 scaled(row.Width, row.Height);
  for (int32_t y = 0; y < row.Height; ++y)
    for (int32_t x = 0; x < row.Width; ++x)
      scaled.SetPixel(x, y, photo->Pixel(x * photo->Width() / row.Width, y * photo->Height() / row.Height));
  return scaled;
}

// The files of a conversion, companions included, by extension, each as saved under "picture.<ext>".
std::map<std::string, TBytes> SavedFiles(TPxStreamList &AStreams) {
  std::map<std::string, TBytes> files;
  const auto add = [&](auto &ASelf, TPxStream &AStream) -> void {
    AStream.SetFileName("picture." + AStream.Extension());
    files[AStream.Extension()] = StreamBytes(AStream);
    for (int32_t i = 0; i < AStream.SubStreamCount(); ++i)
      ASelf(ASelf, AStream.GetSubStream(i));
  };
  for (int32_t i = 0; i < AStreams.Count(); ++i)
    add(add, AStreams.GetStream(i));
  return files;
}

// The first offer of the registered readers for the file of extension AMain with the others beside it,
// decoded in palette type AType when the reader offers it.
std::unique_ptr<TPxBitmap> Reopen(const std::map<std::string, TBytes> &AFiles, const std::string &AMain,
                                  TPxPaletteType AType, std::string *AClassName = nullptr) {
  std::vector<TPxLoadSourceRec> companions;
  for (const auto &[extension, bytes] : AFiles)
    if (extension != AMain)
      companions.push_back({"picture." + extension, "." + extension, bytes.data(), static_cast<int32_t>(bytes.size())});
  const TBytes &main = AFiles.at(AMain);
  TPxCompanionLoadSource source("picture." + AMain, main.data(), static_cast<int32_t>(main.size()), companions);
  std::unique_ptr<TPxSourceEngineList> offers = source.MatchSourceEngines(PxSourceEngineRegistry());
  if (!offers || offers->Count() == 0)
    return nullptr;
  TPxSourceEngine &reader = offers->GetEngine(0);
  if (std::find(reader.PaletteTypes.begin(), reader.PaletteTypes.end(), AType) != reader.PaletteTypes.end())
    reader.PaletteType = AType;
  if (AClassName)
    *AClassName = std::string(reader.Class().ClassName());
  return reader.GetBitmap();
}

// The colour a pixel shows: its palette entry where the bitmap has a palette (the one-bit bitmaps of
// mode 2 too), else the bitmap's own colour.
// Empty when both pictures hold the same values and show the same colours; else the first difference.
std::string CompareShown(const TPxBitmap &APreview, const TPxBitmap &ARead) {
  const std::string problem = CompareIndices(APreview, ARead);
  return problem.empty() ? CompareShownColors(APreview, ARead) : problem;
}

// Empty when the frames hold the same inks and every pixel shows the same colour within one step of each
// channel (the preview mixes the inks as their sRGB bytes give them, the reader the type's own levels);
// else the first difference.
std::string CompareMixes(const TPxBitmap &APreview, const TPxBitmap &ARead) {
  if (APreview.Width() != ARead.Width() || APreview.Height() != ARead.Height())
    return "the sizes differ";
  const auto near = [](uint8_t A, uint8_t B) { return std::abs(int{A} - int{B}) <= 1; };
  for (int32_t y = 0; y < APreview.Height(); ++y)
    for (int32_t x = 0; x < APreview.Width(); ++x) {
      const TPxStdRGBColor a = ShownColor(APreview, x, y), b = ShownColor(ARead, x, y);
      if (!near(a.R, b.R) || !near(a.G, b.G) || !near(a.B, b.B))
        return "colour of (" + std::to_string(x) + ", " + std::to_string(y) + ") differs";
    }
  const int32_t frames = APreview.Frames() ? APreview.Frames()->Count() : 0;
  if (frames != (ARead.Frames() ? ARead.Frames()->Count() : 0))
    return "the frame counts differ";
  for (int32_t i = 0; i < frames; ++i)
    if (std::string problem = CompareIndices(APreview.Frames()->GetBitmap(i), ARead.Frames()->GetBitmap(i));
        !problem.empty())
      return "frame " + std::to_string(i) + ": " + problem;
  return {};
}

std::string Text(const uint8_t *AData, size_t ACount) {
  return std::string(reinterpret_cast<const char *>(AData), ACount);
}

TBytes Range(const TBytes &ABytes, size_t AFrom, size_t ACount) {
  return TBytes(ABytes.begin() + static_cast<ptrdiff_t>(AFrom),
                ABytes.begin() + static_cast<ptrdiff_t>(AFrom + ACount));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Colours

TEST(AmstradCpcPalette, TypesAndSubsets) {
  TPxPalette256 palette;
  FillAmstradCpcPalette(palette, ptCPCGateArrayRGB);
  ASSERT_EQ(palette.GetCount(), 27);
  // round(percent * 255 / 100): firmware 0 (0, 0.9615, 0.4808) and 26 (100, 95.1923, 97.5962).
  EXPECT_EQ(palette.GetStdRGB(0), (TPxStdRGBColor{0, 2, 1}));
  EXPECT_EQ(palette.GetStdRGB(26), (TPxStdRGBColor{255, 243, 249}));
  FillAmstradCpcPalette(palette, ptCPCASIC);
  // Linear: 40.7407 % green of colour 13 is linear 0.407407.
  EXPECT_NEAR(palette.GetLinRGB(13).G, 0.403292, 1e-9);
  EXPECT_NEAR(palette.GetLinRGB(13).R, 0.407407, 1e-9);
  FillAmstradCpcGrayPalette(palette, ptCPCASICRGB);
  EXPECT_EQ(palette.GetCount(), 3);
  FillAmstradCpcBlackWhitePalette(palette, ptCPCGateArray);
  EXPECT_EQ(palette.GetCount(), 2);
  FillAmstradCpcBrightPalette(palette, ptCPCGateArray);
  EXPECT_GE(palette.GetCount(), 8);
  EXPECT_LE(palette.GetCount(), 16);
  TPxPalette256 all;
  FillAmstradCpcPalette(all, ptCPCGateArray);
  for (int32_t i = 0; i < palette.GetCount(); ++i)
    EXPECT_GE(all.IndexOfStdRGB(palette.GetStdRGB(i)), 0) << i;
  // Another type: error 87, the palette cleared.
  EXPECT_EQ(OSErrorCodeOf([&] { FillAmstradCpcPalette(palette, ptCPCPlus); }), 87u);
  EXPECT_EQ(palette.GetCount(), 0);
  EXPECT_EQ(OSErrorCodeOf([&] { FillAmstradCpcGrayPalette(palette, ptRGB888); }), 87u);
}

// Gate-array numbers back to firmware numbers as the readers decode them; the numbers the firmware never
// uses show a colour of another number.
TEST(AmstradCpcPalette, HardwareToFirmware) {
  for (int32_t f = 0; f < 27; ++f)
    EXPECT_EQ(CpcFirmwareNumber(CpcHardwareNumber(f)), f) << f;
  const struct {
    uint8_t Hardware;
    int32_t Firmware;
  } rows[] = {{0x40, 13}, {0x41, 13}, {0x48, 7}, {0x49, 25}, {0x50, 1}, {0x51, 19},
              {0x54, 0},  {0x5F, 14}, {0x3F, 0}, {0x60, 0},  {0x00, 0}, {0xFF, 0}};
  for (const auto &row : rows)
    EXPECT_EQ(CpcFirmwareNumber(row.Hardware), row.Firmware) << int(row.Hardware);
}

// ---------------------------------------------------------------------------------------------------------
// AMSDOS header

TEST(AmstradCpcHeader, FileNames) {
  const struct {
    const char *Name, *Expected;
  } rows[] = {
      {"my pic.scr", "MY-PIC  SCR"},       {"a.b.c", "A-B     C  "},
      {"abcdefghijkl.scr", "ABCDEFGHSCR"}, {"pic", "PIC        "},
      {"x.longext", "X       LON"},        {"  pad  .pal", "PAD     PAL"},
      {"caf\xC3\xA9.scr", "CAF-    SCR"},  {"\xF0\x9F\x98\x80.hgb", "--      HGB"},
      {"\xFF.kit", "-       KIT"},         {"dir/sub\\c:name.eve", "NAME    EVE"},
      {"a{b}!#$&'+@^.odd", "A{B}!#$&ODD"}, {"a(b)=c.x", "A-B--C  X  "},
  };
  for (const auto &row : rows) {
    uint8_t header[128] = {};
    SetAmsdosFileName(header, row.Name);
    EXPECT_EQ(Text(header + 1, 11), row.Expected) << row.Name;
    EXPECT_EQ(header[0], 0);
    EXPECT_EQ(header[12], 0);
  }
}

TEST(AmstradCpcHeader, ChecksumAndCheck) {
  uint8_t header[128];
  InitAmsdosHeader(header, 2, 0xC000, 16384, 0xC7D0);
  EXPECT_EQ(header[18], 2);
  EXPECT_EQ(LE16(header + 19), 16384);
  EXPECT_EQ(LE16(header + 21), 0xC000);
  EXPECT_EQ(LE16(header + 24), 16384);
  EXPECT_EQ(LE16(header + 26), 0xC7D0);
  EXPECT_EQ(LE16(header + 64), 16384);
  SetAmsdosFileName(header, "pic.scr");
  const uint16_t sum = SetAmsdosChecksum(header);
  EXPECT_EQ(LE16(header + 67), sum);
  uint32_t expected = 0;
  for (int i = 0; i <= 66; ++i)
    expected += header[i];
  EXPECT_EQ(sum, expected & 0xFFFF);
  // The sum is a 16-bit one of bytes 0..66 only: bytes from 67 on change nothing.
  uint8_t full[128];
  std::memset(full, 0xFF, sizeof full);
  EXPECT_EQ(CalcAmsdosChecksum(full), 67 * 255);
  EXPECT_TRUE(CheckAmsdosHeader(header, 128, 2, 16384));
  // Each refusal changes one thing of an accepted header.
  const struct {
    const char *What;
    int Offset;
    uint8_t Value;
    int32_t Size;
    uint8_t Type;
    uint16_t Length;
  } rows[] = {
      {"real length high byte", 66, 1, 128, 2, 16384},
      {"real length", 65, 0x41, 128, 2, 16384},
      {"logical length", 25, 0x41, 128, 2, 16384},
      {"checksum", 67, 0, 128, 2, 16384},
      {"file type", -1, 0, 128, 0, 16384},
      {"expected length", -1, 0, 128, 2, 16336},
      {"short header", -1, 0, 127, 2, 16384},
  };
  for (const auto &row : rows) {
    uint8_t changed[128];
    std::memcpy(changed, header, sizeof changed);
    if (row.Offset >= 0) {
      changed[row.Offset] = row.Value;
      if (row.Offset != 67)
        changed[67] = header[67], changed[68] = header[68];
    }
    EXPECT_FALSE(CheckAmsdosHeader(changed, row.Size, row.Type, row.Length)) << row.What;
  }
  // A changed name with a new checksum passes: the name, word 19, addresses and byte 0 are not looked at.
  header[0] = 7;
  header[21] = 0x12;
  SetAmsdosChecksum(header);
  EXPECT_TRUE(CheckAmsdosHeader(header, 128, 2, 16384));
}

// The header of each file receives the name the file is saved under.
TEST(AmstradCpcHeader, StreamsNameThemselves) {
  TPxAmstradCPCStream stream("pal", CpcPalLoad, CpcPalDataSize, CpcPalLoad, AmsdosTypeBinary);
  EXPECT_EQ(stream.GetSize(), 367);
  EXPECT_FALSE(CheckAmsdosHeader(stream.Memory(), 367, 2, 239));
  stream.SetFileName("my pic.pal");
  EXPECT_EQ(Text(stream.Memory() + 1, 11), "MY-PIC  PAL");
  EXPECT_TRUE(CheckAmsdosHeader(stream.Memory(), 367, 2, 239));
}

// ---------------------------------------------------------------------------------------------------------
// Screens

// Which byte and bits a pixel lands in, plain and mirrored.
TEST(AmstradCpcScreen, PixelToByte) {
  const struct {
    const char *What;
    int32_t Width, Height;
    TCpcLayout Layout;
    int32_t Mode, X, Y, Color;
    bool Mirror;
    int32_t Offset;
    uint8_t Byte;
  } rows[] = {
      // Mode 0: left pixel bits 7 3 5 1, right pixel 6 2 4 0.
      {"mode 0 left 1", 160, 200, TCpcLayout::Standard, 0, 0, 0, 1, false, 0, 0x80},
      {"mode 0 left 2", 160, 200, TCpcLayout::Standard, 0, 0, 0, 2, false, 0, 0x08},
      {"mode 0 left 4", 160, 200, TCpcLayout::Standard, 0, 0, 0, 4, false, 0, 0x20},
      {"mode 0 left 8", 160, 200, TCpcLayout::Standard, 0, 0, 0, 8, false, 0, 0x02},
      {"mode 0 right 15", 160, 200, TCpcLayout::Standard, 0, 1, 0, 15, false, 0, 0x55},
      {"mode 0 line 9", 160, 200, TCpcLayout::Standard, 0, 6, 9, 15, false, 2048 + 80 + 3, 0xAA},
      {"mode 0 mirrored", 160, 200, TCpcLayout::Standard, 0, 0, 0, 15, true, 79, 0x55},
      // Mode 1: pixel p bit 0 in 7 - p, bit 1 in 3 - p.
      {"mode 1 p0", 320, 200, TCpcLayout::Standard, 1, 0, 0, 3, false, 0, 0x88},
      {"mode 1 p2 colour 1", 320, 200, TCpcLayout::Standard, 1, 2, 0, 1, false, 0, 0x20},
      {"mode 1 p3 colour 2", 320, 200, TCpcLayout::Standard, 1, 7, 199, 2, false, 7 * 2048 + 24 * 80 + 1, 0x01},
      {"mode 1 mirrored", 320, 200, TCpcLayout::Standard, 1, 0, 0, 1, true, 79, 0x10},
      // Mode 2: leftmost in bit 7.
      {"mode 2", 640, 200, TCpcLayout::Standard, 2, 9, 1, 1, false, 2048 + 1, 0x40},
      {"mode 2 mirrored", 640, 200, TCpcLayout::Standard, 2, 0, 0, 1, true, 79, 0x01},
      // Overscan: after the 144-byte loader, 96 bytes a row; from line 128 on 14336 bytes further.
      {"overscan line 0", 192, 272, TCpcLayout::Overscan, 0, 0, 0, 1, false, 144, 0x80},
      {"overscan line 127", 192, 272, TCpcLayout::Overscan, 0, 2, 127, 1, false, 144 + 7 * 2048 + 15 * 96 + 1, 0x80},
      {"overscan line 128", 192, 272, TCpcLayout::Overscan, 0, 2, 128, 1, false, 144 + 14336 + 16 * 96 + 1, 0x80},
      {"overscan line 271", 768, 272, TCpcLayout::Overscan, 2, 767, 271, 1, false,
       144 + 14336 + 7 * 2048 + 33 * 96 + 95, 0x01},
      {"overscan mirrored", 384, 272, TCpcLayout::Overscan, 1, 383, 128, 1, true, 144 + 14336 + 16 * 96, 0x80},
      // ".hgb": 64 bytes a character row.
      {"hgb", 512, 256, TCpcLayout::Hgb, 2, 511, 255, 1, false, 7 * 2048 + 31 * 64 + 63, 0x01},
      {"hgb mirrored", 512, 256, TCpcLayout::Hgb, 2, 511, 9, 1, true, 2048 + 64, 0x80},
  };
  for (const auto &row : rows) {
    TBytes memory(32272);
    TPxAmstradCPCScreen screen(row.Width, row.Height, memory.data(), row.Layout, row.Mode);
    screen.SetMirror(row.Mirror);
    screen.SetPixel(row.X, row.Y, row.Color);
    EXPECT_EQ(memory[static_cast<size_t>(row.Offset)], row.Byte) << row.What;
    EXPECT_EQ(std::count(memory.begin(), memory.end(), 0), static_cast<ptrdiff_t>(memory.size()) - 1) << row.What;
    // Writing 0 clears the same bits again.
    screen.SetPixel(row.X, row.Y, 0);
    EXPECT_EQ(memory[static_cast<size_t>(row.Offset)], 0) << row.What;
  }
}

// Decoding a byte gives back every pixel value packed into it.
TEST(AmstradCpcScreen, PackingRoundTrips) {
  for (int32_t a = 0; a < 16; ++a)
    for (int32_t b = 0; b < 16; ++b) {
      const uint8_t byte = CpcSetMode0Pixel(CpcSetMode0Pixel(0xFF, 0, a), 1, b);
      ASSERT_EQ(CpcMode0Pixel(byte, 0), a);
      ASSERT_EQ(CpcMode0Pixel(byte, 1), b);
    }
  for (int32_t v = 0; v < 256; ++v) {
    uint8_t byte = 0;
    for (int32_t p = 0; p < 4; ++p)
      byte = CpcSetMode1Pixel(byte, p, (v >> (2 * p)) & 3);
    for (int32_t p = 0; p < 4; ++p)
      ASSERT_EQ(CpcMode1Pixel(byte, p), (v >> (2 * p)) & 3);
  }
}

// The two-frame screen splits a value into C div D and C mod D.
TEST(AmstradCpcScreen, TwoFramesSplitTheValue) {
  TBytes first(26112), second(26112);
  TPxAmstradCPCTwoFrameScreen screen(192, 272, first.data(), second.data(), 0, 5);
  screen.SetPixel(3, 2, 3 * 5 + 4);
  EXPECT_EQ(CpcMode0Pixel(first[2 * 96 + 1], 1), 3);
  EXPECT_EQ(CpcMode0Pixel(second[2 * 96 + 1], 1), 4);
  TPxAmstradCPCTwoFrameScreen b1(384, 272, first.data(), second.data(), 1, 4);
  b1.SetMirror(true);
  b1.SetPixel(0, 0, 2 * 4 + 1);
  EXPECT_EQ(CpcMode1Pixel(first[95], 3), 2);
  EXPECT_EQ(CpcMode1Pixel(second[95], 3), 1);
}

// ---------------------------------------------------------------------------------------------------------
// Files of the engines

// A standard screen: display routine, mode, inks and border in ".scr"; the same inks as hardware numbers
// in ".pal".  A mode-2 picture lists its two colours, then colour 0 (".scr") or 0x40 (".pal").
TEST(AmstradCpcFiles, Mode2InksAndPal) {
  TConversion c = ConvertWithMode(Mode("2 640x200x1"), PictureOf("2 640x200x1"), [](TPxDestEngineOptions &AOptions) {
    AOptions.SetPaletteMode(TPxPaletteMode::Gray); // ignored by mode 2
    AOptions.SetBorderColor(0xFFFFFF);
  });
  std::map<std::string, TBytes> files = SavedFiles(*c.Streams);
  ASSERT_EQ(StreamExtensions(*c.Streams), (std::vector<std::string>{"scr"}));
  const TBytes &scr = files.at("scr"), &pal = files.at("pal");
  ASSERT_EQ(scr.size(), 16512u);
  ASSERT_EQ(pal.size(), 367u);
  EXPECT_TRUE(CheckAmsdosHeader(scr.data(), 16512, 2, 16384));
  EXPECT_TRUE(CheckAmsdosHeader(pal.data(), 367, 2, 239));
  EXPECT_EQ(Text(scr.data() + 1, 11), "PICTURE SCR");
  EXPECT_EQ(Text(pal.data() + 1, 11), "PICTURE PAL");
  EXPECT_EQ(Range(scr, 128 + 2000, 4), (TBytes{0x3A, 0xD0, 0xD7, 0xCD}));
  EXPECT_EQ(scr[128 + 6096], 2);
  TBytes inks(16, 0);
  inks[1] = 26;
  EXPECT_EQ(Range(scr, 128 + 6097, 16), inks);
  EXPECT_EQ(scr[128 + 6113], 26); // white border: the nearest colour is firmware 26
  EXPECT_EQ(pal[128], 2);
  for (int32_t i = 0; i < 16; ++i)
    EXPECT_EQ(Range(pal, 128 + 3 + 12 * i, 12), TBytes(12, i == 0 ? 0x54 : i == 1 ? 0x4B : 0x40)) << i;
  EXPECT_EQ(Range(pal, 128 + 195, 12), TBytes(12, 0x4B));
  EXPECT_EQ(Range(pal, 128 + 207, 32), TBytes(32, 0));
  EXPECT_EQ(PaletteQuads(c.Options->GetPalette()).size(), 2u);
}

// The mode-2 preview of a photo is pure black (0) and white (1) in every layout and palette type, one bit
// per pixel; a ".scr" keeps firmware colours 0 and 26 of the type as its inks.
TEST(AmstradCpcFiles, Mode2PreviewIsBlackAndWhite) {
  for (const std::string_view mode : {"2 640x200x1", "2 768x272x1 overscan", "2 512x256x1"})
    for (const TPxPaletteType type : {ptCPCGateArray, ptCPCGateArrayRGB, ptCPCASIC, ptCPCASICRGB}) {
      const std::string what = std::string(mode) + " type " + std::to_string(type);
      TConversion c = ConvertWithMode(Mode(mode), PhotoOf(mode),
                                      [&](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteType(type); });
      ASSERT_TRUE(c.Preview) << what;
      EXPECT_EQ(c.Preview->BitsPerPixel(), 1) << what;
      std::set<uint32_t> shown;
      for (int32_t y = 0; y < c.Preview->Height(); ++y)
        for (int32_t x = 0; x < c.Preview->Width(); ++x) {
          const TPxStdRGBColor color = ShownColor(*c.Preview, x, y);
          shown.insert(uint32_t{color.R} << 16 | uint32_t{color.G} << 8 | color.B);
        }
      EXPECT_EQ(shown, (std::set<uint32_t>{0x000000, 0xFFFFFF})) << what;
      if (mode == "2 512x256x1")
        continue;
      TPxPalette256 inks;
      FillAmstradCpcBlackWhitePalette(inks, type);
      EXPECT_EQ(PaletteQuads(c.Options->GetPalette()), PaletteQuads(inks)) << what;
      const TBytes scr = SavedFiles(*c.Streams).at("scr");
      if (mode == "2 640x200x1") {
        EXPECT_EQ(scr[128 + 6097], 0) << what;
        EXPECT_EQ(scr[128 + 6098], 26) << what;
      }
    }
}

// Overscan: the loader with mode and palette kind; inks in the file and in ".pal", or the CPC Plus words
// at 1681 and in ".kit".
TEST(AmstradCpcFiles, OverscanPaletteKinds) {
  for (const bool plus : {false, true}) {
    TConversion c = ConvertWithMode(Mode("1 384x272x2 overscan"), PictureOf("1 384x272x2 overscan"),
                                    [&](TPxDestEngineOptions &AOptions) {
                                      AOptions.SetPaletteType(plus ? ptCPCPlus : ptCPCGateArray);
                                      AOptions.SetPaletteMode(TPxPaletteMode::Color);
                                    });
    std::map<std::string, TBytes> files = SavedFiles(*c.Streams);
    const TBytes &scr = files.at("scr");
    ASSERT_EQ(scr.size(), 32400u);
    EXPECT_TRUE(CheckAmsdosHeader(scr.data(), 32400, 0, 32272));
    EXPECT_EQ(LE16(scr.data() + 21), 0x0170);
    EXPECT_EQ(Range(scr, 128, 20), Range(TBytes(CpcOverscanLoader(), CpcOverscanLoader() + 144), 0, 20));
    EXPECT_EQ(scr[128 + 20], 15);
    EXPECT_EQ(scr[128 + 60], plus ? 1 : 0);
    EXPECT_EQ(Range(scr, 128 + 61, 83), Range(TBytes(CpcOverscanLoader(), CpcOverscanLoader() + 144), 61, 83));
    TPxPalette256 &work = c.Options->GetPalette();
    ASSERT_EQ(work.GetCount(), 4);
    if (plus) {
      ASSERT_EQ(files.count("pal"), 0u);
      const TBytes &kit = files.at("kit");
      ASSERT_EQ(kit.size(), 160u);
      EXPECT_EQ(Range(kit, 128, 32), Range(scr, 128 + 1681, 32));
      EXPECT_EQ(Range(scr, 128 + 32144, 16), TBytes(16, 0));
      for (int32_t i = 0; i < 4; ++i) {
        const TPxStdRGBColor color = work.GetStdRGB(i);
        const uint16_t word = LE16(kit.data() + 128 + 2 * i);
        EXPECT_EQ(((word >> 8) & 15) * 17, color.G) << i;
        EXPECT_EQ(((word >> 4) & 15) * 17, color.R) << i;
        EXPECT_EQ((word & 15) * 17, color.B) << i;
      }
      EXPECT_EQ(Range(kit, 128 + 8, 24), TBytes(24, 0));
    } else {
      ASSERT_EQ(files.count("kit"), 0u);
      const TBytes &pal = files.at("pal");
      EXPECT_EQ(pal[128], 1);
      EXPECT_EQ(Range(scr, 128 + 1681, 32), TBytes(32, 0));
      for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(scr[128 + 32144 + i], i < 4 ? pal[128 + 3 + 12 * i] : 0x54) << i;
    }
  }
}

TEST(AmstradCpcFiles, HgbWithAndWithoutHeader) {
  for (const bool header : {false, true}) {
    TConversion c = ConvertWithMode(Mode("2 512x256x1"), PictureOf("2 512x256x1"),
                                    [&](TPxDestEngineOptions &AOptions) { AOptions.SetWriteFileHeader(header); });
    const TBytes hgb = StreamBytes(*c.Streams, "hgb");
    ASSERT_EQ(hgb.size(), header ? 16512u : 16384u);
    if (header) {
      EXPECT_TRUE(CheckAmsdosHeader(SavedFiles(*c.Streams).at("hgb").data(), 16512, 2, 16384));
    }
  }
}

// The ".pph": kind, width word 384 in both modes, height, 1, inks; ".eve" and ".odd" beside it.
TEST(AmstradCpcFiles, TwoFrameHeaders) {
  for (const std::string_view mode : {"B0 192x272x8", "B1 384x272x4"}) {
    const bool b0 = mode[1] == '0';
    TConversion c = ConvertWithMode(Mode(mode), PictureOf(mode));
    std::map<std::string, TBytes> files = SavedFiles(*c.Streams);
    const TBytes &pph = files.at("pph");
    ASSERT_EQ(pph.size(), b0 ? 150u : 138u) << mode;
    EXPECT_TRUE(CheckAmsdosHeader(pph.data(), static_cast<int32_t>(pph.size()), 2, b0 ? 22 : 10));
    EXPECT_EQ(LE16(pph.data() + 21), 0x2CE0);
    EXPECT_EQ(pph[128], b0 ? 4 : 5);
    EXPECT_EQ(LE16(pph.data() + 129), 384) << mode;
    EXPECT_EQ(LE16(pph.data() + 131), 272);
    EXPECT_EQ(pph[133], 1);
    for (const char *frame : {"eve", "odd"}) {
      ASSERT_EQ(files.at(frame).size(), 26240u);
      EXPECT_TRUE(CheckAmsdosHeader(files.at(frame).data(), 26240, 2, 26112));
      EXPECT_EQ(LE16(files.at(frame).data() + 21), 0x4000);
    }
    // The result palette: a grid of 16 columns, 16 rows (B0) or 4 (B1).
    EXPECT_EQ(c.Options->GetPalette().GetCount(), b0 ? 256 : 64);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Palette modes

TEST(AmstradCpcEngines, PaletteModeRules) {
  // Mode 13 belongs to modes 1 and B1 only.
  for (const std::string_view mode : {"0 160x200x4", "0 192x272x4 overscan", "B0 192x272x8"})
    EXPECT_EQ(OSErrorCodeOf([&] {
                ConvertWithMode(Mode(mode), PictureOf(mode), [](TPxDestEngineOptions &AOptions) {
                  AOptions.SetPaletteMode(TPxPaletteMode::ColorBright);
                });
              }),
              86u)
        << mode;
  // The standard modes know no CPC Plus palette.
  EXPECT_EQ(OSErrorCodeOf([&] {
              ConvertWithMode(Mode("0 160x200x4"), PictureOf("0 160x200x4"),
                              [](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteType(ptCPCPlus); });
            }),
            87u);
  // CPC Plus with the custom palette mode converts as the colour mode and leaves the options so.
  TConversion c = ConvertWithMode(Mode("0 192x272x4 overscan"), PictureOf("0 192x272x4 overscan"),
                                  [](TPxDestEngineOptions &AOptions) {
                                    AOptions.SetPaletteType(ptCPCPlus);
                                    AOptions.SetPaletteMode(TPxPaletteMode::Custom);
                                  });
  EXPECT_EQ(c.Options->PaletteMode(), TPxPaletteMode::Color);
  EXPECT_EQ(c.Options->GetPalette().GetCount(), 16);
  EXPECT_EQ(SavedFiles(*c.Streams).count("kit"), 1u);
}

// The options follow type and mode: the working palette of the mode, a master of the 27 colours or of the
// 4096 CPC Plus colours.
TEST(AmstradCpcEngines, OptionsPalettes) {
  std::unique_ptr<TPxDestEngineOptions> options = Mode("1 384x272x2 overscan").CreateOptions();
  EXPECT_EQ(options->PaletteType(), ptCPCGateArray);
  EXPECT_EQ(options->PaletteMode(), TPxPaletteMode::ColorBright);
  EXPECT_EQ(options->ErrorDiffusion(), 80);
  EXPECT_EQ(options->GetMasterPalette().GetCount(), 27);
  const struct {
    TPxPaletteType Type;
    TPxPaletteMode Mode;
    int32_t Work, Master;
  } rows[] = {{ptCPCGateArray, TPxPaletteMode::BlackWhite, 2, 27}, {ptCPCASIC, TPxPaletteMode::Gray, 3, 27},
              {ptCPCASICRGB, TPxPaletteMode::Color, 27, 27},       {ptCPCPlus, TPxPaletteMode::Gray, 16, 4096},
              {ptCPCPlus, TPxPaletteMode::BlackWhite, 2, 4096},    {ptCPCPlus, TPxPaletteMode::Color, 0, 4096}};
  for (const auto &row : rows) {
    options->BeginUpdate();
    options->SetPaletteType(row.Type);
    options->SetPaletteMode(row.Mode);
    options->EndUpdate();
    EXPECT_EQ(options->GetPalette().GetCount(), row.Work) << int(row.Type) << " " << int(row.Mode);
    EXPECT_EQ(options->GetMasterPalette().GetCount(), row.Master) << int(row.Type) << " " << int(row.Mode);
  }
  std::unique_ptr<TPxDestEngineOptions> b0 = Mode("B0 192x272x8").CreateOptions();
  EXPECT_EQ(b0->MaxFlickering(), 100);
  EXPECT_EQ(b0->PixelAspect(), 17);
  EXPECT_FALSE(Mode("2 512x256x1").CreateOptions()->WriteFileHeader());
}

// ---------------------------------------------------------------------------------------------------------
// Pair chooser of B0

TEST(AmstradCpcPairs, ChooserRules) {
  TPxPalette256 hardware;
  FillAmstradCpcPalette(hardware, ptCPCGateArray);
  TCpcPairHistogram histogram{};
  // One flat colour: every pair with it scores the same, the first (0, 5) wins; 5 has the larger diagonal.
  histogram[5][5] = 100;
  TPxPalette256 chosen;
  ChooseCpcPairColors(histogram, 16, hardware, chosen);
  ASSERT_EQ(chosen.GetCount(), 2);
  EXPECT_GE(chosen.IndexOfStdRGB(hardware.GetStdRGB(5)), 0);
  EXPECT_GE(chosen.IndexOfStdRGB(hardware.GetStdRGB(0)), 0);
  // A pair whose second colour is present adds one entry, and the next best pair follows.
  histogram = {};
  histogram[3][3] = 50;
  histogram[3][7] = 40;
  histogram[7][7] = 1;
  histogram[10][12] = 30;
  chosen.Clear();
  chosen.AddStdRGB(hardware.GetStdRGB(7));
  ChooseCpcPairColors(histogram, 4, hardware, chosen);
  ASSERT_EQ(chosen.GetCount(), 4);
  EXPECT_EQ(chosen.GetStdRGB(0), hardware.GetStdRGB(7)); // entries present before stay first
  for (int32_t f : {3, 10, 12})
    EXPECT_GE(chosen.IndexOfStdRGB(hardware.GetStdRGB(f)), 0) << f;
  // The added entries are sorted by luminance.
  for (int32_t i = 2; i < chosen.GetCount(); ++i)
    EXPECT_LE(chosen.GetPColor(i - 1)->GetLuminance(), chosen.GetPColor(i)->GetLuminance());
  // A small palette: only its own pairs are looked at.
  TPxPalette256 three;
  for (int32_t f : {0, 13, 26})
    three.AddStdRGB(hardware.GetStdRGB(f));
  histogram = {};
  histogram[2][2] = 9;
  chosen.Clear();
  ChooseCpcPairColors(histogram, 16, three, chosen);
  EXPECT_EQ(chosen.GetCount(), 2);
}

// B0 ink choice through the engine: 16 fixed colours as they are; a flat hardware colour gives it and
// the lowest other colour (the ".pph" lists 0 for the other 14); a 17-colour fixed palette whose last
// entry dominates gives only its own entries.
TEST(AmstradCpcPairs, B0Inks) {
  TPxPalette256 hardware;
  FillAmstradCpcPalette(hardware, ptCPCGateArray);
  const TBitmap32 picture = PictureOf("B0 192x272x8");
  {
    TPxPalette256 fixed;
    for (int32_t f = 26; f >= 11; --f)
      fixed.AddStdRGB(hardware.GetStdRGB(f));
    TConversion c = ConvertWithMode(Mode("B0 192x272x8"), picture,
                                    [&](TPxDestEngineOptions &AOptions) { AOptions.SetFixedPalette(&fixed); });
    const TBytes pph = SavedFiles(*c.Streams).at("pph");
    for (int32_t i = 0; i < 16; ++i)
      EXPECT_EQ(pph[134 + i], 26 - i) << i;
  }
  {
    // A colour of the type that stores bytes, so that the picture holds it exactly.
    TPxPalette256 bytes;
    FillAmstradCpcPalette(bytes, ptCPCGateArrayRGB);
    const TPxStdRGBColor flat = bytes.GetStdRGB(9);
    const uint32_t quad = 0xFF000000u | (flat.R << 16) | (flat.G << 8) | flat.B;
    TConversion c = ConvertWithMode(Mode("B0 192x272x8"), FilledPicture(192, 272, quad),
                                    [](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteType(ptCPCGateArrayRGB); });
    const TBytes pph = SavedFiles(*c.Streams).at("pph");
    TBytes inks = Range(pph, 134, 16);
    std::sort(inks.begin(), inks.begin() + 2);
    EXPECT_EQ(inks, (TBytes{0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  }
  {
    // 17 colours; the picture is the last one.
    TPxPalette256 fixed;
    for (int32_t f = 0; f < 17; ++f)
      fixed.AddStdRGB(hardware.GetStdRGB(f + 10));
    const TPxStdRGBColor last = hardware.GetStdRGB(26);
    TConversion c = ConvertWithMode(Mode("B0 192x272x8"),
                                    FilledPicture(192, 272, 0xFF000000u | (last.R << 16) | (last.G << 8) | last.B),
                                    [&](TPxDestEngineOptions &AOptions) { AOptions.SetFixedPalette(&fixed); });
    const TBytes pph = SavedFiles(*c.Streams).at("pph");
    int32_t named = 0;
    for (int32_t i = 0; i < 16; ++i)
      if (pph[134 + i] != 0) {
        ++named;
        EXPECT_GE(pph[134 + i], 10) << i;
      }
    EXPECT_EQ(named, 2);
  }
}

// The inks of B0 and B1 are the hardware colours' sRGB bytes: the pair grid's diagonal (each ink mixed with
// itself) holds colours made from bytes, not the measured levels of the linear palette types; a fixed
// palette given by the user stays as it was.
TEST(AmstradCpcPairs, InksAreTheColoursOfTheirBytes) {
  const struct {
    std::string_view Mode;
    TPxPaletteType Type;
    TPxPaletteMode PaletteMode;
  } rows[] = {
      {"B0 192x272x8", ptCPCGateArray, TPxPaletteMode::Color},
      {"B0 192x272x8", ptCPCASIC, TPxPaletteMode::Gray},
      {"B1 384x272x4", ptCPCGateArray, TPxPaletteMode::Gray},
  };
  for (const auto &row : rows) {
    const std::string what = std::string(row.Mode) + " type " + std::to_string(row.Type);
    TConversion c = ConvertWithMode(Mode(row.Mode), PhotoOf(row.Mode), [&](TPxDestEngineOptions &AOptions) {
      AOptions.SetPaletteType(row.Type);
      AOptions.SetPaletteMode(row.PaletteMode);
    });
    TPxPalette256 hardware;
    FillAmstradCpcPalette(hardware, row.Type);
    const TBytes pph = SavedFiles(*c.Streams).at("pph");
    const int32_t inks = row.Mode[1] == '0' ? 16 : 4;
    TPxPalette256 &grid = c.Options->GetPalette();
    int32_t measured = 0;
    for (int32_t i = 0; i < inks && !grid.GetPColor(i * 16 + i)->Excluded; ++i) {
      const TPxStdRGBColor bytes = hardware.GetStdRGB(pph[134 + i]);
      EXPECT_EQ(grid.GetStdRGB(i * 16 + i), bytes) << what << " ink " << i;
      TPxPalette256 fromBytes;
      fromBytes.AddStdRGB(bytes);
      EXPECT_EQ(grid.GetLinRGB(i * 16 + i), fromBytes.GetLinRGB(0)) << what << " ink " << i;
      measured += hardware.GetLinRGB(pph[134 + i]) == fromBytes.GetLinRGB(0) ? 0 : 1;
    }
    EXPECT_GT(measured, 0) << what << ": no ink whose measured level differs from its bytes' colour";
  }

  TPxPalette256 hardware, fixed;
  FillAmstradCpcPalette(hardware, ptCPCGateArray);
  for (int32_t f = 26; f >= 11; --f)
    fixed.AddStdRGB(hardware.GetStdRGB(f));
  TConversion c = ConvertWithMode(Mode("B0 192x272x8"), PictureOf("B0 192x272x8"),
                                  [&](TPxDestEngineOptions &AOptions) { AOptions.SetFixedPalette(&fixed); });
  TPxPalette256 &kept = c.Options->GetFixedPalette();
  ASSERT_EQ(kept.GetCount(), 16);
  for (int32_t i = 0; i < 16; ++i)
    EXPECT_EQ(kept.GetLinRGB(i), fixed.GetLinRGB(i)) << i;
}

// ---------------------------------------------------------------------------------------------------------
// Round trip: every file opens again with the preview's indices and colours

TEST(AmstradCpcRoundTrip, EveryModeAndPaletteMode) {
  const struct {
    std::string_view Mode;
    TPxPaletteType Type;
    TPxPaletteMode PaletteMode;
    const char *Drop; // a companion deleted before reopening
  } rows[] = {
      {"0 160x200x4", ptCPCGateArray, TPxPaletteMode::Color, ""},
      {"0 160x200x4", ptCPCASICRGB, TPxPaletteMode::BlackWhite, ""},
      {"0 160x200x4", ptCPCGateArrayRGB, TPxPaletteMode::Gray, "pal"},
      {"0 160x200x4", ptCPCASIC, TPxPaletteMode::Custom, ""},
      {"1 320x200x2", ptCPCGateArray, TPxPaletteMode::ColorBright, ""},
      {"1 320x200x2", ptCPCGateArray, TPxPaletteMode::Gray, ""},
      {"1 320x200x2", ptCPCASIC, TPxPaletteMode::Color, "pal"},
      {"2 640x200x1", ptCPCGateArrayRGB, TPxPaletteMode::Color, ""},
      {"0 192x272x4 overscan", ptCPCGateArray, TPxPaletteMode::Color, ""},
      {"0 192x272x4 overscan", ptCPCASIC, TPxPaletteMode::Gray, "pal"},
      {"0 192x272x4 overscan", ptCPCPlus, TPxPaletteMode::Color, ""},
      {"0 192x272x4 overscan", ptCPCPlus, TPxPaletteMode::Gray, "kit"},
      {"1 384x272x2 overscan", ptCPCPlus, TPxPaletteMode::ColorBright, ""},
      {"1 384x272x2 overscan", ptCPCPlus, TPxPaletteMode::BlackWhite, "kit"},
      {"1 384x272x2 overscan", ptCPCGateArrayRGB, TPxPaletteMode::ColorBright, ""},
      {"2 768x272x1 overscan", ptCPCASICRGB, TPxPaletteMode::Color, "pal"},
      {"2 512x256x1", ptCPCGateArray, TPxPaletteMode::Color, ""},
      {"B0 192x272x8", ptCPCGateArray, TPxPaletteMode::Color, ""},
      {"B0 192x272x8", ptCPCASIC, TPxPaletteMode::Gray, ""},
      {"B0 192x272x8", ptCPCGateArrayRGB, TPxPaletteMode::Custom, ""},
      {"B1 384x272x4", ptCPCGateArray, TPxPaletteMode::ColorBright, ""},
      {"B1 384x272x4", ptCPCASICRGB, TPxPaletteMode::Color, ""},
      {"B1 384x272x4", ptCPCGateArray, TPxPaletteMode::Gray, ""},
  };
  for (const auto &row : rows) {
    const std::string what = std::string(row.Mode) + " type " + std::to_string(row.Type) + " palette mode " +
                             std::to_string(static_cast<int>(row.PaletteMode)) + " without " + row.Drop;
    TConversion c = ConvertWithMode(Mode(row.Mode), PictureOf(row.Mode), [&](TPxDestEngineOptions &AOptions) {
      AOptions.SetPaletteType(row.Type);
      AOptions.SetPaletteMode(row.PaletteMode);
      if (row.PaletteMode == TPxPaletteMode::Custom) {
        TPxColorSet set{};
        for (int32_t f : {0, 3, 6, 13, 20, 26})
          set[static_cast<size_t>(f)] = 1;
        AOptions.SetCustomColorSet1(set);
      }
      AOptions.SetWriteFileHeader(true);
    });
    std::map<std::string, TBytes> files = SavedFiles(*c.Streams);
    files.erase(row.Drop);
    const std::string main = StreamExtensions(*c.Streams).front();
    // The readers' palette types are the 27-colour ones; a CPC Plus picture shows its own colours.
    std::unique_ptr<TPxBitmap> read = Reopen(files, main, row.Type);
    ASSERT_TRUE(read) << what;
    const bool twoFrames = main == "pph";
    if (twoFrames) {
      EXPECT_EQ(CompareMixes(*c.Preview, *read), "") << what;
    } else if (row.Mode[0] == '2' && main == "scr") {
      // A black-and-white preview of the screen's two inks.
      EXPECT_EQ(CompareIndices(*c.Preview, *read), "") << what;
    } else {
      EXPECT_EQ(CompareShown(*c.Preview, *read), "") << what;
    }
    if (twoFrames) {
      // The preview numbers pairs i x D + j, the reader A x 16 + B (B0) or A x 4 + B (B1); the frames
      // hold the same inks (compared above).
      const int32_t n = row.Mode[1] == '0' ? 16 : 4;
      const TPxBitmap &a = read->Frames()->GetBitmap(0), &b = read->Frames()->GetBitmap(1);
      for (int32_t y = 0; y < read->Height(); y += 7)
        for (int32_t x = 0; x < read->Width(); ++x)
          ASSERT_EQ(read->GetPixel(x, y), a.GetPixel(x, y) * n + b.GetPixel(x, y)) << what;
    }
  }
}

// ---------------------------------------------------------------------------------------------------------
// Every mode's native files, companions included, as the developer tool converts a photo

TEST(AmstradCpcTool, FileSizesOfEveryMode) {
  const struct {
    std::string_view Mode;
    std::vector<std::string> Options;
    std::map<std::string, uintmax_t> Sizes;
  } rows[] = {
      {"0 160x200x4", {}, {{"scr", 16512}, {"pal", 367}}},
      {"0 192x272x4 overscan", {}, {{"scr", 32400}, {"pal", 367}}},
      {"0 192x272x4 overscan", {"PaletteType=20"}, {{"scr", 32400}, {"kit", 160}}},
      {"1 320x200x2", {}, {{"scr", 16512}, {"pal", 367}}},
      {"1 384x272x2 overscan", {}, {{"scr", 32400}, {"pal", 367}}},
      {"2 640x200x1", {}, {{"scr", 16512}, {"pal", 367}}},
      {"2 768x272x1 overscan", {}, {{"scr", 32400}, {"pal", 367}}},
      {"2 512x256x1", {}, {{"hgb", 16384}}},
      {"2 512x256x1", {"WriteFileHeader=1"}, {{"hgb", 16512}}},
      {"B0 192x272x8", {}, {{"pph", 150}, {"eve", 26240}, {"odd", 26240}}},
      {"B1 384x272x4", {}, {{"pph", 138}, {"eve", 26240}, {"odd", 26240}}},
  };
  for (const auto &row : rows)
    EXPECT_EQ(
        CheckNativeFiles(ConvertTestPicture(std::string(Platform), std::string(row.Mode), row.Options, "fruits.jpg"),
                         row.Sizes),
        "")
        << row.Mode;
}
