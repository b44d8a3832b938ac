// The MSX writer: options, panels, the files of every SCREEN 5 to 8 mode at the native size and at others,
// the palette modes and the settings it refuses, on synthetic pictures.
#include "PxSavePlatformMSX.h"
#include "ExpectRaises.h"

#include "PxBitmaps.h"
#include "PxColor.h"
#include "PxPalette.h"
#include "PxPaletteRGB.h"
#include "PxPaletteType.h"
#include "PxPixelPacking.h"
#include "PxPlatformMAG.h"
#include "PxPlatformMSX.h"
#include "PxProgress.h"
#include "PxThreadJob.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

namespace {

// The list is built on the first call and lives until the program ends, so engine references taken
// from it stay valid in every test.
const TPxDestEngineList &MsxList() {
  static const TPxDestEngineList list = [] {
    TPxDestEngineList result;
    RegisterPlatformMSX(result);
    return result;
  }();
  return list;
}

// An unknown mode name raises here, and an engine of another class makes the reference cast throw,
// so a wrong name fails at once instead of giving a null engine.
const TPxMSXBitmapEngine &Msx(std::string_view AMode) {
  const TPxDestEngineClass *engine = MsxList().FindEngine("MSX", AMode);
  if (!engine)
    throw Exception("no mode " + std::string(AMode));
  return dynamic_cast<const TPxMSXBitmapEngine &>(*engine);
}

// Smooth colours with a few sharp edges, any size.
TBitmap32 Picture(int32_t AWidth, int32_t AHeight) {
  TBitmap32 b(AWidth, AHeight);
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x) {
      // Both sides must be at least 2, because the ramps divide by the size less one. Red runs
      // from 0 in the first column to 255 in the last, green likewise down the rows.
      const uint32_t r = uint32_t(x * 255 / (AWidth - 1));
      const uint32_t g = uint32_t(y * 255 / (AHeight - 1));
      // Blocks of 16 x 16 pixels take blue 0, 120 or 240 in turn, which gives the sharp edges.
      const uint32_t blue = ((x / 16 + y / 16) % 3) * 120;
      b.SetPixel(x, y, 0xFF000000u | (r << 16) | (g << 8) | blue);
    }
  return b;
}

// The options are kept with the output because the tests read the working palette from them after
// the conversion. Streams can be null, which Files accepts.
struct TResult {
  std::unique_ptr<TPxBitmap> Preview;
  std::unique_ptr<TPxStreamList> Streams;
  std::unique_ptr<TPxDestEngineOptions> Options;
};

// Runs one whole conversion on a synthetic picture of the given size. AEdit is called after the
// size is set, so it can change any other setting; the picture keeps AWidth x AHeight whatever
// AEdit does.
template <class TEdit>
TResult Convert(const TPxDestEngineClass &AEngine, int32_t AWidth, int32_t AHeight, TEdit AEdit,
                const std::atomic<uint8_t> *ACancel = nullptr) {
  TResult result;
  result.Options = AEngine.CreateOptions();
  {
    // The inner block ends the update before the options reach the conversion.
    TPxOptionsUpdate update(*result.Options);
    result.Options->SetWidth(AWidth);
    result.Options->SetHeight(AHeight);
    AEdit(*result.Options);
  }
  TPxDestProgress progress;
  const TBitmap32 picture = Picture(AWidth, AHeight);
  result.Preview = AEngine.Convert(ACancel, picture, nullptr, nullptr, *result.Options, progress, result.Streams);
  return result;
}

TResult Convert(const TPxDestEngineClass &AEngine, int32_t AWidth, int32_t AHeight) {
  return Convert(AEngine, AWidth, AHeight, [](TPxDestEngineOptions &) {});
}

// The first options object serves only to read the mode's default size; the conversion creates its
// own.
TResult ConvertNative(const TPxDestEngineClass &AEngine) {
  auto options = AEngine.CreateOptions();
  return Convert(AEngine, options->GetWidth(), options->GetHeight());
}

// Copies a range of the stream, to its end when ACount is SIZE_MAX, and cuts a longer request at
// the end. AFrom must not lie beyond the stream's size, or the range would run backwards.
std::vector<uint8_t> Bytes(const TPxStream &AStream, size_t AFrom = 0, size_t ACount = SIZE_MAX) {
  const size_t size = size_t(const_cast<TPxStream &>(AStream).GetSize());
  const size_t end = ACount == SIZE_MAX ? size : std::min(size, AFrom + ACount);
  return std::vector<uint8_t>(AStream.Memory() + AFrom, AStream.Memory() + end);
}

// "ext:size" of every stream, companions in brackets after their stream.
std::vector<std::string> Files(const TPxStreamList *AStreams) {
  // A null list gives an empty result, so a conversion without files can be compared like the
  // others. An interlaced SCREEN 5 picture gives "sc5:30375 [s15:27143]" as its first entry.
  std::vector<std::string> files;
  for (int32_t i = 0; AStreams && i < AStreams->Count(); ++i) {
    TPxStream &s = AStreams->GetStream(i);
    std::string file = s.Extension() + ":" + std::to_string(s.GetSize());
    for (int32_t k = 0; k < s.SubStreamCount(); ++k)
      file += " [" + s.GetSubStream(k).Extension() + ":" + std::to_string(s.GetSubStream(k).GetSize()) + "]";
    files.push_back(file);
  }
  return files;
}

// Looks at each stream and then at its companions, and returns the first match. The reference
// points into the list, so the list must outlive it.
const TPxStream &Stream(const TPxStreamList &AStreams, const std::string &AExtension) {
  for (int32_t i = 0; i < AStreams.Count(); ++i) {
    TPxStream &s = AStreams.GetStream(i);
    if (s.Extension() == AExtension)
      return s;
    for (int32_t k = 0; k < s.SubStreamCount(); ++k)
      if (s.GetSubStream(k).Extension() == AExtension)
        return s.GetSubStream(k);
  }
  throw Exception("no stream " + AExtension);
}

