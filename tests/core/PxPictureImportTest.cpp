#include "PxPictureImport.h"
#include "ExpectRaises.h"
#include "PictureFixtures.h"
#include "PxPalette.h"
#include "PxPicture.h"
#include "TBitmap32.h"
#include "Types.h"

#include <gtest/gtest.h>

namespace {

struct TImport {
  std::unique_ptr<TBitmap32> Bitmap;
  std::unique_ptr<TPxPalette256> Palette, Used;
};

TImport Import(const TPxPicture &picture, TPxPictureParts parts = TPxPictureParts::ppAll) {
  TImport r;
  PictureToBitmap32(picture, r.Bitmap, r.Palette, r.Used, parts);
  return r;
}

std::vector<uint32_t> Quads(TPxPalette256 *p) {
  std::vector<uint32_t> q;
  for (int i = 0; p && i < p->GetCount(); ++i)
    q.push_back(p->GetRGBQuad(i));
  return q;
}

std::vector<int32_t> UseCounts(TPxPalette256 *p) {
  std::vector<int32_t> u;
  for (int i = 0; p && i < p->GetCount(); ++i)
    u.push_back(p->GetPColor(i)->UseCount);
  return u;
}

TPxPicture Indexed(int32_t width, int32_t height, uint8_t bpp, std::vector<uint32_t> colors,
                   const std::vector<uint8_t> &indexes) {
  TPxPicture p;
  p.SetSize(width, height, bpp);
  p.Colors() = std::move(colors);
  for (int32_t i = 0; i < width * height; ++i)
    p.SetPixelIndex(i % width, i / width, indexes[i]);
  return p;
}

// A 24-bit picture whose pixel i has colour colorOf(i).
TPxPicture TrueColor(int32_t width, int32_t height, uint32_t (*colorOf)(int32_t)) {
  TPxPicture p;
  p.SetSize(width, height, 24);
  for (int32_t i = 0; i < width * height; ++i) {
    const uint32_t c = colorOf(i);
    uint8_t *px = p.ScanLine(i / width) + 3 * (i % width);
    px[0] = static_cast<uint8_t>(c);
    px[1] = static_cast<uint8_t>(c >> 8);
    px[2] = static_cast<uint8_t>(c >> 16);
  }
  return p;
}

} // namespace

TEST(PictureImport, OneBitUsesTheWholeTable) {
  // Black and white, only black occurs: both colours count as used.
  const TImport r = Import(Indexed(3, 1, 1, {0x000000, 0xFFFFFF}, {0, 0, 0}));
  EXPECT_EQ(r.Bitmap->Pixel(2, 0), 0xFF000000u);
  EXPECT_EQ(Quads(r.Palette.get()), (std::vector<uint32_t>{0x000000, 0xFFFFFF}));
  EXPECT_EQ(Quads(r.Used.get()), (std::vector<uint32_t>{0x000000, 0xFFFFFF}));
  // A set bit with a table of one colour is opaque black.
  const TImport one = Import(Indexed(2, 1, 1, {0x123456}, {0, 1}));
  EXPECT_EQ(one.Bitmap->Pixel(0, 0), 0xFF123456u);
  EXPECT_EQ(one.Bitmap->Pixel(1, 0), 0xFF000000u);
}

