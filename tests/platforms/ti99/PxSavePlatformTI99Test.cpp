// The TI-99/4A writer: its twelve modes, their options and panels, the files they write (TIFILES streams
// and their TI names, F18A palettes, MyArt and YAPP run words), every written file reopened through the
// registered readers with its companions, and the developer tool.
#include "PxSavePlatformTI99.h"

#include "MsxFileSet.h"
#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "PxPaletteType.h"
#include "PxPlatformTI99.h"
#include "PxSaving.h"
#include "PxSourceEngines.h"
#include "PxStreams.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "TempFolder.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The registry key under which every mode of this writer is looked up, by `Mode` and by the walk
// over all modes.
constexpr const char *Platform = "TI-99/4A";

// Goes through the registry by display name, so a renamed or unregistered mode shows up in every
// test that asks for it.
const TPxDestEngineClass &Mode(std::string_view AName) {
  return RegisteredMode(Platform, AName);
}

// Drops the 128-byte TIFILES header and keeps what follows, the padding to full sectors included:
// a TIAP file of 6272 bytes gives 6144. The stream must hold at least 128 bytes, or the start
// iterator would lie past the end.
std::vector<uint8_t> Data(TPxStream &AStream) {
  std::vector<uint8_t> bytes = StreamBytes(AStream);
  return std::vector<uint8_t>(bytes.begin() + 128, bytes.end());
}

// The file of extension AExtension among the main stream and its companions.
TPxStream &FileOf(const TPxStreamList &AStreams, const std::string &AExtension) {
  // A conversion has one main stream, and its companions hang below it as sub-streams. The
  // reference returned points into the list, which has to outlive it. A missing file throws, so
  // callers need no null check.
  TPxStream &main = AStreams.GetStream(0);
  if (main.Extension() == AExtension)
    return main;
  for (int32_t i = 0; i < main.SubStreamCount(); ++i)
    if (main.GetSubStream(i).Extension() == AExtension)
      return main.GetSubStream(i);
  throw Exception("no ." + AExtension);
}

// The files of a conversion named "pic.<extension>" as the writer's extensions have them, the main one
// first.
std::vector<std::pair<std::string, std::vector<uint8_t>>> NamedFiles(const TPxStreamList &AStreams) {
  // All files share the stem "pic". The prefix "pic." is four characters long, and the size test
  // relies on that when it cuts the extension out with substr(4).
  TPxStream &main = AStreams.GetStream(0);
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files{{"pic." + main.Extension(), StreamBytes(main)}};
  for (int32_t i = 0; i < main.SubStreamCount(); ++i)
    files.push_back({"pic." + main.GetSubStream(i).Extension(), StreamBytes(main.GetSubStream(i))});
  return files;
}

// With no matching reader the name is empty and the bitmap null, so a caller has to test Bitmap
// before using it.
struct TReopened {
  std::string ClassName;
  std::unique_ptr<TPxBitmap> Bitmap;
};

// The first offer for the main file with its companions beside it, in palette type AType when offered.
TReopened Reopen(const TPxStreamList &AStreams, TPxPaletteType AType) {
  // Declared before the offers, so the file set is destroyed after the readers that were matched
  // from it.
  TMsxFileSet files(NamedFiles(AStreams));
  std::unique_ptr<TPxSourceEngineList> offers = files.MatchSourceEngines(PxSourceEngineRegistry());
  if (!offers || offers->Count() == 0)
    return {};
  // The palette type has to be chosen before GetBitmap builds the picture. A type the reader does
  // not list is passed over, and the reader keeps the one it came with.
  TPxSourceEngine &reader = offers->GetEngine(0);
  for (TPxPaletteType type : reader.PaletteTypes)
    if (type == AType)
      reader.PaletteType = type;
  // The class name is copied into a string and the bitmap handed over as an owning pointer,
  // because the reader goes away with the offers on return. Braces evaluate from left to right, so
  // the name is taken first.
  return {std::string(reader.Class().ClassName()), reader.GetBitmap()};
}

} // namespace

