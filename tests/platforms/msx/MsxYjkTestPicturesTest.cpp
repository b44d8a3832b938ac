// The MSX2+ YJK screens and the V9990 modes on every test picture, opened and resized as the program does:
// exactly their files at their sizes (a MAG picture's and a compressed G9B file's size follow the picture).
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct TMode {
  const char *Platform;
  const char *Name;
  std::vector<std::string> Options;
  std::map<std::string, uintmax_t> Files; // size 0: any size
};

void ConvertAll(const std::vector<TMode> &AModes, const std::vector<std::string> &APictures) {
  for (const TMode &mode : AModes)
    for (const std::string &picture : APictures)
      EXPECT_EQ(CheckNativeFiles(ConvertTestPicture(mode.Platform, mode.Name, mode.Options, picture), mode.Files), "")
          << mode.Name << (mode.Options.empty() ? "" : " " + mode.Options.back()) << ", " << picture;
}

} // namespace

TEST(MsxYjkTestPictures, EveryModeConvertsEveryTestPicture) {
  ConvertAll(
      {
          {"MSX",
           "10 256x212x12",
           {"Width=256", "Height=212"},
           {{"sca", 64167}, {"gla", 54276}, {"pla", 256}, {"mag", 0}}},
          {"MSX",
           "10 256x424x12 Interlaced",
           {"Width=256", "Height=424"},
           {{"sca", 64167}, {"s1a", 54279}, {"mag", 0}}},
          {"MSX", "12 256x212x15", {"Width=256", "Height=212"}, {{"scc", 64167}, {"glc", 54276}, {"mag", 0}}},
          {"MSX",
           "12 256x424x15 Interlaced",
           {"Width=256", "Height=424"},
           {{"scc", 54279}, {"s1c", 54279}, {"mag", 0}}},
          {"MSX V9990 VDP", "BP2 256x212x2", {"Width=256", "Height=212"}, {{"g9b", 0}}},
          {"MSX V9990 VDP", "BP4 256x212x4", {"Width=256", "Height=212"}, {{"g9b", 0}}},
          {"MSX V9990 VDP", "BP6 256x212x6", {"Width=256", "Height=212"}, {{"g9b", 0}}},
          {"MSX V9990 VDP", "BD8 256x212x8", {"Width=256", "Height=212"}, {{"g9b", 0}}},
          {"MSX V9990 VDP", "BYJK 256x212x8", {"Width=256", "Height=212"}, {{"g9b", 0}}},
          {"MSX V9990 VDP", "BYUV 256x212x8", {"Width=256", "Height=212"}, {{"g9b", 0}}},
          {"MSX V9990 VDP", "BD16 256x212x16", {"Width=256", "Height=212"}, {{"g9b", 0}}},
      },
      TestPictureNames());
}

TEST(MsxYjkTestPictures, OtherSizesAndSettings) {
  ConvertAll(
      {
          // Palette pixels: the same files.
          {"MSX",
           "10 256x212x12",
           {"Width=256", "Height=212", "PaletteType=24"},
           {{"sca", 64167}, {"gla", 54276}, {"pla", 256}, {"mag", 0}}},
          // Another size: no screen file; the width rounded up to whole groups.
          {"MSX", "12 256x212x15", {"Width=250", "Height=200"}, {{"glc", 50404}, {"mag", 0}}},
          // Stored raw when compression does not help, still one file.
          {"MSX V9990 VDP", "BD16 256x212x16", {"Width=64", "Height=40", "PaletteMode=1"}, {{"g9b", 0}}},
      },
      {"fruits.jpg"});
}
