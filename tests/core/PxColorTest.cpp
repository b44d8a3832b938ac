#include "PxColor.h"

#include "SysUtils.h"

#include <gtest/gtest.h>

TEST(ErrorRaisers, MessagesAreExact) {
  try {
    RaiseInternalError();
  } catch (const Exception &e) {
    EXPECT_STREQ(e.what(), "Internal error");
  }
  try {
    RaiseInvalidPalette();
  } catch (const Exception &e) {
    EXPECT_STREQ(e.what(), "Invalid palette");
  }
}