// Reads pixel AIndex of a run packed from the high bits down. ABits must divide 8, so that no
// pixel crosses a byte. Pixel 3 at 2 bits starts at bit 6, so the shift is 8 - 2 - 6 = 0 and the
// lowest two bits of byte 0 are taken.
int32_t PackedPixel(const uint8_t *AData, int64_t AIndex, int32_t ABits) {
  const int64_t bit = AIndex * ABits;
  return (AData[bit / 8] >> (8 - ABits - bit % 8)) & ((1 << ABits) - 1);
}

// Builds the palette bytes a file is expected to hold. The area starts as zeros, so entries beyond
// the palette's count are expected to be zero too. AType must be the type the colours were made
// for, since a colour outside the model raises.
std::vector<uint8_t> Registers(TPxPalette256 &APalette, TPxPaletteType AType) {
  auto model = TPxPaletteRGB::CreateFromType(AType, false);
  std::vector<uint8_t> bytes(MsxPaletteAreaSize, 0);
  WriteMsxPalette(*model, APalette, 16, bytes.data());
  return bytes;
}

// Plain and interlaced modes alternate. The list order test and the panel test index this array by
// position, so their expectations depend on its order.
const char *const ModeNames[] = {"5 256x212x4", "5 256x424x4 Interlaced", "6 512x212x2", "6 512x424x2 Interlaced",
                                 "7 512x212x4", "7 512x424x4 Interlaced", "8 256x212x8", "8 256x424x8 Interlaced"};

} // namespace

TEST(MsxWriter, ModesInTheirListOrder) {
  const TPxDestEngineList &list = MsxList();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetPlatformName(0), "MSX");
  const TPxDestSubTypes &modes = list.GetSubTypes(0);
  // The pattern modes SCREEN 2 to 4 first (SCREEN 3's blocks shown 4 pixels wide), then the bitmap modes.
  ASSERT_EQ(modes.Count(), 15);
  const char *const patternModes[] = {"2 256x192x4", "3 64x48x4", "4 256x192x4"};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(modes.GetModeName(i), patternModes[i]);
    // SCREEN 3 has a scale of 4, so its 64 x 48 blocks cover 256 x 192 pixels like the two other
    // pattern modes.
    EXPECT_EQ(modes.GetEngineClass(i).PixelScale(), i == 1 ? 4 : 1);
  }
  for (int32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(modes.GetModeName(3 + i), ModeNames[i]);
    EXPECT_EQ(modes.GetEngineClass(3 + i).PixelScale(), 1);
  }
  // The YJK screens of the V9958 follow.
  const char *const yjk[] = {"10 256x212x12", "10 256x424x12 Interlaced", "12 256x212x15", "12 256x424x15 Interlaced"};
  // The offset 11 is the 3 pattern modes plus the 8 bitmap modes.
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_EQ(modes.GetModeName(11 + i), yjk[i]);
}

TEST(MsxWriter, OptionsOfEveryMode) {
  // Master is the number of colours to choose from: 8 levels in each of three channels make 512.
  // SCREEN 8 has 0, as its 256 colours are fixed.
  struct TRow {
    const char *Mode;
    int32_t Width, Height;
    uint8_t Aspect;
    TPxPaletteMode PaletteMode;
    int32_t ErrorDiffusion, Master;
  } const rows[] = {
      {"5 256x212x4", 256, 212, 12, TPxPaletteMode::Color, 90, 512},
      {"5 256x424x4 Interlaced", 256, 424, 18, TPxPaletteMode::Color, 90, 512},
      {"6 512x212x2", 512, 212, 2, TPxPaletteMode::ColorBright, 80, 512},
      {"6 512x424x2 Interlaced", 512, 424, 12, TPxPaletteMode::ColorBright, 80, 512},
      {"7 512x212x4", 512, 212, 2, TPxPaletteMode::Color, 90, 512},
      {"7 512x424x4 Interlaced", 512, 424, 12, TPxPaletteMode::Color, 90, 512},
      {"8 256x212x8", 256, 212, 12, TPxPaletteMode::Color, 90, 0},
      {"8 256x424x8 Interlaced", 256, 424, 18, TPxPaletteMode::Color, 90, 0},
  };
  for (const TRow &r : rows) {
    auto o = Msx(r.Mode).CreateOptions();
    EXPECT_EQ(o->GetNativeSize(), PxMakeSize(r.Width, r.Height)) << r.Mode;
    EXPECT_EQ(o->GetWidth(), r.Width) << r.Mode;
    EXPECT_EQ(o->GetHeight(), r.Height) << r.Mode;
    EXPECT_EQ(o->PixelAspect(), r.Aspect) << r.Mode;
    EXPECT_EQ(o->NativePixelAspect(), r.Aspect) << r.Mode;
    EXPECT_EQ(o->PaletteType(), ptMSX9938) << r.Mode;
    EXPECT_EQ(o->PaletteMode(), r.PaletteMode) << r.Mode;
    EXPECT_EQ(o->ErrorDiffusion(), r.ErrorDiffusion) << r.Mode;
    EXPECT_EQ(o->GetMasterPalette().GetCount(), r.Master) << r.Mode;
    TPxPalette256 editor;
    int32_t columns = 0;
    Msx(r.Mode).FillCustomPalette(*o, editor, columns);
    // The editor palette must match the master palette in size, so for SCREEN 8 it stays empty,
    // while the column count is still set to 32.
    EXPECT_EQ(editor.GetCount(), r.Master) << r.Mode;
    EXPECT_EQ(columns, 32) << r.Mode;
  }
  // The V9958's 512 colours go through its 5-bit scale.
  auto o = Msx("5 256x212x4").CreateOptions();
  {
    TPxOptionsUpdate update(*o);
    o->SetPaletteType(ptMSX9958);
  }
  TPxPalette256 probe;
  // These are levels 1, 2 and 3 of the V9958. The V9938 has 36, 73 and 109 there, so finding this
  // colour proves that the master palette followed the change of type.
  probe.AddRGB(33, 74, 107);
  EXPECT_TRUE(o->GetMasterPalette().ContainsAll(&probe));
  // Interlaced heights are even: 423 typed is stored as 424.
  for (const char *mode : {"5 256x424x4 Interlaced", "8 256x424x8 Interlaced"}) {
    auto interlaced = Msx(mode).CreateOptions();
    // Odd heights go up to the next even one and even ones stay, so both pages of an interlaced
    // picture get the same number of rows.
    for (auto [typed, stored] : {std::pair{423, 424}, std::pair{424, 424}, std::pair{211, 212}, std::pair{9, 10}}) {
      interlaced->SetHeight(typed);
      EXPECT_EQ(interlaced->GetHeight(), stored) << mode << " " << typed;
    }
    // The rounding concerns the height alone: an odd width is kept, and so is an odd height in a
    // mode that is not interlaced, as checked below.
    interlaced->SetWidth(255);
    EXPECT_EQ(interlaced->GetWidth(), 255);
  }
  auto plain = Msx("5 256x212x4").CreateOptions();
  plain->SetHeight(211);
  EXPECT_EQ(plain->GetHeight(), 211);
}

