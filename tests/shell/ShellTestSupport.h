// Helpers shared by the windowing tests.
#pragma once

#include <QImage>
#include <QWidget>

#include "ShellBaseTestSupport.h"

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
