// Helpers shared by the windowing tests.
#pragma once

#include <QImage>
#include <QLocale>
#include <QWidget>

#include "zorvShellBaseExtensionBitmaps.h"

// The pinned font's size; its file comes from the Debian package fonts-dejavu-core.
inline constexpr int PinnedFontPixels = 12;
#define PX_PINNED_FONT_FILE "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

// The widget painted into a white image of its size.
inline QImage Render(QWidget &w) {
  QImage image(w.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Sets the UI language for one test and restores the previous one.
class TUILanguage {
public:
  explicit TUILanguage(const char *name) : FSaved(QLocale()) {
    QLocale::setDefault(QLocale(QString::fromLatin1(name)));
  }
  ~TUILanguage() { QLocale::setDefault(FSaved); }

private:
  QLocale FSaved;
};

// The pixel at (x, y) of a bitmap as 0xAARRGGBB.
inline uint32_t PixelAt(const TzorvBitmap &bitmap, int32_t x, int32_t y) {
  int64_t bit = int64_t(x) * bitmap.BitsPerPixel();
  const uint8_t *cursor = bitmap.ScanLine(y) + bit / 8;
  int32_t offset = static_cast<int32_t>(bit % 8);
  return ReadDibPixel(cursor, offset, bitmap.BitsPerPixel(), bitmap.Palette());
}

// Bit (x, y) of a 1-bit bitmap.
inline bool MaskAt(const TzorvBitmap &mask, int32_t x, int32_t y) {
  return (mask.ScanLine(y)[x / 8] >> (7 - x % 8)) & 1;
}
