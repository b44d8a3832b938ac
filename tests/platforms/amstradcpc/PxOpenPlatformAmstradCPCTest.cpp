// The Amstrad CPC readers on hand-built files: what each reader offers (companions included), the
// palettes of ".pal", ".kit" and embedded words, Mode 5 pens per segment, Mode R's shifted frames and the
// two-frame pictures, and the committed fixtures.
#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxEngineRegistry.h"
#include "PxPalette.h"
#include "PxPlatformAmstradCPC.h"
#include "PxSourceEngines.h"
#include "ReaderExercise.h"
#include "ReaderTestSupport.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

TBytes WithHeader(uint8_t AType, uint16_t ALoad, uint16_t AEntry, const TBytes &AData) {
  TBytes file(128);
  InitAmsdosHeader(file.data(), AType, ALoad, static_cast<uint16_t>(AData.size()), AEntry);
  SetAmsdosFileName(file.data(), "test.bin");
  SetAmsdosChecksum(file.data());
  file.insert(file.end(), AData.begin(), AData.end());
  return file;
}

void Reseal(TBytes &AFile) {
  SetAmsdosChecksum(AFile.data());
}

// A standard screen of mode AMode whose inks are firmware 0, 1, ..., 15, pixels a pattern.
TBytes StandardScreen(uint8_t AMode, int32_t ASize = 16384) {
  TBytes data(static_cast<size_t>(ASize));
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<uint8_t>(i * 7 + i / 80);
  data[CpcScreenModeOffset] = AMode;
  for (int32_t i = 0; i < 16; ++i)
    data[static_cast<size_t>(CpcScreenInkOffset + i)] = static_cast<uint8_t>(i);
  return WithHeader(2, 0xC000, 0xC7D0, data);
}

// A standard screen whose gap holds the mode byte AMode and 16 inks AInk (both 0: the empty gap that tools
// saving the bare screen leave); the pixels StandardScreen's pattern, or every byte APixels when given.
TBytes BareGapScreen(uint8_t AMode, uint8_t AInk = 0, int32_t APixels = -1) {
  TBytes file = StandardScreen(AMode);
  if (APixels >= 0)
    std::fill(file.begin() + 128, file.end(), static_cast<uint8_t>(APixels));
  file[128 + CpcScreenModeOffset] = AMode;
  std::fill_n(file.begin() + 128 + CpcScreenInkOffset, 16, AInk);
  return file;
}

TBytes PalFile(uint8_t AMode, uint8_t AFirstInk) {
  TBytes data(239);
  data[0] = AMode;
  for (int32_t i = 0; i < 16; ++i)
    std::memset(data.data() + 3 + 12 * i, 0x40 + ((AFirstInk + i) & 31), 12);
  return WithHeader(2, 0x8809, 0x8809, data);
}

TBytes KitFile(uint16_t AFirstWord) {
  TBytes data(32);
  for (int32_t i = 0; i < 16; ++i) {
    const uint16_t w = static_cast<uint16_t>((AFirstWord + 0x111 * i) & 0xFFF);
    data[static_cast<size_t>(2 * i)] = static_cast<uint8_t>(w);
    data[static_cast<size_t>(2 * i + 1)] = static_cast<uint8_t>(w >> 8);
  }
  return WithHeader(2, 0x8809, 0x8809, data);
}

TBytes OverscanScreen(uint8_t AMode, uint8_t AKind) {
  TBytes data(32272);
  for (size_t i = 144; i < data.size(); ++i)
    data[i] = static_cast<uint8_t>(i * 13);
  std::memcpy(data.data(), CpcOverscanLoader(), 144);
  data[20] = static_cast<uint8_t>(14 + AMode);
  data[60] = AKind;
  for (int32_t i = 0; i < 16; ++i) {
    data[static_cast<size_t>(32144 + i)] = static_cast<uint8_t>(0x40 + i);
    data[static_cast<size_t>(1681 + 2 * i)] = static_cast<uint8_t>(0x21 * i);
    data[static_cast<size_t>(1682 + 2 * i)] = static_cast<uint8_t>(i & 15);
  }
  return WithHeader(0, 0x0170, 0, data);
}

// A ".pph" of kind AKind, width value AW and height AH with ".eve" and ".odd".
std::map<std::string, TBytes> TwoFrame(uint8_t AKind, uint16_t AW, uint16_t AH) {
  const int32_t inks = AKind == 5 ? 4 : 16;
  TBytes pph(static_cast<size_t>(6 + inks));
  pph[0] = AKind;
  pph[1] = static_cast<uint8_t>(AW);
  pph[2] = static_cast<uint8_t>(AW >> 8);
  pph[3] = static_cast<uint8_t>(AH);
  pph[4] = static_cast<uint8_t>(AH >> 8);
  pph[5] = 1;
  for (int32_t i = 0; i < inks; ++i)
    pph[static_cast<size_t>(6 + i)] = static_cast<uint8_t>(26 - i);
  TBytes eve(static_cast<size_t>(AW * AH / 4)), odd(eve.size());
  for (size_t i = 0; i < eve.size(); ++i) {
    eve[i] = static_cast<uint8_t>(i * 37 + 5);
    odd[i] = static_cast<uint8_t>(i * 11 + 200);
  }
  return {{"pph", WithHeader(2, 0x2CE0, 0, pph)},
          {"eve", WithHeader(2, 0x4000, 0, eve)},
          {"odd", WithHeader(2, 0x4000, 0, odd)}};
}