// The rows stand in registration order, since mode i of the registry is compared with row i.
// Adding or moving a mode means changing the table at the same place.
TEST(Ti99Engines, ModesOptionsAndPanels) {
  struct Row {
    const char *Mode;
    int32_t Width, Height, CellWidth, Scale;
    uint8_t Aspect;
    TPxDitherMethod Dither;
    TPxPaletteType Type;
    // The panel calls with their arguments, in the order they are made. An empty list skips the
    // check for that mode.
    std::vector<std::string> Panel;
  } rows[] = {
      {"9918A 256x192x4",
       256,
       192,
       8,
       1,
       12,
       TPxDitherMethod::JarvisJudiceNinke,
       ptTI99Convert9918,
       {"AddPositionControls(0x0)", "AddPaletteSeparator()", "AddCustomPaletteCombo([63 64 65], 65)",
        "AddPaletteModeControls(0x4003)", "AddResultPalette(15, 1, 1)", "AddGrayPaletteCheckBox()",
        "AddDitheringControls(1, 1)"}},
      {"9918A 64x192x4",
       64,
       192,
       1,
       1,
       21,
       TPxDitherMethod::FloydSteinberg,
       ptTI99Convert9918,
       {"AddPositionControls(0x0)", "AddPaletteSeparator()", "AddCustomPaletteCombo([63 64 65], 65)",
        "AddPaletteModeControls(0x4003)", "AddResultPalette(15, 1, 1)", "AddGrayPaletteCheckBox()",
        "AddDitheringControls(0, 0)"}},
      {"9918A 64x48x4", 64, 48, 1, 4, 12, TPxDitherMethod::None, ptTI99Convert9918, {}},
      {"9918A 64x48x8 Dual",
       64,
       48,
       1,
       4,
       12,
       TPxDitherMethod::None,
       ptTI99Convert9918,
       {"AddPositionControls(0x0)", "AddPaletteSeparator()", "AddCustomPaletteCombo([63 64 65], 65)",
        "AddPaletteModeControls(0x4002)", "AddResultPalette(15, 15, 1)", "AddMaxFlickeringControls()",
        "AddDitheringControls(0, 0)"}},
      {"F18A 256x192x4",
       256,
       192,
       8,
       1,
       12,
       TPxDitherMethod::JarvisJudiceNinke,
       ptRGB444,
       {"AddPositionControls(0x0)", "AddPaletteSeparator()", "AddUsageControls(7)", "AddPaletteModeControls(0x4002)",
        "AddResultPalette(16, 1, 1)", "AddFixedPaletteControlsOfClass(TPxTiEngineUIExFixedPaletteComboBox, 16, 1)",
        "AddDitheringControls(1, 1)"}},
      {"F18A 256x192x4 Scanline",
       256,
       192,
       8,
       1,
       12,
       TPxDitherMethod::JarvisJudiceNinke,
       ptRGB444,
       {"AddPositionControls(0x0)", "AddPaletteSeparator()", "AddUsageControls(7)", "AddDitheringControls(1, 0)"}},
      {"V9938 512x192x4 G6", 512, 192, 8, 1, 2, TPxDitherMethod::FloydSteinberg, ptRGB888, {}},
      {"V9938 512x212x4 G6",
       512,
       212,
       8,
       1,
       2,
       TPxDitherMethod::FloydSteinberg,
       ptRGB888,
       {"AddPositionControls(0x0)", "AddPaletteSeparator()", "AddPaletteModeControls(0x104003)",
        "AddResultPalette(16, 1, 1)", "AddFixedPaletteControlsOfClass(TPxFixedPaletteComboBox, 16, 1)",
        "AddDitheringControls(0, 0)"}},
      {"V9938 512x424x4 G6 Interlaced", 512, 424, 8, 1, 12, TPxDitherMethod::FloydSteinberg, ptRGB888, {}},
      {"V9938 256x192x8 G7", 256, 192, 8, 1, 12, TPxDitherMethod::FloydSteinberg, ptRGB888, {}},
      {"V9938 256x212x8 G7",
       256,
       212,
       8,
       1,
       12,
       TPxDitherMethod::FloydSteinberg,
       ptRGB888,
       {"AddPositionControls(0x0)", "AddPaletteSeparator()", "AddPaletteModeControls(0x4003)",
        "AddDitheringControls(0, 0)"}},
      {"V9938 256x424x8 G7 Interlaced", 256, 424, 8, 1, 18, TPxDitherMethod::FloydSteinberg, ptRGB888, {}},
  };
  const int32_t platform = PxDestEngineRegistry().IndexOf(Platform);
  // The index is used to fetch the mode list right after, so a negative one has to end the test
  // here.
  ASSERT_GE(platform, 0);
  const TPxDestSubTypes *modes = &PxDestEngineRegistry().GetSubTypes(platform);
  // An assertion that stops the test, because the loop below runs to the registry's count and
  // would read past the rows if there were more modes than rows.
  ASSERT_EQ(modes->Count(), int32_t(std::size(rows)));
  for (int32_t i = 0; i < modes->Count(); ++i) {
    const Row &r = rows[i];
    SCOPED_TRACE(r.Mode);
    EXPECT_EQ(modes->GetModeName(i), r.Mode);
    const TPxDestEngineClass &engine = modes->GetEngineClass(i);
    EXPECT_EQ(engine.PixelScale(), r.Scale);
    auto options = engine.CreateOptions();
    EXPECT_EQ(options->GetWidth(), r.Width);
    EXPECT_EQ(options->GetHeight(), r.Height);
    // The picture size belongs to the mode: asking for a width of 100 must leave the options at
    // the width of the row.
    options->SetWidth(100);
    EXPECT_EQ(options->GetWidth(), r.Width);
    // Cell width and palette type are compared for the 9918A and F18A modes only; in the V9938
    // rows these two columns are not read.
    if (r.Mode[0] != 'V') {
      EXPECT_EQ(options->GetCellWidth(), r.CellWidth);
    }
    EXPECT_EQ(options->PixelAspect(), r.Aspect);
    EXPECT_EQ(options->DitherMethod(), r.Dither);
    EXPECT_EQ(options->ErrorDiffusion(), 90);
    EXPECT_EQ(options->PaletteMode(), TPxPaletteMode::Color);
    if (r.Mode[0] != 'V') {
      EXPECT_EQ(options->PaletteType(), r.Type);
    }
    if (!r.Panel.empty()) {
      // The builder records each call as text, so one comparison covers which controls are
      // declared, their arguments and their order.
      TRecordingPanelBuilder builder;
      engine.DeclareUI(builder, *options);
      EXPECT_EQ(builder.Calls, r.Panel);
    }
  }
  // The palettes the panels show: 15 colours (TMS colours 1..15), two, 15 greys, the 15 x 15 mixes.
  auto options = Mode("9918A 256x192x4").CreateOptions();
  // The palette leaves out TMS colour 0, so an index is one less than the colour number: index 0
  // is colour 1, black, and index 14 is colour 15, white.
  EXPECT_EQ(options->GetPalette().GetCount(), 15);
  EXPECT_EQ(options->GetPalette().GetRGBQuad(0), 0x000000u);
  EXPECT_EQ(options->GetPalette().GetRGBQuad(14), 0xF8F8F8u);
  {
    // The inner block closes the update before the palette is read; the checks after it look at
    // the options once the change is complete.
    TPxOptionsUpdate update(*options);
    options->SetPaletteMode(TPxPaletteMode::BlackWhite);
  }
  EXPECT_EQ(PaletteQuads(options->GetPalette()), (std::vector<uint32_t>{0x000000, 0xF8F8F8}));
  {
    TPxOptionsUpdate update(*options);
    // The mode has to go back to colour explicitly, as the same options object still carries
    // black/white from the step before.
    options->SetPaletteMode(TPxPaletteMode::Color);
    options->SetUseAsGrayPalette(true);
  }
  EXPECT_EQ(options->GetPalette().GetCount(), 15);
  // Each of the two frames picks one of 15 colours, which makes 15 x 15 = 225 mixes.
  EXPECT_EQ(Mode("9918A 64x48x8 Dual").CreateOptions()->GetPalette().GetCount(), 225);
  // The F18A and Graphics 6 master palettes: 4096 and 512 colours.
  EXPECT_EQ(Mode("F18A 256x192x4").CreateOptions()->GetMasterPalette().GetCount(), 4096);
  // Four bits a channel give 16 x 16 x 16 = 4096 colours, three bits give 8 x 8 x 8 = 512.
  EXPECT_EQ(Mode("V9938 512x212x4 G6").CreateOptions()->GetMasterPalette().GetCount(), 512);

  // The block limits follow the palette-mode combo's first item: "Black/white", for the F18A "Gray".
  for (auto [mode, first] :
       {std::pair{"9918A 256x192x4", TPxPaletteMode::BlackWhite}, std::pair{"F18A 256x192x4", TPxPaletteMode::Gray}})
    for (TPxPaletteMode shown : {TPxPaletteMode::BlackWhite, TPxPaletteMode::Gray, TPxPaletteMode::Color}) {
      // Fresh options for every pair, so no setting carries over from the palette mode tried
      // before.
      auto o = Mode(mode).CreateOptions();
      {
        TPxOptionsUpdate update(*o);
        o->SetPaletteMode(shown);
      }
      TBlockLimitBoxes boxes;
      // Fills the two flags of the boxes from the options; both are compared below.
      Mode(mode).UpdateControlStates(boxes, *o);
      // For the 9918A mode the boxes are off with black/white and on with grey and colour. For the
      // F18A mode they are off with grey and on with the other two, black/white included.
      EXPECT_EQ(boxes.Inside, shown != first) << mode << " " << PxPaletteModeName(shown);
      EXPECT_EQ(boxes.Boundary, shown != first) << mode << " " << PxPaletteModeName(shown);
    }
}

