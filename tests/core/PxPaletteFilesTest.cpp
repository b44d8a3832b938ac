/*
 * Checks how a palette is read from raw colour tables, JASC and GIMP text, RIFF files and
 * pictures, and how it is written as JASC text. Small builders make the file bytes in memory, the
 * tests load them through a stream or a temporary file, and the result is compared as a list of
 * 0xRRGGBB values together with the error message. Much of the checking concerns what a palette
 * holds after a failed read: a refused header leaves the old colours, while a bad entry line comes
 * after they are gone. The last test cuts and alters one sample of each format.
 */
#include "PxPaletteFiles.h"
#include "ExpectRaises.h"
#include "FileSizeLimit.h"
#include "PictureFixtures.h"
#include "PxPalette.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::vector<uint8_t> Bytes(const std::string &s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Flattens the palette in index order, so one comparison covers count, order and duplicates. Red
// is the high byte: 255 128 0 becomes 0xFF8000.
std::vector<uint32_t> Quads(TPxPalette256 &p) {
  std::vector<uint32_t> q;
  for (int i = 0; i < p.GetCount(); ++i)
    q.push_back(p.GetRGBQuad(i));
  return q;
}

// The message of what LoadFromStream raises, "" when it reads.
std::string LoadError(TPxPalette256 &p, const std::vector<uint8_t> &bytes) {
  TMemoryStream s(bytes);
  return RaisedMessage([&] { p.LoadFromStream(s); });
}

// Builds 256 RGB triples, 768 bytes, where entry i is (i, 255 - i, 3i mod 256). With trailerCount
// at 0 or above, four more bytes follow: the count and the transparent index, both high byte
// first, giving 772 bytes. The default of -1 leaves the trailer out, which differs from a trailer
// that says 0.
std::vector<uint8_t> ActTable(int trailerCount = -1, int transparent = 0xFFFF) {
  std::vector<uint8_t> b;
  for (int i = 0; i < 256; ++i)
    b.insert(b.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3)});
  if (trailerCount >= 0)
    b.insert(b.end(), {static_cast<uint8_t>(trailerCount >> 8), static_cast<uint8_t>(trailerCount),
                       static_cast<uint8_t>(transparent >> 8), static_cast<uint8_t>(transparent)});
  return b;
}

// Appends the low bytes of v, lowest first: PutLE(b, 0x0300, 2) adds 00 03. Higher bytes that do
// not fit are dropped.
void PutLE(std::vector<uint8_t> &b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A RIFF palette of n entries (entry i: i, 2i, 3i, flags 0xEE) whose data chunk claims dataSize bytes,
// after an unrelated chunk.
std::vector<uint8_t> Riff(int n, uint32_t dataSize, uint32_t riffSize = 0) {
  std::vector<uint8_t> body = Bytes("PAL ");
  body.insert(body.end(), {'x', 't', 'r', 'a'});
  // The size field says 3 and exactly three bytes follow, so a reader that skipped to an even
  // offset would miss the start of the data chunk.
  PutLE(body, 3, 4);
  body.insert(body.end(), {1, 2, 3}); // odd size, no pad byte
  body.insert(body.end(), {'d', 'a', 't', 'a'});
  // dataSize is written as given and not derived from n, so a test can make the two disagree. The
  // consistent value is 4 + 4n: two bytes of version, two of count and four per entry, hence 68
  // for 16 entries.
  PutLE(body, dataSize, 4);
  PutLE(body, 0x0300, 2);
  PutLE(body, static_cast<uint32_t>(n), 2);
  for (int i = 0; i < n; ++i)
    body.insert(body.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(2 * i), static_cast<uint8_t>(3 * i), 0xEE});
  std::vector<uint8_t> b = Bytes("RIFF");
  // A riffSize of 0 stands for the real size, which counts the bytes after this field, starting
  // with "PAL ". A size of 0 itself therefore cannot be requested.
  PutLE(b, riffSize ? riffSize : static_cast<uint32_t>(body.size()), 4);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// Creates the folder on each call, so callers may write at once. The file itself is not created,
// which the missing.act check depends on.
std::string TempPath(const std::string &name) {
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "pixtrel_palette_files";
  std::filesystem::create_directories(folder);
  return (folder / name).string();
}

void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  TMemoryStream s(bytes);
  s.SaveToFile(path);
}

} // namespace

