// Whole pipeline through the developer tool: every ZX Spectrum mode on every test picture, resized by the
// tool as the program resizes, writes its native files at their exact sizes and a preview.
#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Builds one shell command per mode and picture, runs the tool, and judges it by exit status first
// and by the files it left second. Outputs go to numbered base names in a temporary folder. The
// fatal checks end the whole test at the first failed conversion or missing native file, while a
// wrong size or preview is reported and the loop goes on.
TEST(ZxDeveloperTool, EveryModeConvertsEveryTestPicture) {
  struct Mode {
    const char *Name;
    const char *Options;
    std::vector<std::pair<std::string, uintmax_t>> Files;
  } modes[] = {
      {"256x192x4", "", {{"scr", 6912}}},
      {"256x192x4", "-o PaletteMode=0", {{"scr", 6144}}},
      {"256x192x4", "-o PaletteMode=1 -o CellMethod=1", {{"scr", 6912}}},
      {"256x192x4 Multicolor 8x1", "", {{"mlt", 12288}, {"mc", 12288}}},
      {"256x192x4 Multicolor 8x2", "-o CellMethod=1", {{"ifl", 9216}}},
      {"256x192x4 B/W Giga", "", {{"lcm", 12288}}},
      {"256x192x4 Giga", "-o CellMethod=1", {{"img", 13824}, {"mg8", 14080}}},
      {"256x192x4 MultiGiga 8x4", "-o MixCalculation=0 -o SafeMode=1", {{"mg4", 15616}}},
      {"256x192x4 MultiGiga 8x2", "-o PaletteMode=1", {{"mg2", 18688}}},
      {"256x192x4 MultiGiga 8x1", "-o ColorUsage=3", {{"mg1", 19456}}},
  };
  const std::string pictures = std::string(PX_TEST_DATA) + "/pictures/";
  std::vector<std::string> names;
  // The iteration order is unspecified, which is harmless here because every mode takes every
  // name.
  for (const auto &entry : fs::directory_iterator(pictures))
    if (entry.path().extension() != ".md")
      names.push_back(entry.path().filename().string());
  ASSERT_GE(names.size(), 5u);
  TTempFolder folder;
  int run = 0;
  for (const Mode &mode : modes)
    for (const std::string &name : names) {
      // The number rises with each conversion, so a file left by an earlier one can't satisfy the
      // checks; five pictures and ten modes use 0 to 49.
      const std::string base = folder.Path(std::to_string(run++));
      // The quotes keep names with spaces or a slash as one argument. Options stays unquoted so
      // that the shell splits it into separate -o arguments.
      const std::string command = std::string("'") + PX_PXTOOL + "' convert -p 'ZX Spectrum' -m '" + mode.Name + "' " +
                                  mode.Options + " '" + pictures + name + "' '" + base + "' > /dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      for (const auto &[extension, size] : mode.Files) {
        // Checked first because file_size throws when the file does not exist.
        ASSERT_TRUE(fs::exists(base + "." + extension)) << command;
        EXPECT_EQ(fs::file_size(base + "." + extension), size) << command;
      }
      EXPECT_TRUE(fs::exists(base + ".preview.png")) << command;
      // Two-frame modes write their frames beside the preview.
      EXPECT_EQ(fs::exists(base + ".preview.1.png"), std::string(mode.Name).find("Giga") != std::string::npos)
          << command;
    }
}