TEST(MsxWriter, PanelsDeclareTheirGroups) {
  // Builds the expected calls in order, since the recorded list is compared as a whole. A null
  // AResult stands for SCREEN 8, which declares neither a result palette nor the fixed palette
  // controls.
  const auto panel = [](const char *AResult, const char *AModes) {
    std::vector<std::string> calls = {"AddDimensionControls(1)", "AddPositionControls(0x0)", "AddPaletteSeparator()",
                                      "AddCustomPaletteCombo([21 22], 21)",
                                      std::string("AddPaletteModeControls(") + AModes + ")"};
    if (AResult) {
      calls.push_back(AResult);
      calls.push_back("AddFixedPaletteControlsOfClass(TPxFixedPaletteComboBox, 16, 1)");
    }
    for (const char *call : {"AddDitheringControls(0, 0)", "AddCommentSeparator()", "AddCommentEdit()"})
      calls.push_back(call);
    return calls;
  };
  const std::vector<std::string> screen5 = panel("AddResultPalette(16, 1, 1)", "0x104003");
  const std::vector<std::string> screen6 = panel("AddResultPalette(4, 1, 1)", "0x106003");
  const std::vector<std::string> screen8 = panel(nullptr, "0x4003");
  // Runs parallel to ModeNames: an interlaced mode expects the same panel as its plain one, and
  // SCREEN 7 the same as SCREEN 5.
  const std::vector<std::string> *expected[] = {&screen5, &screen5, &screen6, &screen6,
                                                &screen5, &screen5, &screen8, &screen8};
  for (int i = 0; i < 8; ++i) {
    // A new builder for each mode keeps the calls of the previous one out of the comparison.
    TRecordingPanelBuilder builder;
    auto options = Msx(ModeNames[i]).CreateOptions();
    Msx(ModeNames[i]).DeclareUI(builder, *options);
    EXPECT_EQ(builder.Calls, *expected[i]) << ModeNames[i];
  }
}

// Rows of the planes are padded to 4 bytes at every width; the last pixel of a row stays in its row.
TEST(MsxWriter, PlaneRowsPaddedToFourBytes) {
  // The stride is the row's bits rounded up to whole groups of 32. A width of 250 needs 63 bytes
  // at 2 bits, 125 at 4 and 250 at 8, which become 64, 128 and 252.
  struct TRow {
    int32_t Width, Bits, Stride;
  } const rows[] = {
      {250, 2, 64},  {255, 2, 64},  {256, 2, 64},  {511, 2, 128}, {512, 2, 128},
      {250, 4, 128}, {255, 4, 128}, {256, 4, 128}, {511, 4, 256}, {512, 4, 256},
      {250, 8, 252}, {255, 8, 256}, {256, 8, 256}, {511, 8, 512}, {512, 8, 512},
  };
  for (const TRow &r : rows) {
    EXPECT_EQ(MsxPlaneStride(r.Width, r.Bits), r.Stride) << r.Width << " at " << r.Bits;
    std::unique_ptr<TPxBitmapData> plane;
    switch (r.Bits) {
    case 2: plane = std::make_unique<TPxMSXScreen2>(r.Width, 3); break;
    case 4: plane = std::make_unique<TPxMSXScreen4>(r.Width, 3); break;
    default: plane = std::make_unique<TPxMSXScreen8>(r.Width, 3); break;
    }
    ASSERT_EQ(plane->BytesPerLine(), r.Stride) << r.Width << " at " << r.Bits;
    // Rows must follow each other upwards in memory, so row 2 starts exactly two strides after row
    // 0.
    EXPECT_EQ(plane->GetScanline(2) - plane->GetScanline(0), 2 * r.Stride);
    // The highest index sets every bit of the pixel (3, 15 or 255), so a bit that lands elsewhere
    // can be seen.
    const int32_t value = (1 << r.Bits) - 1;
    plane->SetPixel(r.Width - 1, 1, value);
    EXPECT_EQ(plane->GetPixel(r.Width - 1, 1), value);
    // The pixel was set in the middle row. Its neighbours must still be zero over the full stride,
    // padding included, which also shows that a new plane starts cleared.
    const uint8_t *row0 = plane->GetScanline(0), *row2 = plane->GetScanline(2);
    for (int32_t i = 0; i < r.Stride; ++i) {
      EXPECT_EQ(row0[i], 0) << r.Width << " at " << r.Bits;
      EXPECT_EQ(row2[i], 0) << r.Width << " at " << r.Bits;
    }
  }
}

