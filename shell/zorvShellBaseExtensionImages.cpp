/*
 * Copies pictures row by row between QImage and the library's bitmaps and icons. Each way the
 * picture is first brought into a format whose row bytes equal the bitmap's, so a plain memcpy per
 * row is enough. Rows are addressed through the scan line calls of both sides, so neither has to
 * know how the other pads them.
 */
#include "zorvShellBaseExtensionImages.h"

#include <QImage>

#include <cstring>

#include "zorvShellBaseExtensionBitmaps.h"
#include "zorvShellBaseExtensionErrors.h"
#include "zorvShellBaseExtensionIcons.h"

std::unique_ptr<TzorvBitmap> BitmapFromImage(const QImage &image) {
  if (image.isNull())
    RaiseLastErrorAsOutOfResources(ERROR_INVALID_PARAMETER);
  QImage source;
  int32_t bits;
  switch (image.format()) {
  case QImage::Format_Indexed8:
    source = image;
    bits = 8;
    break;
  // Both one-bit formats become Mono, with the leftmost pixel in the highest bit, because the rows
  // are copied as whole bytes.
  case QImage::Format_Mono:
  case QImage::Format_MonoLSB:
    source = image.convertToFormat(QImage::Format_Mono);
    bits = 1;
    break;
  default:
    if (image.hasAlphaChannel()) {
      source = image.convertToFormat(QImage::Format_ARGB32); // blue, green, red, alpha in memory
      bits = 32;
    } else {
      source = image.convertToFormat(QImage::Format_BGR888);
      bits = 24;
    }
  }
  auto bitmap = NewDibSection(source.width(), source.height(), bits);
  // A table entry is 0xAARRGGBB and the mask clears its alpha: 0xFF102030 is stored as 0x00102030.
  if (bits <= 8) {
    const QList<QRgb> table = source.colorTable();
    for (qsizetype i = 0; i < table.size() && i < 256; ++i)
      bitmap->Palette()[static_cast<size_t>(i)] = table[i] & 0x00FFFFFF;
  }
  // Rounded up to whole bytes: 10 pixels take (10 + 7) / 8 = 2 bytes at 1 bit and 30 at 24 bits.
  // The 64-bit product cannot overflow for wide images.
  size_t rowBytes = static_cast<size_t>((int64_t(source.width()) * bits + 7) / 8); // no padding bytes
  for (int32_t y = 0; y < bitmap->Height(); ++y)
    std::memcpy(bitmap->ScanLine(y), source.constScanLine(y), rowBytes);
  return bitmap;
}

std::unique_ptr<TzorvIcon> IconFromImage(const QImage &image) {
  if (image.isNull())
    return nullptr;
  QImage argb = image.convertToFormat(QImage::Format_ARGB32); // blue, green, red, alpha in memory
  auto color = NewDibSection(argb.width(), argb.height(), 32);
  for (int32_t y = 0; y < argb.height(); ++y)
    std::memcpy(color->ScanLine(y), argb.constScanLine(y), size_t(argb.width()) * 4);
  return IconFromAlphaBitmap(std::move(color));
}

QImage IconToImage(const TzorvIcon &icon) {
  auto converted = ConvertIconTo32Bit(icon);
  // Refers into converted, which must live until the last row is copied.
  const TzorvBitmap &color = *converted->Color;
  QImage image(color.Width(), color.Height(), QImage::Format_ARGB32);
  for (int32_t y = 0; y < color.Height(); ++y)
    std::memcpy(image.scanLine(y), color.ScanLine(y), size_t(color.Width()) * 4);
  return image;
}
