// The Timex writer: modes, panels and options, the hi-colour and hi-res layouts, the files of every mode.
#include "PxSavePlatformTimexModes.h"

#include "PxBitmaps.h"
#include "PxDestEngines.h"
#include "PxPalette.h"
#include "PxPlatformTimex.h"
#include "PxProgress.h"
#include "PxSavePlatformZxSpectrumCommonEngines.h"
#include "PxStreams.h"
#include "RecordingPanelBuilder.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Looks a mode up by name in a list that is registered on the first call and then kept for the
// whole run. The list has to be static because the result is a reference to an engine class
// reached through it, and callers go on using it after the return. An unknown name throws, so a
// mistyped mode fails its test instead of dereferencing null.
const TPxDestEngineClass &TimexEngine(std::string_view AMode) {
  static const TPxDestEngineList list = [] {
    TPxDestEngineList result;
    RegisterPlatformTimex(result);
    return result;
  }();
  const TPxDestEngineClass *engine = list.FindEngine("Timex", AMode);
  if (!engine)
    throw Exception("no mode " + std::string(AMode));
  return *engine;
}

// Files and Extensions run in parallel: entry i of both comes from stream i of one conversion.
struct TResult {
  std::unique_ptr<TPxBitmap> Preview;
  std::vector<std::vector<uint8_t>> Files;
  std::vector<std::string> Extensions;
};

// Runs one conversion with the engine's default options, so the byte checks below depend on those
// defaults. The picture is handed over as it is, without scaling, and an exception from the engine
// passes through to the test.
TResult Convert(const TPxDestEngineClass &AEngine, const TBitmap32 &APicture) {
  TResult result;
  auto options = AEngine.CreateOptions();
  TPxDestProgress progress;
  std::unique_ptr<TPxStreamList> streams;
  result.Preview = AEngine.Convert(nullptr, APicture, nullptr, nullptr, *options, progress, streams);
  for (int32_t i = 0; i < streams->Count(); ++i) {
    TPxStream &stream = streams->GetStream(i);
    // The bytes are copied out because the stream list is destroyed when this function returns.
    result.Files.emplace_back(stream.Memory(), stream.Memory() + stream.GetSize());
    result.Extensions.push_back(stream.Extension());
  }
  return result;
}

TBitmap32 Solid(int32_t AWidth, int32_t AHeight, TColor32 AColor) {
  TBitmap32 picture(AWidth, AHeight);
  picture.Clear(AColor);
  return picture;
}

// Fine detail in every colour, so that the attribute cells differ.
TBitmap32 Pattern(int32_t AWidth, int32_t AHeight) {
  TBitmap32 picture(AWidth, AHeight);
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x) {
      // Each channel wraps at 256 and changes at its own rate in x and y. For example, x = 10, y =
      // 4 gives r = 34, g = 20 + 2 = 22 and b = 14 * 7 = 98, that is 0xFF221662.
      const uint32_t r = (x * 3 + y) & 0xFF, g = (y * 5 + (x >> 2)) & 0xFF, b = ((x ^ y) * 7) & 0xFF;
      picture.SetPixel(x, y, 0xFF000000u | (r << 16) | (g << 8) | b);
    }
  return picture;
}

// True where the stored bit is set, which means ink, the dark colour. The leftmost pixel of a byte
// is its top bit: X = 300 has X & 7 = 4 and so tests 0x08. AFrame must point at the start of one
// frame; for the second frame of a two-frame file the caller adds 12289.
bool HiResBit(const uint8_t *AFrame, int32_t X, int32_t Y) {
  return AFrame[TimexHiResByteAddress(X, Y)] & (0x80 >> (X & 7));
}

} // namespace