// The files of every mode at its native size, in their order, with their headers.
TEST(MsxWriter, FilesAtTheNativeSize) {
  // An empty PageHeader or CopyHeader means the mode has no such file, and its check is skipped.
  // The sizes follow from the contents: sc5 is 7 + 0x76A0 = 30375 bytes, s15 is 7 + 128 * 212 =
  // 27143, gl5 is 4 + 256 * 212 / 2 = 27140. A COPY header is the width and then the height, low
  // byte first: 0x00, 0x01, 0xD4, 0x00 is 256 x 212.
  struct TRow {
    const char *Mode;
    std::vector<std::string> Files;
    std::vector<uint8_t> ScreenHeader, PageHeader, CopyHeader;
  } const rows[] = {
      {"5 256x212x4",
       {"sc5:30375", "gl5:27140 [pl5:256]", "mag"},
       {0xFE, 0, 0, 0x9F, 0x76, 0, 0},
       {},
       {0x00, 0x01, 0xD4, 0x00}},
      {"6 512x212x2",
       {"sc6:30375", "gl6:27140 [pl6:256]", "mag"},
       {0xFE, 0, 0, 0x9F, 0x76, 0, 0},
       {},
       {0x00, 0x02, 0xD4, 0x00}},
      {"7 512x212x4",
       {"sc7:64167", "gl7:54276 [pl7:256]", "mag"},
       {0xFE, 0, 0, 0x9F, 0xFA, 0, 0},
       {},
       {0x00, 0x02, 0xD4, 0x00}},
      {"8 256x212x8", {"sc8:54279", "gl8:54276", "mag"}, {0xFE, 0, 0, 0xFF, 0xD3, 0, 0}, {}, {0x00, 0x01, 0xD4, 0x00}},
      {"5 256x424x4 Interlaced",
       {"sc5:30375 [s15:27143]", "mag"},
       {0xFE, 0, 0, 0x9F, 0x76, 0, 0},
       {0xFE, 0, 0, 0xFF, 0x69, 0, 0},
       {}},
      {"6 512x424x2 Interlaced",
       {"sc6:30375 [s16:27143]", "mag"},
       {0xFE, 0, 0, 0x9F, 0x76, 0, 0},
       {0xFE, 0, 0, 0xFF, 0x69, 0, 0},
       {}},
      {"7 512x424x4 Interlaced",
       {"sc7:64167 [s17:54279]", "mag"},
       {0xFE, 0, 0, 0x9F, 0xFA, 0, 0},
       {0xFE, 0, 0, 0xFF, 0xD3, 0, 0},
       {}},
      {"8 256x424x8 Interlaced",
       {"sc8:54279 [s18:54279]", "mag"},
       {0xFE, 0, 0, 0xFF, 0xD3, 0, 0},
       {0xFE, 0, 0, 0xFF, 0xD3, 0, 0},
       {}},
  };
  for (const TRow &r : rows) {
    // The result stays alive for the whole pass, because the stream references below point into
    // it.
    const TResult result = ConvertNative(Msx(r.Mode));
    ASSERT_TRUE(result.Streams) << r.Mode;
    std::vector<std::string> files = Files(result.Streams.get());
    ASSERT_EQ(files.size(), r.Files.size()) << r.Mode;
    files.back() = files.back().substr(0, 3); // the MAG picture's size depends on the picture
    EXPECT_EQ(files, r.Files) << r.Mode;
    const TPxStream &screen = result.Streams->GetStream(0);
    EXPECT_EQ(Bytes(screen, 0, 7), r.ScreenHeader) << r.Mode;
    if (!r.PageHeader.empty()) {
      EXPECT_EQ(Bytes(screen.GetSubStream(0), 0, 7), r.PageHeader) << r.Mode;
    }
    if (!r.CopyHeader.empty()) {
      // The COPY picture is the second stream, directly after the screen file, in the modes that
      // have one.
      EXPECT_EQ(Bytes(result.Streams->GetStream(1), 0, 4), r.CopyHeader) << r.Mode;
    }
    // The stated addresses must also agree with the real file size, and this runs for every mode.
    EXPECT_TRUE(CheckBsaveHeader(screen.Memory(), 7, const_cast<TPxStream &>(screen).GetSize(), 0, 0)) << r.Mode;
  }
}

// Every file holds the preview's indexes: the screen pages row by row (an interlaced picture's even rows
// in page 0, odd rows in page 1), the COPY picture packed, the MAG picture through its units; and the
// working palette's registers in the palette area and in each copy of the palette file.
TEST(MsxWriter, FilesHoldThePreviewAndThePalette) {
  // LineBytes is the length of a screen line in video memory. PaletteAddress counts from the start
  // of the page, behind the pixels: in SCREEN 5 these end at 128 * 212 = 0x6A00 and the palette is
  // at 0x7680. It is -1 for SCREEN 8, which stores no palette. A null name means the mode lacks
  // that file.
  struct TRow {
    const char *Mode;
    int32_t Bits, LineBytes, PaletteAddress;
    const char *Screen, *Page, *Copy, *PaletteFile;
  } const rows[] = {
      {"5 256x212x4", 4, 128, 0x7680, "sc5", nullptr, "gl5", "pl5"},
      {"6 512x212x2", 2, 128, 0x7680, "sc6", nullptr, "gl6", "pl6"},
      {"7 512x212x4", 4, 256, 0xFA80, "sc7", nullptr, "gl7", "pl7"},
      {"8 256x212x8", 8, 256, -1, "sc8", nullptr, "gl8", nullptr},
      {"5 256x424x4 Interlaced", 4, 128, 0x7680, "sc5", "s15", nullptr, nullptr},
      {"6 512x424x2 Interlaced", 2, 128, 0x7680, "sc6", "s16", nullptr, nullptr},
      {"7 512x424x4 Interlaced", 4, 256, 0xFA80, "sc7", "s17", nullptr, nullptr},
      {"8 256x424x8 Interlaced", 8, 256, -1, "sc8", "s18", nullptr, nullptr},
  };
  for (const TRow &r : rows) {
    TResult result = ConvertNative(Msx(r.Mode));
    const TPxBitmap &preview = *result.Preview;
    const int32_t width = preview.Width(), height = preview.Height();
    // Behind the 7 header bytes the data starts at address 0, so an offset from this pointer
    // equals the video address.
    const uint8_t *page0 = Stream(*result.Streams, r.Screen).Memory() + 7;
    const uint8_t *page1 = r.Page ? Stream(*result.Streams, r.Page).Memory() + 7 : nullptr;
    // The COPY file has only 4 bytes, width and height, before its pixels.
    const uint8_t *copy = r.Copy ? Stream(*result.Streams, r.Copy).Memory() + 4 : nullptr;
    // Mismatches are counted and checked once per mode; an expectation for each pixel could print
    // up to 512 * 424 failures.
    int32_t mismatches = 0;
    std::set<int32_t> used;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const int32_t index = preview.GetPixel(x, y);
        used.insert(index);
        const uint8_t *line =
            (page1 && y % 2) ? page1 + (y / 2) * r.LineBytes : page0 + (page1 ? y / 2 : y) * r.LineBytes;
        mismatches += PackedPixel(line, x, r.Bits) != index;
        // COPY pixels are numbered through the whole picture, without padding between rows.
        if (copy)
          mismatches += PackedPixel(copy, int64_t(y) * width + x, r.Bits) != index;
      }
    EXPECT_EQ(mismatches, 0) << r.Mode;
    // Guards against a blank picture, where every file would match without proving anything.
    EXPECT_GT(used.size(), 2u) << r.Mode;
    if (r.PaletteAddress >= 0) {
      const std::vector<uint8_t> registers = Registers(result.Options->GetPalette(), ptMSX9938);
      EXPECT_EQ(std::vector<uint8_t>(page0 + r.PaletteAddress, page0 + r.PaletteAddress + 32), registers) << r.Mode;
      // The working palette may hold fewer colours than the screen allows, never more.
      EXPECT_LE(result.Options->GetPalette().GetCount(), r.Bits == 2 ? 4 : 16) << r.Mode;
      // Indexes alone do not fix the colours, so the preview's first entries must equal the
      // working palette in the same order.
      for (int32_t i = 0; i < result.Options->GetPalette().GetCount(); ++i)
        EXPECT_TRUE(preview.Palette().GetStdRGB(i) == result.Options->GetPalette().GetStdRGB(i)) << r.Mode;
    }
    if (r.PaletteFile) {
      const std::vector<uint8_t> file = Bytes(Stream(*result.Streams, r.PaletteFile));
      const std::vector<uint8_t> registers = Registers(result.Options->GetPalette(), ptMSX9938);
      // The 256 bytes of the palette file are 8 copies of the 32-byte register area.
      for (int block = 0; block < 8; ++block)
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + 32 * block, file.begin() + 32 * block + 32), registers)
            << r.Mode << " copy " << block;
    }
  }
}

