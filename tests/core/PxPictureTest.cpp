#include "PxPicture.h"
#include "ExpectRaises.h"
#include "PictureFixtures.h"
#include "SysUtils.h"

#include "HugePages.h"
#include "ReducedPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

using TLoader = void (*)(TStream &, TPxPicture &);

enum : int { PngGrey = 0, PngPalette = 3, PngRgba = 6 }; // PNG colour types

TPxPicture Load(TLoader loader, const std::vector<uint8_t> &bytes) {
  TMemoryStream s(bytes);
  TPxPicture p;
  loader(s, p);
  return p;
}

std::string LoadError(TLoader loader, const std::vector<uint8_t> &bytes) {
  return RaisedMessage([&] { Load(loader, bytes); });
}

// Same size, indices and colour table (indexed) or the same blue, green, red bytes (true colour).
void ExpectSamePixels(const TPxPicture &expected, const TPxPicture &actual, const std::string &what) {
  ASSERT_EQ(expected.Width(), actual.Width()) << what;
  ASSERT_EQ(expected.Height(), actual.Height()) << what;
  ASSERT_EQ(expected.Indexed(), actual.Indexed()) << what;
  if (expected.Indexed()) {
    EXPECT_EQ(expected.Colors(), actual.Colors()) << what;
    for (int32_t y = 0; y < expected.Height(); ++y)
      for (int32_t x = 0; x < expected.Width(); ++x)
        ASSERT_EQ(expected.PixelIndex(x, y), actual.PixelIndex(x, y)) << what << " at " << x << "," << y;
    return;
  }
  const int eStep = expected.BitsPerPixel() / 8, aStep = actual.BitsPerPixel() / 8;
  for (int32_t y = 0; y < expected.Height(); ++y)
    for (int32_t x = 0; x < expected.Width(); ++x)
      ASSERT_EQ(0, std::memcmp(expected.ScanLine(y) + x * eStep, actual.ScanLine(y) + x * aStep, 3))
          << what << " at " << x << "," << y;
}

void Put16(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  Put16(b, at, v);
  Put16(b, at + 2, v >> 16);
}

// A BMP with a BITMAPINFOHEADER (or a 12-byte core header when core), optional masks after it, a colour
// table and the pixel bytes as given.
std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, uint16_t bpp, uint32_t compression,
                             const std::vector<uint32_t> &colors, const std::vector<uint8_t> &pixels,
                             const std::vector<uint32_t> &masks = {}, bool core = false) {
  const size_t headerSize = core ? 12 : 40;
  const size_t entry = core ? 3 : 4;
  const size_t dataPos = 14 + headerSize + 4 * masks.size() + entry * colors.size();
  std::vector<uint8_t> b(dataPos, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(dataPos + pixels.size()));
  Put32(b, 10, static_cast<uint32_t>(dataPos));
  Put32(b, 14, static_cast<uint32_t>(headerSize));
  if (core) {
    Put16(b, 18, static_cast<uint32_t>(width));
    Put16(b, 20, static_cast<uint32_t>(height));
    Put16(b, 22, 1);
    Put16(b, 24, bpp);
  } else {
    Put32(b, 18, static_cast<uint32_t>(width));
    Put32(b, 22, static_cast<uint32_t>(height));
    Put16(b, 26, 1);
    Put16(b, 28, bpp);
    Put32(b, 30, compression);
    Put32(b, 46, static_cast<uint32_t>(colors.size()));
  }
  size_t at = 14 + headerSize;
  for (uint32_t m : masks) {
    Put32(b, at, m);
    at += 4;
  }
  for (uint32_t c : colors) {
    b[at] = static_cast<uint8_t>(c);
    b[at + 1] = static_cast<uint8_t>(c >> 8);
    b[at + 2] = static_cast<uint8_t>(c >> 16);
    at += entry;
  }
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

// Blue, green, red of pixel (x, y) of a true-colour picture as $RRGGBB.
uint32_t Rgb(const TPxPicture &p, int32_t x, int32_t y) {
  const uint8_t *px = p.ScanLine(y) + x * (p.BitsPerPixel() / 8);
  return static_cast<uint32_t>(px[2]) << 16 | px[1] << 8 | px[0];
}

std::vector<uint8_t> PngWithIhdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType,
                                 const std::vector<uint8_t> &idat) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  std::vector<uint8_t> ihdr = {static_cast<uint8_t>(width >> 24),
                               static_cast<uint8_t>(width >> 16),
                               static_cast<uint8_t>(width >> 8),
                               static_cast<uint8_t>(width),
                               static_cast<uint8_t>(height >> 24),
                               static_cast<uint8_t>(height >> 16),
                               static_cast<uint8_t>(height >> 8),
                               static_cast<uint8_t>(height),
                               depth,
                               colorType,
                               0,
                               0,
                               0};
  AppendPngChunk(png, "IHDR", ihdr);
  AppendPngChunk(png, "IDAT", idat);
  AppendPngChunk(png, "IEND", {});
  return png;
}

// Chunks of a PNG file as (type, data).
std::vector<std::pair<std::string, std::vector<uint8_t>>> PngChunks(const std::vector<uint8_t> &png) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks;
  size_t at = 8;
  while (at + 12 <= png.size()) {
    const size_t n = static_cast<size_t>(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    chunks.emplace_back(std::string(png.begin() + at + 4, png.begin() + at + 8),
                        std::vector<uint8_t>(png.begin() + at + 8, png.begin() + at + 8 + n));
    at += 12 + n;
  }
  return chunks;
}

} // namespace

// A large picture's bytes take whole huge pages advised before they are cleared, so that they fault in
// 2 MiB at a time (3 MiB here: the last huge page is used by half, so it is advised too).  Only on a system
// with transparent huge pages.
TEST(PictureStorage, LargePicturesAreAdvisedForHugePages) {
  if (!SystemHasHugePages())
    GTEST_SKIP() << "no transparent huge pages";
  TPxPicture picture;
  picture.SetSize(1024, 1024, 24);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(picture.ScanLine(0)) % PxHugePageBytes, 0u);
  EXPECT_TRUE(AdvisedForHugePages(picture.ScanLine(0), size_t(1024) * 1024 * 3));
  EXPECT_EQ(picture.ScanLine(1023)[3071], 0);
}

