// Every mode of the ZX family's platforms ("ZX Spectrum", "ZX Spectrum UlaPlus", "Timex") on every test
// picture, opened and resized as the program does: the native files at their exact sizes, the two-frame
// modes with their two frames.  The slow ULAplus palette mode runs on two pictures only.
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

// Runs each mode and option set of the table through ConvertTestPicture for its share of the test
// pictures, then checks the returned run against the row. A row carries both the input (platform,
// mode, options) and the expected result (file sizes, frame count), so a new mode needs only a new
// row. The result checks are EXPECT, so one wrong file does not stop the remaining combinations.
TEST(ZxFamilyTestPictures, EveryModeWritesFilesOfItsSize) {
  struct TMode {
    const char *Platform, *Name;
    std::vector<std::string> Options;
    // One conversion may yield several files: the Multicolor 8x1 row expects "mlt" and "mc", 12288
    // bytes each. With PaletteMode=0 "scr" shrinks to 6144 bytes, which is 256 * 192 / 8, one bit
    // per pixel.
    std::map<std::string, uintmax_t> Files;
    // 0 for modes without separate frames, 2 for the two-frame ones.
    int32_t Frames;
    bool AllPictures;
  } modes[] = {
      {"ZX Spectrum", "256x192x4", {}, {{"scr", 6912}}, 0, true},
      {"ZX Spectrum", "256x192x4", {"PaletteMode=0"}, {{"scr", 6144}}, 0, true},
      {"ZX Spectrum", "256x192x4", {"PaletteMode=1", "CellMethod=1"}, {{"scr", 6912}}, 0, true},
      {"ZX Spectrum", "256x192x4 Multicolor 8x1", {}, {{"mlt", 12288}, {"mc", 12288}}, 0, true},
      {"ZX Spectrum", "256x192x4 Multicolor 8x2", {"CellMethod=1"}, {{"ifl", 9216}}, 0, true},
      {"ZX Spectrum", "256x192x4 B/W Giga", {}, {{"lcm", 12288}}, 2, true},
      {"ZX Spectrum", "256x192x4 Giga", {"CellMethod=1"}, {{"img", 13824}, {"mg8", 14080}}, 2, true},
      {"ZX Spectrum", "256x192x4 MultiGiga 8x4", {"MixCalculation=0", "SafeMode=1"}, {{"mg4", 15616}}, 2, true},
      {"ZX Spectrum", "256x192x4 MultiGiga 8x2", {"PaletteMode=1"}, {{"mg2", 18688}}, 2, true},
      {"ZX Spectrum", "256x192x4 MultiGiga 8x1", {"ColorUsage=3"}, {{"mg1", 19456}}, 2, true},
      {"ZX Spectrum UlaPlus", "256x192x8 (8x8)", {}, {{"scr", 6976}}, 0, true},
      {"ZX Spectrum UlaPlus", "256x192x8 (8x1)", {}, {{"scr", 12352}}, 0, true},
      {"ZX Spectrum UlaPlus", "256x192x8 (8x8)", {"PaletteMode=1", "PaletteType=49"}, {{"scr", 6976}}, 0, true},
      {"ZX Spectrum UlaPlus", "256x192x8 (8x8)", {"PaletteMode=12"}, {{"scr", 6976}}, 0, false},
      {"ZX Spectrum UlaPlus", "256x192x8 (8x1)", {"PaletteMode=12", "CellMethod=1"}, {{"scr", 12352}}, 0, false},
      {"Timex", "256x192x4", {}, {{"scr", 12288}}, 0, true},
      {"Timex", "256x384x4 Interlaced", {}, {{"lce", 24576}}, 0, true},
      {"Timex", "512x192x1", {}, {{"scr", 12289}}, 0, true},
      {"Timex", "512x192x2", {}, {{"hgr", 24578}}, 2, true},
  };
  const std::vector<std::string> pictures = TestPictureNames();
  // Must stay ahead of the loop: rows with AllPictures false index pictures 0 and 1 without
  // looking at the list's size.
  ASSERT_GE(pictures.size(), 5u);
  for (const TMode &mode : modes)
    for (size_t n = 0; n < (mode.AllPictures ? pictures.size() : 2); ++n) {
      const TPictureRun run = ConvertTestPicture(mode.Platform, mode.Name, mode.Options, pictures[n]);
      // Only the first option goes into the message, so rows that differ in later options alone
      // would read the same.
      const std::string what = std::string(mode.Platform) + " / " + mode.Name +
                               (mode.Options.empty() ? "" : " " + mode.Options[0]) + ", " + pictures[n];
      EXPECT_EQ(CheckNativeFiles(run, mode.Files), "") << what;
      EXPECT_EQ(run.Frames, mode.Frames) << what;
    }
}