TEST(TimexEngines, ModesPanelsAndOptions) {
  TPxDestEngineList list;
  RegisterPlatformTimex(list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetPlatformName(0), "Timex");
  const TPxDestSubTypes &modes = list.GetSubTypes(0);
  ASSERT_EQ(modes.Count(), 4);
  // The recorded calls are compared as exact text and in order, so a changed argument or a
  // reordered panel fails here.
  const std::vector<std::string> multicolour{"AddPositionControls(0x0)", "AddZxPaletteControls(0x4002)",
                                             "AddColorUsageControls(1)", "AddDitheringControls(1, 1)"};
  const std::vector<std::string> hiRes{"AddPositionControls(0x0)", "AddDitheringControls(0, 0)"};
  struct Row {
    const char *Mode;
    int32_t Width, Height;
    uint8_t Aspect;
    std::vector<std::string> Panel;
  } rows[] = {
      {"256x192x4", 256, 192, 10, multicolour},
      {"256x384x4 Interlaced", 256, 384, 17, multicolour},
      {"512x192x1", 512, 192, 1, hiRes},
      {"512x192x2", 512, 192, 1, hiRes},
  };
  for (int32_t i = 0; i < 4; ++i) {
    const Row &r = rows[i];
    SCOPED_TRACE(r.Mode);
    // Row i is compared with mode i, so the order of registration is part of what is tested.
    EXPECT_EQ(modes.GetModeName(i), r.Mode);
    const TPxDestEngineClass &engine = modes.GetEngineClass(i);
    EXPECT_EQ(engine.PixelScale(), 1);
    auto options = engine.CreateOptions();
    TRecordingPanelBuilder builder;
    engine.DeclareUI(builder, *options);
    EXPECT_EQ(builder.Calls, r.Panel);
    // The sizes are the screen's whatever is asked for.
    options->SetWidth(300);
    options->SetHeight(100);
    EXPECT_EQ(options->GetWidth(), r.Width);
    EXPECT_EQ(options->GetHeight(), r.Height);
    EXPECT_EQ(options->PixelAspect(), r.Aspect);
    EXPECT_EQ(options->NativePixelAspect(), r.Aspect);
  }
  // "512x192x2" shows no palette: its working palette stays empty.
  auto options = TimexEngine("512x192x2").CreateOptions();
  // The entry is planted so that the clearing can be seen; an already empty palette would prove
  // nothing.
  options->GetPalette().AddRGB(1, 2, 3);
  {
    // The palette is rebuilt only when this guard goes out of scope: inside the block the planted
    // entry is still there, after it the count is 0.
    TPxOptionsUpdate update(*options);
    options->SetDitherMethod(TPxDitherMethod::None);
    EXPECT_EQ(options->GetPalette().GetCount(), 1);
  }
  EXPECT_EQ(options->GetPalette().GetCount(), 0);
}