// Every mode writes its files at their sizes, the companions beside the first.
TEST(Ti99Engines, FileSizesOfEveryMode) {
  using TSizes = std::map<std::string, size_t>;
  struct Row {
    const char *Mode;
    // Left empty where the default options are wanted. Calling an empty std::function throws, so
    // the loop puts a function that does nothing in its place.
    std::function<void(TPxDestEngineOptions &)> Edit;
    // Sizes include the 128-byte header and the padding: 128 + 6144 = 6272 for a full table, 128 +
    // 1536 = 1664 for the 64 x 48 blocks, and 128 + 256 = 384 for a 32-byte palette filled up to
    // one sector.
    TSizes Sizes; // 0: a MyArt or YAPP picture, as long as its runs
  } rows[] = {
      {"9918A 256x192x4", {}, {{"TIAP", 6272}, {"TIAC", 6272}}},
      {"9918A 256x192x4",
       [](TPxDestEngineOptions &o) { o.SetPaletteMode(TPxPaletteMode::BlackWhite); },
       {{"TIAP", 6272}}},
      {"9918A 256x192x4",
       [](TPxDestEngineOptions &o) { o.SetPaletteMode(TPxPaletteMode::Gray); },
       {{"TIAP", 6272}, {"TIAC", 6272}}},
      {"9918A 64x192x4", {}, {{"TIAP", 6272}, {"TIAC", 6272}}},
      {"9918A 64x48x4", {}, {{"TIAP", 1664}}},
      {"9918A 64x48x8 Dual", {}, {{"TIAP", 1664}, {"TIAC", 1664}}},
      {"F18A 256x192x4", {}, {{"TIAP", 6272}, {"TIAC", 6272}, {"TIAM", 384}}},
      {"F18A 256x192x4 Scanline", {}, {{"TIAP", 6272}, {"TIAC", 6272}, {"TIAM", 6272}}},
      {"V9938 512x192x4 G6", {}, {{"MyArtG6FA", 0}, {"yapp", 0}}},
      {"V9938 512x212x4 G6", {}, {{"MyArtG6FA", 0}, {"yapp", 0}}},
      {"V9938 512x424x4 G6 Interlaced", {}, {{"yapp", 0}}},
      {"V9938 256x192x8 G7", {}, {{"MyArtG700", 0}, {"yapp", 0}}},
      {"V9938 256x212x8 G7", {}, {{"MyArtG700", 0}, {"yapp", 0}}},
      {"V9938 256x424x8 G7 Interlaced", {}, {{"yapp", 0}}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.Mode);
    // These options only supply the picture size; the conversion result carries its own options.
    const auto options = Mode(r.Mode).CreateOptions();
    TConversion c = ConvertWithMode(
        Mode(r.Mode), TestPattern(options->GetWidth(), options->GetHeight()), r.Edit ? r.Edit : [](auto &) {});
    TSizes sizes;
    for (auto &[name, bytes] : NamedFiles(*c.Streams)) {
      size_t size = bytes.size();
      // The extension is looked up with count first because at() throws on an unknown key. A file
      // the row does not expect keeps its real size and makes the maps differ.
      if (r.Sizes.count(name.substr(4)) && r.Sizes.at(name.substr(4)) == 0) {
        // The length depends on the picture, so only its form is checked: whole 256-byte sectors
        // after the header, and at least one of them.
        EXPECT_EQ((size - 128) % 256, 0u) << name;
        EXPECT_GE(size, 128u + 256u) << name;
        // Matches the 0 in the table, so that the map comparison still checks that the file
        // exists.
        size = 0;
      }
      sizes[name.substr(4)] = size;
    }
    // Comparing whole maps catches a missing file, an extra file and a wrong size alike, whatever
    // order the companions come in.
    EXPECT_EQ(sizes, r.Sizes);
    EXPECT_EQ(c.Streams->Count(), 1);
  }
}

