// Whole pipeline through the developer tool: every MSX mode on every test picture, resized by the tool as
// the program resizes, writes exactly its files at their sizes (MAG pictures vary with the picture) and a
// preview; at other sizes the files the mode cannot write are left out.
#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TMode {
  const char *Name;
  const char *Options;
  // Extension and size; size 0 for the MAG picture, whose size depends on the picture.
  std::vector<std::pair<std::string, uintmax_t>> Files;
};

void ConvertAll(const std::vector<TMode> &AModes, const std::vector<std::string> &APictures) {
  TTempFolder folder;
  int run = 0;
  for (const TMode &mode : AModes)
    for (const std::string &picture : APictures) {
      const std::string name = std::to_string(run++);
      const std::string base = folder.Path(name);
      const std::string command = std::string("'") + PX_PXTOOL + "' convert -p MSX -m '" + mode.Name + "' " +
                                  mode.Options + " '" + picture + "' '" + base + "' > /dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      std::vector<std::string> expected;
      for (const auto &[extension, size] : mode.Files) {
        expected.push_back(extension);
        ASSERT_TRUE(fs::exists(base + "." + extension)) << command;
        if (size != 0)
          EXPECT_EQ(fs::file_size(base + "." + extension), size) << command << " ." << extension;
        else
          EXPECT_GT(fs::file_size(base + "." + extension), 32u + 3u) << command;
      }
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(folder.Extensions(name), expected) << command;
      EXPECT_TRUE(fs::exists(base + ".preview.png")) << command;
    }
}

} // namespace

namespace {

std::vector<std::string> TestPictures() {
  const std::string folder = std::string(PX_TEST_DATA) + "/pictures/";
  std::vector<std::string> pictures;
  for (const auto &entry : fs::directory_iterator(folder))
    if (entry.path().extension() != ".md")
      pictures.push_back(entry.path().string());
  return pictures;
}

} // namespace

// A free-size mode takes the picture's size in the tool, as in the program: the native sizes are asked for.
TEST(MsxDeveloperTool, EveryModeOf212LinesConvertsEveryTestPicture) {
  const std::vector<std::string> pictures = TestPictures();
  ASSERT_GE(pictures.size(), 5u);
  ConvertAll(
      {
          {"5 256x212x4", "-o Width=256 -o Height=212", {{"sc5", 30375}, {"gl5", 27140}, {"pl5", 256}, {"mag", 0}}},
          {"6 512x212x2", "-o Width=512 -o Height=212", {{"sc6", 30375}, {"gl6", 27140}, {"pl6", 256}, {"mag", 0}}},
          {"7 512x212x4", "-o Width=512 -o Height=212", {{"sc7", 64167}, {"gl7", 54276}, {"pl7", 256}, {"mag", 0}}},
          {"8 256x212x8", "-o Width=256 -o Height=212", {{"sc8", 54279}, {"gl8", 54276}, {"mag", 0}}},
      },
      pictures);
}

TEST(MsxDeveloperTool, EveryInterlacedModeConvertsEveryTestPicture) {
  const std::vector<std::string> pictures = TestPictures();
  ASSERT_GE(pictures.size(), 5u);
  ConvertAll(
      {
          {"5 256x424x4 Interlaced", "-o Width=256 -o Height=424", {{"sc5", 30375}, {"s15", 27143}, {"mag", 0}}},
          {"6 512x424x2 Interlaced", "-o Width=512 -o Height=424", {{"sc6", 30375}, {"s16", 27143}, {"mag", 0}}},
          {"7 512x424x4 Interlaced", "-o Width=512 -o Height=424", {{"sc7", 64167}, {"s17", 54279}, {"mag", 0}}},
          {"8 256x424x8 Interlaced", "-o Width=256 -o Height=424", {{"sc8", 54279}, {"s18", 54279}, {"mag", 0}}},
      },
      pictures);
}

TEST(MsxDeveloperTool, OtherSizesAndPaletteModes) {
  const std::vector<TMode> modes = {
      {"5 256x212x4", "-o Width=255 -o Height=212", {{"gl5", 27034}, {"pl5", 256}, {"mag", 0}}},
      {"6 512x212x2", "-o Width=511 -o Height=212", {{"gl6", 27087}, {"pl6", 256}}},
      {"5 256x424x4 Interlaced", "-o Width=256 -o Height=212", {{"mag", 0}}},
      {"7 512x424x4 Interlaced", "-o Width=512 -o Height=423", {{"sc7", 64167}, {"s17", 54279}, {"mag", 0}}},
      {"5 256x212x4",
       "-o Width=256 -o Height=212 -o PaletteMode=0 -o PaletteType=22",
       {{"sc5", 30375}, {"gl5", 27140}, {"pl5", 256}, {"mag", 0}}},
      {"6 512x212x2",
       "-o Width=512 -o Height=212 -o PaletteMode=1",
       {{"sc6", 30375}, {"gl6", 27140}, {"pl6", 256}, {"mag", 0}}},
      {"8 256x212x8",
       "-o Width=256 -o Height=212 -o PaletteMode=1 -o Comment=sea",
       {{"sc8", 54279}, {"gl8", 54276}, {"mag", 0}}},
      // The picture's own size: no screen file, the odd height of an interlaced mode made even.
      {"8 256x424x8 Interlaced", "", {{"mag", 0}}},
  };
  ConvertAll(modes, {std::string(PX_TEST_DATA) + "/pictures/fruits.jpg"});
  // Palette mode 13 is SCREEN 6's alone: SCREEN 5 refuses it and writes nothing.
  TTempFolder folder;
  const std::string command = std::string("'") + PX_PXTOOL + "' convert -p MSX -m '5 256x212x4' -o PaletteMode=13 '" +
                              PX_TEST_DATA + "/pictures/fruits.jpg' '" + folder.Path("refused") + "' 2> /dev/null";
  EXPECT_NE(std::system(command.c_str()), 0);
  EXPECT_TRUE(folder.Extensions("refused").empty());
}
