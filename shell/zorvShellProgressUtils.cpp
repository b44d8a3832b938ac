/*
 * Draws a progress bar through the Qt style when OpenTheme has found themes active, and with plain
 * filled rectangles while FTheme is null. Draw clamps the position and turns it into a ratio from
 * 0 to 1; FilledRect cuts the content area by that ratio, and ForEachChunk splits the result into
 * blocks where gaps are wanted. For states other than normal, the themed fill is painted into an
 * image, recoloured and copied back, while the classic bar just picks another brush colour.
 */
#include "zorvShellProgressUtils.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyleOptionProgressBar>
#include <QWidget>

#include <algorithm>
#include <functional>

#include "SysUtils.h"
#include "zorvShellThemes.h"

namespace {

QRect ToQRect(const TRect &r) {
  return QRect(r.Left, r.Top, r.Width(), r.Height());
}
TRect ToTRect(const QRect &r) {
  return Bounds(r.x(), r.y(), r.width(), r.height());
}

// F: the filled part of the content rectangle, from the left or from the bottom.
TRect FilledRect(const TRect &content, double ratio, bool horizontal) {
  TRect f = content;
  // The product is truncated, so a width of 101 at ratio 0.5 fills 50 pixels, and a small ratio
  // may fill none.
  if (horizontal)
    f.Right = content.Left + static_cast<int32_t>(content.Width() * ratio);
  else
    f.Top = content.Bottom - static_cast<int32_t>(content.Height() * ratio);
  return f;
}

// Calls draw for ceil(filled length / (chunk + gap)) chunks, the first at the start of filled (its left,
// or its bottom), each next one chunk plus one gap further, each clipped at clip's far edge.
void ForEachChunk(const TRect &filled, const TRect &clip, int32_t chunk, int32_t gap, bool horizontal,
                  const std::function<void(const TRect &)> &draw) {
  int32_t unit = chunk + gap;
  // Without a positive step the division below would fail, so the filled part is drawn in one
  // piece.
  if (unit <= 0) {
    if (!filled.IsEmpty())
      draw(filled);
    return;
  }
  int32_t length = horizontal ? filled.Width() : filled.Height();
  // Rounding up starts a new chunk as soon as the fill reaches it: length 25 with chunk 6 and gap
  // 2 gives (25 + 7) / 8 = 4, starting at 0, 8, 16 and 24. The last one runs to 30, past the fill,
  // which is why clipping uses clip and not filled. A length of 0 gives no chunks.
  int32_t count = (length + unit - 1) / unit;
  TRect c = filled;
  if (horizontal)
    c.Right = c.Left + chunk;
  else
    c.Top = c.Bottom - chunk;
  for (int32_t i = 0; i < count; ++i) {
    TRect clipped = c;
    if (horizontal)
      clipped.Right = std::min(clipped.Right, clip.Right);
    else
      clipped.Top = std::max(clipped.Top, clip.Top);
    if (!clipped.IsEmpty())
      draw(clipped);
    if (horizontal)
      c.Offset(unit, 0);
    else
      c.Offset(0, -unit);
  }
}

// The pixels under rect on the painter's device, when that device is an image; transparent otherwise.
QImage GrabBackground(QPainter &dc, const TRect &rect) {
  QImage image(rect.Width(), rect.Height(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPaintDevice *device = dc.device();
  if (device && device->devType() == QInternal::Image) {
    // The painter may be translated or scaled, so the logical rectangle is mapped to device pixels
    // before the image is read.
    QRect source = dc.deviceTransform().mapRect(ToQRect(rect));
    QPainter p(&image);
    // Source mode copies the pixels with their alpha instead of blending them with the cleared
    // image.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QRect(0, 0, rect.Width(), rect.Height()), *static_cast<QImage *>(device), source);
  }
  return image;
}

QColor ChunkColour(uint8_t state) {
  switch (state) {
  case pbsError: return QColor(255, 0, 0);
  case pbsPaused: return QColor(255, 255, 0);
  case pbsPartial: return QColor(0, 0, 255);
  default: return QGuiApplication::palette().color(QPalette::Highlight);
  }
}

} // namespace

void TintProgressImage(QImage &image, uint8_t state) {
  if (state == pbsNormal)
    return;
  // This format stores colours not multiplied by alpha, so the grey value comes from the true
  // colour and qRgba can write the result back with the alpha unchanged.
  image = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      QRgb p = line[x];
      // The weights add up to 1, so white stays at 255. A pixel of (100, 200, 0) gives 30 + 118 =
      // 148, which becomes (148, 0, 0) in the error state.
      int grey = static_cast<int>(std::min<int64_t>(255, Round(0.3 * qRed(p) + 0.59 * qGreen(p) + 0.11 * qBlue(p))));
      int r = 0, g = 0, b = 0;
      switch (state) {
      case pbsError: r = grey; break;
      case pbsPaused: r = g = grey; break;
      default: b = grey; break;
      }
      line[x] = qRgba(r, g, b, qAlpha(p));
    }
  }
}

