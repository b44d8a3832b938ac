// Every file the MSX modes write opens again through the registered readers, its second page or palette
// file beside it, with the preview's pixel values and colours: each mode at its native size and at an odd
// one, with either video chip chosen on the writing and the reading side.
#include "MsxFileSet.h"
#include "PxBitmaps.h"
#include "PxDestEngineOptions.h"
#include "PxDestEngines.h"
#include "PxEngineRegistry.h"
#include "PxPaletteType.h"
#include "PxStreams.h"
#include "TBitmap32.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Red rises from left to right, green from top to bottom, and blue steps through 0, 120 and 240 in
// 8 x 8 blocks. Both sides must be at least 2, as the ramps divide by the side less one. At width
// 101, x = 50 gives red 50 * 255 / 100 = 127.
TBitmap32 Picture(int32_t AWidth, int32_t AHeight) {
  TBitmap32 b(AWidth, AHeight);
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x)
      b.SetPixel(x, y,
                 0xFF000000u | uint32_t(x * 255 / (AWidth - 1)) << 16 | uint32_t(y * 255 / (AHeight - 1)) << 8 |
                     uint32_t(((x / 8 + y / 8) % 3) * 120));
  return b;
}

// Copies the whole stream from its start, so the result does not depend on the stream's lifetime.
std::vector<uint8_t> Bytes(TPxStream &AStream) {
  return std::vector<uint8_t>(AStream.Memory(), AStream.Memory() + AStream.GetSize());
}

// What differs first between the preview and the reopened picture (pixel values of indexed pictures, and
// with AColours the colours shown); empty when nothing does.
std::string Difference(const TPxBitmap &APreview, const TPxBitmap &ARead, bool AColours) {
  // Sizes come first because the loop reads both pictures at the preview's coordinates.
  if (APreview.Width() != ARead.Width() || APreview.Height() != ARead.Height())
    return "size " + std::to_string(ARead.Width()) + " x " + std::to_string(ARead.Height());
  for (int32_t y = 0; y < APreview.Height(); ++y)
    for (int32_t x = 0; x < APreview.Width(); ++x) {
      // A picture read with more than 8 bits per pixel has no indices to compare, so for it only
      // the size and, with AColours, the colours count.
      if (ARead.BitsPerPixel() <= 8 && APreview.GetPixel(x, y) != ARead.GetPixel(x, y))
        return "index at " + std::to_string(x) + ", " + std::to_string(y);
      if (AColours && !(APreview.GetStdRGBPixel(x, y) == ARead.GetStdRGBPixel(x, y)))
        return "colour at " + std::to_string(x) + ", " + std::to_string(y);
    }
  return {};
}

// Stays empty, with a null Bitmap, when no reader offers to open the files.
struct TOpened {
  std::string ClassName, Description;
  std::unique_ptr<TPxBitmap> Bitmap;
};

// The first offer for the file set, decoded in AType.
TOpened Open(std::vector<std::pair<std::string, std::vector<uint8_t>>> AFiles, TPxPaletteType AType) {
  TMsxFileSet source(std::move(AFiles));
  std::unique_ptr<TPxSourceEngineList> offers = source.MatchSourceEngines(PxSourceEngineRegistry());
  TOpened opened;
  // The empty result lets the caller fail on the class name, with its message, instead of reaching
  // for a missing offer.
  if (!offers || offers->Count() == 0)
    return opened;
  TPxSourceEngine &reader = offers->GetEngine(0);
  // The chip is set before decoding and only if the reader lists it; otherwise the reader keeps
  // its own setting.
  if (std::find(reader.PaletteTypes.begin(), reader.PaletteTypes.end(), AType) != reader.PaletteTypes.end())
    reader.PaletteType = AType;
  // The name and description are copied out because the reader belongs to the offer list, which is
  // destroyed on return.
  opened.ClassName = std::string(reader.Class().ClassName());
  opened.Description = reader.Description;
  opened.Bitmap = reader.GetBitmap();
  return opened;
}

} // namespace