// The trailer's count shortens the table only when no transparent index is given: 16 with the
// default 0xFFFF yields 16 entries, 16 with index 5 keeps 256. A count of 257 also falls back to
// 256, and 0 gives an empty palette without an error.
TEST(PaletteFiles, RawColourTables) {
  struct {
    const char *FileName;
    std::vector<uint8_t> Bytes;
    int Count; // -1: an error
    const char *Error;
  } cases[] = {
      {"capitals.ACT", ActTable(), 256, ""},
      {"detected.pal", ActTable(), 256, ""}, // unknown content of 768 bytes: raw all the same
      {"sixteen.act", ActTable(16), 16, ""},
      {"transparent.act", ActTable(16, 5), 256, ""},
      {"empty.act", ActTable(0), 0, ""},
      {"too_many.act", ActTable(257), 256, ""},
      {"long.act",
       [] {
         auto b = ActTable(16);
         // Eight extra bytes make 780, neither 768 nor 772, so the content is refused even though
         // the name ends in .act.
         b.insert(b.end(), 8, 0);
         return b;
       }(),
       -1, "Unknown palette type"},
  };
  for (auto &c : cases) {
    const std::string path = TempPath(c.FileName);
    WriteFile(path, c.Bytes);
    TPxPalette256 p;
    EXPECT_EQ(RaisedMessage([&] { p.LoadFromFile(path); }), c.Error) << c.FileName;
    if (c.Count >= 0) {
      EXPECT_EQ(p.GetCount(), c.Count) << c.FileName;
      // The table from empty.act has no entry 1 to look at. Elsewhere entry 1 is (1, 254, 3), that
      // is 0x01FE03.
      if (p.GetCount() > 1) {
        EXPECT_EQ(p.GetRGBQuad(1), 0x01FE03u) << c.FileName;
      }
    }
    // The path and name are set even when the load fails, as the long.act case and the missing
    // file below show.
    EXPECT_EQ(p.FilePath, path);
    EXPECT_EQ(p.FileName, c.FileName);
    std::filesystem::remove(path);
  }
  TPxPalette256 p;
  EXPECT_THROW(p.LoadFromFile(TempPath("missing.act")), EFOpenError);
  EXPECT_EQ(p.FileName, "missing.act");
  // 700 bytes are fewer than the 768 of a full table, so reading it directly ends in a stream
  // error and not in a shorter palette.
  TMemoryStream shortTable(std::vector<uint8_t>(700, 1));
  EXPECT_THROW(p.LoadActStream(shortTable), EReadError);
}

TEST(PaletteFiles, JascText) {
  const std::string crlf = "\r\n";
  std::string lines255;
  for (int i = 0; i < 255; ++i)
    lines255 += "1 2 3\r\n";
  struct {
    const char *What;
    std::string Text;
    // The old colour 0xABCDEF survives a fault in the first line, the version or the count. Once
    // these are accepted the palette is emptied, so a bad entry leaves just the entries before it:
    // the "fourth word" case keeps 0x010203.
    std::vector<uint32_t> Colors; // after the read, also after a failure
    const char *Error;
  } cases[] = {
      {"plain", "JASC-PAL\r\n0100\r\n2\r\n255 128 0\r\n0 0 7\r\n", {0xFF8000, 0x000007}, ""},
      {"CR alone, spaces", "JASC-PAL\r0100\r 2 \r  1   2   3  \r4 5 6\r", {0x010203, 0x040506}, ""},
      {"trailing space on line 1", "JASC-PAL \n 0100 \n1\n9 9 9\nignored\n", {0x090909}, ""},
      {"duplicates stay", "JASC-PAL\n0100\n2\n1 1 1\n1 1 1\n", {0x010101, 0x010101}, ""},
      {"lower case", "jasc-pal\n0100\n1\n1 1 1\n", {0xABCDEF}, "Invalid palette"},
      {"leading space", " JASC-PAL\n0100\n1\n1 1 1\n", {0xABCDEF}, "Invalid palette"},
      {"version", "JASC-PAL\n0101\n1\n1 1 1\n", {0xABCDEF}, "Invalid palette"},
      {"count 0", "JASC-PAL\n0100\n0\n", {0xABCDEF}, "Invalid palette"},
      {"count 730", "JASC-PAL\n0100\n730\n", {0xABCDEF}, "Invalid palette"},
      {"count not a number", "JASC-PAL\n0100\n1x\n", {0xABCDEF}, "Invalid palette"},
      {"fourth word", "JASC-PAL\n0100\n2\n1 2 3\n4 5 6 7\n", {0x010203}, "Invalid palette"},
      {"256 announced, 255 given", "JASC-PAL\r\n0100\r\n256\r\n" + lines255, std::vector<uint32_t>(255, 0x010203),
       "Invalid palette"},
      {"value 256", "JASC-PAL\n0100\n1\n256 0 0\n", {}, "Invalid palette"},
      {"missing blue", "JASC-PAL\n0100\n1\n1 2\n", {}, "Invalid palette"},
      {"tab separated", "JASC-PAL\n0100\n1\n1\t2\t3\n", {}, "Invalid palette"},
  };
  for (auto &c : cases) {
    TPxPalette256 p;
    // A marker colour that tells an untouched palette from one that was emptied.
    p.AddRGB(0xAB, 0xCD, 0xEF);
    TMemoryStream s(Bytes(c.Text));
    EXPECT_EQ(RaisedMessage([&] { p.LoadJascStream(s); }), c.Error) << c.What;
    EXPECT_EQ(Quads(p), c.Colors) << c.What;
  }
}

