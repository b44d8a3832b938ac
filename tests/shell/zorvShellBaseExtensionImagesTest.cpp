// The library's bitmaps and icons to and from QImage, and icon files of Qt's own reader and writer.
#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

#include "IconFixtures.h"
#include "ShellTestSupport.h"
#include "zorvShellBaseExtensionBitmaps.h"
#include "zorvShellBaseExtensionErrors.h"
#include "zorvShellBaseExtensionIcons.h"
#include "zorvShellBaseExtensionImages.h"

namespace {

TEST(Images, BitmapsOfImages) {
  // The four images stand for the depths the conversion can choose. In each, the pixel under test
  // differs from the fill, so a wrong position shows as a wrong colour.
  QImage indexed(3, 2, QImage::Format_Indexed8);
  indexed.setColorTable({qRgb(1, 2, 3), qRgb(200, 100, 50)});
  indexed.fill(0);
  indexed.setPixel(2, 1, 1);
  QImage opaque(2, 2, QImage::Format_RGB32);
  opaque.fill(qRgb(10, 20, 30));
  opaque.setPixel(1, 0, qRgb(40, 50, 60));
  QImage translucent(2, 1, QImage::Format_ARGB32);
  translucent.fill(qRgba(1, 2, 3, 0));
  translucent.setPixel(1, 0, qRgba(70, 80, 90, 128));
  // With a width of 9 the last pixel lies in the second byte of the row.
  QImage mono(9, 1, QImage::Format_Mono);
  mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  mono.fill(0);
  mono.setPixel(8, 0, 1);
  struct TCase {
    const char *Name;
    QImage Image;
    int32_t Bits;
    // The position to look at, and Pixel its expected value with alpha on top: 200, 100, 50 is
    // 0xC86432, to which formats without alpha add 0xFF.
    int32_t X, Y;
    uint32_t Pixel;
  } cases[] = {
      {"indexed keeps its table", indexed, 8, 2, 1, 0xFFC86432},
      {"opaque becomes 24 bits", opaque, 24, 1, 0, 0xFF28323C},
      {"alpha becomes 32 bits", translucent, 32, 1, 0, 0x8046505A},
      {"one bit stays one bit", mono, 1, 8, 0, 0xFFFFFFFF},
  };
  for (const TCase &c : cases) {
    auto bitmap = BitmapFromImage(c.Image);
    EXPECT_EQ(bitmap->BitsPerPixel(), c.Bits) << c.Name;
    EXPECT_EQ(GetBitmapSize(*bitmap), (TSize{c.Image.width(), c.Image.height()})) << c.Name;
    EXPECT_EQ(PixelAt(*bitmap, c.X, c.Y), c.Pixel) << c.Name;
    // A 32-bit bitmap must keep the stored alpha, here 0, along with the colour under it; for the
    // other depths the comparison forces alpha to full.
    EXPECT_EQ(PixelAt(*bitmap, 0, 0), c.Image.pixel(0, 0) | (c.Bits == 32 ? 0 : 0xFF000000)) << c.Name;
  }
  // An image without pixels raises here, whereas IconFromImage returns null for it.
  EXPECT_THROW(BitmapFromImage(QImage()), EOutOfResources);
}

TEST(Images, IconFilesOfQtsReaderAndWriter) {
  // Qt's reader agrees with the fixtures, and our reader with Qt's writer.
  const TBytes ours = IcoFile({DibImage(16, 8, 32, 4)});
  // The format is named so that Qt uses its icon reader and does not have to detect the type.
  QImage read =
      QImage::fromData(QByteArray(reinterpret_cast<const char *>(ours.data()), qsizetype(ours.size())), "ICO");
  ASSERT_FALSE(read.isNull());
  // Width, height, column and row all differ, so swapped axes or rows read upside down would not
  // match.
  EXPECT_EQ(read.pixel(5, 3), Expected(32, 4, 5, 3));

  QImage image(20, 10, QImage::Format_ARGB32);
  // Red grows with the column and green with the row, up to 190 and 180, so no two pixels share a
  // colour. The first three columns are fully transparent.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x)
      image.setPixel(x, y, qRgba(x * 10, y * 20, 77, x < 3 ? 0 : 255));
  QByteArray written;
  QBuffer buffer(&written);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(QImageWriter(&buffer, "ico").write(image));
  // Size 0 takes the image as stored, so pixels can be compared one to one without scaling.
  auto icon = LoadIco(TBytes(written.begin(), written.end()), 0, 0, 32);
  ASSERT_NE(icon, nullptr);
  QImage loaded = IconToImage(*icon);
  // Starts after the transparent columns: their colours are not compared, and the check below
  // looks at alpha alone.
  for (int y = 0; y < 10; ++y)
    for (int x = 3; x < 20; ++x)
      ASSERT_EQ(loaded.pixel(x, y), image.pixel(x, y)) << x << ", " << y;
  EXPECT_EQ(qAlpha(loaded.pixel(0, 0)), 0);
}

TEST(Images, IconsOfImagesAndImagesOfIcons) {
  QImage image(9, 2, QImage::Format_ARGB32);
  image.fill(qRgba(10, 20, 30, 255));
  // Alpha 127 is the highest value that still counts as masked; the pixel lies in the last row and
  // in the second mask byte.
  image.setPixel(8, 1, qRgba(1, 2, 3, 127));
  auto icon = IconFromImage(image);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(PixelAt(*icon->Color, 0, 0), 0xFF0A141Eu);
  EXPECT_FALSE(MaskAt(*icon->Mask, 0, 0));
  EXPECT_TRUE(MaskAt(*icon->Mask, 8, 1)) << "alpha below 128";
  // The null must be handled by callers, since no exception tells them of an empty image.
  EXPECT_EQ(IconFromImage(QImage()), nullptr);

  // A monochrome icon: the AND half above the XOR half.
  TzorvIcon mono;
  mono.Mask = NewDibSection(8, 16, 1);
  mono.Mask->ScanLine(0)[0] = 0x80; // (0, 0) shows the screen
  mono.Mask->ScanLine(8)[0] = 0x40; // (1, 0) white
  // The result has the height of one half, 8 rows, with the transparency taken from the AND bits:
  // the three pixels below cover transparent, white and black.
  QImage painted = IconToImage(mono);
  EXPECT_EQ(qAlpha(painted.pixel(0, 0)), 0);
  EXPECT_EQ(painted.pixel(1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(painted.pixel(1, 1), 0xFF000000u);
}

} // namespace