// TI names through the stream hook the saving code calls; padding to sectors.
TEST(Ti99Streams, NamesAndPadding) {
  // The first argument selects the table: 0 gives TIAP and the letter P, 2 gives TIAM and the
  // letter M. The second is the size of the data before padding.
  TPxTiPCMStream pattern(0, 6144, 0), palette(2, 32, 0);
  EXPECT_EQ(pattern.Extension(), "TIAP");
  EXPECT_EQ(palette.Extension(), "TIAM");
  pattern.SetFileName("VERYLONGNAME_P.TIAP");
  // Both streams receive a name ending in "_P", as all files of a conversion share one stem. The
  // palette stream cuts it to "VERYLONG" and puts its own letter behind, so the TI names stay
  // distinct.
  palette.SetFileName("VERYLONGNAME_P.TIAM");
  EXPECT_EQ(std::string(pattern.GetHeader() + 16, pattern.GetHeader() + 26), "VERYLONG_P");
  EXPECT_EQ(std::string(palette.GetHeader() + 16, palette.GetHeader() + 26), "VERYLONG_M");
  palette.Finish();
  // Finish fills the 32 data bytes up to a sector, 128 + 256 = 384, while byte 12 of the header
  // goes on giving the end of the real data, 32.
  EXPECT_EQ(palette.GetSize(), 384);
  EXPECT_EQ(palette.GetHeader()[12], 32);
  pattern.Finish();
  // 6144 bytes are exactly 24 sectors, so nothing is added here.
  EXPECT_EQ(pattern.GetSize(), 6272);
  TPxTiGStream picture("MyArtG6FA", std::vector<uint8_t>{1, 2, 3});
  picture.SetFileName("Lake.view.MyArtG6FA");
  // The extension is dropped before the name is sanitised, the dot left over becomes "_", and one
  // blank fills the nine characters up to ten.
  EXPECT_EQ(std::string(picture.GetHeader() + 16, picture.GetHeader() + 26), "Lake_view ");
  picture.SetModeByte(0x7A);
  // The mode is the second data byte, after the border colour, so the 2 given to the constructor
  // is replaced.
  EXPECT_EQ(picture.GetData()[1], 0x7A);
  EXPECT_EQ(picture.GetHeader()[11], 2);
  // Three bytes of data take up one 128-byte record, and a sector holds two of them.
  EXPECT_EQ(picture.GetHeader()[14], 1);
}