TEST(PictureCodecs, WrittenPicturesReadBack) {
  struct {
    const char *Format;
    TLoader Loader;
    uint8_t Bpp, ReadBpp;
  } cases[] = {
      {"bmp", LoadBmpPicture, 1, 1}, {"bmp", LoadBmpPicture, 2, 4},   {"bmp", LoadBmpPicture, 4, 4},
      {"bmp", LoadBmpPicture, 8, 8}, {"bmp", LoadBmpPicture, 24, 24}, {"bmp", LoadBmpPicture, 32, 32},
      {"png", LoadPngPicture, 1, 8}, {"png", LoadPngPicture, 2, 8},   {"png", LoadPngPicture, 4, 4},
      {"png", LoadPngPicture, 8, 8}, {"png", LoadPngPicture, 24, 24}, {"png", LoadPngPicture, 32, 24},
      {"gif", LoadGifPicture, 1, 8}, {"gif", LoadGifPicture, 2, 8},   {"gif", LoadGifPicture, 4, 8},
      {"gif", LoadGifPicture, 8, 8},
  };
  for (auto c : cases) {
    const std::string what = std::string(c.Format) + " " + std::to_string(c.Bpp) + " bits";
    // Odd widths test row padding and the bits left over in the last byte.
    for (int32_t width : {1, 13, 33}) {
      const TPxPicture original = MakePatternPicture(width, 7, c.Bpp);
      const TPxPicture read = Load(c.Loader, SavedBytes(original, c.Format));
      EXPECT_EQ(read.BitsPerPixel(), c.ReadBpp) << what;
      ExpectSamePixels(original, read, what + " width " + std::to_string(width));
    }
  }
}

TEST(PictureCodecs, PngCarriesSoftwareTextAndCompressionLevel) {
  const TPxPicture picture = MakePatternPicture(40, 30, 24);
  // FLEVEL, the top two bits of the zlib header's second byte: 3 for levels 7 to 9, 0 for levels 0 and 1.
  for (auto [level, flevel] : {std::pair{9, 3}, std::pair{1, 0}}) {
    TMemoryStream s;
    SavePngPicture(picture, s, level);
    bool software = false;
    int idatLevel = -1;
    for (auto &[type, data] : PngChunks(s.Bytes())) {
      if (type == "tEXt")
        software = std::string(data.begin(), data.end()) == std::string("Software\0Pixtrel", 16);
      if (type == "IDAT" && idatLevel < 0 && data.size() >= 2)
        idatLevel = data[1] >> 6;
    }
    EXPECT_TRUE(software) << "level " << level;
    EXPECT_EQ(idatLevel, flevel) << "level " << level;
  }
  TMemoryStream s;
  EXPECT_THROW(SavePngPicture(picture, s, 10), EOSError);
}

TEST(PictureCodecs, GifHasOneGlobalTableOfThePicturesColours) {
  TPxPicture picture = MakePatternPicture(5, 4, 8, 2);
  const std::vector<uint8_t> gif = SavedBytes(picture, "gif");
  ASSERT_GT(gif.size(), 30u);
  EXPECT_EQ(gif[10] & 0x87, 0x80) << "global table of 2 entries";
  for (int i = 0; i < 2; ++i) {
    const uint32_t c = picture.Colors()[i];
    EXPECT_EQ(gif[13 + 3 * i], c >> 16);
    EXPECT_EQ(gif[14 + 3 * i], (c >> 8) & 255);
    EXPECT_EQ(gif[15 + 3 * i], c & 255);
  }
  ASSERT_EQ(gif[19], ',') << "image descriptor right after the table";
  EXPECT_EQ(gif[28] & 0x80, 0) << "no local table";

  TMemoryStream s;
  EXPECT_THROW(SaveGifPicture(MakePatternPicture(2, 2, 24), s), Exception);
  picture.Colors().clear();
  EXPECT_THROW(SaveGifPicture(picture, s), Exception);
}

TEST(PictureCodecs, ReadsTestPictures) {
  struct {
    const char *File;
    TLoader Loader;
    int32_t Width, Height;
    uint8_t Bpp;
  } cases[] = {
      {"pictures/foo3x5x4indexed.png", LoadPngPicture, 5, 3, 8},
      {"pictures/palette_color.png", LoadPngPicture, 10, 10, 8},
      {"pictures/no_time_for_that_tiny.gif", LoadGifPicture, 14, 25, 8},
      {"pictures/chelsea.png", LoadPngPicture, 451, 300, 24},
      {"pictures/fruits.jpg", LoadJpegPicture, 512, 480, 24},
  };
  for (auto c : cases) {
    const std::vector<uint8_t> bytes = ReadTestFile(c.File);
    const TPxPicture p = Load(c.Loader, bytes);
    EXPECT_EQ(p.Width(), c.Width) << c.File;
    EXPECT_EQ(p.Height(), c.Height) << c.File;
    EXPECT_EQ(p.BitsPerPixel(), c.Bpp) << c.File;
    // The colour table in file order: PLTE of a PNG, the GIF's global table (the frame has none).
    std::vector<uint32_t> table;
    if (c.Loader == static_cast<TLoader>(LoadPngPicture)) {
      for (auto &[type, data] : PngChunks(bytes))
        if (type == "PLTE")
          for (size_t i = 0; i + 2 < data.size(); i += 3)
            table.push_back(static_cast<uint32_t>(data[i]) << 16 | data[i + 1] << 8 | data[i + 2]);
    } else if (c.Loader == static_cast<TLoader>(LoadGifPicture)) {
      ASSERT_TRUE(bytes[10] & 0x80);
      for (int i = 0; i < 2 << (bytes[10] & 7); ++i)
        table.push_back(static_cast<uint32_t>(bytes[13 + 3 * i]) << 16 | bytes[14 + 3 * i] << 8 | bytes[15 + 3 * i]);
    }
    EXPECT_EQ(p.Colors(), table) << c.File;
  }
}

