// The Spectra screen file and layouts, the attribute screens, the candidate lists, the eight modes in every
// palette type and palette mode they offer, every written file reopened through the readers, and the
// developer tool.
#include "PxSavePlatformZxSpectrumSpectra.h"
#include "ExpectRaises.h"

#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxPalette.h"
#include "PxPaletteType.h"
#include "PxPanelBuilder.h"
#include "PxPlatformZxSpectrum.h"
#include "PxPlatformZxSpectrumSpectra.h"
#include "PxProgress.h"
#include "PxStreams.h"
#include "PxThreadJob.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "TempFolder.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

constexpr std::string_view Platform = "ZX Spectrum Spectra";

struct TMode {
  const char *Name;
  int32_t CellWidth, CellHeight;
};
const TMode Modes[] = {{"256x192 (8x1)", 8, 1}, {"256x192 (8x2)", 8, 2}, {"256x192 (8x4)", 8, 4},
                       {"256x192 (8x8)", 8, 8}, {"256x192 (4x1)", 4, 1}, {"256x192 (4x2)", 4, 2},
                       {"256x192 (4x4)", 4, 4}, {"256x192 (4x8)", 4, 8}};

std::vector<TPxPaletteType> TypesOf(const TMode &AMode) {
  if (AMode.CellWidth == 8)
    return {ptColored15x1, ptColored15x2, ptColored64x1, ptColored64x2};
  return {ptColored15x1, ptColored15x2, ptColored64x2};
}

bool IsDoubleByte(TPxPaletteType AType) {
  return AType == ptColored15x2 || AType == ptColored64x2;
}

// The offsets of the attribute bytes of a mode's first and (double-byte modes) second plane.
struct TPlanes {
  std::set<int32_t> First, Second;
};
TPlanes PlaneBytes(uint8_t AMode) {
  TPlanes planes;
  for (int32_t row = 0; row < SpectraCellRows(AMode); ++row)
    for (int32_t c = 0; c < 32; ++c) {
      planes.First.insert(SpectraPlaneAddress(AMode, row) + c);
      if (AMode & SpectraModeDoubleByte)
        planes.Second.insert(SpectraPlaneAddress(AMode, row) + SpectraSecondPlaneOffset(AMode, row) + c);
    }
  return planes;
}

// The pixel memory of the screen below, a base of its own so that it is made before the screen that is
// handed it.
struct TRecordingScreenMemory {
  std::array<uint8_t, 6144> FBitsMemory{};
};