TEST(PaletteFiles, TextLinesUpTo1600Bytes) {
  for (auto [length, ok] : {std::pair{1600, true}, std::pair{1601, false}}) {
    // "1 2" and "3" take four characters and spaces fill the rest, so the line has exactly the
    // wanted length. Blue stands at the very end, so a reader that cut the line short would lose
    // it. No line break follows, which also covers a last line ended by the end of the stream.
    const std::string line = "1 2" + std::string(length - 4, ' ') + "3";
    ASSERT_EQ(line.size(), static_cast<size_t>(length));
    TMemoryStream s(Bytes("JASC-PAL\n0100\n1\n" + line));
    TPxPalette256 p;
    if (ok) {
      p.LoadJascStream(s);
      EXPECT_EQ(Quads(p), std::vector<uint32_t>{0x010203});
    } else {
      EXPECT_THROW(p.LoadJascStream(s), Exception);
    }
  }
  // A run of CR and LF in any mix counts as one separator, and leading ones are skipped, so no
  // empty line is returned. At the end the function returns false and clears the string.
  TMemoryStream s(Bytes("\r\n\r\nab\r\r\ncd"));
  std::string line;
  EXPECT_TRUE(ReadPaletteTextLine(s, line));
  EXPECT_EQ(line, "ab");
  EXPECT_TRUE(ReadPaletteTextLine(s, line));
  EXPECT_EQ(line, "cd");
  EXPECT_FALSE(ReadPaletteTextLine(s, line));
  EXPECT_EQ(line, "");
}

// Unlike JASC, a repeated colour is merged into its first entry. Colours count only after the #
// line: without one the old palette is emptied, nothing is added and the read fails.
TEST(PaletteFiles, GimpText) {
  struct {
    const char *What;
    std::string Text;
    std::vector<uint32_t> Colors;
    const char *Error;
  } cases[] = {
      {"names after a tab",
       "GIMP Palette\nName: test\nColumns: 4\n#\n255 0 0\tRed\n  0 255   0 Green\n",
       {0xFF0000, 0x00FF00},
       ""},
      {"comments and duplicates",
       "GIMP Palette \r\n#\r\n1 2 3\r\n# a comment\r\n1 2 3 again\r\n4 5 6\r\n",
       {0x010203, 0x040506},
       ""},
      {"no # line", "GIMP Palette\n1 2 3\n4 5 6\n", {}, "Invalid palette"},
      {"bad number", "GIMP Palette\n#\n1 2 x\n", {}, "Invalid palette"},
      {"first line", "GIMP palette\n#\n1 2 3\n", {0xABCDEF}, "Invalid palette"},
  };
  for (auto &c : cases) {
    TPxPalette256 p;
    p.AddRGB(0xAB, 0xCD, 0xEF);
    TMemoryStream s(Bytes(c.Text));
    EXPECT_EQ(RaisedMessage([&] { p.LoadGimpStream(s); }), c.Error) << c.What;
    EXPECT_EQ(Quads(p), c.Colors) << c.What;
  }
  TPxPalette256 p;
  TMemoryStream s(Bytes("GIMP Palette\n#\n1 2 3\n1 2 3\n1 2 3\n"));
  p.LoadFromStream(s);
  ASSERT_EQ(p.GetCount(), 1);
  // The first line adds the entry with a use count of 0 and the two repeats raise it to 2.
  EXPECT_EQ(p.GetPColor(0)->UseCount, 2);
}