// The F18A registers: words 0x0RGB from the first register on; more colours than registers are refused
// before anything is written.
TEST(Ti99F18A, PaletteWordsAndTheirLimit) {
  // Four bits a channel make steps of 17, so 0x11, 0x22 and 0xEE become the levels 1, 2 and 14 in
  // the word 0x012E below.
  auto master = TPxPaletteRGB::CreateBits(4, 4, 4, false);
  TPxPalette256 palette;
  palette.AddRGB(0xFF, 0x00, 0x00);
  palette.AddRGB(0x11, 0x22, 0xEE);
  std::vector<uint8_t> words(32, 0);
  WriteF18APaletteWords(words.data(), palette, *master, 1);
  // Starting at register 1 leaves the first word alone. Each word is stored high byte first, so
  // red is 0x0F, 0x00.
  EXPECT_EQ(std::vector<uint8_t>(words.begin(), words.begin() + 6), (std::vector<uint8_t>{0, 0, 0x0F, 0, 0x01, 0x2E}));
  palette.Clear();
  for (int32_t i = 0; i < 16; ++i)
    palette.AddRGB(static_cast<uint8_t>(i * 17), static_cast<uint8_t>(i * 17), static_cast<uint8_t>(i * 17));
  // Sixteen registers take 32 bytes; the two bytes behind them show whether a write runs over the
  // end.
  std::vector<uint8_t> guarded(34, 0xEE);
  // Sixteen colours from register 1 on would need a register 16, but the last one is 15. Error 87
  // is the Windows code for an invalid parameter, and the buffer must still hold 0xEE throughout.
  EXPECT_EQ(OSErrorCodeOf([&] { WriteF18APaletteWords(guarded.data(), palette, *master, 1); }), 87u);
  EXPECT_EQ(guarded, std::vector<uint8_t>(34, 0xEE));
  EXPECT_EQ(OSErrorCodeOf([&] { WriteF18APaletteWords(guarded.data(), palette, *master, 0); }), 0u);
  // From register 0 the same colours just fit: the last grey, 0xFFFFFF, is the word 0x0FFF in
  // bytes 30 and 31, and byte 32 is untouched.
  EXPECT_EQ(guarded[30], 0x0F);
  EXPECT_EQ(guarded[31], 0xFF);
  EXPECT_EQ(guarded[32], 0xEE);

  // "Gray" with a fixed palette of 16 greys keeps them all: usage "15 colors" has one register too few.
  const auto sixteenGrays = [&](uint8_t AUsage) {
    // The usage is captured by value because the returned function outlives the parameter. The
    // palette is captured by reference and has to stay alive and unchanged until the conversion
    // has run.
    return [&palette, AUsage](TPxDestEngineOptions &AOptions) {
      AOptions.SetPaletteMode(TPxPaletteMode::Gray);
      AOptions.SetPaletteUsage(AUsage);
      AOptions.SetFixedPalette(&palette);
    };
  };
  EXPECT_EQ(OSErrorCodeOf([&] { ConvertWithMode(Mode("F18A 256x192x4"), TestPattern(256, 192), sixteenGrays(0)); }),
            87u);
  TConversion two = ConvertWithMode(Mode("F18A 256x192x4"), TestPattern(256, 192), sixteenGrays(2));
  const std::vector<uint8_t> written = Data(FileOf(*two.Streams, "TIAM"));
  // Register 1 holds the second grey, 0x111111, as the word 0x0111; with this usage the colours
  // start at register 0.
  EXPECT_EQ(written[2], 0x01);
  EXPECT_EQ(written[3], 0x11);

  // One colour on the grid with usage "15 colors": register 1 holds it, every colour byte is 0x11.
  TConversion red =
      ConvertWithMode(Mode("F18A 256x192x4"), FilledPicture(256, 192, 0xFFFF0000), [](TPxDestEngineOptions &AOptions) {
        AOptions.SetPaletteUsage(0);
        AOptions.SetCellMethod(TPxCellMethod::V1);
      });
  std::vector<uint8_t> expected(32, 0);
  // Register 1 lies at bytes 2 and 3, and full red is 0x0F00. Register 0 and the unused registers
  // stay zero.
  expected[2] = 0x0F;
  const std::vector<uint8_t> tiam = StreamBytes(FileOf(*red.Streams, "TIAM"));
  ASSERT_EQ(tiam.size(), 384u);
  // The file counts all 32 palette bytes as data although only one colour is used.
  EXPECT_EQ(tiam[12], 32);
  EXPECT_EQ(std::vector<uint8_t>(tiam.begin() + 128, tiam.begin() + 160), expected);
  const std::vector<uint8_t> colorBytes = Data(FileOf(*red.Streams, "TIAC"));
  // The set reduces the table to its distinct values. 0x11 means that both nibbles of every cell
  // point to register 1, whichever way the pattern bits are set.
  EXPECT_EQ(std::set<uint8_t>(colorBytes.begin(), colorBytes.end()), std::set<uint8_t>{0x11});
  // Usage "Black + 15 colors": black joins an empty fixed palette and stands in register 0.
  TConversion black = ConvertWithMode(Mode("F18A 256x192x4"), FilledPicture(256, 192, 0xFFFF0000));
  EXPECT_EQ(black.Options->GetPalette().GetRGBQuad(0), 0x000000u);
  EXPECT_EQ(black.Options->GetPalette().GetRGBQuad(1), 0xFF0000u);
}