void DrawClassicProgressBar(QPainter &dc, const TRect &r, double ratio, uint8_t state, bool horizontal) {
  const QPalette pal = QGuiApplication::palette();
  // Sunken frame: shadow on the left and top, highlight on the bottom and right (drawn last).
  QColor shadow = pal.color(QPalette::Dark), light = pal.color(QPalette::Light);
  dc.fillRect(QRect(r.Left, r.Top, 1, r.Height()), shadow);
  dc.fillRect(QRect(r.Left, r.Top, r.Width() - 1, 1), shadow);
  dc.fillRect(QRect(r.Left, r.Bottom - 1, r.Width() - 1, 1), light);
  dc.fillRect(QRect(r.Right - 1, r.Top, 1, r.Height()), light);

  TRect inner = r;
  inner.Inflate(-1, -1);
  if (inner.IsEmpty())
    return;
  dc.fillRect(ToQRect(inner), pal.color(QPalette::Button));
  // A second inset leaves one pixel of button colour between the frame and the chunks.
  TRect content = inner;
  content.Inflate(-1, -1);
  if (content.IsEmpty())
    return;
  TRect filled = FilledRect(content, ratio, horizontal);
  // A chunk is two thirds as long as the content is thick: a bar 16 high has content 12 high after
  // both insets and gets chunks of 8. The minimum of 1 keeps very thin bars drawable.
  int32_t chunk = std::max(1, static_cast<int32_t>((horizontal ? content.Height() : content.Width()) / 1.5));
  QColor colour = ChunkColour(state);
  ForEachChunk(filled, content, chunk, 2, horizontal, [&](const TRect &c) { dc.fillRect(ToQRect(c), colour); });
}

// Only the references are dropped; the style stays with Qt and must not be deleted here.
void TzorvShellDrawProgressBar::CloseTheme() {
  FTheme = nullptr;
  FWindow = nullptr;
}

void TzorvShellDrawProgressBar::OpenTheme(QWidget *window) {
  // Closing first means that, with themes off, the early return leaves no old style behind and
  // Draw takes the classic path.
  CloseTheme();
  if (!ThemesActive())
    return;
  FWindow = window;
  FTheme = window ? window->style() : QApplication::style();
  // Qt styles draw their own fill; a chunk length is all they state.  The gap stays as it was.
  int chunk = FTheme->pixelMetric(QStyle::PM_ProgressBarChunkWidth, nullptr, window);
  // A style that reports no chunk length leaves both sizes as they were.
  if (chunk > 0)
    FHorzChunkSize = FVertChunkSize = chunk;
}

void TzorvShellDrawProgressBar::UpdateTheme(QWidget *window) {
  CloseTheme();
  OpenTheme(window);
}