// SCREEN 6's 4 colours fill 8 bytes of the palette area and of each palette file copy; the rest is zero.
TEST(MsxWriter, Screen6PaletteFillsEightBytes) {
  TResult result = ConvertNative(Msx("6 512x212x2"));
  TPxPalette256 &work = result.Options->GetPalette();
  // The 8 bytes below are 4 colours of two registers each, so the count is required first.
  ASSERT_EQ(work.GetCount(), 4);
  const std::vector<uint8_t> registers = Registers(work, ptMSX9938);
  const uint8_t *area = Stream(*result.Streams, "sc6").Memory() + 7 + MsxScreen5PaletteAddress;
  const std::vector<uint8_t> file = Bytes(Stream(*result.Streams, "pl6"));
  // Counts set bytes among the first 8, since two areas of zeros would also compare equal.
  int32_t nonZero = 0;
  for (int32_t i = 0; i < 32; ++i) {
    EXPECT_EQ(area[i], registers[size_t(i)]);
    if (i >= 8) {
      EXPECT_EQ(area[i], 0) << i;
    }
    for (int block = 0; block < 8; ++block)
      EXPECT_EQ(file[size_t(32 * block + i)], i < 8 ? registers[size_t(i)] : 0) << block << ":" << i;
    nonZero += i < 8 && area[i] != 0;
  }
  EXPECT_GT(nonZero, 0);
}

// At other sizes: no screen file, the COPY picture's rows run on inside bytes, MAG counts the padded rows.
TEST(MsxWriter, FilesAtOtherSizes) {
  // The COPY sizes show the unpadded packing: 255 x 212 pixels at 4 bits are 27030 bytes plus 4 of
  // header, 27034. Padded rows would give 128 * 212 = 27136 plus 4. At an odd width SCREEN 6
  // leaves out the MAG picture, while SCREEN 5 at 255 still writes it.
  struct TRow {
    const char *Mode;
    int32_t Width, Height;
    std::vector<std::string> Files;
    std::string LeftOut; // the reasons of the files left out
  } const rows[] = {
      {"5 256x212x4", 255, 212, {"gl5:27034 [pl5:256]", "mag"}, "the .sc5 file needs 256 x 212 pixels, not 255 x 212"},
      {"5 256x212x4", 256, 213, {"gl5:27268 [pl5:256]", "mag"}, "the .sc5 file needs 256 x 212 pixels, not 256 x 213"},
      {"6 512x212x2",
       511,
       212,
       {"gl6:27087 [pl6:256]"},
       "the .sc6 file needs 512 x 212 pixels, not 511 x 212; the .mag file needs an even width, not 511"},
      {"6 512x212x2", 510, 100, {"gl6:12754 [pl6:256]", "mag"}, "the .sc6 file needs 512 x 212 pixels, not 510 x 100"},
      {"7 512x212x4", 100, 50, {"gl7:2504 [pl7:256]", "mag"}, "the .sc7 file needs 512 x 212 pixels, not 100 x 50"},
      {"8 256x212x8", 250, 212, {"gl8:53004", "mag"}, "the .sc8 file needs 256 x 212 pixels, not 250 x 212"},
      {"5 256x424x4 Interlaced", 256, 212, {"mag"}, "the .sc5 and .s15 files need 256 x 424 pixels, not 256 x 212"},
      {"8 256x424x8 Interlaced", 256, 212, {"mag"}, "the .sc8 and .s18 files need 256 x 424 pixels, not 256 x 212"},
      // No file at all: each left out with its reason.
      {"6 512x424x2 Interlaced",
       387,
       300,
       {},
       "the .sc6 and .s16 files need 512 x 424 pixels, not 387 x 300; the .mag file needs an even width, not 387"},
  };
  for (const TRow &r : rows) {
    const TResult result = Convert(Msx(r.Mode), r.Width, r.Height);
    std::vector<std::string> files = Files(result.Streams.get());
    // The list can be empty, as in the last row, so that is tested before the last entry is read.
    // The MAG size depends on the picture and is cut off.
    if (!files.empty() && files.back().compare(0, 3, "mag") == 0)
      files.back() = "mag";
    EXPECT_EQ(files, r.Files) << r.Mode << " at " << r.Width << "x" << r.Height;
    // The reasons come from the stream list itself, joined by a semicolon, so a list with no files
    // must still carry them.
    EXPECT_EQ(PxLeftOutText(result.Streams.get()), r.LeftOut) << r.Mode << " at " << r.Width << "x" << r.Height;
  }
  // SCREEN 5 at 255 wide: pixel 255 of the COPY picture is row 1's first, in the low nibble of byte 127.
  const TResult odd = Convert(Msx("5 256x212x4"), 255, 212);
  const uint8_t *copy = Stream(*odd.Streams, "gl5").Memory() + 4;
  // Four rows are enough to meet both alignments: odd rows start in the low half of a byte, even
  // rows in the high half.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 255; ++x)
      ASSERT_EQ(PackedPixel(copy, int64_t(y) * 255 + x, 4), odd.Preview->GetPixel(x, y)) << x << "," << y;
  EXPECT_EQ(copy[127] & 15, odd.Preview->GetPixel(0, 1));
  // Its MAG picture states 255 pixels and has 64 units a line: 32 flag bits a line.
  const std::vector<uint8_t> mag = Bytes(Stream(*odd.Streams, "mag"));
  int64_t size = int64_t(mag.size());
  const uint8_t *header = FindMagHeader(mag.data(), size);
  ASSERT_TRUE(header && ValidateMagHeader(header, size));
  // The header holds the last column and not the width, so 255 pixels are stored as 254.
  EXPECT_EQ(header[8] | (header[9] << 8), 254);
  // A row of 255 pixels at 4 bits is padded to 128 bytes, which makes 64 units of 2 bytes. Their
  // 32 flag bits take 4 bytes a line.
  EXPECT_EQ(GetMagFlagABlock(header, size).Length, 212 * 4);
}