TEST(PaletteFiles, RiffPalettes) {
  std::vector<uint8_t> hugeChunk = Riff(1, 8);
  // Offset 16 follows from the layout: "RIFF" and its size take 8 bytes, "PAL " 4 and "xtra" 4, so
  // bytes 16 to 19 are that chunk's size.
  hugeChunk[16] = hugeChunk[17] = hugeChunk[18] = 0xFF; // the "xtra" chunk claims 4 GB - 1
  hugeChunk[19] = 0xFF;
  std::vector<uint8_t> shortBody = Riff(16, 68);
  // The cut comes after the sizes were written, so the header still promises the ten missing
  // bytes.
  shortBody.resize(shortBody.size() - 10);
  struct {
    const char *What;
    std::vector<uint8_t> Bytes;
    int Count;
    const char *Error;
  } cases[] = {
      {"16 entries", Riff(16, 68), 16, ""},
      {"data chunk of 67", Riff(16, 67), 0, "Invalid palette"},
      {"data chunk of 4", Riff(0, 4), 0, "Invalid palette"},
      {"RIFF size 2049", Riff(16, 68, 2049), 0, "Invalid palette"},
      {"RIFF size 4 GB - 1", Riff(16, 68, 0xFFFFFFFF), 0, "Invalid palette"},
      {"chunk beyond the RIFF size", hugeChunk, 0, "Stream read error"},
      {"file shorter than the RIFF size", shortBody, 0, "Stream read error"},
      {"257 entries", Riff(257, 4 * 257 + 4), 0, "Invalid palette"},
  };
  for (auto &c : cases) {
    TPxPalette256 p;
    EXPECT_EQ(LoadError(p, c.Bytes), c.Error) << c.What;
    if (*c.Error == 0) {
      ASSERT_EQ(p.GetCount(), c.Count) << c.What;
      // Entry 15 is (15, 30, 45), or 0x0F1E2D. Reading index 15 is possible because the one case
      // without an error has 16 entries; a smaller valid case would need another index.
      EXPECT_EQ(p.GetRGBQuad(15), 0x0F1E2Du) << c.What;
    }
  }
}

TEST(PaletteFiles, PicturePalettes) {
  // An 8-bit BMP gives its whole table, also colours no pixel uses.
  TPxPicture indexed;
  indexed.SetSize(2, 1, 8);
  // Four colours for two pixels, so at least two of them go unused and would vanish if the loader
  // gathered colours from the pixels.
  indexed.Colors() = {0x010101, 0x020202, 0x030303, 0x040404};
  TPxPalette256 p;
  EXPECT_EQ(LoadError(p, SavedBytes(indexed, "bmp")), "");
  EXPECT_EQ(Quads(p), indexed.Colors());
  EXPECT_EQ(LoadError(p, SavedBytes(indexed, "png")), "");
  EXPECT_EQ(Quads(p), indexed.Colors());
  EXPECT_EQ(LoadError(p, SavedBytes(indexed, "gif")), "");
  EXPECT_EQ(p.GetCount(), 4); // a GIF table is padded to a power of two: exactly 4 here
  EXPECT_EQ(LoadError(p, ReadTestFile("pictures/palette_color.png")), "");
  EXPECT_GT(p.GetCount(), 1);

  // 24 bits: 300 distinct colours are too many for a palette file; 1000 give no palette at all.
  for (auto [distinct, error] : {std::pair{300, "Too many colors"}, std::pair{1000, "Invalid palette"}}) {
    TPxPicture rgb;
    rgb.SetSize(50, 20, 24);
    for (int i = 0; i < 1000; ++i) {
      uint8_t *px = rgb.ScanLine(i / 50) + 3 * (i % 50);
      // The number i % distinct is spread over two channels because it exceeds one byte: 299 gives
      // 43 and 1. The 1000 pixels thus hold exactly 300 or 1000 different colours.
      px[0] = static_cast<uint8_t>(i % distinct);
      px[1] = static_cast<uint8_t>((i % distinct) >> 8);
    }
    TPxPalette256 q;
    q.AddRGB(1, 2, 3);
    EXPECT_EQ(LoadError(q, SavedBytes(rgb, "bmp")), error) << distinct;
    // Both failures leave the previous colour in place. 300 would fit into MaxColors, so the limit
    // for a picture read from a file is lower than that of the palette itself.
    EXPECT_EQ(Quads(q), std::vector<uint32_t>{0x010203}) << distinct;
  }
  // JPEG is not a palette; unknown content raises, or with AIgnoreUnknown changes nothing.
  EXPECT_EQ(LoadError(p, EncodeJpeg(8, 8, 1, false, std::vector<uint8_t>(64, 1))), "Unknown palette type");
  TMemoryStream unknown(std::vector<uint8_t>(20, 'x'));
  const int before = p.GetCount();
  p.LoadFromStream(unknown, true);
  EXPECT_EQ(p.GetCount(), before);
}