void TzorvShellDrawProgressBar::Draw(QPainter &dc, const TRect &rect, int32_t min, int32_t max, int32_t position,
                                     uint8_t state, bool horizontal, bool doubleBuffered, bool transparent) {
  if (doubleBuffered) {
    if (rect.IsEmpty())
      return;
    // The buffer starts with what lies under the bar, so pixels the drawing leaves out keep their
    // look. On a device that is not an image it starts transparent, and the final drawImage blends
    // it over the target.
    QImage buffer = GrabBackground(dc, rect);
    {
      // The inner scope ends this painter before the buffer is copied. The nested call passes
      // false for doubleBuffered, which stops the recursion, and uses a rectangle at the buffer's
      // origin.
      QPainter painter(&buffer);
      Draw(painter, Bounds(0, 0, rect.Width(), rect.Height()), min, max, position, state, horizontal, false,
           transparent);
    }
    dc.drawImage(rect.Left, rect.Top, buffer);
    return;
  }
  // Clamping comes before the range is repaired: with min >= max the position ends up at max, min
  // becomes max - 1, and the ratio is 1, a full bar. In a range of 0 to 200, position 50 gives
  // 0.25.
  position = std::min(std::max(position, min), max);
  if (min >= max)
    min = max - 1;
  double ratio = static_cast<double>(int64_t(position) - min) / static_cast<double>(int64_t(max) - min);
  if (FTheme)
    DrawThemed(dc, rect, ratio, state, horizontal);
  else
    DrawClassicProgressBar(dc, rect, ratio, state, horizontal);
}

// The style's drawing of an empty (progress 0) or full (1) bar in rect.
QStyleOptionProgressBar TzorvShellDrawProgressBar::StyleOption(const TRect &rect, bool horizontal, int progress) const {
  QStyleOptionProgressBar option;
  option.rect = ToQRect(rect);
  option.palette = FWindow ? FWindow->palette() : QGuiApplication::palette();
  option.state = QStyle::State_Enabled | (horizontal ? QStyle::State_Horizontal : QStyle::State_None);
  // A range of 0 to 1 suffices because the length of the fill is set by the rectangles passed in,
  // not by the style's own progress calculation.
  option.minimum = 0;
  option.maximum = 1;
  option.progress = progress;
  return option;
}

void TzorvShellDrawProgressBar::DrawFillPart(QPainter &dc, const TRect &rect, bool horizontal) {
  QStyleOptionProgressBar option = StyleOption(rect, horizontal, 1);
  FTheme->drawControl(QStyle::CE_ProgressBarContents, &option, &dc, FWindow);
}

bool TzorvShellDrawProgressBar::DrawTintedPart(QPainter &dc, const TRect &rect, uint8_t state, bool horizontal) {
  // An empty part gives a null image; the false result then makes DrawThemed use the untinted
  // fill.
  QImage image = GrabBackground(dc, rect);
  if (image.isNull())
    return false;
  {
    QPainter painter(&image);
    // The shift places the part's top left corner at the image's origin, so DrawFillPart can use
    // the same coordinates as on the real target.
    painter.translate(-rect.Left, -rect.Top);
    DrawFillPart(painter, rect, horizontal);
  }
  // Tinting covers the whole image, so any background copied from the target is recoloured along
  // with the fill.
  TintProgressImage(image, state);
  dc.drawImage(rect.Left, rect.Top, image);
  return true;
}

void TzorvShellDrawProgressBar::DrawThemed(QPainter &dc, const TRect &rect, double ratio, uint8_t state,
                                           bool horizontal) {
  QStyleOptionProgressBar option = StyleOption(rect, horizontal, 0);
  FTheme->drawControl(QStyle::CE_ProgressBarGroove, &option, &dc, FWindow);
  // The style decides where inside the groove the fill may lie, so the ratio applies to this area
  // and not to the whole bar.
  TRect content = ToTRect(FTheme->subElementRect(QStyle::SE_ProgressBarContents, &option, FWindow));
  if (content.IsEmpty())
    return;
  TRect filled = FilledRect(content, ratio, horizontal);
  auto drawPart = [&](const TRect &part) {
    if (state == pbsNormal || !DrawTintedPart(dc, part, state, horizontal))
      DrawFillPart(dc, part, horizontal);
  };
  if (FHorzSpaceSize == 0) {
    if (!filled.IsEmpty())
      drawPart(filled);
    return;
  }
  int32_t chunk = horizontal ? FHorzChunkSize : FVertChunkSize;
  int32_t space = horizontal ? FHorzSpaceSize : FVertSpaceSize;
  // Chunks are clipped at the content's edge, and each is drawn, and if need be tinted, as a full
  // bar of its own.
  ForEachChunk(filled, content, chunk, space, horizontal, drawPart);
}