// The MAG header of every mode: machine name, code 3, the mode's flag and screen mode, the width, the units
// of a line (seen in flag A's size) and the palette entries.
TEST(MsxWriter, MagHeadersOfEveryMode) {
  // SCREEN 6 states a width of 256 although the picture has 512 pixels a line, and it has the 64
  // units of SCREEN 5 because both use 128 bytes a line. The flag of each interlaced mode is that
  // of its plain mode without bit 0x04.
  struct TRow {
    const char *Mode;
    uint8_t Flag, ScreenMode;
    int32_t Width, Height, Units, Entries;
  } const rows[] = {
      {"5 256x212x4", 0x54, 0, 256, 212, 64, 16},      {"5 256x424x4 Interlaced", 0x50, 0, 256, 424, 64, 16},
      {"6 512x212x2", 0x64, 0, 256, 212, 64, 4},       {"6 512x424x2 Interlaced", 0x60, 0, 256, 424, 64, 4},
      {"7 512x212x4", 0x04, 1, 512, 212, 128, 16},     {"7 512x424x4 Interlaced", 0x00, 0, 512, 424, 128, 16},
      {"8 256x212x8", 0x14, 0x80, 256, 212, 128, 256}, {"8 256x424x8 Interlaced", 0x10, 0x80, 256, 424, 128, 256},
  };
  for (const TRow &r : rows) {
    const TResult result = ConvertNative(Msx(r.Mode));
    const std::vector<uint8_t> mag = Bytes(Stream(*result.Streams, "mag"));
    ASSERT_TRUE(CheckMagFile(mag.data(), int64_t(mag.size()))) << r.Mode;
    EXPECT_EQ(std::string(mag.begin(), mag.begin() + 12), "MAKI02  MSX2") << r.Mode;
    int64_t size = int64_t(mag.size());
    const uint8_t *h = FindMagHeader(mag.data(), size);
    EXPECT_EQ(h - mag.data(), 32) << r.Mode;
    EXPECT_EQ(h[1], 3) << r.Mode;
    EXPECT_EQ(h[2], r.Flag) << r.Mode;
    EXPECT_EQ(h[3], r.ScreenMode) << r.Mode;
    // Bytes 8 and 9 hold the last column and bytes 10 and 11 the last row, low byte first, hence
    // the added 1.
    EXPECT_EQ((h[8] | (h[9] << 8)) + 1, r.Width) << r.Mode;
    EXPECT_EQ((h[10] | (h[11] << 8)) + 1, r.Height) << r.Mode;
    // A line takes Units / 16 bytes of flag A, so 212 lines of 64 units take 848 bytes.
    EXPECT_EQ(GetMagFlagABlock(h, size).Length, int64_t(r.Height) * r.Units / 16) << r.Mode;
    const TPxMagBlock palette = GetMagPaletteBlock(h, size);
    // The block has its full size of three bytes an entry even when the working palette has fewer
    // colours; the loop below compares only the colours present.
    EXPECT_EQ(palette.Length, 3 * r.Entries) << r.Mode;
    // Entry i is green, red, blue of palette colour i.
    TPxPalette256 colors;
    // For SCREEN 8 the expected colours are the fixed 256 in the direct expansion, as the default
    // type is the V9938.
    if (r.Entries == 256)
      FillMsxScreen8Palette(colors, false);
    else
      colors.Assign(&result.Options->GetPalette());
    for (int32_t i = 0; i < colors.GetCount(); ++i) {
      const TPxStdRGBColor c = colors.GetStdRGB(i);
      EXPECT_EQ(palette.Data[3 * i], c.G) << r.Mode << " " << i;
      EXPECT_EQ(palette.Data[3 * i + 1], c.R) << r.Mode << " " << i;
      EXPECT_EQ(palette.Data[3 * i + 2], c.B) << r.Mode << " " << i;
    }
  }
  // The options' comment is written.
  const TResult commented = Convert(Msx("5 256x212x4"), 64, 8, [](TPxDestEngineOptions &o) { o.SetComment("sea"); });
  const std::vector<uint8_t> mag = Bytes(Stream(*commented.Streams, "mag"));
  EXPECT_EQ(ReadMagComment(mag.data(), int64_t(mag.size())), "sea");
}

