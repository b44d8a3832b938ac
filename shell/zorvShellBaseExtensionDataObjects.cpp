#include "zorvShellBaseExtensionDataObjects.h"

#include <QImage>
#include <QMimeData>
#include <QUrl>

#include "zorvShellBaseExtension.h"
#include "zorvShellBaseExtensionBitmaps.h"

bool QueryDataFormat(const QMimeData *data, const QString &format) {
  return data && data->hasFormat(format);
}

void RaiseFormatNotOffered() {
  throw EOleSysError(std::string(), DV_E_FORMATETC);
}

bool TzorvShellDataObjectHDropFormatHelper::CanHandle(const QMimeData *data) {
  return QueryDataFormat(data, QStringLiteral("text/uri-list"));
}

void TzorvShellDataObjectHDropFormatHelper::Load(const QMimeData *data) {
  if (!CanHandle(data))
    RaiseFormatNotOffered();
  for (const QUrl &url : data->urls()) {
    QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    if (!path.isEmpty())
      FFileNames.push_back(path.toStdString());
  }
}

TzorvShellDataObjectBitmapFormatHelper::TzorvShellDataObjectBitmapFormatHelper() = default;
TzorvShellDataObjectBitmapFormatHelper::~TzorvShellDataObjectBitmapFormatHelper() = default;

bool TzorvShellDataObjectBitmapFormatHelper::CanHandle(const QMimeData *data) {
  return data && data->hasImage();
}

void TzorvShellDataObjectBitmapFormatHelper::Load(const QMimeData *data) {
  FBitmap.reset();
  if (!CanHandle(data))
    RaiseFormatNotOffered();
  QImage image = qvariant_cast<QImage>(data->imageData());
  if (image.isNull())
    RaiseInvalidMedium();
  FBitmap = BitmapFromImage(image);
}

std::unique_ptr<TzorvBitmap> TzorvShellDataObjectBitmapFormatHelper::ExtractBitmap() {
  return std::move(FBitmap);
}
