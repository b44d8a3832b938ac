/*
 * Exercises the icon code from choosing an image in an icon file, through decoding, scaling and
 * location texts, to resizing and converting finished icons. Most tests build a file in memory
 * with IcoFile from DibImage or PngImage parts, load it with LoadIco and compare pixels with the
 * fixture's formula at the nearest source position. Damaged input must end in an exception of the
 * library, while data that is no icon at all gives null. Icons without a colour bitmap follow a
 * separate path, in which the mask alone carries two halves.
 */
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "Classes.h"
#include "ExpectRaises.h"
#include "IconFixtures.h"
#include "ShellBaseTestSupport.h"
#include "TempFolder.h"
#include "zorvShellBaseExtensionErrors.h"
#include "zorvShellBaseExtensionIcons.h"

namespace {

// ---- choosing and loading ----

TEST(IconFiles, ChooseTheBestSize) {
  // Depth is settled before size. Images deeper than asked drop out and the deepest of the rest
  // stay; if all are deeper, the shallowest stay. Among those the smallest area that covers the
  // wish wins, otherwise the largest. With 16 x 16 at 24 bits asked, the 32-bit image drops out
  // and the 32 x 32 image at 24 bits beats the 8-bit one, although that has the exact size.
  struct TCase {
    const char *Name;
    int W, H, Bits;
    TIconSizes Sizes;
    int Index;
  } cases[] = {
      {"smallest at least as large", 24, 24, 32, {{16, 16, 32}, {32, 32, 32}, {48, 48, 8}}, 1},
      {"none large enough: the largest of the depth", 64, 64, 32, {{48, 48, 8}, {16, 16, 32}, {48, 48, 32}}, 2},
      {"asked fewer bits than any: the shallowest", 16, 16, 4, {{32, 32, 32}, {32, 32, 8}, {16, 16, 8}}, 2},
      {"asked more bits than any: the deepest", 16, 16, 32, {{16, 16, 4}, {32, 32, 8}}, 1},
      {"deeper images are dropped", 16, 16, 24, {{16, 16, 32}, {16, 16, 8}, {32, 32, 24}}, 2},
      {"equal areas keep directory order", 8, 8, 32, {{32, 16, 32}, {16, 32, 32}, {8, 8, 32}}, 2},
      {"equal areas, none large enough", 40, 40, 32, {{32, 16, 32}, {16, 32, 32}}, 1},
      {"stored size: the smallest", 0, 0, 32, {{48, 48, 32}, {16, 16, 32}}, 1},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(ChooseIconSize(c.W, c.H, c.Bits, c.Sizes), c.Index) << c.Name;
}

TEST(IconFiles, LoadTheChosenImageScaledToTheWantedSize) {
  // The last argument is a tint that goes into the pixel values, so the pixels show which of the
  // three images was used.
  const TBytes file = IcoFile({DibImage(16, 16, 32, 1), DibImage(32, 32, 32, 2), DibImage(48, 48, 8, 3)});
  struct TCase {
    int W, H, Bits;
    // Size is the side of the resulting icon, Depth that of its colour bitmap, and ImageSize the
    // side of the stored image it was scaled from.
    int Size, Depth, ImageSize;
    uint8_t Tint;
  } cases[] = {
      {24, 24, 32, 24, 32, 32, 2},                            // the 32 x 32 image scaled down
      {0, 0, 32, 16, 32, 16, 1},                              // stored size
      {64, 64, 32, 64, 32, 32, 2},                            // the largest 32-bit image scaled up
      {48, 48, 8, 48, 8, 48, 3},   {16, 16, 4, 16, 8, 48, 3}, // only 8-bit images are candidates
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << " x " << c.H << " x " << c.Bits);
    auto icon = LoadIco(file, c.W, c.H, c.Bits);
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(GetIconSize(*icon), (TSize{c.Size, c.Size}));
    EXPECT_EQ(icon->Color->BitsPerPixel(), c.Depth);
    EXPECT_EQ(icon->Mask->BitsPerPixel(), 1);
    EXPECT_EQ(icon->HotspotX, 0);
    // The steps of 5 and 3 take a sample of the pixels and keep the test quick.
    for (int y = 0; y < c.Size; y += 5)
      for (int x = 0; x < c.Size; x += 3) {
        // The stored pixel behind a result pixel, cut to whole numbers: for 24 from 32, column 9
        // comes from 9 * 32 / 24 = 12.
        int sx = x * c.ImageSize / c.Size, sy = y * c.ImageSize / c.Size;
        ASSERT_EQ(PixelAt(*icon->Color, x, y), Expected(c.Depth, c.Tint, sx, sy)) << x << ", " << y;
        // The fixture masks only its corner pixel, so a set bit is expected just where the
        // position maps back to (0, 0).
        ASSERT_EQ(MaskAt(*icon->Mask, x, y), sx == 0 && sy == 0) << x << ", " << y;
      }
  }
}

TEST(IconFiles, DepthsRowOrderAndCursors) {
  // A width of 13 fills no whole number of bytes at 1 bit and needs row padding at 24, so a wrong
  // stride would shift later rows. Asking for 32 bits and size 0 accepts the single image at any
  // depth, unscaled.
  for (int bits : {1, 4, 8, 24, 32})
    for (bool topDown : {false, true}) {
      SCOPED_TRACE(testing::Message() << bits << " bits" << (topDown ? " top-down" : ""));
      // The second argument is the file type, 1 for icons and 2 for cursors; the cursor files are
      // the ones with top-down rows.
      auto icon = LoadIco(IcoFile({DibImage(13, 5, bits, 9, topDown)}, topDown ? 2 : 1), 0, 0, 32);
      ASSERT_NE(icon, nullptr);
      EXPECT_EQ(GetIconSize(*icon), (TSize{13, 5}));
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 13; ++x) {
          ASSERT_EQ(PixelAt(*icon->Color, x, y), Expected(bits, 9, x, y)) << x << ", " << y;
          ASSERT_EQ(MaskAt(*icon->Mask, x, y), x == 0 && y == 0) << x << ", " << y;
        }
    }
}