// Every palette mode of every mode leaves a working palette of at most N colours of the chip's model.
TEST(MsxWriter, PaletteModes) {
  // Colors is the upper limit for the mode. Gray gives at most 8 on SCREEN 5 and 7, because a grey
  // needs equal levels in all three channels and there are 8 levels; SCREEN 6 stops at its own 4.
  struct TRow {
    const char *Mode;
    TPxPaletteMode PaletteMode;
    TPxPaletteType Type;
    int32_t Colors;
  } const rows[] = {
      {"5 256x212x4", TPxPaletteMode::BlackWhite, ptMSX9938, 2},
      {"5 256x212x4", TPxPaletteMode::Gray, ptMSX9938, 8},
      {"5 256x212x4", TPxPaletteMode::Color, ptMSX9958, 16},
      {"5 256x212x4", TPxPaletteMode::Custom, ptMSX9938, 16},
      {"6 512x212x2", TPxPaletteMode::BlackWhite, ptMSX9938, 2},
      {"6 512x212x2", TPxPaletteMode::Gray, ptMSX9958, 4},
      {"6 512x212x2", TPxPaletteMode::ColorBright, ptMSX9938, 4},
      {"6 512x212x2", TPxPaletteMode::Color, ptMSX9938, 4},
      {"7 512x212x4", TPxPaletteMode::Gray, ptMSX9958, 8},
  };
  for (const TRow &r : rows) {
    // At 96 x 40 there is no screen file, so the registers are later read from the palette file
    // beside the COPY picture.
    TResult result = Convert(Msx(r.Mode), 96, 40, [&](TPxDestEngineOptions &o) {
      o.SetPaletteMode(r.PaletteMode);
      o.SetPaletteType(r.Type);
    });
    TPxPalette256 &work = result.Options->GetPalette();
    EXPECT_GE(work.GetCount(), 2) << r.Mode << " " << int(r.PaletteMode);
    EXPECT_LE(work.GetCount(), r.Colors) << r.Mode << " " << int(r.PaletteMode);
    auto model = TPxPaletteRGB::CreateFromType(r.Type, false);
    // Each colour must be one the chip can show, or it could not be encoded as registers.
    EXPECT_TRUE(model->ContainsAll(&work)) << r.Mode << " " << int(r.PaletteMode);
    for (int32_t i = 0; i < work.GetCount(); ++i) {
      const TPxStdRGBColor c = work.GetStdRGB(i);
      if (r.PaletteMode == TPxPaletteMode::Gray) {
        EXPECT_TRUE(c.R == c.G && c.G == c.B) << r.Mode;
      }
      if (r.PaletteMode == TPxPaletteMode::BlackWhite) {
        EXPECT_TRUE(c == MakeStdRGBColor(0, 0, 0) || c == MakeStdRGBColor(255, 255, 255)) << r.Mode;
      }
    }
    // The registers in the files are those of the type's model.
    const std::vector<uint8_t> file = Bytes(Stream(*result.Streams, "pl" + std::string(1, r.Mode[0])));
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 32), Registers(work, r.Type)) << r.Mode;
  }
}

// SCREEN 8: black and white are entries 0 and 255; "Gray" the four greys of the blue levels.
TEST(MsxWriter, Screen8Modes) {
  // The sets are compared exactly: every listed byte must occur and no other may. Blue has only
  // levels 0, 2, 4 and 7, so just four entries are grey. 0x49 is 010 010 01, green 2, red 2 and
  // blue 1, which is (73, 73, 73); 0x92 gives 146 in the same way.
  struct TRow {
    TPxPaletteMode Mode;
    std::set<uint8_t> Bytes;
  } const rows[] = {
      {TPxPaletteMode::BlackWhite, {0x00, 0xFF}},
      {TPxPaletteMode::Gray, {0x00, 0x49, 0x92, 0xFF}},
  };
  for (const TRow &r : rows) {
    TResult result = Convert(Msx("8 256x212x8"), 256, 212, [&](TPxDestEngineOptions &o) { o.SetPaletteMode(r.Mode); });
    // Reading starts at byte 4, as the width and height bytes would otherwise join the set.
    const std::vector<uint8_t> copy = Bytes(Stream(*result.Streams, "gl8"), 4);
    EXPECT_EQ(std::set<uint8_t>(copy.begin(), copy.end()), r.Bytes) << int(r.Mode);
    // The preview keeps all 256 entries even when the mode uses two, because its indexes are the
    // bytes of the file.
    EXPECT_EQ(result.Preview->Palette().GetCount(), 256);
  }
  TResult gray = Convert(Msx("8 256x212x8"), 32, 8, [](TPxDestEngineOptions &o) {
    o.SetPaletteMode(TPxPaletteMode::Gray);
    o.SetPaletteType(ptMSX9958);
  });
  TPxPalette256 &work = gray.Options->GetPalette();
  ASSERT_EQ(work.GetCount(), 4);
  // On the V9958 the middle greys come from the 5-bit scale, 74 and 148 in place of 73 and 146.
  EXPECT_EQ(work.GetStdRGB(1), MakeStdRGBColor(74, 74, 74));
  EXPECT_EQ(work.GetStdRGB(2), MakeStdRGBColor(148, 148, 148));
  EXPECT_TRUE(gray.Options->UseAsGrayPalette());
}