// The tables of the TMS9918A modes for pictures whose answer is known.
TEST(Ti99Engines, TablesOfKnownPictures) {
  // 64 x 192: pattern bytes 0xF0 whatever the picture; the colours in the colour table's nibbles.
  TConversion wide = ConvertWithMode(Mode("9918A 64x192x4"), TestPattern(64, 192));
  // A pixel is four dots wide, so a pattern byte covers two pixels: the four set bits take the
  // high nibble of the colour byte, the four clear bits the low one.
  EXPECT_EQ(Data(FileOf(*wide.Streams, "TIAP")), std::vector<uint8_t>(6144, 0xF0));
  // 64 x 48: white is colour 15, nibble 0 never occurs.
  TConversion white = ConvertWithMode(Mode("9918A 64x48x4"), FilledPicture(64, 48, 0xFFFFFFFF));
  // Two pixels share a byte, so 64 x 48 pixels take 1536 bytes. White is palette index 14 and is
  // stored as 15, which gives 0xFF.
  EXPECT_EQ(Data(FileOf(*white.Streams, "TIAP")), std::vector<uint8_t>(1536, 0xFF));
  TConversion blocks = ConvertWithMode(Mode("9918A 64x48x4"), TestPattern(64, 48));
  // Stops at the first wrong byte; a plain expectation could report the same mistake for every
  // byte of the table.
  for (uint8_t b : Data(FileOf(*blocks.Streams, "TIAP")))
    ASSERT_TRUE((b >> 4) != 0 && (b & 15) != 0) << int(b);
  // "Gray" with the flag off: colour bytes of black, grey and white only.
  TConversion gray =
      ConvertWithMode(Mode("9918A 256x192x4"), TestPattern(256, 192),
                      [](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteMode(TPxPaletteMode::Gray); });
  for (uint8_t b : Data(FileOf(*gray.Streams, "TIAC")))
    for (int nibble : {b >> 4, b & 15})
      ASSERT_TRUE(nibble == 1 || nibble == 14 || nibble == 15) << int(b);
  // The panel's palette survives the conversion.
  EXPECT_EQ(gray.Options->GetPalette().GetCount(), 3);
}

// MyArt and YAPP data: border, mode byte, palette words, runs per row.
TEST(Ti99V9938, RunWordsAndFiles) {
  std::vector<uint8_t> runs;
  std::vector<uint8_t> row(512, 3);
  std::fill(row.begin() + 300, row.end(), 9);
  row.insert(row.end(), 512, 9); // a second row of the same colour starts a new run
  // Each word holds the colour in its top four bits and the length below: 0x312C is colour 3 for
  // 300 pixels, 0x90D4 colour 9 for 212, and 0x9200 colour 9 for the 512 of the second row.
  AppendMyArtRuns(runs, row, 512, false);
  EXPECT_EQ(runs, (std::vector<uint8_t>{0x31, 0x2C, 0x90, 0xD4, 0x92, 0x00}));
  runs.clear();
  // With 8-bit colours a run is a colour byte and a length byte. A full row of 256 does not fit
  // into the length byte and is stored as 0.
  std::vector<uint8_t> g7(256, 0xAB);
  for (int32_t x = 0; x < 256; ++x)
    g7.push_back(static_cast<uint8_t>(x % 2));
  AppendMyArtRuns(runs, g7, 256, true);
  // The first row is one run of two bytes. The second changes colour at every pixel, the worst
  // case: 256 runs of length 1, or 512 bytes.
  ASSERT_EQ(runs.size(), 2u + 512u);
  EXPECT_EQ(runs[0], 0xAB);
  EXPECT_EQ(runs[1], 0x00);
  EXPECT_EQ(runs[2], 0x00);
  EXPECT_EQ(runs[3], 0x01);
  EXPECT_EQ(runs[4], 0x01);

  // A picture of one colour on the 512-colour grid: one word per row.
  TConversion g6 = ConvertWithMode(Mode("V9938 512x212x4 G6"), FilledPicture(512, 212, 0xFF2449B6));
  const std::vector<uint8_t> myArt = StreamBytes(FileOf(*g6.Streams, "MyArtG6FA"));
  const std::vector<uint8_t> yapp = StreamBytes(FileOf(*g6.Streams, "yapp"));
  // Border and mode byte, 16 palette words of two bytes and one run word for each of the 212 rows:
  // 2 + 32 + 424 bytes, without the padding.
  EXPECT_EQ(GetTiFilesDataSize(myArt.data(), myArt.size()), 34 + 424);
  EXPECT_EQ(myArt[128 + 1], 0xFA);
  EXPECT_EQ(myArt[128 + 2], 0x15); // red 1, blue 5
  EXPECT_EQ(myArt[128 + 3], 0x02); // green 2
  // Samples the rows 0, 53, 106 and 159. The word 0x0200 is colour 0 for 512 pixels.
  for (int32_t r = 0; r < 212; r += 53) {
    EXPECT_EQ(myArt[static_cast<size_t>(128 + 34 + 2 * r)], 0x02) << r;
    EXPECT_EQ(myArt[static_cast<size_t>(128 + 35 + 2 * r)], 0x00) << r;
  }
  EXPECT_EQ(std::vector<uint8_t>(myArt.begin() + 128, myArt.end()),
            std::vector<uint8_t>(yapp.begin() + 128, yapp.end()));
  EXPECT_EQ(myArt[11], 2);
  EXPECT_EQ(myArt[13], 128);
  // Graphics 7 differs in the mode byte only; interlaced pictures are one YAPP file.
  TConversion g7file = ConvertWithMode(Mode("V9938 256x192x8 G7"), TestPattern(256, 192));
  // Both are copies, so the mode byte can be levelled below without touching the streams.
  std::vector<uint8_t> a = Data(FileOf(*g7file.Streams, "MyArtG700")), b = Data(FileOf(*g7file.Streams, "yapp"));
  EXPECT_EQ(a[1], 0x00);
  EXPECT_EQ(b[1], 0xFE);
  // With the mode bytes made equal, one comparison covers border, runs and padding.
  b[1] = 0x00;
  EXPECT_EQ(a, b);
  for (auto [mode, modeByte] :
       {std::pair{"V9938 512x424x4 G6 Interlaced", 0x7A}, std::pair{"V9938 256x424x8 G7 Interlaced", 0x7E}}) {
    // Character 6 of the mode name is the first digit of the width: '5' for 512, otherwise 256.
    TConversion c = ConvertWithMode(Mode(mode), FilledPicture(mode[6] == '5' ? 512 : 256, 424, 0xFF000000));
    ASSERT_EQ(c.Streams->Count(), 1);
    EXPECT_EQ(c.Streams->GetStream(0).Extension(), "yapp");
    EXPECT_EQ(c.Streams->GetStream(0).SubStreamCount(), 0);
    EXPECT_EQ(Data(c.Streams->GetStream(0))[1], modeByte) << mode;
  }
}