// A source named "pic.<AMain>" with the other files of AFiles beside it.
struct TSource {
  std::vector<TPxLoadSourceRec> Companions;
  std::unique_ptr<TPxCompanionLoadSource> Source;
  TSource(const std::map<std::string, TBytes> &AFiles, const std::string &AMain, const std::string &AName = "pic") {
    for (const auto &[extension, bytes] : AFiles)
      if (extension != AMain)
        Companions.push_back(
            {AName + "." + extension, "." + extension, bytes.data(), static_cast<int32_t>(bytes.size())});
    const TBytes &main = AFiles.at(AMain);
    Source = std::make_unique<TPxCompanionLoadSource>(AName + "." + AMain, main.data(),
                                                      static_cast<int32_t>(main.size()), Companions);
  }
};

// The CPC offers, "ClassName:flags" without the common prefix.
std::vector<std::string> CpcOffers(const std::map<std::string, TBytes> &AFiles, const std::string &AMain) {
  TSource source(AFiles, AMain);
  std::vector<std::string> offers;
  for (const TPxSourceEngineClass *reader : RegisteredReaders()) {
    const std::string_view name = reader->ClassName();
    if (name.rfind("TPxAmstradCPC", 0) != 0)
      continue;
    if (const uint8_t flags = reader->CanOpen(*source.Source))
      offers.push_back(std::string(name.substr(13)) + ":" + std::to_string(flags));
  }
  return offers;
}

// The engine of reader AClass on the files.
struct TOpened {
  std::map<std::string, TBytes> Files; // owned: the source points into them
  TSource Source;
  std::unique_ptr<TPxSourceEngine> Engine;
  std::unique_ptr<TPxBitmap> Bitmap;
  TOpened(const std::map<std::string, TBytes> &AFiles, const std::string &AMain, std::string_view AClass)
      : Files(AFiles), Source(Files, AMain) {
    for (const TPxSourceEngineClass *reader : RegisteredReaders())
      if (reader->ClassName() == AClass)
        Engine = reader->Create(*Source.Source);
    if (Engine)
      Bitmap = Engine->GetBitmap();
  }
};

// What opening "pic.<AMain>" tells the user while its companion of extension ACut is cut to ALength bytes
// (-1: there but unreadable): the first offer's class (without "TPxAmstradCPC") and what it says of a
// companion it does without; or, when nothing opens it, no class and the refusal.
struct TTold {
  std::string Class, Text;
};

TTold OpenWithCut(const std::map<std::string, TBytes> &AFiles, const std::string &AMain, const std::string &ACut,
                  int32_t ALength) {
  std::vector<TPxLoadSourceRec> companions;
  for (const auto &[extension, bytes] : AFiles) {
    if (extension == AMain)
      continue;
    const TPxLoadSourceRec file{"pic." + extension, "." + extension, bytes.data(), static_cast<int32_t>(bytes.size())};
    companions.push_back(extension == ACut ? CompanionCutTo(file, ALength) : file);
  }
  const TBytes &main = AFiles.at(AMain);
  TPxCompanionLoadSource source("pic." + AMain, main.data(), static_cast<int32_t>(main.size()), companions);
  const TFirstOffer opened = OpenFirstOffer(source);
  return {opened.ClassName.empty() ? "" : opened.ClassName.substr(13), opened.Refusal + opened.EarlyEnd};
}

TPxStdRGBColor Firmware(int32_t AFirmware, TPxPaletteType AType = ptCPCGateArray) {
  TPxPalette256 palette;
  FillAmstradCpcPalette(palette, AType);
  return palette.GetStdRGB(AFirmware);
}

} // namespace

// # Amstrad CPC

TEST(AmstradCpcReaders, RegistrationOrder) {
  std::vector<std::string> names;
  for (const TPxSourceEngineClass *reader : RegisteredReaders())
    if (reader->ClassName().rfind("TPxAmstradCPC", 0) == 0)
      names.emplace_back(reader->ClassName().substr(13));
  EXPECT_EQ(names, (std::vector<std::string>{"Mode0SourceEngine", "Mode0ExSourceEngine", "Mode1SourceEngine",
                                             "Mode1ExSourceEngine", "Mode2SourceEngine", "Mode2ExSourceEngine",
                                             "Mode2HGBSourceEngine", "Mode5SourceEngine", "ModeRSourceEngine",
                                             "ModeB0SourceEngine", "ModeB1SourceEngine"}));
}