TEST(IconFiles, PngImagesInIconFilesAndPngFiles) {
  const TBytes png = PngImage(64, 64, 5);
  TzorvPngDim dim;
  {
    // The block ends the stream's life once the dimensions are read.
    TMemoryStream stream(png);
    dim = ReadPngDim(stream);
  }
  EXPECT_EQ(dim.Width, 64);
  EXPECT_EQ(dim.Height, 64);
  // Colour and alpha are counted apart: 24 and 8 bits for a pixel of 32.
  EXPECT_EQ(dim.ColorBits, 24);
  EXPECT_EQ(dim.AlphaBits, 8);

  // The 16 x 16 image is too small for 48 x 48, so the PNG is chosen and scaled down. The fixture
  // puts the row in red, the column in green and the tint in blue.
  auto icon = LoadIco(IcoFile({DibImage(16, 16, 32, 1), png}), 48, 48, 32);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(GetIconSize(*icon), (TSize{48, 48}));
  EXPECT_EQ(PixelAt(*icon->Color, 47, 24), 0xFF000000u | (32u << 16) | (62u << 8) | 5u); // (62, 32) scaled
  EXPECT_TRUE(MaskAt(*icon->Mask, 0, 0));                                                // alpha below 128
  EXPECT_FALSE(MaskAt(*icon->Mask, 1, 1));

  TTempFolder folder;
  const std::string file = folder.Write("picture.png", png);
  // A plain PNG file loads too, without an icon directory. At a quarter of the size, pixel (2, 1)
  // comes from (8, 4), hence red 4 and green 8.
  auto fromFile = LoadIconFromFile(file, 0, 16, 16, 32);
  ASSERT_NE(fromFile, nullptr);
  EXPECT_EQ(GetIconSize(*fromFile), (TSize{16, 16}));
  EXPECT_EQ(PixelAt(*fromFile->Color, 2, 1), 0xFF000000u | (4u << 16) | (8u << 8) | 5u);
}