// Every written file opens again beside its companions.  The TMS9918A readers show TMS colour numbers,
// so their pictures are compared by colour (the 64 x 192 picture opens 4 pixels wide, the two frames as
// frames); MyArt and YAPP pictures keep their indices and palette.
TEST(Ti99RoundTrip, WrittenFilesReopen) {
  enum TCompare { Colors, Wide, Frames, Indices };
  struct Row {
    const char *Mode;
    // Empty for the default options, replaced by a function that does nothing when the conversion
    // is called.
    std::function<void(TPxDestEngineOptions &)> Edit;
    const char *Reader;
    TCompare Compare;
  } rows[] = {
      {"9918A 256x192x4", {}, "TPxTi9918AEngine", Colors},
      {"9918A 256x192x4", [](TPxDestEngineOptions &o) { o.SetPaletteMode(TPxPaletteMode::BlackWhite); },
       "TPxTi9918AEngine", Colors},
      {"9918A 256x192x4",
       [](TPxDestEngineOptions &o) {
         o.SetPaletteMode(TPxPaletteMode::Gray);
         o.SetPaletteType(ptTI99Adam);
         o.SetCellMethod(TPxCellMethod::V2);
       },
       "TPxTi9918AEngine", Colors},
      {"9918A 64x192x4", [](TPxDestEngineOptions &o) { o.SetPaletteType(ptTI99MSX); }, "TPxTi9918AEngine", Wide},
      {"9918A 64x48x4", {}, "TPxTi9918A6448Engine", Colors},
      {"9918A 64x48x8 Dual", {}, "TPxTi9918A6448Engine", Frames},
      {"9918A 64x48x8 Dual", [](TPxDestEngineOptions &o) { o.SetPaletteMode(TPxPaletteMode::Gray); },
       "TPxTi9918A6448Engine", Frames},
      {"F18A 256x192x4", {}, "TPxTi9918AEngine", Colors},
      {"F18A 256x192x4", [](TPxDestEngineOptions &o) { o.SetPaletteUsage(0); }, "TPxTi9918AEngine", Colors},
      {"F18A 256x192x4",
       [](TPxDestEngineOptions &o) {
         o.SetPaletteUsage(2);
         o.SetPaletteMode(TPxPaletteMode::Gray);
       },
       "TPxTi9918AEngine", Colors},
      {"F18A 256x192x4 Scanline", {}, "TPxTi9918AEngine", Colors},
      {"F18A 256x192x4 Scanline", [](TPxDestEngineOptions &o) { o.SetPaletteUsage(0); }, "TPxTi9918AEngine", Colors},
      {"V9938 512x192x4 G6", {}, "TPxTiG67Engine", Indices},
      {"V9938 512x212x4 G6", [](TPxDestEngineOptions &o) { o.SetPaletteMode(TPxPaletteMode::Gray); }, "TPxTiG67Engine",
       Indices},
      {"V9938 512x424x4 G6 Interlaced", {}, "TPxTiG67Engine", Indices},
      {"V9938 256x192x8 G7", {}, "TPxTiG67Engine", Indices},
      {"V9938 256x212x8 G7", [](TPxDestEngineOptions &o) { o.SetPaletteMode(TPxPaletteMode::BlackWhite); },
       "TPxTiG67Engine", Indices},
      {"V9938 256x424x8 G7 Interlaced", [](TPxDestEngineOptions &o) { o.SetPaletteMode(TPxPaletteMode::Gray); },
       "TPxTiG67Engine", Indices},
  };
  for (const Row &r : rows) {
    const TPxDestEngineClass &engine = Mode(r.Mode);
    const auto options = engine.CreateOptions();
    TConversion c = ConvertWithMode(
        engine, TestPattern(options->GetWidth(), options->GetHeight()), r.Edit ? r.Edit : [](auto &) {});
    SCOPED_TRACE(testing::Message() << r.Mode << " " << PxPaletteModeName(c.Options->PaletteMode()) << " usage "
                                    << int(c.Options->PaletteUsage()));
    // The TMS9918A tables store colour numbers, not colours, so the reader has to use the palette
    // type of the conversion. Opened with another one, the Adam picture would show different
    // colours.
    TReopened read = Reopen(*c.Streams, c.Options->PaletteType());
    ASSERT_TRUE(read.Bitmap);
    EXPECT_EQ(read.ClassName, r.Reader);
    const TPxBitmap &preview = *c.Preview;
    switch (r.Compare) {
    case Colors: EXPECT_EQ(CompareColors(preview, *read.Bitmap), ""); break;
    case Wide:
      // The width is checked first because the loop reads all 256 columns. Columns 0 to 3 belong
      // to preview pixel 0, and columns 252 to 255 to pixel 63.
      ASSERT_EQ(read.Bitmap->Width(), 256);
      for (int32_t y = 0; y < 192; ++y)
        for (int32_t x = 0; x < 256; ++x)
          ASSERT_EQ(preview.GetStdRGBPixel(x / 4, y), read.Bitmap->GetStdRGBPixel(x, y)) << x << ", " << y;
      break;
    case Frames:
      EXPECT_EQ(CompareColors(preview, *read.Bitmap), "");
      // The mixed pictures are compared before this; the frames are compared one by one as well,
      // since different pairs of frames could give the same mix.
      ASSERT_TRUE(preview.Frames() && read.Bitmap->Frames());
      ASSERT_EQ(read.Bitmap->Frames()->Count(), 2);
      for (int32_t f = 0; f < 2; ++f)
        EXPECT_EQ(CompareColors(preview.Frames()->GetBitmap(f), read.Bitmap->Frames()->GetBitmap(f)), "") << f;
      break;
    case Indices: {
      // The YAPP picture beside a MyArt picture opens alone the same way.
      std::vector<std::unique_ptr<TPxBitmap>> pictures;
      // Takes the bitmap out of the result, which must not be used for the picture after this
      // point.
      pictures.push_back(std::move(read.Bitmap));
      // The interlaced modes write a single YAPP file and have no companion, so there only one
      // picture is compared.
      if (c.Streams->GetStream(0).SubStreamCount() == 1) {
        TPxStreamList yapp;
        // The companion's bytes become the main stream of a new list, so the reader gets the YAPP
        // file with nothing beside it.
        yapp.AddStream(std::make_unique<TPxStream>("yapp"));
        const std::vector<uint8_t> bytes = StreamBytes(c.Streams->GetStream(0).GetSubStream(0));
        yapp.GetStream(0).Write(bytes.data(), static_cast<int64_t>(bytes.size()));
        pictures.push_back(Reopen(yapp, c.Options->PaletteType()).Bitmap);
      }
      for (const auto &picture : pictures) {
        ASSERT_TRUE(picture);
        EXPECT_EQ(CompareIndices(preview, *picture), "");
        std::vector<uint32_t> written = PaletteQuads(const_cast<TPxBitmap &>(preview).Palette());
        std::vector<uint32_t> opened = PaletteQuads(picture->Palette());
        // The opened palette may have more entries than the preview's, so only as many as were
        // written are compared.
        opened.resize(written.size());
        EXPECT_EQ(opened, written);
      }
      break;
    }
    }
  }
}

