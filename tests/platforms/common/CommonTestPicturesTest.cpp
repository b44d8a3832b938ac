// Every "Common" mode on every test picture, opened and resized as the program does: a result and no
// native file.
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

TEST(CommonTestPictures, EveryModeConvertsEveryTestPicture) {
  for (const char *mode : {"B/W", "Palette", "Original palette"})
    for (const std::string &picture : TestPictureNames())
      EXPECT_EQ(CheckNativeFiles(ConvertTestPicture("Common", mode, {"MaxColorCount=16"}, picture), {}), "")
          << mode << " " << picture;
}