TEST(IconFiles, LocationTexts) {
  TTempFolder folder;
  const TBytes ico = IcoFile({DibImage(32, 32, 32, 6)});
  folder.Write("icons.ico", ico);
  // The comma belongs to this file's own name, and the location text below must still find it.
  folder.Write("dir.v2/pic,7", ico);
  folder.Write("notes.txt", TBytes{'h', 'e', 'l', 'l', 'o', '\n', 'x'});
  // Begins with the signature of a Windows program, so it is recognised as a module and not as an
  // unknown file.
  folder.Write("program.exe", TBytes{'M', 'Z', 0x90, 0, 3, 0, 0, 0});
  ::setenv("PX_ICON_TEST_DIR", folder.Root().c_str(), 1);
  const std::string dir = folder.Root().string();

  // The variable is expanded first, and blanks before the index as well as a negative index are
  // accepted.
  auto loaded = LoadIconFromLocation("%PX_ICON_TEST_DIR%/icons.ico, -3", 16, 16, 32);
  ASSERT_NE(loaded, nullptr); // the index selects a module's icon group; an icon file ignores it
  EXPECT_EQ(GetIconSize(*loaded), (TSize{16, 16}));
  EXPECT_NE(LoadIconFromLocation(dir + "/dir.v2/pic,7", 0, 0, 32), nullptr); // no comma after the last '.'
  for (const std::string &missing : {std::string(), std::string("icons.ico"), dir + "/none.ico,1", dir + "/notes.txt",
                                     dir + "/program.exe,0", std::string("%PX_NO_SUCH_VARIABLE%/icons.ico")})
    EXPECT_EQ(LoadIconFromLocation(missing, 16, 16, 32), nullptr) << missing;
  // A known variable is replaced, an unknown one stays with its percent signs, and so does a
  // single sign at the end.
  EXPECT_EQ(ExpandEnvironmentString("%PX_ICON_TEST_DIR%%PX_NO_SUCH_VARIABLE%%"), dir + "%PX_NO_SUCH_VARIABLE%%");
  ::unsetenv("PX_ICON_TEST_DIR");

  // Icons of program modules exist only on Windows.
  for (const std::pair<std::string, unsigned> &file :
       {std::pair{std::string("icons.ico"), 126u}, {dir + "/program.exe", 50u}}) {
    // The location form gives null for names like these, whereas loading by file name raises an OS
    // error: callers choose between the two by how they want to hear of a failure.
    ExpectOSError([&] { LoadIconFromFile(file.first, 0, 16, 16, 32); }, file.second, nullptr, file.first);
  }
}

// ---- distrusted bytes ----

// Sends the standard error stream to nothing for the scope (the PNG decoder reports every broken image).
class TQuietErrors {
public:
  // Works on descriptor 2 itself, so it also silences C libraries that write there. The old target
  // is duplicated first, since dup2 closes what the descriptor pointed to.
  TQuietErrors() : FSaved(::dup(2)) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::close(null);
  }
  // Puts the saved target back before closing the copy; in the other order there would be nothing
  // left to restore from.
  ~TQuietErrors() {
    ::dup2(FSaved, 2);
    ::close(FSaved);
  }

private:
  int FSaved;
};

TEST(IconFiles, TruncatedFilesRaise) {
  struct TCase {
    const char *Name;
    TBytes File;
    // A cut within this many last bytes may still load; any earlier cut has to raise.
    size_t Unneeded; // bytes at the end that the loader does not need
  } cases[] = {
      // The image chosen lies last, so that every cut reaches data the loader needs ...
      {"bitmap images", IcoFile({DibImage(16, 16, 8, 1), DibImage(32, 32, 32, 2)}), 0},
      // ... but for the PNG trailer, the IEND chunk of 12 bytes.
      {"PNG image", IcoFile({DibImage(16, 16, 8, 1), PngImage(32, 32, 2)}), 12},
  };
  TQuietErrors quiet;
  for (const TCase &c : cases) {
    // The whole file has to load first, otherwise the cuts would prove nothing.
    ASSERT_NE(LoadIco(c.File, 32, 32, 32), nullptr) << c.Name;
    // Tries every length from the empty file up to one byte short of the whole.
    for (size_t length = 0; length < c.File.size(); ++length) {
      TBytes cut(c.File.begin(), c.File.begin() + std::ptrdiff_t(length));
      try {
        auto icon = LoadIco(cut, 32, 32, 32);
        // Reached only when loading did not raise. With 0 unneeded bytes the condition cannot
        // hold, so for the bitmap file any cut that loads is a failure, and a null icon in place
        // of an exception is one too.
        EXPECT_GE(length, c.File.size() - c.Unneeded) << c.Name << ": loaded when cut at " << length;
        ASSERT_NE(icon, nullptr) << c.Name << " cut at " << length;
        EXPECT_EQ(GetIconSize(*icon), (TSize{32, 32})) << c.Name << " cut at " << length;
      } catch (const Exception &) {
      }
    }
  }
}