// Attribute values as a cell image hands them to its screen.
class TRecordingScreen final : private TRecordingScreenMemory, public TPxCellScreen {
public:
  TRecordingScreen() : TPxCellScreen(256, 192, FBitsMemory.data()) {}
  int32_t GetAttr(int32_t, int32_t) const override { return 0; }
  void SetAttr(int32_t cellX, int32_t cellY, int32_t attr) override {
    Attributes[{cellY, Mirror() ? Columns - 1 - cellX : cellX}] = attr;
  }
  int32_t Columns = 64;
  std::map<std::pair<int32_t, int32_t>, int32_t> Attributes;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------
// The file

// Cell rows and the first attribute plane's address of each kind of row; the second plane's distance; the
// file sizes.
TEST(SpectraLayout, RowsPlanesAndSizes) {
  struct Row {
    uint8_t Mode;
    int32_t Rows, FileSize;
    // (cell row, its first line, plane address, second plane's distance)
    std::vector<std::array<int32_t, 4>> Samples;
  } rows[] = {
      {0x00, 24, 6915, {{0, 0, 6144, 0}, {1, 8, 6176, 0}, {23, 184, 6880, 0}}},
      {0x08, 24, 7939, {{0, 0, 6144, 1024}, {23, 184, 6880, 1024}}},
      // Row 1 at 8192 + 256, row 2 at 8192 + 32, row 16 at 8192 + 512.
      {0x01, 48, 9731, {{1, 4, 8448, 0}, {2, 8, 8224, 0}, {16, 64, 8704, 0}, {47, 188, 8192 + 256 + 7 * 32 + 1024, 0}}},
      {0x09, 48, 11779, {{0, 0, 8192, 2048}, {16, 64, 8704, 2048}}},
      // Row 1 at 8192 + 256, row 4 at 8192 + 32, row 32 at 8192 + 1024.
      {0x02,
       96,
       11267,
       {{1, 2, 8448, 0}, {4, 8, 8224, 0}, {32, 64, 9216, 0}, {95, 190, 8192 + 3 * 256 + 7 * 32 + 2048, 0}}},
      {0x0A, 96, 15363, {{0, 0, 8192, 4096}, {32, 64, 9216, 4096}}},
      // One line per row, the ZX line order from 8192.
      {0x03, 192, 14339, {{1, 1, 8192 + 256, 0}, {8, 8, 8192 + 32, 0}, {191, 191, 8192 + ZxLineAddress(191), 0}}},
      // Double bytes: lines 0..127 one per row (second plane 4096 on), then two lines per row from 6144 in
      // the order of the 2-line planes (second plane 1024 on): lines 128 and 129 share 6144 and 7168, line
      // 130 has 6144 + 256, line 136 6144 + 32.
      {0x0B,
       160,
       16387,
       {{127, 127, 8192 + ZxLineAddress(127), 4096},
        {128, 128, 6144, 1024},
        {129, 130, 6144 + 256, 1024},
        {132, 136, 6144 + 32, 1024},
        {159, 190, 6144 + 3 * 256 + 7 * 32, 1024}}},
  };
  for (const Row &r : rows)
    for (uint8_t variant : {uint8_t{0}, SpectraMode64Colors, SpectraModeFourPixelCells}) {
      const auto mode = static_cast<uint8_t>(r.Mode | variant);
      SCOPED_TRACE(int(mode));
      EXPECT_EQ(SpectraCellRows(mode), r.Rows);
      EXPECT_EQ(SpectraFileSize(mode), r.FileSize);
      EXPECT_EQ(SpectraCellRowTop(mode, r.Rows), 192);
      for (const auto &[row, line, address, second] : r.Samples) {
        EXPECT_EQ(SpectraCellRowTop(mode, row), line) << row;
        EXPECT_EQ(SpectraCellRowOfLine(mode, line), row) << row;
        EXPECT_EQ(SpectraPlaneAddress(mode, row), address) << row;
        EXPECT_EQ(SpectraSecondPlaneOffset(mode, row), second) << row;
      }
      // The planes of the rows do not overlap and stay inside the memory.
      TPlanes planes = PlaneBytes(mode);
      std::set<int32_t> bytes = planes.First;
      bytes.insert(planes.Second.begin(), planes.Second.end());
      EXPECT_EQ(bytes.size(), size_t(32 * r.Rows * ((mode & SpectraModeDoubleByte) ? 2 : 1)));
      EXPECT_GE(*bytes.begin(), ZxBitmapSize);
      EXPECT_LT(*bytes.rbegin(), SpectraDataSize(mode));
    }
  EXPECT_EQ(SpectraCellRowOfLine(0x0B, 129), 128);
  EXPECT_EQ(SpectraCellRowOfLine(0x0B, 131), 129);
}

TEST(SpectraLayout, ModeBytesAndTrailers) {
  struct Row {
    TPxPaletteType Type;
    int32_t Height;
    bool Four;
    uint8_t Mode;
  } rows[] = {
      {ptColored15x1, 8, false, 0x00}, {ptColored64x1, 4, false, 0x05}, {ptColored15x2, 1, false, 0x0B},
      {ptColored64x2, 1, false, 0x0F}, {ptColored64x2, 1, true, 0x8F},  {ptColored15x2, 8, true, 0x88},
      {ptColored64x2, 4, true, 0x8D},  {ptColored15x1, 8, true, 0x80},  {ptRGB888, 2, false, 0x02},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(SpectraModeByte(r.Type, r.Height, r.Four), r.Mode) << int(r.Type) << " " << r.Height;
    TPxStream stream("bin");
    stream.SetSize(10);
    WriteSpectraTrailer(stream, r.Type, r.Height, r.Four);
    EXPECT_EQ(stream.Memory()[7], 'P');
    EXPECT_EQ(stream.Memory()[8], 'S');
    EXPECT_EQ(stream.Memory()[9], r.Mode);
  }
  TPxStream small("bin");
  small.SetSize(2);
  TPxStream stream("bin");
  stream.SetSize(10);
  for (int32_t height : {0, 3, 16})
    EXPECT_EQ(RaisedMessage([&] { WriteSpectraTrailer(stream, ptColored15x1, height, false); }), "Internal error")
        << height;
  EXPECT_EQ(RaisedMessage([&] { WriteSpectraTrailer(small, ptColored15x1, 8, false); }), "Internal error");
}

// ---------------------------------------------------------------------------------------------------------
// The colour screen: pixels in ZX order, SetAttr by mode byte, the cell columns mirrored with the flag.

TEST(SpectraScreen, AttributePackings) {
  struct Write {
    int32_t CellX, CellY;
    bool Mirror;
    int32_t Value;
  };
  struct Row {
    const char *What;
    uint8_t Mode;
    std::vector<Write> Writes;
    std::map<int32_t, uint8_t> Bytes; // every byte that changed from the 0xFF fill
  } rows[] = {
      {"15 single: the ZX byte", 0x00, {{3, 2, false, 0x4A}}, {{6144 + 64 + 3, 0x4A}}},
      {"15 single, mirrored", 0x00, {{0, 0, true, 0x07}}, {{6144 + 31, 0x07}}},
      {"15 double: ink, paper", 0x08, {{1, 0, false, 0xC5}}, {{6145, 0x05}, {7169, 0x44}}},
      {"15 double, 4 lines", 0x09, {{0, 1, false, 0x3A}}, {{8448, 0x42}, {8448 + 2048, 0x03}}},
      {"64 single, black paper", 0x04, {{0, 0, false, 0x0015}}, {{6144, 0x15}}},
      {"64 single, grey paper", 0x06, {{2, 4, false, 0x2A3F}}, {{8224 + 2, 0x7F}}},
      {"64 double", 0x0C, {{0, 23, false, 0x2A3F}}, {{6880, 0x3F}, {7904, 0x2A}}},
      {"64 double, 8x1, top",
       0x0F,
       {{0, 127, false, 0x0102}},
       {{8192 + ZxLineAddress(127), 0x02}, {12288 + ZxLineAddress(127), 0x01}}},
      {"64 double, 8x1, bottom", 0x0F, {{5, 129, false, 0x0102}}, {{6144 + 256 + 5, 0x02}, {7168 + 256 + 5, 0x01}}},
      // 4-pixel cells: two cells a byte, the left (even column) in bits 3-5.
      {"4 px 15 single: left, then right", 0x80, {{0, 0, false, 0x45}, {1, 0, false, 0x02}}, {{6144, 0xAA}}},
      {"4 px 15 single: right, then left", 0x80, {{1, 0, false, 0x02}, {0, 0, false, 0x45}}, {{6144, 0xEA}}},
      {"4 px 15 single, mirrored", 0x80, {{0, 0, true, 0x41}}, {{6144 + 31, 0xF9}}},
      {"4 px 15 double: inks, papers", 0x88, {{2, 0, false, 0x0D03}}, {{6145, 0xEF}, {7169, 0x9F}}},
      {"4 px 15 double, both cells",
       0x88,
       {{2, 0, false, 0x0D03}, {3, 0, false, 0x0700}},
       {{6145, 0xAF}, {7169, 0x98}}},
      // Cell (0, 0) in the second plane, cell (1, 0) in the first.
      {"4 px 64 double, 4 lines",
       0x8D,
       {{0, 0, false, 0x2A}, {1, 0, false, 0x15}},
       {{8192, 0x15}, {8192 + 2048, 0x2A}}},
      {"4 px 64 double, mirrored", 0x8D, {{0, 0, true, 0x3F}}, {{8192 + 31, 0x3F}}},
  };
  for (const Row &r : rows) {
    std::vector<uint8_t> memory(static_cast<size_t>(SpectraDataSize(r.Mode)), 0xFF);
    TPxZxSpectrumSpectraColorScreen screen(memory.data(), r.Mode);
    for (const Write &w : r.Writes) {
      screen.SetMirror(w.Mirror);
      screen.SetAttr(w.CellX, w.CellY, w.Value);
      EXPECT_EQ(screen.GetAttr(w.CellX, w.CellY), 0);
    }
    std::map<int32_t, uint8_t> changed;
    for (size_t i = 0; i < memory.size(); ++i)
      if (memory[i] != 0xFF)
        changed[static_cast<int32_t>(i)] = memory[i];
    EXPECT_EQ(changed, r.Bytes) << r.What;
  }
  // Pixels: a non-zero value sets the bit of the ZX layout, mirrored with the flag.
  std::vector<uint8_t> memory(static_cast<size_t>(SpectraDataSize(0x00)), 0);
  TPxZxSpectrumSpectraColorScreen screen(memory.data(), 0x00);
  screen.SetPixel(9, 65, 3);
  screen.SetMirror(true);
  screen.SetPixel(0, 0, 1);
  EXPECT_EQ(memory[ZxLineAddress(65) + 1], 0x40);
  EXPECT_EQ(memory[31], 0x01);
  EXPECT_EQ(screen.GetPixel(0, 0), 1);
  // 4-pixel cells of 64 colours in one byte have no packing; nor has a byte beyond the modes.
  for (uint8_t mode : {uint8_t{0x84}, uint8_t{0x10}})
    EXPECT_EQ(RaisedMessage([&] { TPxZxSpectrumSpectraColorScreen bad(memory.data(), mode); }), "Internal error");
}

// ---------------------------------------------------------------------------------------------------------
// Candidate lists

namespace {

using TPairs = std::vector<std::pair<int32_t, int32_t>>;

TPairs PairsOf(const TPxCellPaletteList &AList) {
  TPairs pairs;
  for (int32_t i = 0; i < AList.Count(); ++i) {
    const auto &cell = static_cast<const TPxCellPaperIncPalette &>(AList.GetPalette(i));
    pairs.push_back({cell.Index1, cell.Index2});
  }
  return pairs;
}

TPairs Singles(std::initializer_list<int32_t> AColors) {
  TPairs pairs;
  for (int32_t c : AColors)
    pairs.push_back({c, c});
  return pairs;
}

TPairs Join(TPairs A, const TPairs &B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

} // namespace

TEST(SpectraLists, SixtyFourColorsInOrder) {
  TPxPalette256 palette;
  FillSpectra64Palette(palette);
  TPairs colorS1 = {{0, 0}, {42, 42}};
  for (int32_t i = 1; i < 64; ++i)
    colorS1.push_back({0, i});
  for (int32_t j = 1; j < 64; ++j)
    if (j != 42)
      colorS1.push_back({42, j});
  TPairs colorS2Pairs, half64;
  for (int32_t i = 0; i < 64; ++i) {
    half64.push_back({0, i});
    for (int32_t j = i + 1; j < 64; ++j)
      colorS2Pairs.push_back({i, j});
  }
  TPairs allSingles;
  for (int32_t i = 0; i < 64; ++i)
    allSingles.push_back({i, i});
  const TPairs grayS1 = {{0, 21}, {0, 42}, {0, 63}, {42, 0}, {42, 21}, {42, 63}};
  const TPairs grayS2 = {{0, 21}, {0, 42}, {0, 63}, {21, 42}, {21, 63}, {42, 63}};
  for (bool suppress : {false, true}) {
    SCOPED_TRACE(suppress ? "without singles (V2)" : "with singles (V1)");
    // The one-byte colour list keeps (0, 0) and (42, 42) whatever the cell method.
    EXPECT_EQ(PairsOf(TPxZxSpectrumSpectra64ColorS1PaletteList(palette, suppress)), colorS1);
    EXPECT_EQ(PairsOf(TPxZxSpectrumSpectra64GrayS1PaletteList(palette, suppress)),
              suppress ? grayS1 : Join(Singles({0, 42}), grayS1));
    const TPairs s2 = PairsOf(TPxZxSpectrumSpectra64ColorS2PaletteList(palette, suppress));
    EXPECT_EQ(s2, suppress ? colorS2Pairs : Join(allSingles, colorS2Pairs));
    EXPECT_EQ(s2.size(), suppress ? 2016u : 2080u);
    EXPECT_EQ(PairsOf(TPxZxSpectrumSpectra64GrayS2PaletteList(palette, suppress)),
              suppress ? grayS2 : Join(Singles({0, 21, 42, 63}), grayS2));
  }
  EXPECT_EQ(PairsOf(TPxZxSpectrumSpectraHalf64ColorS2PaletteList(palette)), half64);
  EXPECT_EQ(PairsOf(TPxZxSpectrumSpectraHalf64GrayS2PaletteList(palette)), (TPairs{{0, 0}, {0, 21}, {0, 42}, {0, 63}}));
}

TEST(SpectraLists, FourPixelCellsOfSixteenColors) {
  TPxPalette256 palette;
  FillSpectra16Palette(palette);
  TPairs dark, bright;
  for (int32_t k = 0; k < 8; ++k) {
    dark.push_back({0, k});
    bright.push_back({8, 8 + k});
  }
  EXPECT_EQ(PairsOf(TPxSpectrumSpectraColor4xNx15x1PaletteList(palette, true, false)), dark);
  EXPECT_EQ(PairsOf(TPxSpectrumSpectraColor4xNx15x1PaletteList(palette, false, false)), bright);
  EXPECT_EQ(PairsOf(TPxSpectrumSpectraColor4xNx15x1PaletteList(palette, true, true)), (TPairs{{0, 0}, {0, 7}}));
  EXPECT_EQ(PairsOf(TPxSpectrumSpectraColor4xNx15x1PaletteList(palette, false, true)), (TPairs{{8, 8}, {8, 15}}));

  // Same brightness: (c, c) of the group, then its 28 pairs; different: every paper with every ink.
  for (int32_t list = 0; list < 4; ++list) {
    const bool paperBright = list >= 2, inkBright = list & 1;
    const int32_t p = paperBright ? 8 : 0, i = inkBright ? 8 : 0;
    TPairs expected;
    if (paperBright == inkBright) {
      for (int32_t c = 0; c < 8; ++c)
        expected.push_back({p + c, p + c});
      for (int32_t k = 0; k < 8; ++k)
        for (int32_t l = k + 1; l < 8; ++l)
          expected.push_back({p + k, p + l});
    } else {
      for (int32_t paper = 0; paper < 8; ++paper)
        for (int32_t ink = 0; ink < 8; ++ink)
          expected.push_back({p + paper, i + ink});
    }
    EXPECT_EQ(PairsOf(TPxSpectrumSpectraColor4xNx15x2PaletteList(palette, paperBright, inkBright, false)), expected)
        << list;
  }
  const TPairs grays[4] = {{{0, 0}, {7, 7}, {0, 7}},
                           {{0, 8}, {0, 15}, {7, 8}, {7, 15}},
                           {{8, 0}, {8, 7}, {15, 0}, {15, 7}},
                           {{8, 8}, {15, 15}, {8, 15}}};
  for (int32_t list = 0; list < 4; ++list)
    EXPECT_EQ(PairsOf(TPxSpectrumSpectraColor4xNx15x2PaletteList(palette, list >= 2, list & 1, true)), grays[list])
        << list;
}

// ---------------------------------------------------------------------------------------------------------
// Options and panels

TEST(SpectraEngines, OptionsPanelsAndControlStates) {
  struct Row {
    const char *Mode;
    int32_t CellWidth, CellHeight;
    TPxPaletteType Type;
    TPxDitherMethod Dither;
    bool Limits;
  } rows[] = {
      {"256x192 (8x8)", 8, 8, ptColored64x2, TPxDitherMethod::FloydSteinberg, true},
      {"256x192 (8x4)", 8, 4, ptColored64x2, TPxDitherMethod::FloydSteinberg, true},
      {"256x192 (8x2)", 8, 2, ptColored64x2, TPxDitherMethod::JarvisJudiceNinke, true},
      {"256x192 (8x1)", 8, 1, ptColored64x2, TPxDitherMethod::JarvisJudiceNinke, false},
      {"256x192 (4x8)", 4, 8, ptColored15x2, TPxDitherMethod::FloydSteinberg, true},
      {"256x192 (4x4)", 4, 4, ptColored15x2, TPxDitherMethod::FloydSteinberg, true},
      {"256x192 (4x2)", 4, 2, ptColored15x2, TPxDitherMethod::JarvisJudiceNinke, true},
      {"256x192 (4x1)", 4, 1, ptColored15x2, TPxDitherMethod::JarvisJudiceNinke, false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.Mode);
    const TPxDestEngineClass &engine = RegisteredMode(Platform, r.Mode);
    auto options = engine.CreateOptions();
    EXPECT_EQ(options->GetWidth(), 256);
    EXPECT_EQ(options->GetHeight(), 192);
    EXPECT_EQ(options->GetCellWidth(), r.CellWidth);
    EXPECT_EQ(options->GetCellHeight(), r.CellHeight);
    EXPECT_EQ(options->PaletteType(), r.Type);
    EXPECT_EQ(options->PaletteMode(), TPxPaletteMode::Color);
    EXPECT_EQ(options->ErrorDiffusion(), 90);
    EXPECT_EQ(options->DitherMethod(), r.Dither);
    EXPECT_EQ(options->LimitErrorInsideBlock(), r.Limits);
    EXPECT_EQ(options->LimitErrorAtBlockBoundary(), r.Limits);
    EXPECT_EQ(options->GetPalette().GetCount(), r.Type == ptColored64x2 ? 64 : 16);
    {
      TPxOptionsUpdate update(*options);
      options->SetPaletteMode(TPxPaletteMode::Gray);
    }
    EXPECT_EQ(options->GetPalette().GetCount(), r.Type == ptColored64x2 ? 4 : 3);
    {
      TPxOptionsUpdate update(*options);
      options->SetPaletteMode(TPxPaletteMode::BlackWhite);
    }
    EXPECT_EQ(PaletteQuads(options->GetPalette()), (std::vector<uint32_t>{0x000000, 0xFFFFFF}));

    TRecordingPanelBuilder builder;
    engine.DeclareUI(builder, *options);
    EXPECT_EQ(builder.Calls, (std::vector<std::string>{"AddPositionControls(0x0)",
                                                       std::string("AddSpectraPaletteControls(") +
                                                           (r.CellWidth == 8 ? "1" : "0") + ", 0x4003)",
                                                       "AddColorUsageControls(1)", "AddDitheringControls(0, 1)"}));
    // The colour usage only for "15 colors (single byte)" in "Сolor".
    struct TUsageBox final : IPxPanelControls {
      int Enabled = -1;
      bool HasControl(TPxPanelControl) const override { return true; }
      void SetControlEnabled(TPxPanelControl AControl, bool AEnabled) override {
        if (AControl == TPxPanelControl::ColorUsageCombo)
          Enabled = AEnabled;
      }
      void SetControlVisible(TPxPanelControl, bool) override {}
      void SetControlAlert(TPxPanelControl, bool) override {}
    };
    for (auto [type, mode, enabled] : {std::tuple{ptColored15x1, TPxPaletteMode::Color, true},
                                       std::tuple{ptColored15x1, TPxPaletteMode::Gray, false},
                                       std::tuple{ptColored15x1, TPxPaletteMode::BlackWhite, false},
                                       std::tuple{ptColored15x2, TPxPaletteMode::Color, false},
                                       std::tuple{ptColored64x2, TPxPaletteMode::Color, false}}) {
      {
        TPxOptionsUpdate update(*options);
        options->SetPaletteType(type);
        options->SetPaletteMode(mode);
      }
      TUsageBox box;
      engine.UpdateControlStates(box, *options);
      EXPECT_EQ(box.Enabled, enabled) << int(type) << " " << int(mode);
    }
  }
}

// ---------------------------------------------------------------------------------------------------------
// Conversions

namespace {

// The "Black/white" attribute bytes of each plane by cell width and type (-1: left 0xFF).
std::pair<int32_t, int32_t> BlackWhitePlanes(int32_t ACellWidth, TPxPaletteType AType) {
  if (ACellWidth == 8)
    switch (AType) {
    case ptColored15x1: return {0x78, -1}; // black ink, bright white paper
    case ptColored15x2: return {0x00, 0x47};
    case ptColored64x1: return {0x3F, -1}; // white ink, black paper
    default: return {0x00, 0x3F};
    }
  switch (AType) {
  case ptColored15x1: return {0x7F, -1}; // both cells bright white on black
  case ptColored15x2: return {0x00, 0x7F};
  default: return {0x3F, 0x3F};
  }
}

const char *TypeName(TPxPaletteType AType) {
  switch (AType) {
  case ptColored15x1: return "15x1";
  case ptColored15x2: return "15x2";
  case ptColored64x1: return "64x1";
  default: return "64x2";
  }
}

} // namespace

// Every mode in every type and palette mode it offers: the file's size, trailer and planes (the fixed
// values of "Black/white"; in colour and grey every plane byte written and nothing else), and the file
// reopened through the readers with the preview's colours and, but for "Black/white", its indices (the
// clear pixels of bright one-byte 4-pixel cells preview as colour 8 and read as 0, both black).
TEST(SpectraEngines, EveryModeTypeAndPaletteMode) {
  const TBitmap32 picture = TestPattern(256, 192);
  for (const TMode &m : Modes)
    for (TPxPaletteType type : TypesOf(m))
      for (TPxPaletteMode paletteMode : {TPxPaletteMode::BlackWhite, TPxPaletteMode::Gray, TPxPaletteMode::Color}) {
        SCOPED_TRACE(testing::Message() << m.Name << " " << TypeName(type) << " " << PxPaletteModeName(paletteMode));
        // The heavy two-byte 64-colour lists (2,080 candidates) with cell method V2.
        const bool v2 = type == ptColored64x2 && m.CellWidth == 8 && paletteMode == TPxPaletteMode::Color;
        TConversion c = ConvertWithMode(RegisteredMode(Platform, m.Name), picture, [&](TPxDestEngineOptions &AOptions) {
          AOptions.SetPaletteType(type);
          AOptions.SetPaletteMode(paletteMode);
          if (v2)
            AOptions.SetCellMethod(TPxCellMethod::V2);
        });
        ASSERT_TRUE(c.Streams && c.Streams->Count() == 1);
        EXPECT_EQ(c.Streams->GetExtension(0), "bin");
        const std::vector<uint8_t> file = StreamBytes(c.Streams->GetStream(0));
        const uint8_t mode = SpectraModeByte(type, m.CellHeight, m.CellWidth == 4);
        const int64_t size = static_cast<int64_t>(file.size());
        ASSERT_EQ(size, SpectraFileSize(mode));
        EXPECT_TRUE(CheckSpectraTrailer(file.data() + size - 3, size));
        EXPECT_EQ(file[size - 1], mode);
        EXPECT_EQ((mode & SpectraModeDoubleByte) != 0, IsDoubleByte(type));

        const TPlanes planes = PlaneBytes(mode);
        const auto [first, second] = BlackWhitePlanes(m.CellWidth, type);
        const bool halves15 = m.CellWidth == 4 && type != ptColored64x2;
        int32_t wrong = 0;
        for (int32_t i = ZxBitmapSize; i < size - 3 && wrong < 5; ++i) {
          const uint8_t byte = file[static_cast<size_t>(i)];
          const bool inFirst = planes.First.count(i) > 0, inSecond = planes.Second.count(i) > 0;
          bool ok;
          if (!inFirst && !inSecond)
            ok = byte == 0xFF;
          else if (paletteMode == TPxPaletteMode::BlackWhite)
            ok = byte == (inSecond ? second : first);
          else if (halves15)
            ok = (byte & 0x80) != 0; // bit 7 of the fill stays
          else
            ok = byte != 0xFF;
          if (!ok) {
            ADD_FAILURE() << "byte " << i << " is " << int(byte);
            ++wrong;
          }
        }

        std::string reader;
        std::unique_ptr<TPxBitmap> read = ReopenFirst("picture.bin", file, type, &reader);
        ASSERT_TRUE(read);
        EXPECT_EQ(reader, "TPxSpectraSourceEngine");
        EXPECT_EQ(CompareColors(*c.Preview, *read), "");
        if (paletteMode != TPxPaletteMode::BlackWhite) {
          EXPECT_EQ(PaletteQuads(c.Preview->Palette()), PaletteQuads(read->Palette()));
          const bool bright15x1 = m.CellWidth == 4 && type == ptColored15x1;
          int32_t differ = 0;
          for (int32_t y = 0; y < 192; ++y)
            for (int32_t x = 0; x < 256; ++x) {
              const int32_t written = c.Preview->GetPixel(x, y), shown = read->GetPixel(x, y);
              if (written != shown && !(bright15x1 && written == 8 && shown == 0))
                ++differ;
            }
          EXPECT_EQ(differ, 0);
          EXPECT_EQ(c.Options->GetPalette().GetCount(),
                    paletteMode == TPxPaletteMode::Gray ? (type == ptColored15x1 || type == ptColored15x2 ? 3 : 4)
                                                        : (type == ptColored15x1 || type == ptColored15x2 ? 16 : 64));
        } else {
          EXPECT_EQ(c.Preview->BitsPerPixel(), 1);
        }
      }
}

// "Black/white": a white pixel clears its bit under black ink on white paper, and sets it under white ink
// on black paper (8 x 8 "64 colors (single byte)", 4 x 8 "15 colors (single byte)"); either way the
// preview shows white as white.
TEST(SpectraEngines, BlackWhiteBitsAndPreview) {
  struct Row {
    const char *Mode;
    TPxPaletteType Type;
    uint8_t WhiteBits;
    std::vector<uint8_t> Tail; // the attribute of cell 0, then the trailer
  } rows[] = {
      {"256x192 (8x8)", ptColored15x1, 0x00, {0x78, 'P', 'S', 0x00}},
      {"256x192 (8x8)", ptColored64x1, 0xFF, {0x3F, 'P', 'S', 0x04}},
      {"256x192 (4x8)", ptColored15x1, 0xFF, {0x7F, 'P', 'S', 0x80}},
  };
  for (const Row &r : rows) {
    TConversion c = ConvertWithMode(RegisteredMode(Platform, r.Mode), FilledPicture(256, 192, 0xFFFFFFFF),
                                    [&](TPxDestEngineOptions &AOptions) {
                                      AOptions.SetPaletteType(r.Type);
                                      AOptions.SetPaletteMode(TPxPaletteMode::BlackWhite);
                                    });
    const std::vector<uint8_t> file = StreamBytes(c.Streams->GetStream(0));
    ASSERT_EQ(file.size(), 6915u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 6144), std::vector<uint8_t>(6144, r.WhiteBits));
    EXPECT_EQ((std::vector<uint8_t>{file[6144], file[6912], file[6913], file[6914]}), r.Tail);
    EXPECT_EQ(std::set<uint8_t>(file.begin() + 6144, file.begin() + 6912), std::set<uint8_t>{r.Tail[0]});
    for (int32_t y = 0; y < 192; y += 17)
      for (int32_t x = 0; x < 256; x += 13)
        ASSERT_EQ(c.Preview->GetStdRGBPixel(x, y), (TPxStdRGBColor{255, 255, 255})) << r.Mode << " " << x << ", " << y;
  }
}

// 4 x 8 two-byte cells: the left cell's ink in bits 3-5 of byte 6144 + 32 r + c / 2, its paper 1024 bytes on;
// 4 x 4 64 colours: cell (0, 0) at 8192 + 2048, cell (1, 0) at 8192.
TEST(SpectraEngines, FourPixelCellPlacement) {
  // Column 0 red, column 1 green, the rest black; two-colour cells are a plain paper and ink.
  TBitmap32 picture = FilledPicture(256, 192, 0xFF000000);
  for (int32_t y = 0; y < 192; ++y)
    for (int32_t x = 0; x < 8; ++x)
      picture.SetPixel(x, y, x < 4 ? 0xFFFF0000 : 0xFF00FF00);
  TConversion c15 = ConvertWithMode(RegisteredMode(Platform, "256x192 (4x8)"), picture);
  std::vector<uint8_t> file = StreamBytes(c15.Streams->GetStream(0));
  ASSERT_EQ(file.size(), 7939u);
  EXPECT_EQ((std::vector<uint8_t>{file[7936], file[7937], file[7938]}), (std::vector<uint8_t>{'P', 'S', 0x88}));
  // Bright red (10) and bright green (12) show either as ink or as paper of their half.
  const int32_t leftInk = (file[6144] >> 3) & 7, leftPaper = (file[7168] >> 3) & 7;
  const int32_t rightInk = file[6144] & 7, rightPaper = file[7168] & 7;
  EXPECT_TRUE(leftInk == 2 || leftPaper == 2) << leftInk << " " << leftPaper;
  EXPECT_TRUE(rightInk == 4 || rightPaper == 4) << rightInk << " " << rightPaper;

  TConversion c64 = ConvertWithMode(RegisteredMode(Platform, "256x192 (4x4)"), picture,
                                    [](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteType(ptColored64x2); });
  file = StreamBytes(c64.Streams->GetStream(0));
  ASSERT_EQ(file.size(), 11779u);
  EXPECT_EQ((std::vector<uint8_t>{file[11776], file[11777], file[11778]}), (std::vector<uint8_t>{'P', 'S', 0x8D}));
  EXPECT_EQ(file[8192 + 2048], 0x0C); // red: R = 3
  EXPECT_EQ(file[8192], 0x30);        // green: G = 3
}

// Both cells of an attribute byte share its bright bits: one-byte cells of colour usage 0 take one list for
// the pair, "Bright only" one list whose black is colour 8; two-byte cells one of four lists by the papers'
// and the inks' brightness.
TEST(SpectraEngines, CellPairsShareBrightness) {
  const TBitmap32 picture = TestPattern(256, 192);
  for (int32_t height : {8, 1}) {
    for (TPxColorUsage usage : {TPxColorUsage::DarkAndBright, TPxColorUsage::BrightOnly}) {
      auto options = RegisteredMode(Platform, "256x192 (4x8)").CreateOptions();
      options->SetPaletteType(ptColored15x1);
      options->SetColorUsage(usage);
      options->BuildLinearZxPalette();
      auto image = CreateSpectraCellImage(ptColored15x1, 4, height, picture);
      TRecordingScreen screen;
      auto preview = image->Convert(nullptr, *options, nullptr, &screen);
      std::set<int32_t> brights;
      for (const auto &[cell, value] : screen.Attributes) {
        if (cell.second % 2 == 0) {
          EXPECT_EQ(value & 0x40, screen.Attributes.at({cell.first, cell.second + 1}) & 0x40) << cell.first;
        }
        brights.insert(value & 0x40);
      }
      EXPECT_EQ(screen.Attributes.size(), size_t(64 * 192 / height));
      if (usage == TPxColorUsage::BrightOnly) {
        EXPECT_EQ(brights, std::set<int32_t>{0x40});
        std::set<int32_t> shown;
        preview->SetMirror(false);
        for (int32_t y = 0; y < 192; ++y)
          for (int32_t x = 0; x < 256; ++x)
            shown.insert(preview->GetPixel(x, y));
        EXPECT_EQ(shown.count(0), 0u);
        EXPECT_EQ(shown.count(8), 1u);
      }
    }
    auto options = RegisteredMode(Platform, "256x192 (4x8)").CreateOptions();
    options->BuildLinearZxPalette();
    auto image = CreateSpectraCellImage(ptColored15x2, 4, height, picture);
    TRecordingScreen screen;
    image->Convert(nullptr, *options, nullptr, &screen);
    std::set<int32_t> lists;
    for (const auto &[cell, value] : screen.Attributes) {
      const int32_t ink = value >> 8, paper = value & 0xFF;
      lists.insert((paper > 7) * 2 + (ink > 7));
      if (cell.second % 2 == 0) {
        const int32_t other = screen.Attributes.at({cell.first, cell.second + 1});
        EXPECT_EQ(ink > 7, (other >> 8) > 7);
        EXPECT_EQ(paper > 7, (other & 0xFF) > 7);
      }
    }
    // 4 x 1 cells lie in 160 rows: one line over the top two thirds, two over the bottom third.
    EXPECT_EQ(screen.Attributes.size(), size_t(height == 8 ? 64 * 24 : 64 * 160));
    EXPECT_GT(lists.size(), 2u);
  }
}

// The progress of the 160-row conversions: 32 x 160 cells of 8 pixels, 64 x 160 of 4.
TEST(SpectraEngines, ProgressOverTheCellRows) {
  for (auto [mode, type, method, total] : {std::tuple{"256x192 (8x1)", ptColored64x2, TPxCellMethod::V1, 5120},
                                           std::tuple{"256x192 (8x1)", ptColored15x2, TPxCellMethod::V2, 5120},
                                           std::tuple{"256x192 (4x1)", ptColored15x2, TPxCellMethod::V1, 10240},
                                           std::tuple{"256x192 (8x2)", ptColored64x2, TPxCellMethod::V2, 3072}}) {
    const TPxDestEngineClass &engine = RegisteredMode(Platform, mode);
    auto options = engine.CreateOptions();
    options->SetPaletteType(type);
    options->SetCellMethod(method);
    TPxDestProgress progress;
    std::unique_ptr<TPxStreamList> streams;
    engine.Convert(nullptr, TestPattern(256, 192), nullptr, nullptr, *options, progress, streams);
    int32_t all = 0, done = 0;
    progress.GetProgress(all, done);
    EXPECT_EQ(all, total) << mode;
    EXPECT_EQ(done, total) << mode;
  }
}

// Two bytes per cell keep each colour's own bright bit: a colour usage left from "15 colors (single byte)"
// neither darkens the picture nor brightens the preview beyond the file.
TEST(SpectraEngines, DoubleBytesIgnoreTheColorUsage) {
  const TBitmap32 picture = TestPattern(256, 192);
  TConversion plain = ConvertWithMode(RegisteredMode(Platform, "256x192 (8x8)"), picture,
                                      [](TPxDestEngineOptions &AOptions) { AOptions.SetPaletteType(ptColored15x2); });
  for (TPxColorUsage usage : {TPxColorUsage::DarkOnly, TPxColorUsage::DarkOnlyForceBright}) {
    TConversion c =
        ConvertWithMode(RegisteredMode(Platform, "256x192 (8x8)"), picture, [&](TPxDestEngineOptions &AOptions) {
          AOptions.SetPaletteType(ptColored15x2);
          AOptions.SetColorUsage(usage);
        });
    const std::vector<uint8_t> file = StreamBytes(c.Streams->GetStream(0));
    EXPECT_EQ(file, StreamBytes(plain.Streams->GetStream(0))) << int(usage);
    std::unique_ptr<TPxBitmap> read = ReopenFirst("x.bin", file, ptColored15x2);
    ASSERT_TRUE(read);
    EXPECT_EQ(CompareColors(*c.Preview, *read), "") << int(usage);
  }
}

TEST(SpectraEngines, RefusedTypesAndSizes) {
  struct Row {
    const char *Mode;
    TPxPaletteType Type;
    TPxPaletteMode PaletteMode;
    int32_t Width;
  } rows[] = {
      {"256x192 (4x8)", ptColored64x1, TPxPaletteMode::Color, 256},
      {"256x192 (4x1)", ptColored64x1, TPxPaletteMode::Gray, 256},
      {"256x192 (8x8)", ptRGB888, TPxPaletteMode::Color, 256},
      {"256x192 (8x1)", ptColoredLinear, TPxPaletteMode::Gray, 256},
      {"256x192 (8x8)", ptColored15x1, TPxPaletteMode::Color, 255},
  };
  for (const Row &r : rows)
    EXPECT_EQ(RaisedMessage([&] {
                ConvertWithMode(RegisteredMode(Platform, r.Mode), TestPattern(r.Width, 192),
                                [&](TPxDestEngineOptions &AOptions) {
                                  AOptions.SetPaletteType(r.Type);
                                  AOptions.SetPaletteMode(r.PaletteMode);
                                });
              }),
              "Internal error")
        << r.Mode << " " << int(r.Type);
  // "Black/white" with another type: a one-byte file with the planes left as filled.
  TConversion bw = ConvertWithMode(RegisteredMode(Platform, "256x192 (4x2)"), TestPattern(256, 192),
                                   [](TPxDestEngineOptions &AOptions) {
                                     AOptions.SetPaletteType(ptRGB888);
                                     AOptions.SetPaletteMode(TPxPaletteMode::BlackWhite);
                                   });
  const std::vector<uint8_t> file = StreamBytes(bw.Streams->GetStream(0));
  ASSERT_EQ(file.size(), 11267u);
  EXPECT_EQ(file.back(), 0x82);
  EXPECT_EQ(std::set<uint8_t>(file.begin() + 6144, file.end() - 3), std::set<uint8_t>{0xFF});
}

TEST(SpectraEngines, OneAndTwoProcessorsAgree) {
  const TBitmap32 picture = TestPattern(256, 192);
  for (auto [mode, type, method] : {std::tuple{"256x192 (8x1)", ptColored15x2, TPxCellMethod::V1},
                                    std::tuple{"256x192 (8x1)", ptColored64x2, TPxCellMethod::V2},
                                    std::tuple{"256x192 (8x8)", ptColored64x2, TPxCellMethod::V1},
                                    std::tuple{"256x192 (4x1)", ptColored15x2, TPxCellMethod::V1},
                                    std::tuple{"256x192 (4x4)", ptColored15x1, TPxCellMethod::V1}}) {
    const auto edit = [type = type, method = method](TPxDestEngineOptions &AOptions) {
      AOptions.SetPaletteType(type);
      AOptions.SetCellMethod(method);
    };
    SetProcessorCount(1);
    TConversion one = ConvertWithMode(RegisteredMode(Platform, mode), picture, edit);
    SetProcessorCount(2);
    TConversion two = ConvertWithMode(RegisteredMode(Platform, mode), picture, edit);
    SetProcessorCount(0);
    EXPECT_EQ(StreamBytes(one.Streams->GetStream(0)), StreamBytes(two.Streams->GetStream(0)))
        << mode << " " << int(type);
  }
}

// The whole pipeline once as the developer tool runs it (the sizes of every mode are checked above).
TEST(SpectraTestPictures, ConvertsAPicture) {
  EXPECT_EQ(
      CheckNativeFiles(ConvertTestPicture(std::string(Platform), "256x192 (4x1)", {"PaletteType=36"}, "coffee.png"),
                       {{"bin", 16387}}),
      "");
}
