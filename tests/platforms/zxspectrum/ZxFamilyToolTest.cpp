// Whole pipeline through the developer tool for the ZX family's own platforms, "ZX Spectrum UlaPlus" and
// "Timex": every mode on the test pictures, resized by the tool as the program resizes, writes its native
// file at its exact size and a preview.  The slow palette mode runs on two pictures only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

TEST(ZxFamilyDeveloperTool, EveryModeWritesFilesOfItsSize) {
  struct Mode {
    const char *Platform, *Name, *Options;
    const char *Extension;
    uintmax_t Size;
    bool AllPictures;
  } modes[] = {
      {"ZX Spectrum UlaPlus", "256x192x8 (8x8)", "", "scr", 6976, true},
      {"ZX Spectrum UlaPlus", "256x192x8 (8x1)", "", "scr", 12352, true},
      {"ZX Spectrum UlaPlus", "256x192x8 (8x8)", "-o PaletteMode=1 -o PaletteType=49", "scr", 6976, true},
      {"ZX Spectrum UlaPlus", "256x192x8 (8x8)", "-o PaletteMode=12", "scr", 6976, false},
      {"ZX Spectrum UlaPlus", "256x192x8 (8x1)", "-o PaletteMode=12 -o CellMethod=1", "scr", 12352, false},
      {"Timex", "256x192x4", "", "scr", 12288, true},
      {"Timex", "256x384x4 Interlaced", "", "lce", 24576, true},
      {"Timex", "512x192x1", "", "scr", 12289, true},
      {"Timex", "512x192x2", "", "hgr", 24578, true},
  };
  const std::string pictures = std::string(PX_TEST_DATA) + "/pictures/";
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(pictures))
    if (entry.path().extension() != ".md")
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_GE(names.size(), 5u);
  const fs::path folder = fs::temp_directory_path() / ("pxzxfamily." + std::to_string(getpid()));
  fs::create_directories(folder);
  int run = 0;
  for (const Mode &mode : modes)
    for (size_t n = 0; n < (mode.AllPictures ? names.size() : 2); ++n) {
      const std::string base = (folder / std::to_string(run++)).string();
      const std::string command = std::string("'") + PX_PXTOOL + "' convert -p '" + mode.Platform + "' -m '" +
                                  mode.Name + "' " + mode.Options + " '" + pictures + names[n] + "' '" + base +
                                  "' > /dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      EXPECT_EQ(fs::file_size(base + "." + mode.Extension), mode.Size) << command;
      EXPECT_TRUE(fs::exists(base + ".preview.png")) << command;
    }
  fs::remove_all(folder);
}