TEST(PaletteFiles, JascWrittenExactlyAndReadBack) {
  TPxPalette256 p;
  int changes = 0;
  p.AddRGB(255, 128, 0);
  p.AddRGB(0, 0, 0);
  p.AddRGB(7, 70, 200);
  const std::string path = TempPath("written.pal");
  p.SaveToJascFile(path);
  TMemoryStream file;
  file.LoadFromFile(path);
  EXPECT_EQ(std::string(file.Bytes().begin(), file.Bytes().end()),
            "JASC-PAL\r\n0100\r\n3\r\n255 128 0\r\n0 0 0\r\n7 70 200\r\n");

  TPxPalette256 q;
  q.OnChange = [&](TPxPalette256 *) { ++changes; };
  q.LoadFromFile(path);
  EXPECT_EQ(Quads(q), Quads(p));
  // Three colours were loaded but OnChange ran once, so a load notifies for the whole palette and
  // not per entry.
  EXPECT_EQ(changes, 1);

  // Every palette the program can hold opens again: 729 colours write and read back; an empty one is
  // refused before the file is touched.
  TPxPalette256 big;
  // Low byte in red and high byte in green keep the 729 colours distinct, so a lost or misplaced
  // entry shows up in the comparison.
  for (int i = 0; i < TPxPalette256::MaxColors; ++i)
    big.AddRGB(static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0);
  big.SaveToJascFile(path);
  q.LoadFromFile(path);
  EXPECT_EQ(Quads(q), Quads(big));
  TPxPalette256 empty;
  ExpectRaises<Exception>([&] { empty.SaveToJascFile(path); }, "Invalid palette");
  q.LoadFromFile(path);
  EXPECT_EQ(q.GetCount(), TPxPalette256::MaxColors);
  // A disk that fills up during the save leaves the palette that was there whole.
  {
    // 64 bytes are far below what 729 lines of at least seven bytes need, so the save fails
    // midway. The inner block ends the limit before the file is read again.
    TFileSizeLimit limit(64);
    const auto e = ExpectRaises<EWriteError>([&] { big.SaveToJascFile(path); });
    ASSERT_TRUE(e);
    EXPECT_NE(e->Message().find("\"" + path + "\""), std::string::npos) << e->Message();
  }
  q.LoadFromFile(path);
  EXPECT_EQ(Quads(q), Quads(big));
  std::filesystem::remove(path);
}

TEST(PaletteFiles, DamagedFilesGiveErrorsNotCrashes) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> fixtures = {
      {"act", ActTable(16)},
      {"jasc", Bytes("JASC-PAL\r\n0100\r\n3\r\n255 128 0\r\n0 0 0\r\n7 70 200\r\n")},
      {"gimp", Bytes("GIMP Palette\nName: x\n#\n255 0 0\tRed\n0 255 0 Green\n")},
      {"riff", Riff(4, 20)},
      {"bmp", SavedBytes(MakePatternPicture(3, 2, 8, 6), "bmp")},
      {"png", ReadTestFile("pictures/foo3x5x4indexed.png")},
      {"gif", ReadTestFile("pictures/no_time_for_that_tiny.gif")},
  };
  for (auto &[name, bytes] : fixtures) {
    TPxPalette256 p;
    // The undamaged sample must load first; otherwise the damaged copies could be refused for an
    // unrelated reason and prove nothing.
    ASSERT_EQ(LoadError(p, bytes), "") << name;
    const auto &label = name; // clang before 16 cannot capture a structured binding
    // A damaged file may still load, since some cuts and flips leave valid content: the 772-byte
    // table cut to 768 is a plain raw table. What is checked is that a failure arrives as the
    // program's own Exception and that the count stays within MaxColors.
    auto check = [&](const std::vector<uint8_t> &b, const std::string &how) {
      TPxPalette256 q;
      TMemoryStream s(b);
      try {
        q.LoadFromStream(s);
      } catch (const Exception &) {
      } catch (const std::exception &e) {
        ADD_FAILURE() << label << " " << how << ": not our exception: " << e.what();
      }
      EXPECT_LE(q.GetCount(), TPxPalette256::MaxColors);
    };
    for (size_t n = 0; n < bytes.size(); ++n)
      check(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n), "cut to " + std::to_string(n));
    // Only the first 96 bytes are altered, four ways each, so a sample gets at most 384 altered
    // copies besides its cuts.
    for (size_t i = 0; i < std::min<size_t>(bytes.size(), 96); ++i)
      for (uint8_t flip : {0x01, 0x20, 0x80, 0xFF}) {
        std::vector<uint8_t> bad = bytes;
        bad[i] ^= flip;
        check(bad, "byte " + std::to_string(i) + " ^ " + std::to_string(flip));
      }
  }
}
