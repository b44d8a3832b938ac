/*
 * Tests how the snapshot and tape readers find the Spectrum screen inside Z80, SZX, SNA, SP, RZX,
 * TZX and TAP files, and where they must give up. Files written by emulator tools are compared
 * with the screens they came from, while small builder functions put together byte sequences for
 * the limits and damaged cases. A case then goes through one or more of three stages: Offers shows
 * which readers accept the bytes under a name, the Read...Screen functions return the raw screen,
 * and DecodeFirst yields a picture. Pictures are compared with what the plain screen reader draws
 * from the expected 6912 bytes, so a mismatch points at the extraction rather than the drawing.
 */
#include "PxOpenPlatformZxSpectrumSnapshot.h"

#include "PxBitmaps.h"
#include "PxOpenPlatformZxSpectrum.h"
#include "PxPlatformZxSpectrum.h"
#include "PxSourceEngines.h"
#include "ReaderTestSupport.h"
#include "TestNames.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <set>

namespace {

using TBytes = std::vector<uint8_t>;

void Append(TBytes &ATo, const TBytes &AFrom) {
  ATo.insert(ATo.end(), AFrom.begin(), AFrom.end());
}

// Writes the lowest byte first, the order these formats use for their numbers: 300 in two bytes
// becomes 0x2C, 0x01. Bits above the requested bytes are dropped. ABytes must not exceed 4, as a
// shift by 32 is undefined for this type.
void AppendLE(TBytes &ATo, uint32_t AValue, int ABytes) {
  for (int i = 0; i < ABytes; ++i)
    ATo.push_back(static_cast<uint8_t>(AValue >> (8 * i)));
}

TBytes Compress(const TBytes &AData) {
  // compress needs room for the worst case and replaces size with the length it really wrote, so
  // the buffer is cut down afterwards. Left uncut, the trailing zeros would count as part of the
  // chunk or block built around the data.
  uLongf size = compressBound(static_cast<uLong>(AData.size()));
  TBytes out(size);
  EXPECT_EQ(compress(out.data(), &size, AData.data(), static_cast<uLong>(AData.size())), Z_OK);
  out.resize(size);
  return out;
}

// The picture the colour screen reader makes of a screen.
std::unique_ptr<TPxBitmap> ScreenPicture(const TBytes &AScreen) {
  return DecodeFirst("screen.scr", AScreen);
}

// ---- Files written by the Fuse utilities (tests/data/zxspectrum/make-fixtures.sh) ----

struct TFuseCase {
  const char *File;
  const char *Screen; // the screen the file shows
  // The class name DecodeFirst must report, so that a file decoded by some other reader fails even
  // if the picture is right.
  const char *Reader;
};

class ZxFuseFiles : public ::testing::TestWithParam<TFuseCase> {};

// The shadow.scr rows all belong to 128K files, whose visible screen is in page 7. A reader that
// took the normal screen there would still decode a picture of the right size and description, and
// only the comparison at the end would show the mistake.
TEST_P(ZxFuseFiles, ShowTheScreenTheyWereMadeFrom) {
  const TFuseCase &c = GetParam();
  const TBytes file = ReadTestFile(std::string("zxspectrum/") + c.File);
  const TBytes screen = ReadTestFile(std::string("zxspectrum/") + c.Screen);
  std::string description, reader;
  std::unique_ptr<TPxBitmap> picture = DecodeFirst(c.File, file, &description, &reader);
  ASSERT_TRUE(picture) << c.File;
  EXPECT_EQ(reader, c.Reader);
  EXPECT_EQ(description, "ZX Spectrum 256x192x4 image");
  EXPECT_EQ(CompareBitmaps(*ScreenPicture(screen), *picture), "") << c.File;
}

// Test names may hold only letters, digits and underscores, so the file name, with its dot and
// hyphens, goes through PxTestName first.
INSTANTIATE_TEST_SUITE_P(Table, ZxFuseFiles,
                         ::testing::Values(TFuseCase{"fuse48.z80", "screen.scr", "TPxZxSpectrumZ80Engine"},
                                           TFuseCase{"fuse48-plain.z80", "screen.scr", "TPxZxSpectrumZ80Engine"},
                                           TFuseCase{"fuse48-v1.z80", "screen.scr", "TPxZxSpectrumZ80Engine"},
                                           TFuseCase{"fuse128.z80", "shadow.scr", "TPxZxSpectrumZ80Engine"},
                                           TFuseCase{"fuse48.szx", "screen.scr", "TPxZxSpectrumSZXEngine"},
                                           TFuseCase{"fuse48-plain.szx", "screen.scr", "TPxZxSpectrumSZXEngine"},
                                           TFuseCase{"fuse128.szx", "shadow.scr", "TPxZxSpectrumSZXEngine"},
                                           TFuseCase{"fuse128.sna", "shadow.scr", "TPxZxSpectrumSNAEngine"},
                                           TFuseCase{"fuse128-page0.sna", "shadow.scr", "TPxZxSpectrumSNAEngine"},
                                           TFuseCase{"fuse48.sna", "screen.scr", "TPxZxSpectrumSNAEngine"},
                                           TFuseCase{"fuse.rzx", "screen.scr", "TPxZxSpectrumRZXEngine"},
                                           TFuseCase{"fuse-plain.rzx", "screen.scr", "TPxZxSpectrumRZXEngine"},
                                           TFuseCase{"fuse.tzx", "screen.scr", "TPxZxSpectrumTZXEngine"},
                                           TFuseCase{"fuse.tap", "screen.scr", "TPxZxSpectrumTAPEngine"}),
                         [](const auto &AInfo) { return PxTestName(AInfo.param.File); });

// Compares the bytes themselves, which is stricter than comparing pictures: two different screens
// can draw the same pixels, for instance with ink and paper swapped and the pixel bits inverted.
TEST(ZxFuseFilesRaw, ScreenBytesEqualTheSource) {
  const TBytes screen = ReadTestFile("zxspectrum/screen.scr"), shadow = ReadTestFile("zxspectrum/shadow.scr");
  for (const char *name : {"fuse48.z80", "fuse48-plain.z80", "fuse48-v1.z80"}) {
    const TBytes file = ReadTestFile(std::string("zxspectrum/") + name);
    EXPECT_EQ(ReadZ80Screen(file.data(), static_cast<int32_t>(file.size())), screen) << name;
  }
  for (const char *name : {"fuse48.szx", "fuse48-plain.szx"}) {
    const TBytes file = ReadTestFile(std::string("zxspectrum/") + name);
    EXPECT_EQ(ReadSzxScreen(file.data(), static_cast<int32_t>(file.size())), screen) << name;
  }
  const TBytes z128 = ReadTestFile("zxspectrum/fuse128.z80"), s128 = ReadTestFile("zxspectrum/fuse128.szx");
  EXPECT_EQ(ReadZ80Screen(z128.data(), static_cast<int32_t>(z128.size())), shadow);
  EXPECT_EQ(ReadSzxScreen(s128.data(), static_cast<int32_t>(s128.size())), shadow);
  const TBytes tzx = ReadTestFile("zxspectrum/fuse.tzx");
  // ReadTzxScreen returns a bare pointer, null when there is no screen, and no length. It is
  // therefore tested first, and the comparison takes its length from the expected screen.
  const uint8_t *at = ReadTzxScreen(tzx.data(), static_cast<int32_t>(tzx.size()));
  ASSERT_TRUE(at);
  EXPECT_TRUE(std::equal(screen.begin(), screen.end(), at));
}

// snap2tzx writes its loading screen as a 6914-byte turbo block that its own loader reads backwards: the
// reader shows the first such block as it is, so the picture is the screen's bytes in reverse order.
TEST(ZxFuseFilesRaw, LoaderTapeShowsItsFirstScreenSizedTurboBlock) {
  const TBytes tzx = ReadTestFile("zxspectrum/snap2tzx.tzx");
  TBytes reversed = ReadTestFile("zxspectrum/screen.scr");
  std::reverse(reversed.begin(), reversed.end());
  const uint8_t *at = ReadTzxScreen(tzx.data(), static_cast<int32_t>(tzx.size()));
  ASSERT_TRUE(at);
  EXPECT_TRUE(std::equal(reversed.begin(), reversed.end(), at));
  EXPECT_EQ(Offers("game.tzx", tzx), (std::vector<std::string>{"TPxZxSpectrumTZXEngine:11"}));
}

// TZX, SZX and RZX files open with a signature and are offered under a foreign name with the lower
// value 9. The TAP, 48K SNA and Z80 files have no such mark and need their extension; ".slt"
// counts as one for the Z80 reader.
TEST(ZxContainerOffers, NeedTheirExtensionOrAHeader) {
  struct TCase {
    const char *File;
    const char *Name;
    std::vector<std::string> Expected;
  } cases[] = {
      {"fuse.tap", "a.tap", {"TPxZxSpectrumTAPEngine:11"}},   {"fuse.tap", "a.bin", {}},
      {"fuse.tzx", "a.tzx", {"TPxZxSpectrumTZXEngine:11"}},   {"fuse.tzx", "a.bin", {"TPxZxSpectrumTZXEngine:9"}},
      {"fuse48.szx", "a.bin", {"TPxZxSpectrumSZXEngine:9"}},  {"fuse.rzx", "a.bin", {"TPxZxSpectrumRZXEngine:9"}},
      {"fuse48.sna", "a.sna", {"TPxZxSpectrumSNAEngine:11"}}, {"fuse48.sna", "a.bin", {}},
      {"fuse48.z80", "a.slt", {"TPxZxSpectrumZ80Engine:11"}}, {"fuse48.z80", "a.bin", {}},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(Offers(c.Name, ReadTestFile(std::string("zxspectrum/") + c.File)), c.Expected)
        << c.File << " as " << c.Name;
}

// ---- TAP ----

TBytes TapBlock(uint8_t AFlag, const TBytes &AData, bool AGoodChecksum = true) {
  TBytes block{AFlag};
  Append(block, AData);
  uint8_t x = 0;
  // The checksum is the exclusive or of flag and data, so running it over the complete block,
  // checksum included, gives 0. Inverting its lowest bit below is enough to make it wrong.
  for (uint8_t b : block)
    x ^= b;
  block.push_back(AGoodChecksum ? x : static_cast<uint8_t>(x ^ 1));
  TBytes out;
  AppendLE(out, static_cast<uint32_t>(block.size()), 2);
  Append(out, block);
  return out;
}

// The walk may pass a header or a data block of another size, but a wrong checksum or a flag other
// than 0 and 255 ends it before the screen. A data block of 6144 bytes also counts as a picture,
// shown in black and white.
TEST(ZxTapReader, WalksBlocksToTheFirstScreen) {
  const TBytes screen = PatternScreen(1);
  const TBytes pixels(screen.begin(), screen.begin() + ZxBitmapSize);
  const TBytes header(17, 0x20);
  struct TCase {
    const char *What;
    TBytes File;
    std::vector<std::string> Expected;
    std::string Inner;
  } cases[] = {
      {"header then screen", TapBlock(0, header), {"TPxZxSpectrumTAPEngine:11"}, "ZX Spectrum 256x192x4 image"},
      {"pixel plane only", TapBlock(255, pixels), {"TPxZxSpectrumTAPEngine:11"}, "ZX Spectrum 256x192x1 B/W image"},
      {"program, then screen", TapBlock(0, header), {"TPxZxSpectrumTAPEngine:11"}, "ZX Spectrum 256x192x4 image"},
      {"bad checksum before the screen", TapBlock(0, header, false), {}, ""},
      {"unknown flag before the screen", TapBlock(7, header), {}, ""},
  };
  // The table holds the opening block of each file and the remaining blocks are added here by row
  // number, so a row inserted in the table shifts these indices. Row 1 is complete as it stands.
  Append(cases[0].File, TapBlock(255, screen));
  Append(cases[2].File, TapBlock(255, TBytes(300, 1)));
  Append(cases[2].File, TapBlock(255, screen));
  Append(cases[3].File, TapBlock(255, screen));
  Append(cases[4].File, TapBlock(255, screen));
  for (const TCase &c : cases) {
    EXPECT_EQ(Offers("a.tap", c.File), c.Expected) << c.What;
    std::string description;
    if (!c.Inner.empty() && DecodeFirst("a.tap", c.File, &description)) {
      EXPECT_EQ(description, c.Inner) << c.What;
    }
  }
  std::string description;
  std::unique_ptr<TPxBitmap> picture = DecodeFirst("a.tap", cases[0].File, &description);
  ASSERT_TRUE(picture);
  EXPECT_EQ(CompareBitmaps(*ScreenPicture(screen), *picture), "");
}

// ---- TZX ----

TBytes TzxHeader() {
  // Ten bytes: the seven letters, the end mark 0x1A, and the version as major 1 and minor 20.
  return {'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20};
}

// Block 0x10 holds a pause word, here 0x03E8 or 1000 ms, then the data length, which includes flag
// and checksum. The final 0 fills the checksum's place and is not computed from the data.
TBytes TzxStandardBlock(const TBytes &AScreen) {
  TBytes b{0x10, 0xE8, 0x03};
  AppendLE(b, static_cast<uint32_t>(AScreen.size() + 2), 2);
  b.push_back(255);
  Append(b, AScreen);
  b.push_back(0);
  return b;
}

// Each row puts blocks in front of the same screen block, so a null result means that the walk
// stopped early. To get past a block the reader must know how its length is counted: 0x33 with
// count 1 has one entry of three bytes, 0x13 with count 2 has two pulses of two bytes. The length
// 0xFFFFFFF0 would be -16 as a signed number.
TEST(ZxTzxReader, SkipsKnownBlocksAndEndsOnUnknownOrOverlongOnes) {
  const TBytes screen = PatternScreen(2);
  struct TCase {
    const char *What;
    TBytes Before;
    bool Found;
  } cases[] = {
      {"nothing before", {}, true},
      {"select block of 5 bytes", {0x28, 5, 0, 1, 2, 3, 4, 5}, true},
      {"text, pause, group start and end", {0x30, 2, 'h', 'i', 0x20, 0, 0, 0x21, 1, 'g', 0x22}, true},
      {"archive info and hardware type", {0x32, 1, 0, 9, 0x33, 1, 0, 0, 0}, true},
      {"pure tone and pulse sequence", {0x12, 1, 2, 3, 4, 0x13, 2, 1, 1, 2, 2}, true},
      {"block 0x34", {0x34, 0, 0, 0, 0, 0, 0, 0, 0}, false},
      {"32-bit length beyond the end", {0x19, 0xFF, 0xFF, 0xFF, 0xFF}, false},
      {"32-bit length that a signed skip would take backwards", {0x16, 0xF0, 0xFF, 0xFF, 0xFF}, false},
      {"custom information beyond the end",
       {0x35, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 0x00, 0x00, 0x00, 0x80},
       false},
  };
  for (const TCase &c : cases) {
    TBytes file = TzxHeader();
    Append(file, c.Before);
    Append(file, TzxStandardBlock(screen));
    const uint8_t *at = ReadTzxScreen(file.data(), static_cast<int32_t>(file.size()));
    EXPECT_EQ(at != nullptr, c.Found) << c.What;
    if (at) {
      EXPECT_TRUE(std::equal(screen.begin(), screen.end(), at)) << c.What;
    }
  }
  // A select block of length word 5 is skipped by exactly 5 bytes: with 6 the walk reads a wrong ID.
  TBytes shifted = TzxHeader();
  // Only five bytes follow the length word 6, so the skip also swallows the next block's ID 0x10,
  // and the walk takes 0xE8, the low byte of the pause, for an ID.
  Append(shifted, {0x28, 6, 0, 1, 2, 3, 4, 5});
  Append(shifted, TzxStandardBlock(screen));
  EXPECT_EQ(ReadTzxScreen(shifted.data(), static_cast<int32_t>(shifted.size())), nullptr);
}

TEST(ZxTzxReader, SignatureAndSize) {
  TBytes file = TzxHeader();
  // A bare header has nothing to show, so the signature and the extension together do not earn an
  // offer.
  EXPECT_EQ(Offers("a.tzx", file), (std::vector<std::string>{})); // exactly 10 bytes
  Append(file, TzxStandardBlock(PatternScreen(0)));
  EXPECT_EQ(Offers("a.tzx", file), (std::vector<std::string>{"TPxZxSpectrumTZXEngine:11"}));
  // Byte 7 is normally 0x1A; the signature check accepts 0 there as well, while 0x1B below must be
  // refused.
  file[7] = 0;
  EXPECT_TRUE(IsTzxSignature(file.data(), static_cast<int64_t>(file.size())));
  file[7] = 0x1B;
  EXPECT_EQ(Offers("a.tzx", file), (std::vector<std::string>{}));
}

// ---- SZX ----

TBytes SzxChunk(const char *AId, const TBytes &ABody, uint32_t ASize = 0xFFFFFFFFu) {
  TBytes c(AId, AId + 4);
  AppendLE(c, ASize == 0xFFFFFFFFu ? static_cast<uint32_t>(ABody.size()) : ASize, 4);
  Append(c, ABody);
  return c;
}

// The body is a flag word, 1 for a zlib stream, then the page number and the page's bytes.
TBytes SzxRamp(uint8_t APage, const TBytes &APageBytes, bool ACompressed) {
  TBytes body;
  AppendLE(body, ACompressed ? 1 : 0, 2);
  body.push_back(APage);
  Append(body, ACompressed ? Compress(APageBytes) : APageBytes);
  return SzxChunk("RAMP", body);
}

// The screen must not be longer than the 16384 bytes of the page, or the copy would run past its
// end.
TBytes Page(const TBytes &AScreen) {
  TBytes page(16384, 0xAB); // the bytes after the screen differ from it
  std::copy(AScreen.begin(), AScreen.end(), page.begin());
  return page;
}

// The second byte of the SPCR chunk is the port value, and its bit 3 selects the shadow screen in
// page 7. Both files hold the same chunks and differ in order alone: with the port first page 7 is
// shown, with the port last the reader has to return page 5.
TEST(ZxSzxReader, PageFollowsTheLastPortWriteBeforeIt) {
  const TBytes five = PatternScreen(5), seven = PatternScreen(7);
  const TBytes szxHeader{'Z', 'X', 'S', 'T', 1, 4, 0, 0};
  const TBytes spcr = SzxChunk("SPCR", {0, 0x08, 0, 0, 0, 0, 0, 0});
  for (bool compressed : {false, true}) {
    TBytes before = szxHeader, after = szxHeader;
    Append(before, spcr);
    Append(before, SzxRamp(5, Page(five), compressed));
    Append(before, SzxRamp(7, Page(seven), compressed));
    Append(after, SzxRamp(5, Page(five), compressed));
    Append(after, SzxRamp(7, Page(seven), compressed));
    Append(after, spcr);
    EXPECT_EQ(ReadSzxScreen(before.data(), static_cast<int32_t>(before.size())), seven) << compressed;
    EXPECT_EQ(ReadSzxScreen(after.data(), static_cast<int32_t>(after.size())), five) << compressed;
  }
}

TEST(ZxSzxReader, ChunkLengthsBeyondTheEndEndTheWalk) {
  const TBytes szxHeader{'Z', 'X', 'S', 'T', 1, 4, 0, 0};
  struct TCase {
    const char *What;
    TBytes Chunks;
  } cases[] = {
      // As a signed count 0xFFFFFFF8 is -8: the walk would read this chunk header again for ever.
      {"size that a signed skip would take back", SzxChunk("CRTR", {}, 0xFFFFFFF8u)},
      {"size beyond the end", SzxChunk("CRTR", {1, 2, 3}, 0x7FFFFFFFu)},
      {"port chunk beyond the end", SzxChunk("SPCR", {0, 0, 0, 0}, 0xFFFFFFFFu - 1)},
      {"other page beyond the end", SzxChunk("RAMP", {0, 0, 7, 1, 2}, 0x80000000u)},
      {"compressed page that is not zlib", SzxChunk("RAMP", {1, 0, 5, 1, 2, 3, 4, 5})},
      {"plain page shorter than a screen", SzxChunk("RAMP", {0, 0, 5, 1, 2, 3})},
  };
  for (const TCase &c : cases) {
    TBytes file = szxHeader;
    Append(file, c.Chunks);
    // A perfectly good page 5 follows the bad chunk. An empty result therefore shows that the walk
    // ended at the bad chunk and did not step over it to the next one.
    Append(file, SzxRamp(5, Page(PatternScreen(1)), false));
    EXPECT_TRUE(ReadSzxScreen(file.data(), static_cast<int32_t>(file.size())).empty()) << c.What;
    EXPECT_EQ(Offers("a.szx", file), (std::vector<std::string>{})) << c.What;
  }
}

// ---- RZX ----

TBytes RzxFile(const char *AExt, uint32_t AFlags, const TBytes &ASnapshot, uint32_t AUncompressed) {
  TBytes f{'R', 'Z', 'X', '!', 0, 13, 0, 0, 0, 0};
  f.push_back(0x10); // creator block
  // Block lengths include the ID byte and the length itself: 1 + 4 + 24 = 29 here, and 1 + 4 + 4 +
  // 4 + 4 = 17 ahead of the snapshot's bytes below.
  AppendLE(f, 29, 4);
  Append(f, TBytes(24, 'c'));
  f.push_back(0x30);
  AppendLE(f, static_cast<uint32_t>(17 + ASnapshot.size()), 4);
  AppendLE(f, AFlags, 4);
  // The extension field has a fixed width of four bytes, so "sna" is followed by a zero.
  TBytes ext(4, 0);
  std::memcpy(ext.data(), AExt, std::min<size_t>(4, std::strlen(AExt)));
  Append(f, ext);
  AppendLE(f, AUncompressed, 4);
  Append(f, ASnapshot);
  return f;
}

TBytes Sna48(const TBytes &AScreen) {
  // 49179 bytes are a 27-byte header and 48K of memory from address 0x4000, which puts the screen
  // directly behind the header.
  TBytes sna(49179, 0);
  std::copy(AScreen.begin(), AScreen.end(), sna.begin() + 27);
  return sna;
}

// Compressed and plain snapshots open, and "SNA" works in capitals too. The refused rows cover an
// embedded type that is not accepted, a snapshot outside the file, and sizes that are zero, above
// the limit or more than the stream yields.
TEST(ZxRzxReader, EmbeddedSnapshots) {
  const TBytes screen = PatternScreen(9);
  const TBytes sna = Sna48(screen);
  const TBytes z80 = ReadTestFile("zxspectrum/fuse48.z80"), szx = ReadTestFile("zxspectrum/fuse48.szx");
  struct TCase {
    const char *What;
    TBytes File;
    bool Opens;
  } cases[] = {
      {"plain .sna", RzxFile("sna", 0, sna, static_cast<uint32_t>(sna.size())), true},
      {"compressed .sna", RzxFile("SNA", 2, Compress(sna), static_cast<uint32_t>(sna.size())), true},
      {"compressed .z80", RzxFile("z80", 2, Compress(z80), static_cast<uint32_t>(z80.size())), true},
      {".szx snapshot", RzxFile("szx", 2, Compress(szx), static_cast<uint32_t>(szx.size())), false},
      {"external snapshot", RzxFile("sna", 1, sna, static_cast<uint32_t>(sna.size())), false},
      {"no size", RzxFile("sna", 0, sna, 0), false},
      {"size larger than any snapshot",
       RzxFile("z80", 2, Compress(TBytes(ZxMaxRzxSnapshotSize + 1, 0)), ZxMaxRzxSnapshotSize + 1), false},
      {"size of 4 GB", RzxFile("z80", 2, Compress(z80), 0xFFFFFFFFu), false},
      {"stream shorter than its size", RzxFile("sna", 2, Compress(sna), static_cast<uint32_t>(sna.size() + 1)), false},
  };
  for (const TCase &c : cases) {
    std::string reader;
    std::unique_ptr<TPxBitmap> picture = DecodeFirst("a.rzx", c.File, nullptr, &reader);
    EXPECT_EQ(picture != nullptr, c.Opens) << c.What;
    if (picture && c.Opens) {
      EXPECT_EQ(reader, "TPxZxSpectrumRZXEngine") << c.What;
      // The row's text selects the expected screen: with "z80" in it the snapshot is the
      // emulator's file, otherwise it is the one made from the pattern. Both branches yield a
      // temporary vector, which the reference keeps alive to the end of the block.
      const TBytes &shown =
          std::string(c.What).find("z80") != std::string::npos ? ReadTestFile("zxspectrum/screen.scr") : screen;
      EXPECT_EQ(CompareBitmaps(*ScreenPicture(shown), *picture), "") << c.What;
    }
  }
}

TEST(ZxRzxReader, BlockLengthsBeyondTheEndEndTheWalk) {
  const TBytes sna = Sna48(PatternScreen(4));
  // The first three lengths reach past the end, two of them being negative as signed numbers. A
  // length of 4 is shorter than the block's own ID and length field, which take five bytes.
  for (uint32_t length : {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 4u}) {
    TBytes f{'R', 'Z', 'X', '!', 0, 13, 0, 0, 0, 0, 0x80};
    AppendLE(f, length, 4);
    const TBytes rest = RzxFile("sna", 0, sna, static_cast<uint32_t>(sna.size()));
    // The first ten bytes are left out because f already has a file header; what follows is a
    // valid snapshot block that a walk going on past the bad length could find.
    f.insert(f.end(), rest.begin() + 10, rest.end());
    EXPECT_EQ(Offers("a.rzx", f), (std::vector<std::string>{})) << length;
  }
}

// ---- SP and SNA ----

TEST(ZxSpAndSnaReaders, HeadersAndSizes) {
  const TBytes screen = PatternScreen(6);
  // The header is 38 bytes and the data 48K. The words at offsets 2 and 4 are length and start
  // address, low byte first, so setting their high bytes gives 0xC000 and 0x4000. With that start
  // address the screen comes first in the data.
  TBytes sp(38 + 49152, 0);
  sp[0] = 'S';
  sp[1] = 'P';
  sp[3] = 0xC0; // 49152
  sp[5] = 0x40; // 16384
  std::copy(screen.begin(), screen.end(), sp.begin() + 38);
  EXPECT_EQ(Offers("a.sp", sp), (std::vector<std::string>{"TPxZxSpectrumSPEngine:11"}));
  EXPECT_EQ(Offers("a.bin", sp), (std::vector<std::string>{"TPxZxSpectrumSPEngine:9"}));
  std::unique_ptr<TPxBitmap> picture = DecodeFirst("a.sp", sp);
  ASSERT_TRUE(picture);
  EXPECT_EQ(CompareBitmaps(*ScreenPicture(screen), *picture), "");
  TBytes shortSp = sp;
  shortSp.pop_back();
  EXPECT_EQ(Offers("a.sp", shortSp), (std::vector<std::string>{}));
  // The reserved bytes 32, 33 and 35, which one emulator fills: a file named ".sp" opens whatever they
  // hold; under another name they must be zero, as they tell the format apart there.
  const struct {
    size_t At;
    uint8_t Value;
  } reserved[] = {{32, 0x01}, {33, 0x80}, {35, 0xFF}};
  for (const auto &r : reserved) {
    SCOPED_TRACE(r.At);
    TBytes filled = sp;
    filled[r.At] = r.Value;
    EXPECT_EQ(Offers("a.SP", filled), (std::vector<std::string>{"TPxZxSpectrumSPEngine:11"}));
    EXPECT_EQ(Offers("a.bin", filled), (std::vector<std::string>{}));
    std::unique_ptr<TPxBitmap> shown = DecodeFirst("a.sp", filled);
    ASSERT_TRUE(shown);
    EXPECT_EQ(CompareBitmaps(*ScreenPicture(screen), *shown), "");
  }
  // The other fields still count under the name.
  TBytes wrongStart = sp;
  wrongStart[32] = 1;
  // The start word becomes 0x8000, so the data would no longer begin at the screen address 0x4000.
  wrongStart[5] = 0x80;
  EXPECT_EQ(Offers("a.sp", wrongStart), (std::vector<std::string>{}));

  // The sizes follow from the layout: 27 + 49152 = 49179 for 48K; four more bytes and five pages
  // of 16384 give 131103, and six pages give 147487. One extra byte must already lose the offer,
  // despite the extension.
  for (size_t size : {49179u, 131103u, 147487u}) {
    TBytes sna(size, 0);
    std::copy(screen.begin(), screen.end(), sna.begin() + 27);
    EXPECT_EQ(Offers("A.SNA", sna), (std::vector<std::string>{"TPxZxSpectrumSNAEngine:11"})) << size;
    sna.push_back(0);
    EXPECT_EQ(Offers("a.sna", sna), (std::vector<std::string>{})) << size + 1;
  }

  // 128K files: the port-0x7FFD byte picks the screen the machine shows.  Page 7 is at 0xC000 when it is
  // paged in, else among the pages after that byte (0, 1, 3, 4, 6, 7 less the page at 0xC000).
  const TBytes shadow = PatternScreen(9);
  // The low three bits of the port name the page at 0xC000. For 0x08 that is page 0, which leaves
  // 1, 3, 4, 6, 7, so page 7 is stored fifth, at 49183 + 4 * 16384. For 0x0A it is page 2, which
  // is not in the list, so all six pages follow and page 7 is the sixth.
  struct TCase {
    size_t Size;
    uint8_t Port;
    size_t Shadow; // where page 7 is stored
    bool Shown;
  } cases[] = {
      {131103, 0x1F, 27 + 32768, true},         // page 7 at 0xC000, the 128K ROM
      {131103, 0x08, 49183 + 4 * 16384, true},  // page 0 at 0xC000
      {131103, 0x0E, 49183 + 4 * 16384, true},  // page 6 at 0xC000
      {147487, 0x0A, 49183 + 5 * 16384, true},  // page 2 at 0xC000 as well as at 0x8000
      {131103, 0x07, 27 + 32768, false},        // page 7 paged in, the normal screen shown
      {131103, 0x0D, 49183 + 4 * 16384, false}, // page 5 twice in a 131103-byte file: no room for page 7
  };
  for (const TCase &c : cases) {
    TBytes sna(c.Size, 0);
    std::copy(screen.begin(), screen.end(), sna.begin() + 27);
    std::copy(shadow.begin(), shadow.end(), sna.begin() + static_cast<ptrdiff_t>(c.Shadow));
    // The port byte comes after the two bytes of the program counter at 49179, and the stored
    // pages begin at 49183.
    sna[49181] = c.Port;
    std::unique_ptr<TPxBitmap> picture = DecodeFirst("a.sna", sna);
    ASSERT_TRUE(picture) << int(c.Port);
    EXPECT_EQ(CompareBitmaps(*ScreenPicture(c.Shown ? shadow : screen), *picture), "") << c.Size << " " << int(c.Port);
  }
}

// ---- Z80 ----

TBytes Z80Version1(uint8_t AFlags, const TBytes &AData) {
  // A version 1 header has 30 bytes and a program counter other than zero in bytes 6 and 7.
  // Z80Paged leaves these bytes at zero, which is how the reader knows that a longer header
  // follows.
  TBytes f(30, 0);
  f[6] = 0x00;
  f[7] = 0x80; // PC 0x8000: version 1
  f[12] = AFlags;
  Append(f, AData);
  return f;
}

// The run-length code: rows of coded bytes and the screen bytes they start with (the rest is padding).
TEST(ZxZ80Reader, RunLengthRules) {
  struct TCase {
    TBytes Coded;
    TBytes Expected; // empty: no screen
  } cases[] = {
      {{0xED, 0x05}, {0xED, 0x05}},
      {{0xED, 0xED, 0x03, 0x41}, {0x41, 0x41, 0x41}},
      {{0xED, 0xED, 0x00, 0x41, 0x07}, {0x07}}, // a count of 0 repeats nothing
      {{0xED, 0xED, 0x02, 0xED, 0x09}, {0xED, 0xED, 0x09}},
      {{0x01, 0xED, 0xED, 0xFF, 0x00}, TBytes(255, 0)},
      {{0xED}, {}},             // a lone ED at the very end
      {{0xED, 0xED, 0x05}, {}}, // a run without its value
  };
  for (const TCase &c : cases) {
    TBytes coded = c.Coded;
    // The padding supplies enough ordinary bytes for a whole screen, so the row tests its rule and
    // not a shortage of data. Rows without a result stay unpadded, because they have to end in the
    // middle of a code.
    if (!c.Expected.empty())
      coded.resize(coded.size() + ZxScreenSize, 0x11); // padding: ordinary bytes
    const TBytes file = Z80Version1(0x20, coded);
    const TBytes screen = ReadZ80Screen(file.data(), static_cast<int32_t>(file.size()));
    if (c.Expected.empty()) {
      EXPECT_TRUE(screen.empty());
      continue;
    }
    ASSERT_EQ(screen.size(), static_cast<size_t>(ZxScreenSize));
    // The row that begins with 0x01 has a plain byte in front of its run, so its 255 zeros start
    // at the second screen byte.
    const size_t skip = c.Coded[0] == 0x01 ? 1 : 0;
    EXPECT_TRUE(std::equal(c.Expected.begin(), c.Expected.end(), screen.begin() + skip));
  }
  // Exactly 6912 bytes decode; one byte fewer gives no screen.
  TBytes exact(ZxScreenSize, 0x22);
  // The temporary file lives until the end of the full expression, so the pointer from data()
  // stays valid during the call. The next line uses the same buffer with a length one less, which
  // the reader has to respect.
  EXPECT_FALSE(ReadZ80Screen(Z80Version1(0x20, exact).data(), 30 + ZxScreenSize).empty());
  EXPECT_TRUE(ReadZ80Screen(Z80Version1(0x20, exact).data(), 30 + ZxScreenSize - 1).empty());
}

// 0xFF also contains bit 0x20, which by itself means compressed data in this header byte. The
// reader must therefore look at the whole value before it tests the bit.
TEST(ZxZ80Reader, Version1FlagByteFFIsUncompressed) {
  TBytes data = PatternScreen(8);
  data[0] = 0xED;
  data[1] = 0xED; // would be a run if the data were compressed
  const TBytes file = Z80Version1(0xFF, data);
  EXPECT_EQ(ReadZ80Screen(file.data(), static_cast<int32_t>(file.size())), data);
}

// A version-2 or -3 file: extra header of AExtraLength bytes with the hardware mode, the port 0x7FFD value
// and the flag byte (extra bytes 2, 3 and 5, where the header is long enough), then plain pages 8 and 10.
TBytes Z80Paged(uint16_t AExtraLength, uint8_t AMode, uint8_t APort, const TBytes &APage8, const TBytes &APage10,
                uint8_t AFlags = 0) {
  // AExtraLength must be at least 4, since extra bytes 2 and 3 are written without a check. The
  // zero program counter marks the longer header, and the length word comes right after the first
  // 30 bytes.
  TBytes f(30, 0);
  AppendLE(f, AExtraLength, 2);
  TBytes extra(AExtraLength, 0);
  extra[2] = AMode;
  extra[3] = APort;
  if (AExtraLength > 5)
    extra[5] = AFlags;
  Append(f, extra);
  for (auto [page, screen] : {std::pair<uint8_t, const TBytes *>{8, &APage8}, {10, &APage10}}) {
    // 0xFFFF in place of a length says that the page is stored plainly in 16384 bytes, with no
    // run-length code to undo.
    AppendLE(f, 0xFFFF, 2);
    f.push_back(page);
    Append(f, Page(*screen));
  }
  return f;
}

// The shadow screen (page 10) shows only on a machine with 128K paging whose port value has bit 3 set.
// Which hardware modes have that paging is the format's own list for each header length: 3 is the 128K
// machine in version 2 (23 extra bytes) but a 48K machine with an M.G.T. interface in version 3; 11 (Didaktik
// Kompakt), 14 and 15 (Timex) have none, and 16 is no mode of the list.  Bit 7 of extra byte 5 makes a 48K machine a
// 16K one, a 128K one a +2 and a +3 a +2A: it never adds or removes the paging.  A header shorter than 23 bytes is
// skipped.
TEST(ZxZ80Reader, PageShownByHardwareModeHeaderLengthAndFlags) {
  const TBytes normal = PatternScreen(1), shadow = PatternScreen(2);
  const struct {
    uint16_t Extra;
    std::set<uint8_t> Paged;
  } rows[] = {
      {22, {}},
      {23, {3, 4, 7, 8, 9, 10, 12, 13}},
      {54, {4, 5, 6, 7, 8, 9, 10, 12, 13}},
      {55, {4, 5, 6, 7, 8, 9, 10, 12, 13}},
  };
  // Modes 0 to 16 cover the format's list and the first value after it; 128 adds one far outside.
  std::vector<uint8_t> modes(17);
  std::iota(modes.begin(), modes.end(), uint8_t{0});
  modes.push_back(128);
  for (const auto &row : rows)
    for (uint8_t mode : modes) {
      const bool paged = row.Paged.count(mode) != 0;
      // IsZ80Paged128K is asked about lengths from 23 upwards; the shorter header is tested
      // through ReadZ80Screen alone, where every mode has to show the normal screen.
      if (row.Extra >= 23) {
        EXPECT_EQ(IsZ80Paged128K(row.Extra, mode), paged) << "extra " << row.Extra << ", mode " << int(mode);
      }
      for (uint8_t flags : {0x00, 0x80})
        for (uint8_t port : {0x07, 0x0F}) {
          const TBytes file = Z80Paged(row.Extra, mode, port, normal, shadow, flags);
          const bool shown = paged && (port & 0x08) != 0;
          EXPECT_EQ(ReadZ80Screen(file.data(), static_cast<int32_t>(file.size())), shown ? shadow : normal)
              << "extra " << row.Extra << ", mode " << int(mode) << ", flags 0x" << std::hex << int(flags)
              << ", port 0x" << int(port);
        }
    }
}

TEST(ZxZ80Reader, WalksPastOtherPagesAndStopsAtTheEnd) {
  const TBytes screen = PatternScreen(3);
  TBytes f(30, 0);
  AppendLE(f, 23, 2);
  Append(f, TBytes(23, 0));
  // The length word counts the coded bytes without the block's own three header bytes, so the walk
  // has to move on by 3 + 3 to reach page 8.
  AppendLE(f, 3, 2); // page 4, three coded bytes
  f.push_back(4);
  Append(f, {1, 2, 3});
  AppendLE(f, 0xFFFF, 2);
  f.push_back(8);
  Append(f, Page(screen));
  EXPECT_EQ(ReadZ80Screen(f.data(), static_cast<int32_t>(f.size())), screen);
  // The sum runs through header, length word and extra header (55 bytes), the small page (3 + 3)
  // and the header of page 8 (3), then stops one byte short of a full screen.
  TBytes cut(f.begin(), f.begin() + 30 + 2 + 23 + 3 + 3 + 3 + ZxScreenSize - 1);
  EXPECT_TRUE(ReadZ80Screen(cut.data(), static_cast<int32_t>(cut.size())).empty());
  TBytes longBlock(f.begin(), f.begin() + 55);
  // 0xFFFE is one below the mark for a plain page, so it counts as an ordinary length of 65534
  // bytes, of which none are present.
  AppendLE(longBlock, 0xFFFE, 2);
  longBlock.push_back(4);
  EXPECT_TRUE(ReadZ80Screen(longBlock.data(), static_cast<int32_t>(longBlock.size())).empty());
}

} // namespace