TEST(TimexLayout, AddressTables) {
  // Hi-res: 8-pixel columns alternate between the two planes, each in ZX line order.
  const int32_t hiRes[][3] = {{0, 0, 0},        {8, 0, 6144},      {16, 0, 1},       {24, 0, 6145},
                              {0, 1, 256},      {0, 8, 32},        {0, 64, 2048},    {511, 0, 6144 + 31},
                              {496, 191, 6143}, {504, 191, 12287}, {511, 191, 12287}};
  for (const auto &r : hiRes)
    EXPECT_EQ(TimexHiResByteAddress(r[0], r[1]), r[2]) << r[0] << ", " << r[1];
  // Hi-colour: the attribute plane repeats the bitmap's interleave.
  const int32_t hiColour[][3] = {{0, 0, 6144},         {0, 1, 6144 + 256}, {0, 8, 6144 + 32},
                                 {0, 64, 6144 + 2048}, {31, 191, 12287},   {5, 9, 6144 + 256 + 32 + 5}};
  // The rows hold column, line, address, while the function takes the line first, hence r[1]
  // before r[0].
  for (const auto &r : hiColour)
    EXPECT_EQ(TimexHiColorAttrAddress(r[1], r[0]), r[2]) << "column " << r[0] << ", line " << r[1];

  // The screens: a set bit is ink (value 0); the mirror flag reverses x and the cell column.
  std::vector<uint8_t> memory(TimexHiResGigaFileSize);
  // The screen objects draw straight into the caller's buffer, so each write can be checked in
  // memory at once. The buffer starts as zeros, which is all paper.
  TPxTimexMonoScreen mono(memory.data());
  mono.SetPixel(8, 0, 0);
  EXPECT_EQ(memory[6144], 0x80);
  EXPECT_EQ(mono.GetPixel(8, 0), 0);
  EXPECT_EQ(mono.GetPixel(9, 0), 1);
  mono.SetPixel(8, 0, 1);
  EXPECT_EQ(memory[6144], 0x00);
  mono.SetMirror(true);
  mono.SetPixel(0, 1, 0); // pixel 511 of line 1
  EXPECT_EQ(memory[6144 + 256 + 31], 0x01);
  std::fill(memory.begin(), memory.end(), 0);
  TPxTimexMono2Screen mono2(memory.data());
  // The set bits are the value's two bits inverted, the high one in frame A and the low one in
  // frame B. Value 2 (binary 10) leaves A clear and sets B.
  const uint8_t expected[4][2] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
  for (int32_t value = 0; value < 4; ++value) {
    // Steps of 16 pixels skip the columns of the second plane, so value n lands in byte n of each
    // frame, at its top bit.
    mono2.SetPixel(16 * value, 0, value);
    EXPECT_EQ(bool(memory[size_t(value)] & 0x80), bool(expected[value][0])) << "frame A, value " << value;
    EXPECT_EQ(bool(memory[size_t(TimexHiResFileSize + value)] & 0x80), bool(expected[value][1]))
        << "frame B, value " << value;
  }
  std::vector<uint8_t> hiColourMemory(TimexHiColorFileSize);
  TPxTimexExtendedScreen screen(hiColourMemory.data());
  screen.SetAttr(1, 8, 0x47);
  EXPECT_EQ(hiColourMemory[6144 + 32 + 1], 0x47);
  EXPECT_EQ(screen.GetAttr(1, 8), 0x47);
  screen.SetMirror(true);
  screen.SetAttr(1, 8, 0x38);
  // Mirrored, cell column 1 becomes 31 - 1 = 30; the line offset stays 32.
  EXPECT_EQ(hiColourMemory[6144 + 32 + 30], 0x38);
}

TEST(TimexEngines, HiResFiles) {
  // Solid white clears every bit, solid black sets them; the colour byte stays 0 (black ink on white).
  struct Row {
    TColor32 Color;
    uint8_t Byte;
  } rows[] = {{0xFFFFFFFF, 0x00}, {0xFF000000, 0xFF}};
  for (const Row &r : rows) {
    TResult result = Convert(TimexEngine("512x192x1"), Solid(512, 192, r.Color));
    ASSERT_EQ(result.Extensions, std::vector<std::string>{"scr"});
    const std::vector<uint8_t> &file = result.Files[0];
    ASSERT_EQ(file.size(), 12289u);
    // The last byte is left out of the count because it is the colour byte, not pixels.
    EXPECT_EQ(std::count(file.begin(), file.end() - 1, r.Byte), 12288);
    EXPECT_EQ(file.back(), 0);
  }
  // One dark pixel in a light picture lands at its own address.
  TBitmap32 picture = Solid(512, 192, 0xFFFFFFFF);
  picture.SetPixel(24, 1, 0xFF000000);
  TResult dot = Convert(TimexEngine("512x192x1"), picture);
  EXPECT_EQ(dot.Files[0][6144 + 256 + 1], 0x80);
  // Of 12289 bytes 12288 are zero, colour byte included, so the dot changed exactly one byte.
  EXPECT_EQ(std::count(dot.Files[0].begin(), dot.Files[0].end(), 0), 12288);
  // The preview indexes dark 0 and light 1.
  EXPECT_EQ(dot.Preview->GetPixel(24, 1), 0);
  EXPECT_EQ(dot.Preview->GetPixel(25, 1), 1);
}