TEST(MsxRoundTrip, EveryWrittenFileOpensWithThePreview) {
  struct TRow {
    const char *Mode;
    // Off the native size the screen files drop out, leaving the copy and MAG files, or the MAG
    // picture alone in the interlaced modes. SCREEN 6 gives no MAG picture at an odd width such as
    // 511, so its interlaced row needs an even width to have a file to open.
    int32_t OddWidth, OddHeight;
    // Class names of the readers expected to come first for each kind of file; Copy is null for
    // the interlaced modes, which write no such file.
    const char *Screen, *Copy, *Mag;
  } const rows[] = {
      {"5 256x212x4", 101, 37, "TPxSC5Engine", "TPxGL5Engine", "TPxMAGv2Engine"},
      {"6 512x212x2", 203, 37, "TPxSC6Engine", "TPxGL6Engine", "TPxMAGv2Engine"},
      {"7 512x212x4", 203, 37, "TPxSC7Engine", "TPxGL7Engine", "TPxMAGv2Engine"},
      {"8 256x212x8", 101, 37, "TPxSC8Engine", "TPxGL8Engine", "TPxMAGv2Engine"},
      {"5 256x424x4 Interlaced", 101, 37, "TPxSC5Engine", nullptr, "TPxMAGv2Engine"},
      {"6 512x424x2 Interlaced", 202, 37, "TPxSC6Engine", nullptr, "TPxMAGv2Engine"},
      {"7 512x424x4 Interlaced", 203, 37, "TPxSC7Engine", nullptr, "TPxMAGv2Engine"},
      {"8 256x424x8 Interlaced", 101, 37, "TPxSC8Engine", nullptr, "TPxMAGv2Engine"},
  };
  for (const TRow &r : rows)
    for (const bool native : {true, false})
      for (const TPxPaletteType written : {ptMSX9938, ptMSX9958}) {
        const TPxDestEngineClass &engine = RegisteredMode("MSX", r.Mode);
        std::unique_ptr<TPxDestEngineOptions> options = engine.CreateOptions();
        const TPxSize64 size = options->GetNativeSize();
        const int32_t width = native ? int32_t(PxSizeWidth(size)) : r.OddWidth;
        const int32_t height = native ? int32_t(PxSizeHeight(size)) : r.OddHeight;
        // The options get the same size as the picture, so that the preview can be compared pixel
        // by pixel at native and odd sizes alike.
        TConversion c = ConvertWithMode(engine, Picture(width, height), [&](TPxDestEngineOptions &AOptions) {
          AOptions.SetWidth(width);
          AOptions.SetHeight(height);
          AOptions.SetPaletteType(written);
        });
        ASSERT_TRUE(c.Preview && c.Streams) << r.Mode;
        int32_t opened = 0;
        for (int32_t s = 0; s < c.Streams->Count(); ++s) {
          TPxStream &stream = c.Streams->GetStream(s);
          // The main file goes first, and its sub-streams follow under the same base name, so that
          // a reader can find the companion: pic.s15 beside pic.sc5, for example.
          std::vector<std::pair<std::string, std::vector<uint8_t>>> files{{"pic." + stream.Extension(), Bytes(stream)}};
          for (int32_t i = 0; i < stream.SubStreamCount(); ++i)
            files.push_back({"pic." + stream.GetSubStream(i).Extension(), Bytes(stream.GetSubStream(i))});
          // The comparison of rfind with 0 tests whether the extension starts with "gl"; whatever
          // is neither that nor "mag" counts as a screen file.
          const std::string expected = stream.Extension() == "mag"              ? r.Mag
                                       : stream.Extension().rfind("gl", 0) == 0 ? r.Copy
                                                                                : r.Screen;
          // The reader's chip may differ from the writer's: the indices stay, the colours follow the
          // chip read.
          for (const TPxPaletteType read : {ptMSX9938, ptMSX9958}) {
            // Open takes the files by value, so the same set is still whole for the second chip.
            const TOpened o = Open(files, read);
            const std::string what = std::string(r.Mode) + (native ? " native ." : " odd .") + stream.Extension() +
                                     " read as " + std::to_string(int(read)) + " written as " +
                                     std::to_string(int(written));
            ASSERT_EQ(o.ClassName, expected) << what;
            ASSERT_TRUE(o.Bitmap) << what;
            if (read == written)
              EXPECT_EQ(Difference(*c.Preview, *o.Bitmap, true), "") << what;
            else
              EXPECT_EQ(Difference(*c.Preview, *o.Bitmap, false), "") << what;
          }
          // Counts main files only, not the sub-streams opened with them.
          ++opened;
        }
        // Guards against a loop that passes because nothing was written: a native size must give
        // at least a screen file and a MAG picture, an odd size at least one file.
        EXPECT_GE(opened, native ? 2 : 1) << r.Mode;
      }
}
