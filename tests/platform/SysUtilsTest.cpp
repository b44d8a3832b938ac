#include "SysUtils.h"
#include "ExpectRaises.h"
#include "ScopeExit.h"

#include <gtest/gtest.h>

TEST(SysUtils, RoundIsTiesToEven) {
  struct {
    double In;
    int64_t Out;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {187.5, 188}};
  for (auto c : cases)
    EXPECT_EQ(Round(c.In), c.Out) << c.In;
}

TEST(SysUtils, MulDivRoundsHalvesAwayFromZero) {
  struct {
    int32_t A, B, C, Out;
  } cases[] = {
      {3, 1, 2, 2},  {5, 1, 2, 3},     {-3, 1, 2, -2}, {3, -1, 2, -2}, {-3, -1, 2, 2},
      {7, 3, 0, -1}, {10, 96, 72, 13}, {1, 1, 3, 0},   {2, 1, 3, 1},   {0x40000000, 4, 2, -1}, // overflow
  };
  for (auto c : cases)
    EXPECT_EQ(MulDiv(c.A, c.B, c.C), c.Out) << c.A << "*" << c.B << "/" << c.C;
}

TEST(SysUtils, TrimStripsControlBytesAndSpaces) {
  EXPECT_EQ(Trim(std::string("\0\t a b \r\n", 9)), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("x"), "x");
  EXPECT_EQ(Trim("\x7f"), "\x7f"); // DEL is not a control byte below 33
}

// Japanese text of MAG comments: Shift JIS with the Windows extensions, unmappable characters as "?".
TEST(SysUtils, CodePage932BothWays) {
  struct TCase {
    const char *Utf8;
    std::string CodePage;
  } const both[] = {
      {"\u30C6\u30B9\u30C8", "\x83\x65\x83\x58\x83\x67"}, // katakana "tesuto"
      {"Pixtrel \\~", "Pixtrel \\~"},                     // ASCII passes, backslash and tilde too
      {"\uFF71\u4E9C\u03A9", "\xB1\x88\x9F\x83\xB6"},     // half-width katakana, kanji, Greek
      {"", ""},
  };
  for (const TCase &c : both) {
    EXPECT_EQ(Utf8ToCodePage932(c.Utf8), c.CodePage) << c.Utf8;
    EXPECT_EQ(CodePage932ToUtf8(c.CodePage), c.Utf8) << c.Utf8;
  }
  // No mapping, or no character at all: one "?" per character or stray byte.
  EXPECT_EQ(Utf8ToCodePage932("a\u20ACb\u00E9"), "a?b?");
  EXPECT_EQ(Utf8ToCodePage932(std::string("x\xFF\xE3\x83", 4)), "x???");
  EXPECT_EQ(CodePage932ToUtf8(std::string("\x85\x40-\xA0-a\x81", 8)), "?-?-a?");
}

// Western text of the Sega Master System picture files: the same on every machine, whatever converters the
// C library has.
TEST(SysUtils, CodePage1252ToUtf8) {
  struct TCase {
    std::string CodePage;
    std::string Utf8;
  } const cases[] = {
      {"Title ~", "Title ~"},                                     // ASCII as it is
      {"\x80\x85\x96\x9F", "\u20AC\u2026\u2013\u0178"},           // the Windows range 0x80..0x9F
      {"\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D"}, // its undefined bytes
      {"\xA0\xE9\xFF", "\u00A0\u00E9\u00FF"},                     // Latin-1 above
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"", ""},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(CodePage1252ToUtf8(c.CodePage), c.Utf8) << c.Utf8;
  EXPECT_EQ(CodePage1252ToUtf8Defined("\x80\x81\x8D\x8F\x90\x9D\xE9"), "\u20AC?????\u00E9");
}

TEST(SysUtils, OSErrorCarriesCodeAndOwnText) {
  struct {
    uint32_t Code;
    const char *Text;
  } cases[] = {{87, "The parameter is incorrect."},
               {13, "The data is invalid."},
               {86, "The specified network password is not correct."},
               {99999, "System Error.  Code: 99999."}};
  for (auto c : cases) {
    EOSError e(c.Code);
    EXPECT_EQ(e.ErrorCode(), c.Code);
    EXPECT_STREQ(e.what(), c.Text);
  }
  EXPECT_THROW(RaiseLastOSError(87), EOSError);
}

TEST(SysUtils, ListIndexErrorNamesTheIndex) {
  ExpectRaises<EListError>([] { RaiseListIndexError(-1); }, "List index out of bounds (-1)");
}

TEST(SysUtils, CaseHelpers) {
  EXPECT_TRUE(SameText("Palette.PAL", "palette.pal"));
  EXPECT_FALSE(SameText("abc", "abcd"));
  EXPECT_EQ(LowerCase("AbC1"), "abc1");
  EXPECT_EQ(UpperCase("AbC1"), "ABC1");
}

// The guards close their bracket on the normal way out and while an exception unwinds.
TEST(ScopeExit, ClosesOnReturnAndOnUnwind) {
  int32_t closed = 0;
  {
    const TScopeExit close([&] { ++closed; });
    EXPECT_EQ(closed, 0);
  }
  EXPECT_EQ(closed, 1);
  bool flag = false;
  int32_t count = 0;
  EXPECT_THROW(
      {
        const auto raised = PxFlagScope(flag);
        const auto counted = PxCountScope(count);
        const auto counted2 = PxCountScope(count);
        EXPECT_TRUE(flag);
        EXPECT_EQ(count, 2);
        throw Exception("work");
      },
      Exception);
  EXPECT_FALSE(flag);
  EXPECT_EQ(count, 0);
}
