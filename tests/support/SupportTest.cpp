// The test support itself: a check that cannot pass when nothing is raised, names gtest accepts, folders
// that are unique and go away.
#include "ExpectRaises.h"
#include "SysUtils.h"
#include "TempFolder.h"
#include "TestNames.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

// The failing cases run for real: EXPECT_NONFATAL_FAILURE takes the failures its statement reports
// out of this test's result and passes only when there is exactly one, non-fatal, containing the
// given text. The helpers' successful calls are checked through the copy of the exception they
// return. The other suites compare plain return values and, for folders, what is left on the disk.
TEST(ExpectRaises, FailsUnlessTheActionRaisesTheClassWithTheMessage) {
  EXPECT_NONFATAL_FAILURE(ExpectRaises<Exception>([] {}, "Internal error"), "nothing raised");
  EXPECT_NONFATAL_FAILURE(ExpectRaises<Exception>([] { throw Exception("Invalid palette"); }, "Internal error"),
                          "raised \"Invalid palette\", expected \"Internal error\"");
  // No message is asked for, so the class alone makes this fail, and the report still quotes what
  // was raised.
  EXPECT_NONFATAL_FAILURE(ExpectRaises<EListError>([] { throw Exception("Internal error"); }), "Internal error");
  EXPECT_NONFATAL_FAILURE(ExpectRaises<Exception>([] { throw std::runtime_error("foreign"); }), "foreign");
  EXPECT_NONFATAL_FAILURE(ExpectRaises<Exception>([] { throw 7; }), "no std::exception");
  // A null message is not compared; the third argument goes in front of the report, so a failure
  // in a table of cases names its case.
  EXPECT_NONFATAL_FAILURE(ExpectRaises<Exception>([] {}, nullptr, "case 3"), "case 3: nothing raised");
  // A subclass counts; the copy carries what the caller checks further.
  const auto e = ExpectRaises<Exception>([] { RaiseListIndexError(4); }, "List index out of bounds (4)");
  // Stops here on an empty result, which the next line would dereference.
  ASSERT_TRUE(e.has_value());
  EXPECT_STREQ(e->what(), "List index out of bounds (4)");
}

TEST(ExpectOSError, FailsUnlessTheErrorCarriesTheCode) {
  EXPECT_NONFATAL_FAILURE(ExpectOSError([] {}, 87u), "nothing raised");
  EXPECT_NONFATAL_FAILURE(ExpectOSError([] { throw EOSError(13, "Invalid data"); }, 87u),
                          "raised \"Invalid data\" with code 13, expected code 87");
  EXPECT_NONFATAL_FAILURE(ExpectOSError([] { throw Exception("Internal error"); }, 87u), "Internal error");
  // The code matches, so only the message can make this one fail.
  EXPECT_NONFATAL_FAILURE(ExpectOSError([] { throw EOSError(87, "Wrong"); }, 87u, "Right"),
                          "raised \"Wrong\", expected \"Right\"");
  EXPECT_NONFATAL_FAILURE(ExpectOSError([] { throw EOSError(86, "x"); }, 87u, nullptr, "case 2"),
                          "case 2: raised \"x\" with code 86");
  // Any class with a code; the copy carries the rest.
  struct ESigned : Exception {
    ESigned() : Exception("signed") {}
    // Signed and negative, so the check has to work with the code type of the class it is given,
    // not just with unsigned codes.
    int32_t ErrorCode() const { return -5; }
  };
  EXPECT_TRUE(ExpectOSError<ESigned>([] { throw ESigned(); }, -5, "signed"));
  const auto e = ExpectOSError([] { throw EOSError(87, "Bad parameter"); }, 87u, std::string("Bad parameter"));
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->ErrorCode(), 87u);
}

TEST(RaisedErrors, MessagesAndCodesAsValues) {
  EXPECT_EQ(RaisedMessage([] {}), "");
  EXPECT_EQ(RaisedMessage([] { throw EListError("List index out of bounds (2)"); }), "List index out of bounds (2)");
  EXPECT_EQ(RaisedMessage<EWriteError>([] { throw EWriteError("full"); }), "full");
  // An exception of another class passes through to the caller instead of becoming a message.
  EXPECT_THROW(RaisedMessage<EWriteError>([] { throw Exception("other"); }), Exception);
  EXPECT_EQ(OSErrorCodeOf([] {}), 0u);
  EXPECT_EQ(OSErrorCodeOf([] { throw EOSError(13, "x"); }), 13u);
  // An exception without a code gives 0xFFFFFFFF, which keeps 0 for "nothing raised".
  EXPECT_EQ(OSErrorCodeOf([] { throw Exception("x"); }), 0xFFFFFFFFu);
  EXPECT_EQ(OSErrorCodeOf([] { throw 7; }), 0xFFFFFFFFu);
}

TEST(TestNames, OnlyLettersDigitsAndUnderscores) {
  EXPECT_EQ(PxTestName("ZX Spectrum"), "ZX_Spectrum");
  EXPECT_EQ(PxTestName("256x192x4 Multicolor 8x1"), "256x192x4_Multicolor_8x1");
  // The leading gap is dropped because the name is still empty, and the trailing one because no
  // letter follows to write its '_'.
  EXPECT_EQ(PxTestName("  B/W  "), "B_W");
  EXPECT_EQ(PxTestName("x.flash.scr"), "x_flash_scr");
  // Cyrillic names stay apart: "БК" and "ДВК" are not both "_".
  EXPECT_EQ(PxTestName("\xD0\x91\xD0\x9A-0011"), "xD0x91xD0x9A_0011");
  EXPECT_NE(PxTestName("\xD0\x91\xD0\x9A"), PxTestName("\xD0\x94\xD0\x92\xD0\x9A"));
  EXPECT_EQ(PxTestName("..."), "empty");
}

TEST(TempFolder, UniqueFoldersRemovedWithTheirFiles) {
  std::filesystem::path first;
  {
    TTempFolder a("pxsupport_"), b("pxsupport_");
    EXPECT_NE(a.Root(), b.Root());
    // Copied out of the block, since the folder's object is gone when the path is checked.
    first = a.Root();
    const std::string file = a.Write("deep/er/file.bin", std::string("abc"));
    EXPECT_EQ(std::filesystem::file_size(file), 3u);
    EXPECT_EQ(a.Path("x"), (a.Root() / "x").string());
    EXPECT_EQ(a.Path().back(), '/');
    // Without write permission an ordinary user cannot delete the root's entries, so the
    // destructor has to add it back before remove_all. It ignores errors, so only the check after
    // the block shows a folder left behind.
    std::filesystem::permissions(a.Root(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  EXPECT_FALSE(std::filesystem::exists(first));
}