TEST(PictureImport, IndexedPicturesKeepTheirTableAndCountUsedColours) {
  std::vector<uint32_t> sixteen;
  for (uint32_t i = 0; i < 16; ++i)
    sixteen.push_back(i * 0x101010);
  // 4 bits: 3 of 16 colours used, in order of first appearance.
  const TImport r = Import(Indexed(4, 2, 4, sixteen, {9, 2, 9, 5, 2, 2, 2, 9}));
  EXPECT_EQ(Quads(r.Palette.get()), sixteen);
  EXPECT_EQ(Quads(r.Used.get()), (std::vector<uint32_t>{0x909090, 0x202020, 0x505050}));
  EXPECT_EQ(UseCounts(r.Used.get()), (std::vector<int32_t>{2, 3, 0}));
  EXPECT_EQ(r.Bitmap->Pixel(3, 0), 0xFF505050u);

  // 8 bits: an index beyond the table is opaque black and not counted; two indexes of one colour share
  // one used entry, as adding each pixel's colour would give.
  const TImport beyond = Import(Indexed(4, 1, 8, {0x112233, 0x445566, 0x112233}, {7, 2, 1, 0}));
  EXPECT_EQ(beyond.Bitmap->Pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(Quads(beyond.Used.get()), (std::vector<uint32_t>{0x112233, 0x445566}));
  EXPECT_EQ(UseCounts(beyond.Used.get()), (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(beyond.Palette->GetCount(), 3);
}

TEST(PictureImport, TrueColourPalettesMatchAddingEveryPixel) {
  // 300 distinct colours over 40 x 25 pixels in a scattered order: both palettes must be exactly what
  // AddUniqueRGB of every pixel (top row first) gives, UseCount included.
  auto colorOf = [](int32_t i) -> uint32_t {
    const uint32_t k = static_cast<uint32_t>(i * 7919 % 300);
    return (k * 2654435761u) & 0xFFFFFF;
  };
  const TPxPicture picture = TrueColor(40, 25, colorOf);
  TPxPalette256 reference;
  for (int32_t i = 0; i < 40 * 25; ++i) {
    const uint32_t c = colorOf(i);
    reference.AddUniqueRGB(static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c));
  }
  ASSERT_EQ(reference.GetCount(), 300);
  const TImport r = Import(picture);
  EXPECT_EQ(Quads(r.Palette.get()), Quads(&reference));
  EXPECT_EQ(Quads(r.Used.get()), Quads(&reference));
  EXPECT_EQ(UseCounts(r.Palette.get()), UseCounts(&reference));
  EXPECT_EQ(UseCounts(r.Used.get()), UseCounts(&reference));
  EXPECT_EQ(r.Bitmap->Pixel(7, 3), 0xFF000000u | colorOf(3 * 40 + 7));

  // 729 colours fit; 800 do not: no palettes, the picture all the same.
  for (auto [distinct, kept] : {std::pair{729, true}, std::pair{800, false}}) {
    static int32_t n;
    n = distinct;
    const TImport big = Import(TrueColor(100, 10, [](int32_t i) -> uint32_t { return static_cast<uint32_t>(i % n); }));
    EXPECT_EQ(big.Palette != nullptr, kept) << distinct;
    EXPECT_EQ(big.Used != nullptr, kept) << distinct;
    ASSERT_NE(big.Bitmap, nullptr);
    EXPECT_EQ(big.Bitmap->Pixel(99, 9), 0xFF000000u | static_cast<uint32_t>(999 % distinct));
  }
}

TEST(PictureImport, PartsAskedForAndFailures) {
  const TPxPicture picture = Indexed(2, 1, 8, {0x10, 0x20}, {1, 0});
  TImport r;
  r.Bitmap = std::make_unique<TBitmap32>(1, 1);
  PictureToBitmap32(picture, r.Bitmap, r.Palette, r.Used, TPxPictureParts::ppNone);
  EXPECT_FALSE(r.Bitmap || r.Palette || r.Used);
  PictureToBitmap32(picture, r.Bitmap, r.Palette, r.Used, TPxPictureParts::ppPalette);
  EXPECT_FALSE(r.Bitmap || r.Used);
  EXPECT_EQ(Quads(r.Palette.get()), (std::vector<uint32_t>{0x10, 0x20}));
  PictureToBitmap32(picture, r.Bitmap, r.Palette, r.Used, TPxPictureParts::ppBitmap32 | TPxPictureParts::ppUsedColors);
  EXPECT_FALSE(r.Palette);
  EXPECT_EQ(Quads(r.Used.get()), (std::vector<uint32_t>{0x20, 0x10}));

  // An indexed picture without a table: "Invalid palette", every output nil.
  TPxPicture bare = picture;
  bare.Colors().clear();
  r.Bitmap = std::make_unique<TBitmap32>(1, 1);
  ExpectRaises<Exception>([&] { PictureToBitmap32(bare, r.Bitmap, r.Palette, r.Used, TPxPictureParts::ppAll); },
                          "Invalid palette");
  EXPECT_FALSE(r.Bitmap || r.Palette || r.Used);

  // The source's alpha is not kept.
  TPxPicture rgba;
  rgba.SetSize(1, 1, 32);
  rgba.ScanLine(0)[0] = 0x30;
  rgba.ScanLine(0)[3] = 0x00;
  EXPECT_EQ(Import(rgba).Bitmap->Pixel(0, 0), 0xFF000030u);
}

TEST(PictureImport, PalettesOfIndexedFilesKeepTheirOrder) {
  struct {
    const char *Name;
    std::vector<uint8_t> Bytes;
    std::vector<uint32_t> Table; // the file's colour table, read from its bytes
  } cases[] = {
      {"palette_color.png", ReadTestFile("pictures/palette_color.png"), {}},
      {"foo3x5x4indexed.png", ReadTestFile("pictures/foo3x5x4indexed.png"), {}},
      {"no_time_for_that_tiny.gif", ReadTestFile("pictures/no_time_for_that_tiny.gif"), {}},
  };
  for (auto &c : cases) {
    const std::vector<uint8_t> &b = c.Bytes;
    if (b[0] == 0x89) {
      for (size_t at = 8; at + 8 <= b.size();) {
        const size_t n = static_cast<size_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
        if (std::string(b.begin() + at + 4, b.begin() + at + 8) == "PLTE")
          for (size_t i = 0; i + 2 < n; i += 3)
            c.Table.push_back(static_cast<uint32_t>(b[at + 8 + i]) << 16 | b[at + 9 + i] << 8 | b[at + 10 + i]);
        at += 12 + n;
      }
    } else {
      for (int i = 0; i < 2 << (b[10] & 7); ++i)
        c.Table.push_back(static_cast<uint32_t>(b[13 + 3 * i]) << 16 | b[14 + 3 * i] << 8 | b[15 + 3 * i]);
    }
    ASSERT_FALSE(c.Table.empty()) << c.Name;
    TMemoryStream s(c.Bytes);
    TImport r;
    (b[0] == 0x89 ? PngToBitmap32 : GifToBitmap32)(s, r.Bitmap, r.Palette, r.Used, TPxPictureParts::ppAll);
    EXPECT_EQ(Quads(r.Palette.get()), c.Table) << c.Name;
    ASSERT_TRUE(r.Used) << c.Name;
    EXPECT_LE(r.Used->GetCount(), r.Palette->GetCount()) << c.Name;
  }

  // A BMP whose table is in no particular order, with a repeated colour and colours no pixel uses.
  const std::vector<uint32_t> table = {0xFF0000, 0x000001, 0xFF0000, 0x00FF00, 0x808080};
  const std::vector<uint8_t> bmp = SavedBytes(Indexed(3, 1, 8, table, {3, 3, 1}), "bmp");
  TMemoryStream s(bmp);
  TPxPicture picture;
  LoadPicture(s, picture);
  const TImport r = Import(picture);
  EXPECT_EQ(Quads(r.Palette.get()), table);
  EXPECT_EQ(Quads(r.Used.get()), (std::vector<uint32_t>{0x00FF00, 0x000001}));
}

// The one reading of an ordinary picture for work (the window's picture, the batch's pictures): each kind by
// its content, with palettes unless it is a JPEG picture (whose one grey here would make one), only the
// parts asked for, and a file of another kind refused before the outputs change.
TEST(PictureImport, OrdinaryPicturesForWork) {
  const std::vector<uint32_t> table = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
  const TPxPicture indexed = Indexed(4, 1, 8, table, {3, 2, 1, 0});
  struct {
    const char *Kind;
    std::vector<uint8_t> Bytes;
    bool Palettes;
  } cases[] = {{"bmp", SavedBytes(indexed, "bmp"), true},
               {"png", SavedBytes(indexed, "png"), true},
               {"gif", SavedBytes(indexed, "gif"), true},
               {"jpeg", EncodeJpeg(8, 8, 1, false, std::vector<uint8_t>(64, 3)), false}};
  for (auto &c : cases) {
    TMemoryStream s(c.Bytes);
    TImport r;
    LoadPictureToBitmap32(s, r.Bitmap, r.Palette, r.Used, TPxPictureParts::ppAll);
    ASSERT_TRUE(r.Bitmap) << c.Kind;
    EXPECT_EQ(r.Bitmap->Width(), c.Palettes ? 4 : 8) << c.Kind;
    EXPECT_EQ(r.Palette != nullptr, c.Palettes) << c.Kind;
    EXPECT_EQ(r.Used != nullptr, c.Palettes) << c.Kind;
    if (c.Palettes) {
      EXPECT_EQ(r.Bitmap->Pixel(0, 0), 0xFF000000u | table[3]) << c.Kind;
      EXPECT_EQ(Quads(r.Used.get()), (std::vector<uint32_t>{table[3], table[2], table[1], table[0]})) << c.Kind;
    }
    TMemoryStream again(c.Bytes);
    LoadPictureToBitmap32(again, r.Bitmap, r.Palette, r.Used, TPxPictureParts::ppBitmap32);
    EXPECT_TRUE(r.Bitmap && !r.Palette && !r.Used) << c.Kind;
  }
  TMemoryStream jasc(std::vector<uint8_t>{'J', 'A', 'S', 'C', '-', 'P', 'A', 'L', 13, 10});
  TImport kept;
  kept.Bitmap = std::make_unique<TBitmap32>(1, 1);
  ExpectRaises<Exception>(
      [&] { LoadPictureToBitmap32(jasc, kept.Bitmap, kept.Palette, kept.Used, TPxPictureParts::ppAll); },
      "Unknown image type");
  EXPECT_TRUE(kept.Bitmap);
}

// A picture past the working size is worked on reduced, and the reading says from which size: the file's
// own, which the user is told beside the size worked at.  A GIF whose screen is larger than its first
// frame is read as the frame, and the screen is the size its file claims, which the user is told too; so is
// data that ends before the picture is whole.
TEST(PictureImport, AReducedPictureKeepsItsSizeInTheFile) {
  TPxPicture big;
  big.SetSize(8193, 4096, 1); // one column past 8192 x 4096: halved, rounded up
  big.Colors() = {0x000000, 0xFFFFFF};
  // GIF screens around a frame of 4 x 4: 16384 x 16384, and 16384 x 2 (smaller than the frame somewhere,
  // so no claim).
  std::vector<uint8_t> claiming = SavedBytes(MakePatternPicture(4, 4, 8, 4), "gif"), wide = claiming;
  claiming[6] = claiming[8] = wide[6] = 0;
  claiming[7] = claiming[9] = wide[7] = 16384 >> 8;
  wide[8] = 2;
  wide[9] = 0;
  // An ordinary GIF: a frame of 32 x 24 at (8, 8) on a screen of 64 x 48.
  std::vector<uint8_t> framed = SavedBytes(MakePatternPicture(32, 24, 8, 4), "gif");
  const size_t descriptor = 13 + 3 * (size_t{2} << (framed[10] & 7));
  ASSERT_EQ(framed[descriptor], ',');
  framed[6] = 64;
  framed[8] = 48;
  framed[descriptor + 1] = framed[descriptor + 3] = 8;
  // A BMP of 2 x 2 pixels whose runs end with the first pixel.
  std::vector<uint8_t> runs = SavedBytes(MakePatternPicture(2, 2, 8, 2), "bmp");
  runs[30] = 1; // RLE8
  runs.resize(runs.size() - 8);
  runs.insert(runs.end(), {1, 1});
  const struct {
    const char *What;
    std::vector<uint8_t> Bytes;
    int32_t FileWidth, FileHeight, Width, Height, ClaimedWidth, ClaimedHeight;
    TPxPictureEnd End;
  } cases[] = {
      {"past the working size", SavedBytes(big, "png"), 8193, 4096, 4097, 2048, 8193, 4096, TPxPictureEnd::peWhole},
      {"within it", SavedBytes(MakePatternPicture(5, 3, 24), "png"), 5, 3, 5, 3, 5, 3, TPxPictureEnd::peWhole},
      {"a GIF screen larger than its frame", claiming, 4, 4, 4, 4, 16384, 16384, TPxPictureEnd::peWhole},
      {"a GIF screen not larger than its frame", wide, 4, 4, 4, 4, 4, 4, TPxPictureEnd::peWhole},
      {"a GIF frame inside its screen", framed, 32, 24, 32, 24, 64, 48, TPxPictureEnd::peWhole},
      {"BMP runs that end early", runs, 2, 2, 2, 2, 2, 2, TPxPictureEnd::peBmpFirstColor},
  };
  for (const auto &c : cases) {
    TMemoryStream s(c.Bytes);
    TImport r;
    TSize fileSize{-1, -1}, claimedSize{-1, -1};
    TPxPictureEnd end = TPxPictureEnd::peJpegDetail;
    LoadPictureToBitmap32(s, r.Bitmap, r.Palette, r.Used, TPxPictureParts::ppBitmap32, &fileSize, &claimedSize, &end);
    ASSERT_TRUE(r.Bitmap) << c.What;
    EXPECT_EQ(r.Bitmap->Width(), c.Width) << c.What;
    EXPECT_EQ(r.Bitmap->Height(), c.Height) << c.What;
    EXPECT_EQ(fileSize, (TSize{c.FileWidth, c.FileHeight})) << c.What;
    EXPECT_EQ(claimedSize, (TSize{c.ClaimedWidth, c.ClaimedHeight})) << c.What;
    EXPECT_EQ(end, c.End) << c.What;
  }
}

// What the user is told of a picture read otherwise than whole: reduced, as a GIF's first frame of a larger
// screen (a sound file: nothing is said to be missing), from data that ends early, or several of them at
// once; nothing for a picture read whole.
TEST(PictureImport, APictureReadOtherwiseThanWholeIsToldInOneText) {
  using enum TPxPictureEnd;
  const struct {
    int32_t FileWidth, FileHeight, Width, Height, ClaimedWidth, ClaimedHeight;
    TPxPictureEnd End;
    const char *Text;
  } cases[] = {
      {640, 480, 640, 480, 0, 0, peWhole, ""},
      {640, 480, 640, 480, 640, 480, peWhole, ""},
      {12000, 9000, 6000, 4500, 0, 0, peWhole, "read reduced from 12000 x 9000 to 6000 x 4500 pixels"},
      {12000, 9000, 6000, 4500, 12000, 9000, peWhole, "read reduced from 12000 x 9000 to 6000 x 4500 pixels"},
      {32, 24, 32, 24, 64, 48, peWhole, "read as its first frame, 32 x 24 of the 64 x 48 screen"},
      {10000, 10000, 5000, 5000, 16384, 16384, peWhole,
       "read as its first frame, 10000 x 10000 of the 16384 x 16384 screen, reduced to 5000 x 5000"},
      {512, 480, 512, 480, 512, 480, peJpegGrey,
       "read from JPEG data that ends early: the rest of the picture is grey"},
      {64, 64, 64, 64, 0, 0, peJpegDetail,
       "read from JPEG data that ends early: the picture lacks some of its detail or colour"},
      {6, 2, 6, 2, 0, 0, peBmpFirstColor,
       "read from BMP data that ends early: the rest of the picture is the first colour of its table"},
      {16384, 16384, 5462, 5462, 16384, 16384, peBmpFirstColor,
       "read reduced from 16384 x 16384 to 5462 x 5462 pixels, from BMP data that ends early: the rest of the "
       "picture is the first colour of its table"},
      {12000, 9000, 6000, 4500, 0, 0, peJpegGrey,
       "read reduced from 12000 x 9000 to 6000 x 4500 pixels, from JPEG data that ends early: the rest of the "
       "picture is grey"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(
        PictureReductionText(c.FileWidth, c.FileHeight, c.Width, c.Height, c.ClaimedWidth, c.ClaimedHeight, c.End),
        c.Text);
}

TEST(PictureImport, LoadPictureDispatchesOnContent) {
  struct {
    std::vector<uint8_t> Bytes;
    uint8_t Bpp;
  } cases[] = {{SavedBytes(MakePatternPicture(3, 3, 4), "bmp"), 4},
               {SavedBytes(MakePatternPicture(3, 3, 24), "png"), 24},
               {SavedBytes(MakePatternPicture(3, 3, 1), "gif"), 8},
               {EncodeJpeg(8, 8, 1, false, std::vector<uint8_t>(64, 3)), 24}};
  for (auto &c : cases) {
    TMemoryStream s(c.Bytes);
    TPxPicture p;
    LoadPicture(s, p);
    EXPECT_EQ(p.BitsPerPixel(), c.Bpp);
  }
  TMemoryStream jasc(std::vector<uint8_t>{'J', 'A', 'S', 'C', '-', 'P', 'A', 'L', 13, 10});
  TPxPicture p;
  ExpectRaises<Exception>([&] { LoadPicture(jasc, p); }, "Unknown image type");
}