TEST(IconFiles, HostileFieldsGiveClearErrors) {
  // 6 bytes of file header, 16 of directory entry, 40 of image header, 64 of colours and 16 of
  // mask make the 142 bytes quoted in the messages.
  const TBytes good = IcoFile({DibImage(4, 4, 32, 1)});
  const size_t header = 6 + 16; // the image's header starts here
  // The numbers in the messages follow from the spoilt field. A count of 0xFFFF needs 65535 * 16 =
  // 1048560 bytes. The height field covers colours and mask together, so 0x80000000 is halved to
  // 1073741824. 4000 rows take 16 + 4 bytes each, 80000 in all, and 142 - 62 = 80 remain.
  struct TCase {
    const char *Name;
    std::function<void(TBytes &)> Spoil;
    std::string Message;
  } cases[] = {
      {"count far beyond the file", [](TBytes &b) { Put16(b, 4, 0xFFFF); },
       "Icon directory truncated: 1048560 bytes needed at offset 6, the data has 142 bytes"},
      {"image offset beyond the file", [](TBytes &b) { Put32(b, 6 + 12, 0x7FFFFFF0); },
       "Icon image truncated: 4 bytes needed at offset 2147483632, the data has 142 bytes"},
      {"width 0", [&](TBytes &b) { Put32(b, header + 4, 0); }, "Icon image width 0 is out of range 1..32768"},
      {"width 100000", [&](TBytes &b) { Put32(b, header + 4, 100000); },
       "Icon image width 100000 is out of range 1..32768"},
      {"height of the smallest integer", [&](TBytes &b) { Put32(b, header + 8, 0x80000000); },
       "Icon image height 1073741824 is out of range 1..32768"},
      {"7 bits per pixel", [&](TBytes &b) { Put16(b, header + 14, 7); }, "Icon image has 7 bits per pixel"},
      {"rows beyond the data", [&](TBytes &b) { Put32(b, header + 8, 2 * 4000); },
       "Icon image of 4 x 4000 at 32 bits needs 80000 bytes, 80 remain"},
  };
  for (const TCase &c : cases) {
    // Each case spoils a fresh copy, so the changes do not add up.
    TBytes spoilt = good;
    c.Spoil(spoilt);
    ExpectRaises<EStreamError>([&] { LoadIco(spoilt, 0, 0, 32); }, c.Message, c.Name);
  }

  TBytes png = PngImage(8, 8, 1);
  TBytes hugeChunk = png;
  // Put32 writes the low byte first and PNG reads the high byte first, so the length becomes
  // 0xFFFFFFF0. Adding it to a position in 32 bits would wrap back into the data.
  Put32(hugeChunk, 8, 0xF0FFFFFF); // the IHDR chunk becomes something else of about 4 GB ...
  std::memcpy(&hugeChunk[12], "tEXt", 4);
  TMemoryStream stream(hugeChunk);
  EXPECT_THROW(ReadPngDim(stream), EStreamError); // ... whose end lies beyond the data
  // The signature takes 8 bytes and the IHDR chunk 25: length, type, 13 bytes of data and
  // checksum.
  TBytes garbage(png.begin(), png.begin() + 33);  // signature and IHDR, then no image data
  garbage.resize(200, 0x55);
  if (const auto e =
          ExpectRaises<EStreamError>([&] { LoadIco(IcoFile({garbage}), 0, 0, 32); }, nullptr, "a broken PNG image")) {
    // Only the start is compared, because the rest of the message is not fixed here.
    EXPECT_EQ(std::string(e->what()).rfind("PNG icon image cannot be read: ", 0), 0u) << e->what();
  }
  // A header that claims more pixels than an icon may decode into, with a correct checksum.
  TBytes vast = png;
  // Width at offset 16 and height at 20 end up as the bytes 0, 0, 0x27, 0x10. The 100 million
  // pixels exceed the limit of 67108864, which is 8192 * 8192.
  Put32(vast, 16, 0x10270000); // 10000, big-endian
  Put32(vast, 20, 0x10270000);
  // The checksum covers the type and the 13 data bytes, 17 from offset 12, and is stored at 29
  // with the high byte first. With a stale one the image could be refused for its checksum before
  // the size is looked at.
  const uLong crc = crc32(0, &vast[12], 17);
  for (int i = 0; i < 4; ++i)
    vast[29 + size_t(i)] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  ExpectRaises<EStreamError>([&] { LoadIco(IcoFile({vast}), 0, 0, 32); },
                             "PNG icon image of 10000 x 10000 pixels is larger than 67108864 pixels");
  EXPECT_EQ(LoadIco(TBytes{0, 0, 3, 0, 1, 0}, 0, 0, 32), nullptr); // neither icon nor cursor
  EXPECT_EQ(LoadIco(TBytes{0, 0, 1, 0, 0, 0}, 0, 0, 32), nullptr); // no image
}

// ---- icons ----

std::unique_ptr<TzorvIcon> MakeIcon(int w, int h, int bits) {
  auto icon = std::make_unique<TzorvIcon>();
  icon->Color = NewDibSection(w, h, bits);
  // The mask stays all clear, so every pixel is opaque until a test sets bits.
  icon->Mask = NewDibSection(w, h, 1);
  for (size_t i = 0; i < icon->Color->Bits().size(); ++i)
    icon->Color->Bits()[i] = static_cast<uint8_t>(i * 13 + 1);
  return icon;
}