TEST(TimexEngines, HiResFramesOfGreyLevels) {
  // White clears both frames, black sets both, the middle grey lights exactly one of them.
  struct Row {
    TColor32 Color;
    int32_t LitFrames;
  } rows[] = {{0xFFFFFFFF, 2}, {0xFF000000, 0}, {0xFFBCBCBC, 1}};
  // 0xBC (188) is half intensity in linear light, so one lit frame of two matches it. Which frame
  // is lit may differ from pixel to pixel; only the number is checked.
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.Color);
    TResult result = Convert(TimexEngine("512x192x2"), Solid(512, 192, r.Color));
    ASSERT_EQ(result.Extensions, std::vector<std::string>{"hgr"});
    const std::vector<uint8_t> &file = result.Files[0];
    ASSERT_EQ(file.size(), 24578u);
    EXPECT_EQ(file[12288], 0);
    EXPECT_EQ(file[24577], 0);
    int32_t wrong = 0;
    for (int32_t y = 0; y < 192; ++y)
      for (int32_t x = 0; x < 512; ++x) {
        // Counts the frames whose bit is clear at this pixel, 0 to 2. Frame B starts at 12289,
        // after frame A's 12288 pixel bytes and its colour byte.
        const int32_t lit = !HiResBit(file.data(), x, y) + !HiResBit(file.data() + 12289, x, y);
        wrong += lit != r.LitFrames;
      }
    EXPECT_EQ(wrong, 0);
    ASSERT_TRUE(result.Preview->Frames());
    ASSERT_EQ(result.Preview->Frames()->Count(), 2);
    // Each frame shows its own bits: light where its bit is clear.
    for (int32_t f = 0; f < 2; ++f)
      for (int32_t x : {0, 7, 8, 300})
        EXPECT_EQ(result.Preview->Frames()->GetBitmap(f).GetPixel(x, 5),
                  HiResBit(file.data() + 12289 * f, x, 5) ? 0 : 1)
            << "frame " << f << " at " << x;
  }
}

TEST(TimexEngines, HiColourFileIsTheMulticolourScreenWithInterleavedAttributes) {
  const TBitmap32 picture = Pattern(256, 192);
  TResult timex = Convert(TimexEngine("256x192x4"), picture);
  TPxZxSpectrumMultiColor1Engine multicolour;
  TResult mlt = Convert(multicolour, picture);
  ASSERT_EQ(timex.Extensions, std::vector<std::string>{"scr"});
  const std::vector<uint8_t> &file = timex.Files[0], &reference = mlt.Files[0];
  ASSERT_EQ(file.size(), 12288u);
  EXPECT_TRUE(std::equal(file.begin(), file.begin() + 6144, reference.begin()));
  int32_t wrong = 0;
  for (int32_t y = 0; y < 192; ++y)
    for (int32_t c = 0; c < 32; ++c)
      wrong += file[size_t(TimexHiColorAttrAddress(y, c))] != reference[size_t(6144 + 32 * y + c)];
  EXPECT_EQ(wrong, 0);

  // The interlaced mode writes its parent's ".lce".
  const TBitmap32 tall = Pattern(256, 384);
  TResult interlaced = Convert(TimexEngine("256x384x4 Interlaced"), tall);
  TPxZxSpectrumMultiColor1InterlacedEngine parent;
  TResult lce = Convert(parent, tall);
  ASSERT_EQ(interlaced.Extensions, std::vector<std::string>{"lce"});
  ASSERT_EQ(interlaced.Files[0].size(), 24576u);
  EXPECT_EQ(interlaced.Files[0], lce.Files[0]);
}

TEST(TimexEngines, PictureOfAnotherSizeIsRefused) {
  // The height of 191 is one line short for every mode here, and for "256x192x4" it is the only
  // mismatch, so a single missing line is enough to throw.
  for (const char *mode : {"256x192x4", "512x192x1", "512x192x2"})
    EXPECT_THROW(Convert(TimexEngine(mode), Solid(256, 191, 0xFF000000)), Exception) << mode;
}