// Settings the modes do not handle raise the operating-system error 87 before any file is written.
TEST(MsxWriter, RefusedSettings) {
  // Some of these values are valid elsewhere: ColorBright works on SCREEN 6 and Custom on SCREEN
  // 5. The refusal therefore depends on the pair of screen and setting, and the last two rows use
  // palette types that are not those of the MSX chips.
  struct TRow {
    const char *Mode;
    TPxPaletteMode PaletteMode;
    TPxPaletteType Type;
  } const rows[] = {
      {"5 256x212x4", TPxPaletteMode::ColorBright, ptMSX9938},
      {"7 512x424x4 Interlaced", TPxPaletteMode::ColorBright, ptMSX9938},
      {"5 256x212x4", TPxPaletteMode::Colors8, ptMSX9938},
      {"8 256x212x8", TPxPaletteMode::Custom, ptMSX9938},
      {"6 512x212x2", TPxPaletteMode::Color, ptRGB333},
      {"8 256x212x8", TPxPaletteMode::Color, ptColoredLinear},
  };
  for (const TRow &r : rows) {
    // Declared outside the lambda so that it can be examined after the error; it must still be
    // null then.
    std::unique_ptr<TPxStreamList> streams;
    ExpectOSError(
        [&] {
          auto options = Msx(r.Mode).CreateOptions();
          {
            TPxOptionsUpdate update(*options);
            options->SetPaletteMode(r.PaletteMode);
            options->SetPaletteType(r.Type);
          }
          TPxDestProgress progress;
          Msx(r.Mode).Convert(nullptr, Picture(64, 32), nullptr, nullptr, *options, progress, streams);
        },
        ERROR_INVALID_PARAMETER, nullptr, r.Mode);
    EXPECT_FALSE(streams) << r.Mode;
  }
}

// "Gray" with a fixed palette of more colours than the screen has: the grey merge keeps every grey of it,
// so a 16-colour fixed palette leaves more than SCREEN 6's 4 colours; the conversion refuses before
// writing anything, where SCREEN 5 keeps its 16.
TEST(MsxWriter, GrayWithAFixedPaletteAboveTheScreensColours) {
  TPxPalette256 fixed;
  // These are the 8 grey levels of the V9938, so each of them is a colour the chip can show.
  for (int32_t level : {0, 36, 73, 109, 146, 182, 219, 255})
    fixed.AddRGB(uint8_t(level), uint8_t(level), uint8_t(level));
  // Adds 8 colours that are not grey: the bits of i choose red and green as 0 or 255 and blue as
  // 36 or 146. For i = 1 the result is (255, 0, 36) and for i = 8 it is (0, 0, 36), so none
  // repeats a grey.
  for (int32_t i = 1; i <= 8; ++i)
    fixed.AddRGB(uint8_t(i & 1 ? 255 : 0), uint8_t(i & 2 ? 255 : 0), uint8_t(i & 4 ? 146 : 36));
  ASSERT_EQ(fixed.GetCount(), 16);
  // Both conversions share these settings, so the number of colours of the screen is what decides
  // the different outcome.
  const auto withFixed = [&](TPxDestEngineOptions &o) {
    o.SetPaletteMode(TPxPaletteMode::Gray);
    o.SetFixedPalette(&fixed);
  };
  std::unique_ptr<TPxStreamList> streams;
  ExpectOSError(
      [&] {
        auto options = Msx("6 512x212x2").CreateOptions();
        {
          TPxOptionsUpdate update(*options);
          withFixed(*options);
        }
        TPxDestProgress progress;
        Msx("6 512x212x2").Convert(nullptr, Picture(64, 32), nullptr, nullptr, *options, progress, streams);
      },
      ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(streams);
  const TResult screen5 = Convert(Msx("5 256x212x4"), 64, 32, withFixed);
  // Exactly 16 colours is still within SCREEN 5's limit and must be accepted.
  EXPECT_EQ(screen5.Options->GetPalette().GetCount(), 16);
  ASSERT_TRUE(screen5.Streams);
  // A fixed palette within the limit is used.
  TPxPalette256 two;
  two.AddRGB(0, 0, 0);
  two.AddRGB(255, 255, 255);
  const TResult small = Convert(Msx("6 512x212x2"), 64, 32, [&](TPxDestEngineOptions &o) {
    o.SetPaletteMode(TPxPaletteMode::Gray);
    o.SetFixedPalette(&two);
  });
  EXPECT_LE(small.Options->GetPalette().GetCount(), 4);
  EXPECT_EQ(small.Options->GetPalette().GetStdRGB(0), MakeStdRGBColor(0, 0, 0));
}

TEST(MsxWriter, CancelledConversionWritesNothing) {
  // The flag is already set when the conversion starts, so it has to be noticed before any stream
  // list is handed out.
  std::atomic<uint8_t> cancel{1};
  for (const char *mode : {"5 256x212x4", "8 256x212x8"}) {
    std::unique_ptr<TPxStreamList> streams;
    auto options = Msx(mode).CreateOptions();
    TPxDestProgress progress;
    // EAbort is expected and not the invalid parameter error, which keeps a cancelled run apart
    // from refused settings.
    EXPECT_THROW(Msx(mode).Convert(&cancel, Picture(256, 212), nullptr, nullptr, *options, progress, streams), EAbort)
        << mode;
    EXPECT_FALSE(streams) << mode;
  }
}

// The parallel steps of the conversion give the same files on one processor and on several.
TEST(MsxWriter, SameFilesOnOneAndManyProcessors) {
  for (const char *mode : {"5 256x212x4", "6 512x212x2", "8 256x212x8"}) {
    // One list of file contents for each run, so the final comparison covers the number of files
    // and their order as well as their bytes.
    std::vector<std::vector<uint8_t>> runs[2];
    for (int32_t run = 0; run < 2; ++run) {
      SetProcessorCount(run == 0 ? 1 : 4);
      const TResult result = ConvertNative(Msx(mode));
      // Takes the streams of the list itself; companions such as the palette file are not part of
      // this comparison.
      for (int32_t i = 0; i < result.Streams->Count(); ++i)
        runs[run].push_back(Bytes(result.Streams->GetStream(i)));
    }
    // The processor count is not tied to one conversion, so it is set back to 0 before the check
    // and later tests do not run with 4.
    SetProcessorCount(0);
    EXPECT_EQ(runs[0], runs[1]) << mode;
  }
}