TEST(PictureCodecs, PngKinds) {
  // 2-bit grey: indices 0..3 with a ramp of 4; 16-bit grey: the high bytes with a ramp of 256.
  const TPxPicture grey2 = Load(LoadPngPicture, EncodePng(4, 1, 2, PngGrey, false, {{0x1B}}));
  EXPECT_EQ(grey2.BitsPerPixel(), 8);
  EXPECT_EQ(grey2.Colors(), (std::vector<uint32_t>{0, 0x555555, 0xAAAAAA, 0xFFFFFF}));
  for (int x = 0; x < 4; ++x)
    EXPECT_EQ(grey2.PixelIndex(x, 0), x);
  const TPxPicture grey16 = Load(LoadPngPicture, EncodePng(2, 1, 16, PngGrey, true, {{0x12, 0x34, 0xFE, 0xDC}}));
  EXPECT_EQ(grey16.Colors().size(), 256u);
  EXPECT_EQ(grey16.Colors()[0x80], 0x808080u);
  EXPECT_EQ(grey16.PixelIndex(0, 0), 0x12);
  EXPECT_EQ(grey16.PixelIndex(1, 0), 0xFE);
  // RGBA keeps its pixels in 32 bits; interlaced rows arrive in place.
  std::vector<std::vector<uint8_t>> rows;
  for (int y = 0; y < 9; ++y) {
    rows.emplace_back();
    for (int x = 0; x < 9; ++x)
      rows.back().insert(rows.back().end(), {static_cast<uint8_t>(x * 20), static_cast<uint8_t>(y * 20), 7, 0});
  }
  const TPxPicture rgba = Load(LoadPngPicture, EncodePng(9, 9, 8, PngRgba, true, rows));
  EXPECT_EQ(rgba.BitsPerPixel(), 32);
  EXPECT_EQ(Rgb(rgba, 8, 3), 0xA03C07u);
  // A palette PNG of 1 bit with a PLTE of 2 is widened to 8 bits.
  const TPxPicture pal1 = Load(LoadPngPicture, EncodePng(3, 1, 1, PngPalette, false, {{0xA0}}, {0x102030, 0x405060}));
  EXPECT_EQ(pal1.BitsPerPixel(), 8);
  EXPECT_EQ(pal1.Colors(), (std::vector<uint32_t>{0x102030, 0x405060}));
  EXPECT_EQ(pal1.PixelIndex(0, 0), 1);
  EXPECT_EQ(pal1.PixelIndex(1, 0), 0);
  EXPECT_EQ(pal1.PixelIndex(2, 0), 1);
}

TEST(PictureCodecs, JpegKinds) {
  std::vector<uint8_t> rgb, grey, cmyk;
  for (int i = 0; i < 16 * 8; ++i) {
    rgb.insert(rgb.end(), {200, 100, 50});
    grey.push_back(90);
    cmyk.insert(cmyk.end(), {255, 128, 0, 255}); // inverted CMYK: red 255, green 128, blue 0
  }
  struct {
    int Components;
    bool Progressive;
    const std::vector<uint8_t> &Samples;
    uint32_t Rgb;
  } cases[] = {
      {3, false, rgb, 0xC86432}, {3, true, rgb, 0xC86432}, {1, false, grey, 0x5A5A5A}, {4, false, cmyk, 0xFF8000}};
  for (auto &c : cases) {
    const TPxPicture p = Load(LoadJpegPicture, EncodeJpeg(16, 8, c.Components, c.Progressive, c.Samples));
    ASSERT_EQ(p.BitsPerPixel(), 24);
    ASSERT_EQ(p.Width(), 16);
    const uint32_t got = Rgb(p, 5, 5);
    for (int shift : {0, 8, 16}) // lossy: within a few levels
      EXPECT_NEAR(static_cast<int>((got >> shift) & 255), static_cast<int>((c.Rgb >> shift) & 255), 3)
          << c.Components << " components";
  }
}

