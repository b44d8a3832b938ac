// Every mode of the ZX family's platforms ("ZX Spectrum", "ZX Spectrum UlaPlus", "Timex") on every test
// picture, opened and resized as the program does: the native files at their exact sizes.  The slow
// ULAplus palette mode runs on two pictures only.
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

TEST(ZxFamilyTestPictures, EveryModeWritesFilesOfItsSize) {
  struct TMode {
    const char *Platform, *Name;
    std::vector<std::string> Options;
    std::map<std::string, uintmax_t> Files;
    bool AllPictures;
  } modes[] = {
      {"ZX Spectrum", "256x192x4", {}, {{"scr", 6912}}, true},
      {"ZX Spectrum", "256x192x4", {"PaletteMode=0"}, {{"scr", 6144}}, true},
      {"ZX Spectrum", "256x192x4", {"PaletteMode=1", "CellMethod=1"}, {{"scr", 6912}}, true},
      {"ZX Spectrum", "256x192x4 Multicolor 8x1", {}, {{"mlt", 12288}, {"mc", 12288}}, true},
      {"ZX Spectrum", "256x192x4 Multicolor 8x2", {"CellMethod=1"}, {{"ifl", 9216}}, true},
      {"ZX Spectrum UlaPlus", "256x192x8 (8x8)", {}, {{"scr", 6976}}, true},
      {"ZX Spectrum UlaPlus", "256x192x8 (8x1)", {}, {{"scr", 12352}}, true},
      {"ZX Spectrum UlaPlus", "256x192x8 (8x8)", {"PaletteMode=1", "PaletteType=49"}, {{"scr", 6976}}, true},
      {"ZX Spectrum UlaPlus", "256x192x8 (8x8)", {"PaletteMode=12"}, {{"scr", 6976}}, false},
      {"ZX Spectrum UlaPlus", "256x192x8 (8x1)", {"PaletteMode=12", "CellMethod=1"}, {{"scr", 12352}}, false},
      {"Timex", "256x192x4", {}, {{"scr", 12288}}, true},
      {"Timex", "256x384x4 Interlaced", {}, {{"lce", 24576}}, true},
      {"Timex", "512x192x1", {}, {{"scr", 12289}}, true},
      {"Timex", "512x192x2", {}, {{"hgr", 24578}}, true},
  };
  const std::vector<std::string> pictures = TestPictureNames();
  ASSERT_GE(pictures.size(), 5u);
  for (const TMode &mode : modes)
    for (size_t n = 0; n < (mode.AllPictures ? pictures.size() : 2); ++n)
      EXPECT_EQ(CheckNativeFiles(ConvertTestPicture(mode.Platform, mode.Name, mode.Options, pictures[n]), mode.Files),
                "")
          << mode.Platform << " / " << mode.Name << (mode.Options.empty() ? "" : " " + mode.Options[0]) << ", "
          << pictures[n];
}