// Saved as the program saves: the three files of the F18A mode carry TI names made from the saved name.
TEST(Ti99Saving, SavesTablesUnderTheirTINames) {
  TTempFolder folder("pxti99_");
  TConversion c = ConvertWithMode(Mode("F18A 256x192x4"), TestPattern(256, 192));
  ASSERT_TRUE(c.Streams);
  // On disk all three files keep the stem of the given path and differ in their extension; only
  // the TI name inside the header gets a letter of its own. The main file comes first in the
  // result.
  const std::vector<std::string> written = PxSaveStream(c.Streams->GetStream(0), folder.Path("SUNSET_P.TIAP"), true);
  EXPECT_EQ(written, (std::vector<std::string>{folder.Path("SUNSET_P.TIAP"), folder.Path("SUNSET_P.TIAC"),
                                               folder.Path("SUNSET_P.TIAM")}));
  for (auto [extension, name] :
       {std::pair{"TIAP", "SUNSET_P  "}, std::pair{"TIAC", "SUNSET_C  "}, std::pair{"TIAM", "SUNSET_M  "}}) {
    TMemoryStream file;
    file.LoadFromFile(folder.Path(std::string("SUNSET_P.") + extension));
    // The name field is ten bytes from offset 16, so the eight characters of "SUNSET_P" are
    // followed by two blanks.
    EXPECT_EQ(std::string(file.Memory() + 16, file.Memory() + 26), name) << extension;
  }
}