TEST(Icons, ResizeCopyAndSizes) {
  auto icon = MakeIcon(32, 32, 32);
  auto copy = ResizeIconTo(*icon, 32, 32);
  EXPECT_EQ(copy->Color->Bits(), icon->Color->Bits());
  // Even at the same size the copy has bitmaps of its own, so changing one icon leaves the other
  // alone.
  EXPECT_NE(copy->Color.get(), icon->Color.get());
  auto flat = ResizeIcon(*icon, TSize{32, 16});
  EXPECT_EQ(GetIconSize(*flat), (TSize{32, 16}));
  // Only the height is halved, so row 7 comes from row 14 while the column stays.
  EXPECT_EQ(PixelAt(*flat->Color, 5, 7), PixelAt(*icon->Color, 5, 14));

  TzorvIcon broken;
  // Colour without a mask is no valid icon; a mask without colour is one, as the monochrome test
  // shows.
  broken.Color = NewDibSection(4, 4, 32);
  EXPECT_THROW(GetIconSize(broken), EOutOfResources); // no mask
}

TEST(Icons, TransparencyFromTheMaskWhenAlphaIsMissing) {
  auto icon = MakeIcon(4, 4, 32);
  // Steps over the fourth byte of each pixel. With a single non-zero alpha left, the bitmap would
  // count as having alpha and the mask would not be used to make it.
  for (size_t i = 3; i < icon->Color->Bits().size(); i += 4)
    icon->Color->Bits()[i] = 0; // no alpha anywhere
  // Masks pixels (0, 0) and (1, 0), which grow to the 4 x 2 block at the top left when the size
  // doubles.
  icon->Mask->ScanLine(0)[0] = 0xC0;
  auto resized = ResizeIconTo(*icon, 8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      uint32_t source = PixelAt(*icon->Color, x / 2, y / 2);
      bool masked = y < 2 && x < 4;
      // A masked pixel becomes 0 altogether, colour included; any other keeps its colour and gets
      // full alpha.
      EXPECT_EQ(PixelAt(*resized->Color, x, y), masked ? 0u : source | 0xFF000000) << x << ", " << y;
    }

  auto indexed = MakeIcon(3, 2, 8);
  indexed->Color->Palette()[14] = 0x00ABCDEF;
  // Points the last pixel at the table entry set above, so the conversion must go through the
  // table to find its colour.
  indexed->Color->ScanLine(1)[2] = 14;
  indexed->Mask->ScanLine(0)[0] = 0x80;
  auto converted = ConvertIconTo32Bit(*indexed);
  EXPECT_EQ(converted->Color->BitsPerPixel(), 32);
  EXPECT_EQ(PixelAt(*converted->Color, 0, 0), 0u);
  EXPECT_EQ(PixelAt(*converted->Color, 2, 1), 0xFFABCDEFu);
  EXPECT_EQ(converted->Mask->Bits(), indexed->Mask->Bits());
}

TEST(Icons, MonochromeIcons) {
  // No colour bitmap: the mask holds the AND half above the XOR half.
  TzorvIcon mono;
  // 16 rows for an icon 8 high: rows 0 to 7 are the AND half, rows 8 to 15 the XOR half.
  mono.Mask = NewDibSection(8, 16, 1);
  mono.Mask->ScanLine(0)[0] = 0x80; // (0, 0) shows the screen
  mono.Mask->ScanLine(8)[0] = 0x40; // (1, 0) white
  mono.Mask->ScanLine(9)[0] = 0x00; // (x, 1) black
  EXPECT_EQ(GetIconSize(mono), (TSize{8, 8}));
  auto resized = ResizeIconTo(mono, 4, 4);
  EXPECT_EQ(resized->Color, nullptr);
  // The two halves are scaled to 4 rows each and stay stacked, so the result is again a monochrome
  // icon.
  EXPECT_EQ(resized->Mask->Height(), 8);
  auto converted = ConvertIconTo32Bit(mono);
  // AND 1 with XOR 0 is transparent, AND 0 with XOR 1 white, and 0 in both black.
  EXPECT_EQ(PixelAt(*converted->Color, 0, 0) >> 24, 0u);
  EXPECT_EQ(PixelAt(*converted->Color, 1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(PixelAt(*converted->Color, 1, 1), 0xFF000000u);

  // The size still fits two halves, but only a 1-bit mask can stand in for the colour bitmap.
  mono.Mask = NewDibSection(8, 16, 8);
  ExpectRaises<Exception>([&] { ResizeIconTo(mono, 4, 4); }, "Monochrome bitmap expected",
                          "an 8-bit mask without colour");
}

} // namespace
