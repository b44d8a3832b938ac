// Every MSX mode on every test picture, opened and resized as the program does: exactly its files at their
// sizes (a MAG picture's size follows the picture); at other sizes the files the mode cannot write are left
// out.  A free-size mode takes the picture's size, as in the program, so the native sizes are asked for.
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct TMode {
  const char *Name;
  std::vector<std::string> Options;
  std::map<std::string, uintmax_t> Files; // size 0: the MAG picture
};

void ConvertAll(const std::vector<TMode> &AModes, const std::vector<std::string> &APictures) {
  for (const TMode &mode : AModes)
    for (const std::string &picture : APictures)
      EXPECT_EQ(CheckNativeFiles(ConvertTestPicture("MSX", mode.Name, mode.Options, picture), mode.Files), "")
          << mode.Name << (mode.Options.empty() ? "" : " " + mode.Options.back()) << ", " << picture;
}

} // namespace

TEST(MsxTestPictures, EveryModeOf212LinesConvertsEveryTestPicture) {
  ConvertAll(
      {
          {"5 256x212x4", {"Width=256", "Height=212"}, {{"sc5", 30375}, {"gl5", 27140}, {"pl5", 256}, {"mag", 0}}},
          {"6 512x212x2", {"Width=512", "Height=212"}, {{"sc6", 30375}, {"gl6", 27140}, {"pl6", 256}, {"mag", 0}}},
          {"7 512x212x4", {"Width=512", "Height=212"}, {{"sc7", 64167}, {"gl7", 54276}, {"pl7", 256}, {"mag", 0}}},
          {"8 256x212x8", {"Width=256", "Height=212"}, {{"sc8", 54279}, {"gl8", 54276}, {"mag", 0}}},
      },
      TestPictureNames());
}

TEST(MsxTestPictures, EveryInterlacedModeConvertsEveryTestPicture) {
  ConvertAll(
      {
          {"5 256x424x4 Interlaced", {"Width=256", "Height=424"}, {{"sc5", 30375}, {"s15", 27143}, {"mag", 0}}},
          {"6 512x424x2 Interlaced", {"Width=512", "Height=424"}, {{"sc6", 30375}, {"s16", 27143}, {"mag", 0}}},
          {"7 512x424x4 Interlaced", {"Width=512", "Height=424"}, {{"sc7", 64167}, {"s17", 54279}, {"mag", 0}}},
          {"8 256x424x8 Interlaced", {"Width=256", "Height=424"}, {{"sc8", 54279}, {"s18", 54279}, {"mag", 0}}},
      },
      TestPictureNames());
}

TEST(MsxTestPictures, OtherSizesAndPaletteModes) {
  ConvertAll(
      {
          {"5 256x212x4", {"Width=255", "Height=212"}, {{"gl5", 27034}, {"pl5", 256}, {"mag", 0}}},
          {"6 512x212x2", {"Width=511", "Height=212"}, {{"gl6", 27087}, {"pl6", 256}}},
          {"5 256x424x4 Interlaced", {"Width=256", "Height=212"}, {{"mag", 0}}},
          {"7 512x424x4 Interlaced", {"Width=512", "Height=423"}, {{"sc7", 64167}, {"s17", 54279}, {"mag", 0}}},
          {"5 256x212x4",
           {"Width=256", "Height=212", "PaletteMode=0", "PaletteType=22"},
           {{"sc5", 30375}, {"gl5", 27140}, {"pl5", 256}, {"mag", 0}}},
          {"6 512x212x2",
           {"Width=512", "Height=212", "PaletteMode=1"},
           {{"sc6", 30375}, {"gl6", 27140}, {"pl6", 256}, {"mag", 0}}},
          {"8 256x212x8",
           {"Width=256", "Height=212", "PaletteMode=1", "Comment=sea"},
           {{"sc8", 54279}, {"gl8", 54276}, {"mag", 0}}},
          // The picture's own size: no screen file, the odd height of an interlaced mode made even.
          {"8 256x424x8 Interlaced", {}, {{"mag", 0}}},
      },
      {"fruits.jpg"});
  // Palette mode 13 is SCREEN 6's alone: SCREEN 5 refuses it and makes nothing.
  const TPictureRun refused = ConvertTestPicture("MSX", "5 256x212x4", {"PaletteMode=13"}, "fruits.jpg");
  EXPECT_NE(refused.Error, "");
  EXPECT_TRUE(refused.Files.empty());
}

TEST(MsxTestPictures, EveryPatternModeConvertsEveryTestPicture) {
  ConvertAll(
      {
          {"2 256x192x4", {}, {{"sc2", 14343}}},
          {"3 64x48x4", {}, {{"sc3", 1543}}},
          {"4 256x192x4", {}, {{"sc4", 16391}}},
          {"2 256x192x4", {"PaletteMode=0"}, {{"sc2", 14343}}},
          {"4 256x192x4", {"PaletteMode=1", "PaletteType=22"}, {{"sc4", 16391}}},
      },
      TestPictureNames());
}