// What is offered for each kind of file and companion.
TEST(AmstradCpcReaders, Offers) {
  std::map<std::string, TBytes> bad5 = TwoFrame(4, 384, 272);
  bad5["pph"][128 + 5] = 2;
  Reseal(bad5["pph"]);
  std::map<std::string, TBytes> badWidth = TwoFrame(4, 382, 4);
  std::map<std::string, TBytes> shortFrame = TwoFrame(5, 8, 8);
  shortFrame["odd"].pop_back();
  TBytes wrongLoad = StandardScreen(0);
  wrongLoad[22] = 0x80;
  Reseal(wrongLoad);
  TBytes hgbHeader = WithHeader(2, 0, 0, TBytes(16384, 0x55));
  TBytes palBadZero = PalFile(1, 0);
  palBadZero[129] = 1;
  Reseal(palBadZero);
  TBytes kitBad = KitFile(0x0123);
  kitBad[128 + 31] = 0x10;
  Reseal(kitBad);
  // A 16512-byte file of type 2 and length 16384 is also a ".hgb" with a header under another extension.
  const std::string Hgb9 = "Mode2HGBSourceEngine:9";
  const struct {
    const char *What;
    std::map<std::string, TBytes> Files;
    std::string Main;
    std::vector<std::string> Expected;
  } rows[] = {
      {"standard by its mode byte", {{"scr", StandardScreen(0)}}, "scr", {"Mode0SourceEngine:11", Hgb9}},
      {"another extension", {{"bin", StandardScreen(2)}}, "bin", {"Mode2SourceEngine:9", Hgb9}},
      {"16464 bytes", {{"scr", StandardScreen(1, 16336)}}, "scr", {"Mode1SourceEngine:11"}},
      {"the .pal decides the mode",
       {{"scr", StandardScreen(0)}, {"pal", PalFile(1, 0)}},
       "scr",
       {"Mode1SourceEngine:11", Hgb9}},
      // A .pal or .kit that cannot be used is left out: the screen is offered as it is without one.
      {"a bad .pal is left out",
       {{"scr", StandardScreen(1)}, {"pal", palBadZero}},
       "scr",
       {"Mode1SourceEngine:11", Hgb9}},
      // An empty gap (mode byte and inks zero) names no mode: the three fit alike.
      {"empty gap",
       {{"scr", BareGapScreen(0)}},
       "scr",
       {"Mode0SourceEngine:11", "Mode1SourceEngine:11", "Mode2SourceEngine:11", Hgb9}},
      {"empty gap, another extension",
       {{"bin", BareGapScreen(0)}},
       "bin",
       {"Mode0SourceEngine:9", "Mode1SourceEngine:9", "Mode2SourceEngine:9", Hgb9}},
      {"empty gap, blank screen",
       {{"scr", BareGapScreen(0, 0, 0)}},
       "scr",
       {"Mode0SourceEngine:11", "Mode1SourceEngine:11", "Mode2SourceEngine:11", Hgb9}},
      // Any other gap is what the file states: its mode byte names the mode, whatever its inks.
      {"mode byte 1, inks all 13", {{"scr", BareGapScreen(1, 13)}}, "scr", {"Mode1SourceEngine:11", Hgb9}},
      {"mode byte 0, inks all 13", {{"scr", BareGapScreen(0, 13)}}, "scr", {"Mode0SourceEngine:11", Hgb9}},
      {"mode byte 2, inks zero", {{"scr", BareGapScreen(2)}}, "scr", {"Mode2SourceEngine:11", Hgb9}},
      {"no mode's byte, inks zero", {{"bin", BareGapScreen(7)}}, "bin", {Hgb9}},
      {"a .pal names the mode of a bare screen",
       {{"scr", BareGapScreen(0)}, {"pal", PalFile(1, 0)}},
       "scr",
       {"Mode1SourceEngine:11", Hgb9}},
      {"load address", {{"scr", wrongLoad}}, "scr", {Hgb9}},
      {"overscan 27 colours", {{"scr", OverscanScreen(1, 0)}}, "scr", {"Mode1ExSourceEngine:11"}},
      {"overscan embedded words", {{"scr", OverscanScreen(0, 1)}}, "scr", {"Mode0ExSourceEngine:11"}},
      {"overscan kind 2", {{"scr", OverscanScreen(0, 2)}}, "scr", {}},
      {"overscan with .kit",
       {{"scr", OverscanScreen(2, 1)}, {"kit", KitFile(0x0123)}},
       "scr",
       {"Mode2ExSourceEngine:11"}},
      {"a .kit needs kind 1", {{"scr", OverscanScreen(2, 0)}, {"kit", KitFile(0x0123)}}, "scr", {}},
      {"a bad .kit is left out", {{"scr", OverscanScreen(2, 1)}, {"kit", kitBad}}, "scr", {"Mode2ExSourceEngine:11"}},
      {"a bad .kit is left out, kind 0",
       {{"scr", OverscanScreen(2, 0)}, {"kit", kitBad}},
       "scr",
       {"Mode2ExSourceEngine:11"}},
      {"overscan .pal", {{"scr", OverscanScreen(2, 7)}, {"pal", PalFile(0, 3)}}, "scr", {"Mode0ExSourceEngine:11"}},
      {"raw .hgb", {{"hgb", TBytes(16384, 0x0F)}}, "hgb", {"Mode2HGBSourceEngine:10"}},
      {"raw .bin of 16384", {{"bin", TBytes(16384, 0x0F)}}, "bin", {"Mode2HGBSourceEngine:8"}},
      {".hgb with header", {{"hgb", hgbHeader}}, "hgb", {"Mode2HGBSourceEngine:11"}},
      {"Mode 5", {{"cm5", TBytes(2049, 0x54)}, {"gfx", TBytes(18432)}}, "cm5", {"Mode5SourceEngine:10"}},
      {"Mode 5 other extension", {{"cm6", TBytes(2049, 0x54)}, {"gfx", TBytes(18432)}}, "cm6", {}},
      {"Mode 5 short .gfx", {{"cm5", TBytes(2049, 0x54)}, {"gfx", TBytes(18431)}}, "cm5", {}},
      {"Mode R", TwoFrame(3, 16, 4), "pph", {"ModeRSourceEngine:11"}},
      {"B0", TwoFrame(4, 384, 272), "pph", {"ModeB0SourceEngine:11"}},
      {"B1", TwoFrame(5, 384, 272), "pph", {"ModeB1SourceEngine:11"}},
      {"data byte 5", bad5, "pph", {}},
      {"width not a multiple of 4", badWidth, "pph", {}},
      {"short frame file", shortFrame, "pph", {}},
  };
  for (const auto &row : rows)
    EXPECT_EQ(CpcOffers(row.Files, row.Main), row.Expected) << row.What;
}