TEST(PictureCodecs, BmpLayouts) {
  // 16-bit 5-5-5 without masks; 16-bit 5-6-5 with masks; 32-bit with red and blue masks swapped.
  const TPxPicture p555 = Load(LoadBmpPicture, MakeBmp(2, 1, 16, 0, {}, {0xFF, 0x7F, 0x1F, 0x00}));
  EXPECT_EQ(p555.BitsPerPixel(), 24);
  EXPECT_EQ(Rgb(p555, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(Rgb(p555, 1, 0), 0x0000FFu);
  const TPxPicture p565 =
      Load(LoadBmpPicture, MakeBmp(2, 1, 16, 3, {}, {0x00, 0xF8, 0xE0, 0x07}, {0xF800, 0x07E0, 0x001F}));
  EXPECT_EQ(Rgb(p565, 0, 0), 0xFF0000u);
  EXPECT_EQ(Rgb(p565, 1, 0), 0x00FF00u);
  const TPxPicture p32 =
      Load(LoadBmpPicture, MakeBmp(1, 1, 32, 3, {}, {0x11, 0x22, 0x33, 0}, {0xFF, 0xFF00, 0xFF0000}));
  EXPECT_EQ(Rgb(p32, 0, 0), 0x112233u);

  // Bottom-up and top-down rows of 8 bits with a colour table of 3 (rows padded to 4 bytes).
  const std::vector<uint32_t> three = {0x000000, 0xFF0000, 0x0000FF};
  const std::vector<uint8_t> rows = {0, 1, 2, 0, /* second row in the file */ 2, 2, 1, 0};
  const TPxPicture bottomUp = Load(LoadBmpPicture, MakeBmp(3, 2, 8, 0, three, rows));
  const TPxPicture topDown = Load(LoadBmpPicture, MakeBmp(3, -2, 8, 0, three, rows));
  EXPECT_EQ(bottomUp.Colors(), three);
  EXPECT_EQ(bottomUp.PixelIndex(0, 0), 2);
  EXPECT_EQ(bottomUp.PixelIndex(2, 1), 2);
  EXPECT_EQ(topDown.PixelIndex(0, 0), 0);
  EXPECT_EQ(topDown.PixelIndex(2, 1), 1);

  // A core header with a 3-byte colour table of 16 at 4 bits.
  std::vector<uint32_t> sixteen(16);
  for (int i = 0; i < 16; ++i)
    sixteen[i] = static_cast<uint32_t>(i * 0x111111);
  const TPxPicture core = Load(LoadBmpPicture, MakeBmp(3, 1, 4, 0, sixteen, {0x5A, 0xF0, 0, 0}, {}, true));
  EXPECT_EQ(core.Colors(), sixteen);
  EXPECT_EQ(core.PixelIndex(0, 0), 5);
  EXPECT_EQ(core.PixelIndex(1, 0), 10);
  EXPECT_EQ(core.PixelIndex(2, 0), 15);

  // RLE8: bottom row "a run of 3 x index 1, absolute 2 0 2", end of line; top row delta (+1, +0), run of 1,
  // end of bitmap.  Pixels not written stay 0.
  const TPxPicture rle8 =
      Load(LoadBmpPicture, MakeBmp(6, 2, 8, 1, three, {3, 1, 0, 3, 2, 0, 2, 0, 0, 0, 0, 2, 1, 0, 1, 2, 0, 1}));
  const uint8_t rle8Expected[2][6] = {{0, 2, 0, 0, 0, 0}, {1, 1, 1, 2, 0, 2}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(rle8.PixelIndex(x, y), rle8Expected[y][x]) << "RLE8 " << x << "," << y;
  // RLE4: a run of 5 alternating 1 and 2, absolute 3, 4, 5 (padded to a word), end of bitmap.
  const TPxPicture rle4 = Load(LoadBmpPicture, MakeBmp(8, 1, 4, 2, sixteen, {5, 0x12, 0, 3, 0x34, 0x50, 0, 1}));
  const uint8_t rle4Expected[8] = {1, 2, 1, 2, 1, 3, 4, 5};
  for (int x = 0; x < 8; ++x)
    EXPECT_EQ(rle4.PixelIndex(x, 0), rle4Expected[x]) << "RLE4 " << x;
}

TEST(PictureCodecs, RefusesAbsurdSizesBeforeAllocating) {
  struct {
    const char *What;
    TLoader Loader;
    std::vector<uint8_t> Bytes;
    const char *Message;
  } cases[] = {
      {"BMP wider than 32768", LoadBmpPicture, MakeBmp(40000, 1, 8, 0, {0}, std::vector<uint8_t>(40000)), "too large"},
      {"BMP of 2^28 + 1 pixels", LoadBmpPicture, MakeBmp(32768, 8193, 1, 0, {0, 1}, {}), "too large"},
      {"BMP of 30000 x 8000 in 100 bytes", LoadBmpPicture, MakeBmp(30000, 8000, 8, 0, {0}, std::vector<uint8_t>(100)),
       "need 240000000 bytes"},
      {"BMP width -5", LoadBmpPicture, MakeBmp(-5, 1, 24, 0, {}, std::vector<uint8_t>(16)), "size"},
      {"BMP of 7 bits", LoadBmpPicture, MakeBmp(1, 1, 7, 0, {}, std::vector<uint8_t>(4)), "7 bits"},
      {"BMP RLE8 of 24 bits", LoadBmpPicture, MakeBmp(1, 1, 24, 1, {}, std::vector<uint8_t>(4)), "RLE8"},
      {"BMP JPEG inside", LoadBmpPicture, MakeBmp(1, 1, 24, 4, {}, std::vector<uint8_t>(4)), "compression 4"},
      // The program's own message, not the library's, however large the claim.
      {"PNG wider than 32768", LoadPngPicture, PngWithIhdr(40000, 1, 8, 0, {}), "The picture is too large (40000 x 1"},
      {"PNG of 100000 x 100000", LoadPngPicture, PngWithIhdr(100000, 100000, 8, 0, {}),
       "The picture is too large (100000 x 100000"},
      {"PNG of 2^31 - 1 lines", LoadPngPicture, PngWithIhdr(1, 0x7FFFFFFF, 8, 0, {}), "The picture is too large"},
      // A side of 0 pixels is refused by every reader.
      {"BMP 0 lines high", LoadBmpPicture, MakeBmp(3, 0, 24, 0, {}, {}), "Invalid BMP picture: a size of 3 x 0"},
      {"PNG 0 pixels wide", LoadPngPicture, PngWithIhdr(0, 4, 8, 0, {0x78, 0x9C}), "Invalid PNG picture"},
      {"GIF 0 lines high",
       LoadGifPicture,
       {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0, 0, 0,    0,    255, 255,
        255, ',', 0,   0,   0,   0,   2, 0, 0, 0, 0,    0, 2, 2, 0x44, 0x01, 0,   ';'},
       "Invalid GIF picture: a size of 2 x 0 pixels"},
      {"PNG of 30000 x 8000 in a few bytes", LoadPngPicture, PngWithIhdr(30000, 8000, 8, 0, {0x78, 0x9C}),
       "cannot be held in a file of"},
      {"PNG of 2^28 + 1 pixels", LoadPngPicture, PngWithIhdr(32768, 8193, 1, 0, {}), "too large"},
      {"not a PNG", LoadPngPicture, {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, "Invalid PNG picture"},
      {"empty GIF", LoadGifPicture, {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'}, "no image"},
      {"GIF frame of 30000 x 8000 in a few bytes",
       LoadGifPicture,
       {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 0x30, 0x75, 0x40, 0x1F, 0, 2, 0},
       "cannot be held in a file of"},
      {"GIF frame wider than 32768",
       LoadGifPicture,
       {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 0x40, 0x9C, 1, 0, 0, 2, 0},
       "too large"},
      {"not a JPEG", LoadJpegPicture, {0xFF, 0xD8, 0xFF, 0xD9}, "Invalid JPEG picture"},
  };
  for (auto &c : cases)
    EXPECT_NE(LoadError(c.Loader, c.Bytes).find(c.Message), std::string::npos)
        << c.What << ": " << LoadError(c.Loader, c.Bytes);

  // A JPEG whose frame header claims 40000 pixels a side.
  std::vector<uint8_t> jpeg = EncodeJpeg(8, 8, 1, false, std::vector<uint8_t>(64, 128));
  for (size_t i = 0; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 7] = 40000 >> 8;
      jpeg[i + 8] = 40000 & 255;
      break;
    }
  EXPECT_NE(LoadError(LoadJpegPicture, jpeg).find("too large"), std::string::npos) << LoadError(LoadJpegPicture, jpeg);
  // And one whose frame header claims 0 lines.
  for (size_t i = 0; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = 0;
      jpeg[i + 6] = 0;
      jpeg[i + 7] = 0;
      jpeg[i + 8] = 8;
      break;
    }
  EXPECT_NE(LoadError(LoadJpegPicture, jpeg).find("Invalid JPEG picture"), std::string::npos)
      << LoadError(LoadJpegPicture, jpeg);
}

// No chunk's length is believed beyond the bytes the file still holds: libpng sizes the buffer of a text,
// sPLT, pCAL or sCAL chunk by the length its header claims, so a file of 44 bytes whose chunk claimed
// 2^31 - 1 took 2 GB before its end was found.  A claim the file can hold goes to libpng as before.
TEST(PictureCodecs, PngChunksLongerThanTheFileAreRefused) {
  // The signature and the header of a 4 x 4 RGB picture, then a chunk header claiming ALength and the
  // bytes "abc".
  const auto claiming = [](const char *AType, uint32_t ALength) {
    std::vector<uint8_t> png = PngWithIhdr(4, 4, 8, 2, {});
    png.resize(8 + 25);
    for (int shift = 24; shift >= 0; shift -= 8)
      png.push_back(static_cast<uint8_t>(ALength >> shift));
    png.insert(png.end(), AType, AType + 4);
    png.insert(png.end(), {'a', 'b', 'c'});
    return png;
  };
  const std::string past = " of 2147483647 bytes cannot be held in the 3 bytes left of the file";
  const struct {
    const char *Type;
    uint32_t Length;
    std::string Message;
  } cases[] = {
      {"tEXt", 0x7FFFFFFF, "Invalid PNG picture: a chunk tEXt" + past},
      {"zTXt", 0x7FFFFFFF, "Invalid PNG picture: a chunk zTXt" + past},
      {"iTXt", 0x7FFFFFFF, "Invalid PNG picture: a chunk iTXt" + past},
      {"sPLT", 0x7FFFFFFF, "Invalid PNG picture: a chunk sPLT" + past},
      {"pCAL", 0x7FFFFFFF, "Invalid PNG picture: a chunk pCAL" + past},
      {"sCAL", 0x7FFFFFFF, "Invalid PNG picture: a chunk sCAL" + past},
      {"IDAT", 0x7FFFFFFF, "Invalid PNG picture: a chunk IDAT" + past},
      {"\x01\x02\x03\x04", 0x7FFFFFFF, "Invalid PNG picture: a chunk" + past},
      {"tEXt", 4, "Invalid PNG picture: a chunk tEXt of 4 bytes cannot be held in the 3 bytes left of the file"},
      // Held to its last byte, the chunk ends without its check value.
      {"tEXt", 3, "Invalid PNG picture: unexpected end of data"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(LoadError(LoadPngPicture, claiming(c.Type, c.Length)), c.Message) << c.Type << " " << c.Length;
}

namespace {

struct TFixture {
  std::string Name;
  TLoader Loader;
  std::vector<uint8_t> Bytes;
};

std::vector<TFixture> SmallFixtures() {
  std::vector<TFixture> f = {
      {"foo3x5x4indexed.png", LoadPngPicture, ReadTestFile("pictures/foo3x5x4indexed.png")},
      {"palette_color.png", LoadPngPicture, ReadTestFile("pictures/palette_color.png")},
      {"no_time_for_that_tiny.gif", LoadGifPicture, ReadTestFile("pictures/no_time_for_that_tiny.gif")},
      {"jpeg", LoadJpegPicture, EncodeJpeg(16, 16, 3, false, std::vector<uint8_t>(16 * 16 * 3, 99))},
      {"progressive jpeg", LoadJpegPicture, EncodeJpeg(16, 16, 3, true, std::vector<uint8_t>(16 * 16 * 3, 99))},
      {"interlaced png", LoadPngPicture,
       EncodePng(5, 5, 16, PngGrey, true, std::vector<std::vector<uint8_t>>(5, std::vector<uint8_t>(10, 3)))},
      {"rle8 bmp", LoadBmpPicture,
       MakeBmp(6, 2, 8, 1, {1, 2, 3}, {3, 1, 0, 3, 2, 0, 2, 0, 0, 0, 0, 2, 1, 0, 1, 2, 0, 1})},
      {"rle4 bmp", LoadBmpPicture, MakeBmp(8, 1, 4, 2, {1, 2}, {5, 0x12, 0, 3, 0x34, 0x50, 0, 1})},
      {"bitfields bmp", LoadBmpPicture,
       MakeBmp(2, 2, 16, 3, {}, std::vector<uint8_t>(8, 0x55), {0xF800, 0x07E0, 0x1F})},
  };
  for (uint8_t bpp : {1, 4, 8, 24, 32})
    f.push_back({"bmp " + std::to_string(bpp), LoadBmpPicture, SavedBytes(MakePatternPicture(5, 3, bpp, 5), "bmp")});
  for (uint8_t bpp : {2, 8, 24})
    f.push_back({"png " + std::to_string(bpp), LoadPngPicture, SavedBytes(MakePatternPicture(5, 3, bpp, 5), "png")});
  for (uint8_t bpp : {1, 8})
    f.push_back({"gif " + std::to_string(bpp), LoadGifPicture, SavedBytes(MakePatternPicture(5, 3, bpp, 5), "gif")});
  return f;
}

// Reading must end in a picture or an Exception; the sanitizer build catches anything worse.
void ExpectPictureOrException(const TFixture &f, const std::vector<uint8_t> &bytes, const std::string &how) {
  try {
    Load(f.Loader, bytes);
  } catch (const Exception &) {
  } catch (const std::exception &e) {
    ADD_FAILURE() << f.Name << " " << how << ": not our exception: " << e.what();
  }
}

} // namespace

namespace {

// The working copy of AWhole reduced by k as TPxPictureRows promises it, computed from the whole picture:
// the rounded mean of each block's pixels (true colour), the block's top-left pixel (indexed).
TPxPicture Reduced(const TPxPicture &AWhole, int32_t k) {
  TPxPicture r;
  r.Colors() = AWhole.Colors();
  r.SetSize((AWhole.Width() + k - 1) / k, (AWhole.Height() + k - 1) / k, AWhole.BitsPerPixel());
  const int bytes = AWhole.BitsPerPixel() / 8;
  for (int32_t y = 0; y < r.Height(); ++y)
    for (int32_t x = 0; x < r.Width(); ++x) {
      if (AWhole.Indexed()) {
        r.SetPixelIndex(x, y, AWhole.PixelIndex(x * k, y * k));
        continue;
      }
      for (int c = 0; c < bytes; ++c) {
        uint32_t sum = 0, count = 0;
        for (int32_t sy = y * k; sy < std::min(AWhole.Height(), y * k + k); ++sy)
          for (int32_t sx = x * k; sx < std::min(AWhole.Width(), x * k + k); ++sx, ++count)
            sum += AWhole.ScanLine(sy)[sx * bytes + c];
        r.ScanLine(y)[x * bytes + c] = static_cast<uint8_t>((sum + count / 2) / count);
      }
    }
  return r;
}

// An RLE8 BMP of the picture's indices: one run per pixel, rows bottom-up.
std::vector<uint8_t> Rle8Bmp(const TPxPicture &APicture) {
  std::vector<uint8_t> data;
  for (int32_t y = APicture.Height() - 1; y >= 0; --y) {
    for (int32_t x = 0; x < APicture.Width(); ++x)
      data.insert(data.end(), {1, APicture.PixelIndex(x, y)});
    data.insert(data.end(), {0, 0});
  }
  data.insert(data.end(), {0, 1});
  return MakeBmp(APicture.Width(), APicture.Height(), 8, 1, APicture.Colors(), data);
}

} // namespace

// A picture over the working size is decoded row by row into its reduced working copy: every reader and
// every kind of row it produces (packed indices, bit fields, RLE runs, interlaced passes, CMYK) gives the
// copy that reducing the whole picture gives.
TEST(PictureCodecs, PicturesOverTheWorkingSizeAreReadReduced) {
  using TBudgetLoader = void (*)(TStream &, TPxPicture &, int64_t);
  const int32_t w = 7, h = 5;
  const TPxPicture rgb = MakePatternPicture(w, h, 24), rgba = MakePatternPicture(w, h, 32);
  const TPxPicture indexed = MakePatternPicture(w, h, 8, 7), four = MakePatternPicture(w, h, 4),
                   one = MakePatternPicture(w, h, 1);
  std::vector<std::vector<uint8_t>> rgbRows, greyRows;
  std::vector<uint8_t> samples, cmyk, bits16(16 * h);
  for (int32_t y = 0; y < h; ++y) {
    rgbRows.emplace_back();
    greyRows.push_back({static_cast<uint8_t>(0x1B * (y + 1)), static_cast<uint8_t>(0xE4 - 16 * y)}); // 2 bits
    for (int32_t x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        rgbRows.back().push_back(static_cast<uint8_t>(x * 40 + y * 17 + c * 90));
        samples.push_back(static_cast<uint8_t>(x * 36 + y * 50 + c * 70));
      }
      for (int c = 0; c < 4; ++c)
        cmyk.push_back(static_cast<uint8_t>(255 - x * 20 - y * 13 - c * 30));
      Put16(bits16, static_cast<size_t>(y) * 16 + 2 * x, static_cast<uint32_t>((x * 1234 + y * 4321) & 0x7FFF));
    }
  }
  const struct {
    const char *What;
    TBudgetLoader Loader;
    std::vector<uint8_t> Bytes;
  } cases[] = {
      {"BMP 24 bits", LoadBmpPicture, SavedBytes(rgb, "bmp")},
      {"BMP 32 bits", LoadBmpPicture, SavedBytes(rgba, "bmp")},
      {"BMP 16 bits", LoadBmpPicture, MakeBmp(w, h, 16, 0, {}, bits16)},
      {"BMP 4 bits", LoadBmpPicture, SavedBytes(four, "bmp")},
      {"BMP 1 bit", LoadBmpPicture, SavedBytes(one, "bmp")},
      {"BMP RLE8", LoadBmpPicture, Rle8Bmp(indexed)},
      {"PNG RGB", LoadPngPicture, SavedBytes(rgb, "png")},
      {"PNG palette of 4 bits", LoadPngPicture, SavedBytes(four, "png")},
      {"PNG palette of 1 bit", LoadPngPicture, SavedBytes(one, "png")},
      {"PNG RGB interlaced", LoadPngPicture, EncodePng(w, h, 8, 2 /* RGB */, true, rgbRows)},
      {"PNG grey of 2 bits interlaced", LoadPngPicture, EncodePng(w, h, 2, PngGrey, true, greyRows)},
      {"GIF", LoadGifPicture, SavedBytes(indexed, "gif")},
      {"JPEG", LoadJpegPicture, EncodeJpeg(w, h, 3, false, samples)},
      {"JPEG progressive", LoadJpegPicture, EncodeJpeg(w, h, 3, true, samples)},
      {"JPEG CMYK", LoadJpegPicture, EncodeJpeg(w, h, 4, false, cmyk)},
  };
  // 7 x 5 = 35 pixels: a working size of 35 keeps the picture, 34 halves it (4 x 3), 6 divides it by 3
  // (3 x 2) and 1 by 7 (1 x 1).
  const struct {
    int64_t WorkingPixels;
    int32_t Factor;
  } sizes[] = {{35, 1}, {34, 2}, {6, 3}, {1, 7}};
  for (const auto &c : cases) {
    TMemoryStream all(c.Bytes);
    TPxPicture whole;
    c.Loader(all, whole, 0); // no working size: as it is
    for (const auto &size : sizes) {
      TMemoryStream stream(c.Bytes);
      TPxPicture working;
      c.Loader(stream, working, size.WorkingPixels);
      EXPECT_EQ(TPxPictureRows::FactorFor(w, h, size.WorkingPixels), size.Factor);
      EXPECT_EQ(working.FileWidth(), w) << c.What;
      EXPECT_EQ(working.FileHeight(), h) << c.What;
      ExpectSamePixels(Reduced(whole, size.Factor), working,
                       std::string(c.What) + " within " + std::to_string(size.WorkingPixels) + " pixels");
    }
  }
  // The working size the program reads at: photos of up to 8192 x 4096 pixels as they are; a camera's
  // 12000 x 9000 halved; the largest picture accepted, 16384 x 16384, divided by 3.
  EXPECT_EQ(TPxPictureRows::FactorFor(8192, 4096, PxWorkingPixels), 1);
  EXPECT_EQ(TPxPictureRows::FactorFor(12000, 9000, PxWorkingPixels), 2);
  EXPECT_EQ(TPxPictureRows::FactorFor(16384, 16384, PxWorkingPixels), 3);
}

// An interlaced PNG over the working size is read pass by pass into its reduced copy: every colour type and
// depth, sizes whose passes miss whole rows or columns, and blocks of more than 256 pixels (whose sums pass
// 65535) give the copy that reducing the whole picture gives.
TEST(PictureCodecs, InterlacedPngsOverTheWorkingSizeAreReadPassByPass) {
  const struct {
    const char *What;
    int Depth, ColorType, Samples;
  } kinds[] = {
      {"RGB", 8, 2, 3},
      {"RGBA", 8, PngRgba, 4},
      {"RGB of 16 bits", 16, 2, 3},
      {"grey of 1 bit", 1, PngGrey, 1},
      {"grey of 4 bits", 4, PngGrey, 1},
      {"grey with alpha", 8, 4, 2},
      {"palette of 2 bits", 2, PngPalette, 1},
      {"palette of 8 bits", 8, PngPalette, 1},
  };
  const struct { int32_t Width, Height; } sizes[] = {{1, 1}, {1, 9}, {9, 1}, {3, 2}, {7, 5}, {20, 3}};
  for (const auto &kind : kinds)
    for (const auto &size : sizes) {
      std::vector<std::vector<uint8_t>> rows;
      for (int32_t y = 0; y < size.Height; ++y) {
        rows.emplace_back((size.Width * kind.Samples * kind.Depth + 7) / 8);
        for (size_t i = 0; i < rows.back().size(); ++i)
          rows.back()[i] = static_cast<uint8_t>(i * 37 + y * 101 + 5);
      }
      std::vector<uint32_t> palette;
      if (kind.ColorType == PngPalette)
        for (int i = 0; i < 1 << kind.Depth; ++i)
          palette.push_back(static_cast<uint32_t>(i * 0x010203));
      const std::vector<uint8_t> bytes =
          EncodePng(size.Width, size.Height, kind.Depth, kind.ColorType, true, rows, palette);
      TMemoryStream all(bytes);
      TPxPicture whole;
      LoadPngPicture(all, whole, 0);
      const int64_t pixels = int64_t{size.Width} * size.Height;
      for (int64_t budget : {pixels - 1, pixels / 4, int64_t{1}}) {
        if (budget <= 0)
          continue;
        const std::string what = std::string(kind.What) + " " + std::to_string(size.Width) + " x " +
                                 std::to_string(size.Height) + " within " + std::to_string(budget) + " pixels";
        TMemoryStream stream(bytes);
        TPxPicture working;
        LoadPngPicture(stream, working, budget);
        ExpectSamePixels(Reduced(whole, TPxPictureRows::FactorFor(size.Width, size.Height, budget)), working, what);
      }
    }
  // Cut anywhere, read pass by pass: the program's error (or, cut after the pixels, the picture), never a
  // crash.
  std::vector<std::vector<uint8_t>> rows(9, std::vector<uint8_t>(9 * 4));
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t i = 0; i < rows[y].size(); ++i)
      rows[y][i] = static_cast<uint8_t>(i * 13 + y * 29);
  const std::vector<uint8_t> rgba = EncodePng(9, 9, 8, PngRgba, true, rows);
  for (size_t n = 0; n < rgba.size(); ++n) {
    TMemoryStream cut(std::vector<uint8_t>(rgba.begin(), rgba.begin() + static_cast<std::ptrdiff_t>(n)));
    TPxPicture picture;
    try {
      LoadPngPicture(cut, picture, 4);
    } catch (const Exception &) {
    }
  }
}

// A JPEG picture stored in several scans is decoded whole by libjpeg, which then holds its coefficients (2
// bytes a sample): it is read when they fit the memory the working size allows (8 bytes a pixel and a
// little more), reduced past the working size as any picture, and refused otherwise before libjpeg sizes
// them (a file of a few hundred bytes claiming 16384 x 16384 pixels took 880 MB).
TEST(PictureCodecs, JpegsInSeveralScansAreDecodedInBoundedMemory) {
  // 3000 x 3000 pixels of grey: 18 MB of coefficients.
  const std::vector<uint8_t> grey = EncodeJpeg(3000, 3000, 1, true, std::vector<uint8_t>(3000 * 3000, 77));
  TMemoryStream all(grey);
  TPxPicture whole;
  LoadJpegPicture(all, whole, 0);
  TMemoryStream within(grey);
  TPxPicture read;
  LoadJpegPicture(within, read, PxWorkingPixels);
  ExpectSamePixels(whole, read, "grey picture within the memory allowed");
  TMemoryStream past(grey);
  EXPECT_EQ(RaisedMessage([&] { LoadJpegPicture(past, read, 1000); }),
            "The JPEG picture is too large to decode (3000 x 3000 pixels): a picture stored in several scans is "
            "decoded whole, and this one needs about 18 MB where at most 9 MB are allowed");
  ExpectSamePixels(whole, read, "the picture after a refused read");

  // Small pictures whose frame headers claim more, read at the program's working size (libjpeg completes the
  // missing scans with zeros).
  const auto claiming = [](int AComponents, uint32_t AWidth, uint32_t AHeight) {
    std::vector<uint8_t> jpeg =
        EncodeJpeg(16, 16, AComponents, true, std::vector<uint8_t>(16 * 16 * static_cast<size_t>(AComponents), 200));
    for (size_t i = 0; i + 8 < jpeg.size(); ++i)
      if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC2) {
        jpeg[i + 5] = static_cast<uint8_t>(AHeight >> 8);
        jpeg[i + 6] = static_cast<uint8_t>(AHeight);
        jpeg[i + 7] = static_cast<uint8_t>(AWidth >> 8);
        jpeg[i + 8] = static_cast<uint8_t>(AWidth);
        break;
      }
    return jpeg;
  };
  // CMYK at full resolution, the most a picture of the working size can need (268 MB), decodes whole.
  const TPxPicture cmyk = Load(LoadJpegPicture, claiming(4, 8192, 4096));
  EXPECT_EQ(cmyk.Width(), 8192);
  EXPECT_EQ(cmyk.Height(), 4096);
  // RGB in 4:2:0 of 16384 x 16384 pixels is refused.
  EXPECT_EQ(LoadError(LoadJpegPicture, claiming(3, 16384, 16384)),
            "The JPEG picture is too large to decode (16384 x 16384 pixels): a picture stored in several scans is "
            "decoded whole, and this one needs about 806 MB where at most 294 MB are allowed");
}

// libjpeg walks every block of a scan's components for each scan, however little the scan holds, and counts
// no scans: 10,000 empty scans of 10 bytes each after a picture claiming 8192 x 4096 pixels took half a
// minute.  A picture stored in more than 256 scans is refused before its 257th is read; real pictures in
// several scans (progressive, or sequential with each component in a scan of its own) read as before.
TEST(PictureCodecs, JpegsInMoreThan256ScansAreRefused) {
  std::vector<uint8_t> samples;
  for (int i = 0; i < 16 * 16; ++i)
    samples.insert(samples.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(3 * i), 200});
  // Scans start with the marker FF DA; within coded data a byte FF is always followed by 00.
  const auto scans = [](const std::vector<uint8_t> &AJpeg) {
    int count = 0;
    for (size_t i = 0; i + 1 < AJpeg.size(); ++i)
      count += AJpeg[i] == 0xFF && AJpeg[i + 1] == 0xDA;
    return count;
  };
  const std::vector<uint8_t> progressive = EncodeJpeg(16, 16, 3, true, samples);
  ASSERT_EQ(scans(progressive), 10);
  // The progressive picture with AEmpty scans more before its end, each a refinement of the first
  // component's AC coefficients that holds no data.
  const auto withEmptyScans = [&](int AEmpty) {
    std::vector<uint8_t> jpeg(progressive.begin(), progressive.end() - 2);
    for (int i = 0; i < AEmpty; ++i)
      jpeg.insert(jpeg.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x10});
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
  };
  const TPxPicture most = Load(LoadJpegPicture, withEmptyScans(246));
  EXPECT_EQ(most.Width(), 16);
  EXPECT_EQ(most.Height(), 16);
  const std::string refused =
      "The JPEG picture is stored in more than 256 scans, too many to decode (a photo needs about ten)";
  EXPECT_EQ(LoadError(LoadJpegPicture, withEmptyScans(247)), refused);
  EXPECT_EQ(LoadError(LoadJpegPicture, withEmptyScans(10000)), refused);

  const std::vector<uint8_t> separate = EncodeJpegScanPerComponent(16, 16, 3, samples);
  ASSERT_EQ(scans(separate), 3);
  ExpectSamePixels(Load(LoadJpegPicture, EncodeJpeg(16, 16, 3, false, samples)), Load(LoadJpegPicture, separate),
                   "a scan for each component");
}

TEST(PictureCodecs, DamagedFilesGiveErrorsNotCrashes) {
  for (const TFixture &f : SmallFixtures()) {
    ASSERT_NO_THROW(Load(f.Loader, f.Bytes)) << f.Name;
    for (size_t n = 0; n < f.Bytes.size(); ++n) {
      const std::vector<uint8_t> cut(f.Bytes.begin(), f.Bytes.begin() + n);
      ExpectPictureOrException(f, cut, "cut to " + std::to_string(n));
    }
    for (size_t i = 0; i < std::min<size_t>(f.Bytes.size(), 96); ++i)
      for (uint8_t flip : {0x01, 0x80, 0xFF}) {
        std::vector<uint8_t> bad = f.Bytes;
        bad[i] ^= flip;
        ExpectPictureOrException(f, bad, "byte " + std::to_string(i) + " ^ " + std::to_string(flip));
      }
  }
}

// Data that ends before the picture is whole, where its format marks an end, is read as far as it goes, and
// the picture says what the rest is: a JPEG scan that meets the end marker before it is complete (libjpeg
// decodes the rest as zeros: grey in the scan that brings the first values, less detail in a later one),
// and BMP runs that end before the last row (index 0).  A JPEG warning that is not about the end, as for
// bytes before a marker that many cameras leave, says nothing; PNG and GIF data that ends early is refused.
TEST(PictureCodecs, DataThatEndsEarlyIsReadAsFarAsItGoes) {
  const std::vector<uint8_t> photo = ReadTestFile("pictures/fruits.jpg");
  std::vector<uint8_t> extraneous = photo; // three bytes before the frame header
  for (size_t i = 2; i + 1 < extraneous.size(); ++i)
    if (extraneous[i] == 0xFF && extraneous[i + 1] == 0xC0) {
      extraneous.insert(extraneous.begin() + static_cast<std::ptrdiff_t>(i), {0x12, 0x34, 0x56});
      break;
    }
  std::vector<uint8_t> samples;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      samples.insert(samples.end(), {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), 200});
  const std::vector<uint8_t> progressive = EncodeJpeg(64, 64, 3, true, samples); // 10 scans
  const std::vector<uint32_t> three = {0x0000FF, 0xFF0000, 0x00FF00};
  std::vector<uint32_t> sixteen(16, 0x808080);
  const struct {
    const char *What;
    TLoader Loader;
    std::vector<uint8_t> Bytes;
    TPxPictureEnd End;
  } cases[] = {
      {"JPEG", LoadJpegPicture, photo, TPxPictureEnd::peWhole},
      {"JPEG with bytes before a marker", LoadJpegPicture, extraneous, TPxPictureEnd::peWhole},
      {"JPEG cut in half, its end marker kept", LoadJpegPicture, JpegCutInScan(photo), TPxPictureEnd::peJpegGrey},
      {"progressive JPEG cut in its first scan", LoadJpegPicture, JpegCutInScan(progressive, 0),
       TPxPictureEnd::peJpegGrey},
      {"progressive JPEG cut in a later scan", LoadJpegPicture, JpegCutInScan(progressive, 5),
       TPxPictureEnd::peJpegDetail},
      {"RLE8", LoadBmpPicture, Rle8Bmp(MakePatternPicture(7, 5, 8, 3)), TPxPictureEnd::peWhole},
      // The top row: a run of 2, then an end of bitmap, which on the last row ends it as an end of line.
      {"RLE8 ending its last row with an end of bitmap", LoadBmpPicture,
       MakeBmp(6, 2, 8, 1, three, {6, 1, 0, 0, 2, 2, 0, 1}), TPxPictureEnd::peWhole},
      {"RLE8 of 16384 x 16384 ending at once", LoadBmpPicture, MakeBmp(16384, 16384, 8, 1, three, {0, 1}),
       TPxPictureEnd::peBmpFirstColor},
      {"RLE8 whose bytes end in its first row", LoadBmpPicture, MakeBmp(6, 2, 8, 1, three, {3, 1}),
       TPxPictureEnd::peBmpFirstColor},
      {"RLE4 whose absolute run is cut", LoadBmpPicture, MakeBmp(8, 2, 4, 2, sixteen, {0, 5, 0x12}),
       TPxPictureEnd::peBmpFirstColor},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Load(c.Loader, c.Bytes).DataEnd(), c.End) << c.What;

  // What the JPEG data holds is read as it is, the rest is grey.
  const TPxPicture whole = Load(LoadJpegPicture, photo), cut = Load(LoadJpegPicture, JpegCutInScan(photo));
  ASSERT_EQ(cut.Width(), whole.Width());
  ASSERT_EQ(cut.Height(), whole.Height());
  for (int32_t x = 0; x < cut.Width(); x += 37) {
    EXPECT_EQ(Rgb(cut, x, 0), Rgb(whole, x, 0)) << x;
    EXPECT_EQ(Rgb(cut, x, cut.Height() - 1), 0x808080u) << x;
  }
  // The BMP's rest is its first colour.
  const TPxPicture runs = Load(LoadBmpPicture, MakeBmp(6, 2, 8, 1, three, {3, 1}));
  EXPECT_EQ(runs.PixelIndex(2, 1), 1);
  EXPECT_EQ(runs.PixelIndex(3, 1), 0);
  EXPECT_EQ(runs.PixelIndex(5, 0), 0);

  // A PNG whose image data ends halfway, its end chunk kept, and a GIF whose image data ends halfway, its
  // trailer kept, are refused.
  const std::vector<uint8_t> png = SavedBytes(MakePatternPicture(64, 64, 24), "png");
  for (auto &[type, data] : PngChunks(png)) {
    if (type != "IDAT")
      continue;
    const std::vector<uint8_t> half(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(data.size() / 2));
    EXPECT_EQ(LoadError(LoadPngPicture, PngWithIhdr(64, 64, 8, 2, half)), "Invalid PNG picture: Not enough image data");
  }
  std::vector<uint8_t> gif = SavedBytes(MakePatternPicture(64, 64, 8), "gif");
  gif.resize(gif.size() / 2);
  gif.push_back(';');
  EXPECT_NE(LoadError(LoadGifPicture, gif).find("Invalid GIF picture"), std::string::npos);
}

TEST(PictureCodecs, StreamErrorsPassThrough) {
  // A stream that fails when written to: the writers raise the stream's error, not a codec text.
  class TFailingStream : public TMemoryStream {
  public:
    int64_t Write(const void *, int64_t) override { throw EWriteError(); }
  };
  const TPxPicture indexed = MakePatternPicture(4, 4, 8, 4);
  for (const char *format : {"bmp", "png", "gif"}) {
    TFailingStream s;
    ExpectRaises<EWriteError>(
        [&] {
          if (std::string(format) == "bmp")
            SaveBmpPicture(indexed, s);
          else if (std::string(format) == "png")
            SavePngPicture(indexed, s);
          else
            SaveGifPicture(indexed, s);
        },
        nullptr, format);
  }
}