// The ranked offers of a standard screen (all registered readers, best first): with an empty gap the three
// modes rank alike, in their order, above the raw ".hgb" reading of the same bytes; a gap that names its
// mode puts that mode first.
TEST(AmstradCpcReaders, RankedOffersOfAStandardScreen) {
  const struct {
    const char *What;
    std::string Name;
    TBytes File;
    std::vector<std::string> Offers;
  } cases[] = {
      {"empty gap",
       "pic.scr",
       BareGapScreen(0),
       {"TPxAmstradCPCMode0SourceEngine:11", "TPxAmstradCPCMode1SourceEngine:11", "TPxAmstradCPCMode2SourceEngine:11",
        "TPxAmstradCPCMode2HGBSourceEngine:9"}},
      {"empty gap, another extension",
       "pic.bin",
       BareGapScreen(0),
       {"TPxAmstradCPCMode0SourceEngine:9", "TPxAmstradCPCMode1SourceEngine:9", "TPxAmstradCPCMode2SourceEngine:9",
        "TPxAmstradCPCMode2HGBSourceEngine:9"}},
      {"mode byte 1, inks all 13",
       "pic.scr",
       BareGapScreen(1, 13),
       {"TPxAmstradCPCMode1SourceEngine:11", "TPxAmstradCPCMode2HGBSourceEngine:9"}},
      // A mode 1 picture saved with an empty gap, and the same whose gap states mode 1 and inks all 13.
      {"bare-gap.scr",
       "bare-gap.scr",
       ReadTestFile("amstradcpc/bare-gap.scr"),
       {"TPxAmstradCPCMode0SourceEngine:11", "TPxAmstradCPCMode1SourceEngine:11", "TPxAmstradCPCMode2SourceEngine:11",
        "TPxAmstradCPCMode2HGBSourceEngine:9"}},
      {"one-ink-gap.scr",
       "one-ink-gap.scr",
       ReadTestFile("amstradcpc/one-ink-gap.scr"),
       {"TPxAmstradCPCMode1SourceEngine:11", "TPxAmstradCPCMode2HGBSourceEngine:9"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Offers(c.Name, c.File), c.Offers) << c.What;
}

TEST(AmstradCpcReaders, StandardPalettes) {
  // Without .pal: the firmware inks of the file.
  TOpened plain({{"scr", StandardScreen(0)}}, "scr", "TPxAmstradCPCMode0SourceEngine");
  ASSERT_TRUE(plain.Bitmap);
  EXPECT_EQ(plain.Engine->Description, "Amstrad CPC 160x200x4 Mode 0 image");
  EXPECT_EQ(plain.Engine->PixelAspect, 17);
  EXPECT_EQ(plain.Engine->PaletteTypes.size(), 4u);
  ASSERT_EQ(plain.Engine->Palette->GetCount(), 16);
  for (int32_t i = 0; i < 16; ++i)
    EXPECT_EQ(plain.Engine->Palette->GetStdRGB(i), Firmware(i)) << i;
  // The pixels: mode 0 packing of the screen bytes.
  const TBytes scr = StandardScreen(0);
  EXPECT_EQ(plain.Bitmap->GetPixel(3, 9), CpcMode0Pixel(scr[128 + 2048 + 80 + 1], 1));
  // With .pal: hardware numbers, in the type chosen.
  TOpened withPal({{"scr", StandardScreen(1)}, {"pal", PalFile(1, 4)}}, "scr", "TPxAmstradCPCMode1SourceEngine");
  withPal.Engine->PaletteType = ptCPCASICRGB;
  withPal.Bitmap = withPal.Engine->GetBitmap();
  ASSERT_EQ(withPal.Engine->Palette->GetCount(), 4);
  EXPECT_EQ(withPal.Engine->Palette->GetStdRGB(0), Firmware(CpcFirmwareNumber(0x44), ptCPCASICRGB));
  EXPECT_EQ(withPal.Engine->Palette->GetStdRGB(3), Firmware(CpcFirmwareNumber(0x47), ptCPCASICRGB));
  // A firmware number of 27 or more shows colour 0.
  TBytes wild = StandardScreen(2);
  wild[128 + CpcScreenInkOffset + 1] = 200;
  TOpened mode2({{"scr", wild}}, "scr", "TPxAmstradCPCMode2SourceEngine");
  ASSERT_TRUE(mode2.Bitmap);
  EXPECT_EQ(mode2.Engine->Palette->GetStdRGB(1), Firmware(0));
  EXPECT_EQ(mode2.Engine->PixelAspect, 1);
  // The short file decodes as the full one.
  TOpened full({{"scr", StandardScreen(1)}}, "scr", "TPxAmstradCPCMode1SourceEngine");
  TOpened cut({{"scr", StandardScreen(1, 16336)}}, "scr", "TPxAmstradCPCMode1SourceEngine");
  ASSERT_TRUE(cut.Bitmap);
  EXPECT_EQ(CompareBitmaps(*full.Bitmap, *cut.Bitmap), "");
}

// A standard screen whose gap is empty shows the inks the firmware sets at power-on, in whichever mode it
// is opened, and says so in its note; any other gap shows its own inks, also when they are all one colour.
TEST(AmstradCpcReaders, EmptyGapShowsThePowerOnInks) {
  // The default inks of the CPC 464 user manual (INK): blue, bright yellow, bright cyan, bright red, bright
  // white, black, bright blue, bright magenta, cyan, yellow, pastel blue, pink, bright green, pastel green,
  // and the first colours of the two flashing pens.
  const std::vector<int32_t> powerOn{1, 24, 20, 6, 26, 0, 2, 8, 10, 12, 14, 16, 18, 22, 1, 16};
  const struct {
    const char *What;
    TBytes File;
    const char *Class;
    std::vector<int32_t> Inks;
    bool PowerOn;
  } cases[] = {
      {"empty gap, mode 0", BareGapScreen(0), "TPxAmstradCPCMode0SourceEngine", powerOn, true},
      {"empty gap, mode 1", BareGapScreen(0), "TPxAmstradCPCMode1SourceEngine", {1, 24, 20, 6}, true},
      {"empty gap, blank screen in mode 2", BareGapScreen(0, 0, 0), "TPxAmstradCPCMode2SourceEngine", {1, 24}, true},
      {"inks all 13", BareGapScreen(1, 13), "TPxAmstradCPCMode1SourceEngine", {13, 13, 13, 13}, false},
      {"inks all 9, one pen", BareGapScreen(1, 9, 0), "TPxAmstradCPCMode1SourceEngine", {9, 9, 9, 9}, false},
      {"mode byte 2, inks zero", BareGapScreen(2), "TPxAmstradCPCMode2SourceEngine", {0, 0}, false},
      {"inks in the gap", StandardScreen(1), "TPxAmstradCPCMode1SourceEngine", {0, 1, 2, 3}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    TOpened opened({{"scr", c.File}}, "scr", c.Class);
    ASSERT_TRUE(opened.Bitmap);
    EXPECT_EQ(opened.Engine->Note, c.PowerOn ? "Shown in the power-on inks, as the file stores none" : "");
    ASSERT_EQ(opened.Engine->Palette->GetCount(), static_cast<int32_t>(c.Inks.size()));
    for (size_t i = 0; i < c.Inks.size(); ++i)
      EXPECT_EQ(opened.Engine->Palette->GetStdRGB(static_cast<int32_t>(i)), Firmware(c.Inks[i])) << i;
  }
  // The mode 1 picture: four pixels a byte.
  const TBytes scr = BareGapScreen(0);
  TOpened mode1({{"scr", scr}}, "scr", "TPxAmstradCPCMode1SourceEngine");
  ASSERT_TRUE(mode1.Bitmap);
  EXPECT_EQ(mode1.Bitmap->Width(), 320);
  EXPECT_EQ(mode1.Bitmap->GetPixel(9, 9), CpcMode1Pixel(scr[128 + 2048 + 80 + 2], 1));
  // A ".pal" gives the inks: no note.
  TOpened withPal({{"scr", scr}, {"pal", PalFile(1, 0)}}, "scr", "TPxAmstradCPCMode1SourceEngine");
  ASSERT_TRUE(withPal.Bitmap);
  EXPECT_EQ(withPal.Engine->Note, "");
}

TEST(AmstradCpcReaders, OverscanPalettes) {
  // Hardware numbers of the file; rows from 128 on 14336 bytes further.
  TOpened inks({{"scr", OverscanScreen(0, 0)}}, "scr", "TPxAmstradCPCMode0ExSourceEngine");
  ASSERT_TRUE(inks.Bitmap);
  EXPECT_EQ(inks.Engine->Description, "Amstrad CPC 192x272x4 Mode 0 Overscan image");
  EXPECT_EQ(inks.Engine->Palette->GetStdRGB(4), Firmware(CpcFirmwareNumber(0x44)));
  const TBytes scr = OverscanScreen(0, 0);
  EXPECT_EQ(inks.Bitmap->GetPixel(5, 128), CpcMode0Pixel(scr[128 + 144 + 14336 + 16 * 96 + 2], 1));
  EXPECT_EQ(inks.Bitmap->GetPixel(5, 127), CpcMode0Pixel(scr[128 + 144 + 7 * 2048 + 15 * 96 + 2], 1));
  // Embedded words: 12-bit colours, no palette types.
  TOpened words({{"scr", OverscanScreen(1, 1)}}, "scr", "TPxAmstradCPCMode1ExSourceEngine");
  ASSERT_TRUE(words.Bitmap);
  EXPECT_TRUE(words.Engine->PaletteTypes.empty());
  // Word 3 = 0x0363: green 3, red 6, blue 3.
  EXPECT_EQ(words.Engine->Palette->GetStdRGB(3), (TPxStdRGBColor{6 * 17, 3 * 17, 3 * 17}));
  // A .kit comes before the embedded words.
  TOpened kit({{"scr", OverscanScreen(1, 1)}, {"kit", KitFile(0x0F00)}}, "scr", "TPxAmstradCPCMode1ExSourceEngine");
  ASSERT_TRUE(kit.Bitmap);
  EXPECT_EQ(kit.Engine->Palette->GetStdRGB(0), (TPxStdRGBColor{0, 255, 0}));
}

TEST(AmstradCpcReaders, Hgb) {
  TBytes raw(16384);
  raw[2048 + 64] = 0x80; // line 9, column 0
  TOpened plain({{"hgb", raw}}, "hgb", "TPxAmstradCPCMode2HGBSourceEngine");
  TOpened headed({{"hgb", WithHeader(2, 0, 0, raw)}}, "hgb", "TPxAmstradCPCMode2HGBSourceEngine");
  ASSERT_TRUE(plain.Bitmap && headed.Bitmap);
  EXPECT_EQ(plain.Bitmap->GetPixel(0, 9), 1);
  EXPECT_EQ(plain.Bitmap->GetPixel(1, 9), 0);
  EXPECT_EQ(CompareBitmaps(*plain.Bitmap, *headed.Bitmap), "");
  EXPECT_TRUE(plain.Engine->PaletteTypes.empty());
  EXPECT_EQ(plain.Engine->Description, "Amstrad CPC 512x256x1 HGB image");
}

// Pen 3 for the picture, pens 2 and 1 per line, pen 0 per 48-pixel segment.
TEST(AmstradCpcReaders, Mode5Pens) {
  TBytes cm5(2049), gfx(18432);
  cm5[0] = 0x4B; // firmware 26
  for (int32_t y = 0; y < 256; ++y) {
    cm5[static_cast<size_t>(1 + 8 * y)] = 0x4C;     // pen 2: firmware 6
    cm5[static_cast<size_t>(1 + 8 * y + 1)] = 0x44; // pen 1: firmware 1
    for (int32_t s = 0; s < 6; ++s)
      cm5[static_cast<size_t>(1 + 8 * y + 2 + s)] = static_cast<uint8_t>(0x40 + s); // pen 0
  }
  // Line 1: pixel 0 pen 3, pixel 1 pen 2, pixel 2 pen 1, pixel 3 pen 0; the same in each segment.
  for (int32_t s = 0; s < 6; ++s)
    gfx[static_cast<size_t>(72 + 12 * s)] = 0xAC; // bits 7 and 3, 2, 5
  TOpened opened({{"cm5", cm5}, {"gfx", gfx}}, "cm5", "TPxAmstradCPCMode5SourceEngine");
  ASSERT_TRUE(opened.Bitmap);
  EXPECT_EQ(opened.Engine->Description, "Amstrad CPC 288x256x2 Mode 5 image");
  EXPECT_EQ(opened.Engine->Palette->GetCount(), 27);
  for (int32_t s = 0; s < 6; ++s) {
    const int32_t x = 48 * s;
    EXPECT_EQ(opened.Bitmap->GetPixel(x, 1), 26) << s;
    EXPECT_EQ(opened.Bitmap->GetPixel(x + 1, 1), 6) << s;
    EXPECT_EQ(opened.Bitmap->GetPixel(x + 2, 1), 1) << s;
    EXPECT_EQ(opened.Bitmap->GetPixel(x + 3, 1), CpcFirmwareNumber(static_cast<uint8_t>(0x40 + s))) << s;
    EXPECT_EQ(opened.Bitmap->GetPixel(x + 47, 0), CpcFirmwareNumber(static_cast<uint8_t>(0x40 + s))) << s;
  }
}

TEST(AmstradCpcReaders, TwoFramePictures) {
  const std::map<std::string, TBytes> files = TwoFrame(4, 384, 272);
  TOpened b0(files, "pph", "TPxAmstradCPCModeB0SourceEngine");
  ASSERT_TRUE(b0.Bitmap);
  EXPECT_EQ(b0.Bitmap->Width(), 192);
  EXPECT_EQ(b0.Engine->Description, "Amstrad CPC 192x272x8 Mode B0 image");
  EXPECT_EQ(b0.Engine->PaletteColumns, 16);
  ASSERT_EQ(b0.Engine->FramePalette->GetCount(), 16);
  EXPECT_EQ(b0.Engine->FramePalette->GetStdRGB(0), Firmware(26));
  const TBytes &eve = files.at("eve"), &odd = files.at("odd");
  const int32_t a = CpcMode0Pixel(eve[128 + 3 * 96 + 2], 1), b = CpcMode0Pixel(odd[128 + 3 * 96 + 2], 1);
  EXPECT_EQ(b0.Bitmap->GetPixel(5, 3), a * 16 + b);
  EXPECT_EQ(b0.Bitmap->Frames()->GetBitmap(0).GetPixel(5, 3), a);
  EXPECT_EQ(b0.Bitmap->Frames()->GetBitmap(1).GetPixel(5, 3), b);
  TOpened b1(TwoFrame(5, 8, 2), "pph", "TPxAmstradCPCModeB1SourceEngine");
  ASSERT_TRUE(b1.Bitmap);
  EXPECT_EQ(b1.Bitmap->Width(), 8);
  EXPECT_EQ(b1.Engine->Palette->GetCount(), 16);
}

// Mode R: 385 columns from 384; frames drawn two columns a pixel, shifted by one against each other and
// swapping shifts every line; the edge columns show one frame mixed with black.
TEST(AmstradCpcReaders, ModeRColumns) {
  std::map<std::string, TBytes> files = TwoFrame(3, 8, 2);
  TBytes &eve = files["eve"], &odd = files["odd"];
  // Frame A: byte 0 = pixels 1 and 2, byte 1 = 3 and 4; frame B: byte 0 = 5 and 6, byte 1 = 7 and 8.
  for (int32_t line = 0; line < 2; ++line) {
    eve[static_cast<size_t>(128 + 2 * line)] = CpcSetMode0Pixel(CpcSetMode0Pixel(0, 0, 1), 1, 2);
    eve[static_cast<size_t>(129 + 2 * line)] = CpcSetMode0Pixel(CpcSetMode0Pixel(0, 0, 3), 1, 4);
    odd[static_cast<size_t>(128 + 2 * line)] = CpcSetMode0Pixel(CpcSetMode0Pixel(0, 0, 5), 1, 6);
    odd[static_cast<size_t>(129 + 2 * line)] = CpcSetMode0Pixel(CpcSetMode0Pixel(0, 0, 7), 1, 8);
  }
  TOpened r(files, "pph", "TPxAmstradCPCModeRSourceEngine");
  ASSERT_TRUE(r.Bitmap);
  ASSERT_EQ(r.Bitmap->Width(), 9);
  EXPECT_EQ(r.Engine->Description, "Amstrad CPC 9x2x8 Mode R image");
  const TPxBitmap &first = r.Bitmap->Frames()->GetBitmap(0), &second = r.Bitmap->Frames()->GetBitmap(1);
  // Line 1: the shifts swap.
  const int32_t rowA0[] = {1, 1, 2, 2, 3, 3, 4, 4, 0}, rowB0[] = {0, 5, 5, 6, 6, 7, 7, 8, 8};
  const int32_t rowA1[] = {0, 1, 1, 2, 2, 3, 3, 4, 4}, rowB1[] = {5, 5, 6, 6, 7, 7, 8, 8, 0};
  for (int32_t x = 0; x < 9; ++x) {
    EXPECT_EQ(first.GetPixel(x, 0), rowA0[x]) << x;
    EXPECT_EQ(second.GetPixel(x, 0), rowB0[x]) << x;
    EXPECT_EQ(first.GetPixel(x, 1), rowA1[x]) << x;
    EXPECT_EQ(second.GetPixel(x, 1), rowB1[x]) << x;
  }
  const auto shown = [&](int32_t x, int32_t y) {
    const TPxStdRGBColor c = ShownColor(*r.Bitmap, x, y);
    return (c.R << 16) | (c.G << 8) | c.B;
  };
  const auto mixed = [&](const TPxLinRGBColor &A, const TPxLinRGBColor &B) {
    const TPxLinRGBColor m = AverageLinRGB(A, B);
    return (LinearToSRGBByte(m.R) << 16) | (LinearToSRGBByte(m.G) << 8) | LinearToSRGBByte(m.B);
  };
  TPxPalette256 &inks = *r.Engine->FramePalette;
  EXPECT_EQ(shown(0, 0), mixed(inks.GetLinRGB(1), LinBlack));
  EXPECT_EQ(shown(8, 0), mixed(inks.GetLinRGB(8), LinBlack));
  EXPECT_EQ(shown(3, 0), mixed(inks.GetLinRGB(2), inks.GetLinRGB(6)));
  EXPECT_EQ(shown(0, 1), mixed(inks.GetLinRGB(5), LinBlack));
}

// A companion that is there but cannot be used (cut short, unreadable, of another form) never changes the
// picture silently: a palette file is left out, the screen shown as it is without one and saying so; the
// pixels or a frame refuse the picture in words that name them.
TEST(AmstradCpcReaders, CompanionsThatCannotBeUsed) {
  const std::map<std::string, TBytes> standard{{"scr", StandardScreen(0)}, {"pal", PalFile(1, 3)}};
  const std::string standardPal = "pic.scr without its palette file \"pic.pal\", which ";
  const std::string screenInks = ": the picture shows the mode and inks its screen stores";
  TBytes kitBad = KitFile(0x0123);
  kitBad[128 + 31] = 0x10;
  Reseal(kitBad);
  TBytes kitLong = KitFile(0x0123);
  kitLong.push_back(0);
  std::map<std::string, TBytes> frames = TwoFrame(4, 8, 2);
  frames["odd"].push_back(0);
  const std::string b0 = "The Amstrad CPC Mode B0 picture \"pic.pph\" cannot be shown without its ";
  const struct {
    const char *What;
    std::map<std::string, TBytes> Files;
    std::string Main, Cut;
    int32_t Length; // -1: unreadable
    const char *Class;
    std::string Text;
  } rows[] = {
      // The .pal names mode 1; without it the screen's own mode byte (0) and inks stand.
      {"whole .pal", standard, "scr", "pal", 367, "Mode1SourceEngine", ""},
      {"empty .pal", standard, "scr", "pal", 0, "Mode0SourceEngine",
       standardPal + "ends early (0 of its 367 bytes)" + screenInks},
      {".pal cut in its header", standard, "scr", "pal", 100, "Mode0SourceEngine",
       standardPal + "ends early (100 of its 367 bytes)" + screenInks},
      {".pal one byte short", standard, "scr", "pal", 366, "Mode0SourceEngine",
       standardPal + "ends early (366 of its 367 bytes)" + screenInks},
      {"unreadable .pal", standard, "scr", "pal", -1, "Mode0SourceEngine", standardPal + "cannot be read" + screenInks},
      {".pal of no mode",
       {{"scr", StandardScreen(0)}, {"pal", PalFile(7, 3)}},
       "scr",
       "pal",
       367,
       "Mode0SourceEngine",
       standardPal + "is not of that form" + screenInks},
      {"empty gap",
       {{"scr", BareGapScreen(0)}, {"pal", PalFile(1, 3)}},
       "scr",
       "pal",
       200,
       "Mode0SourceEngine",
       standardPal + "ends early (200 of its 367 bytes): the picture shows the power-on inks"},
      {"overscan .pal",
       {{"scr", OverscanScreen(1, 0)}, {"pal", PalFile(1, 3)}},
       "scr",
       "pal",
       366,
       "Mode1ExSourceEngine",
       standardPal + "ends early (366 of its 367 bytes): the picture shows the inks its screen stores"},
      {".kit one byte short",
       {{"scr", OverscanScreen(1, 1)}, {"kit", KitFile(0x0F00)}},
       "scr",
       "kit",
       159,
       "Mode1ExSourceEngine",
       "pic.scr without its Plus palette file \"pic.kit\", which ends early (159 of its 160 bytes): the picture "
       "shows the Plus colours its screen stores"},
      {".kit one byte long",
       {{"scr", OverscanScreen(1, 0)}, {"kit", kitLong}},
       "scr",
       "kit",
       161,
       "Mode1ExSourceEngine",
       "pic.scr without its Plus palette file \"pic.kit\", which has 161 bytes, not 160: the picture shows the inks "
       "its screen stores"},
      {".pal cut beside a whole .kit",
       {{"scr", OverscanScreen(1, 1)}, {"pal", PalFile(1, 3)}, {"kit", KitFile(0x0F00)}},
       "scr",
       "pal",
       0,
       "Mode1ExSourceEngine",
       standardPal + "ends early (0 of its 367 bytes): the picture shows the Plus colours of \"pic.kit\""},
      {".pal cut beside a .kit of another form",
       {{"scr", OverscanScreen(1, 1)}, {"pal", PalFile(1, 3)}, {"kit", kitBad}},
       "scr",
       "pal",
       -1,
       "Mode1ExSourceEngine",
       standardPal + "cannot be read: the picture shows the Plus colours its screen stores (its Plus palette file "
                     "\"pic.kit\" is left out too, as it is not of that form)"},
      {"Mode 5 .gfx one byte short",
       {{"cm5", TBytes(2049, 0x54)}, {"gfx", TBytes(18432)}},
       "cm5",
       "gfx",
       18431,
       "",
       "The Amstrad CPC Mode 5 picture \"pic.cm5\" cannot be shown without its pixel file \"pic.gfx\", which ends "
       "early (18431 of its 18432 bytes)"},
      {"Mode 5 .gfx unreadable",
       {{"cm5", TBytes(2049, 0x54)}, {"gfx", TBytes(18432)}},
       "cm5",
       "gfx",
       -1,
       "",
       "The Amstrad CPC Mode 5 picture \"pic.cm5\" cannot be shown without its pixel file \"pic.gfx\", which "
       "cannot be read"},
      {"B0 first frame empty", TwoFrame(4, 8, 2), "pph", "eve", 0, "",
       b0 + "first frame \"pic.eve\", which ends early (0 of its 132 bytes)"},
      {"B0 both frames", frames, "pph", "eve", 131, "",
       b0 + "first frame \"pic.eve\", which ends early (131 of its 132 bytes), and its second frame \"pic.odd\", "
            "which has 133 bytes, not 132"},
      {"B1 second frame cut in its header", TwoFrame(5, 8, 2), "pph", "odd", 100, "",
       "The Amstrad CPC Mode B1 picture \"pic.pph\" cannot be shown without its second frame \"pic.odd\", which "
       "ends early (100 of its 132 bytes)"},
      {"Mode R first frame unreadable", TwoFrame(3, 8, 2), "pph", "eve", -1, "",
       "The Amstrad CPC Mode R picture \"pic.pph\" cannot be shown without its first frame \"pic.eve\", which "
       "cannot be read"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.What);
    const TTold told = OpenWithCut(row.Files, row.Main, row.Cut, row.Length);
    EXPECT_EQ(told.Class, row.Class);
    EXPECT_EQ(told.Text, row.Text);
  }
}

// The committed fixtures open with their companions.
TEST(AmstradCpcReaders, Fixtures) {
  const struct {
    const char *Main;
    std::vector<const char *> Companions;
    const char *Class;
  } rows[] = {{"mode5.cm5", {"mode5.gfx"}, "TPxAmstradCPCMode5SourceEngine"},
              {"moder.pph", {"moder.eve", "moder.odd"}, "TPxAmstradCPCModeRSourceEngine"},
              {"modeb0.pph", {"modeb0.eve", "modeb0.odd"}, "TPxAmstradCPCModeB0SourceEngine"},
              {"mode0.scr", {"mode0.pal"}, "TPxAmstradCPCMode0SourceEngine"},
              {"bare-gap.scr", {}, "TPxAmstradCPCMode0SourceEngine"},
              {"one-ink-gap.scr", {}, "TPxAmstradCPCMode1SourceEngine"},
              {"plus.scr", {"plus.kit"}, "TPxAmstradCPCMode1ExSourceEngine"},
              {"raw.hgb", {}, "TPxAmstradCPCMode2HGBSourceEngine"}};
  for (const auto &row : rows) {
    std::map<std::string, TBytes> files;
    const auto extension = [](std::string AName) { return AName.substr(AName.find('.') + 1); };
    files[extension(row.Main)] = ReadTestFile(std::string("amstradcpc/") + row.Main);
    for (const char *c : row.Companions)
      files[extension(c)] = ReadTestFile(std::string("amstradcpc/") + c);
    TOpened opened(files, extension(row.Main), row.Class);
    EXPECT_TRUE(opened.Bitmap) << row.Main;
    const std::vector<std::string> offers = CpcOffers(files, extension(row.Main));
    ASSERT_FALSE(offers.empty()) << row.Main;
    EXPECT_EQ(offers.front().substr(0, offers.front().find(':')), std::string(row.Class).substr(13)) << row.Main;
  }
}
