/*
 * Answers DPI and metric questions from Qt's screens and style, and wraps Qt's folder dialog for
 * callers that use UTF-8 std::string.
 */
#include "zorvShellBaseExtension.h"

#include <QApplication>
#include <QFileDialog>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include "zorvShellFormUtils.h"

uint32_t GetWindowDpi(const QWidget *window) {
  if (!window)
    return GetSystemDpi();
  QScreen *screen = window->screen();
  return screen ? static_cast<uint32_t>(Round(screen->logicalDotsPerInchY())) : 96;
}

int32_t GetSystemMetricForDpi(int32_t index, uint32_t dpi) {
  // Only a QApplication has a style; with a plain QCoreApplication or no application the cast
  // gives null and the result is 0.
  QStyle *style = qobject_cast<QApplication *>(QCoreApplication::instance()) ? QApplication::style() : nullptr;
  if (!style)
    return 0;
  QStyle::PixelMetric metric;
  switch (index) {
  case SM_CXVSCROLL:
  case SM_CYHSCROLL: metric = QStyle::PM_ScrollBarExtent; break;
  case SM_CXICON:
  case SM_CYICON: metric = QStyle::PM_LargeIconSize; break;
  case SM_CXSMICON:
  case SM_CYSMICON: metric = QStyle::PM_SmallIconSize; break;
  default: return 0;
  }
  uint32_t systemDpi = GetSystemDpi();
  int32_t value = style->pixelMetric(metric);
  // A 16 pixel icon at system DPI 96 becomes 16 x 144 / 96 = 24 at 144.
  return dpi == systemDpi ? value : MulDiv(value, static_cast<int32_t>(dpi), static_cast<int32_t>(systemDpi));
}

std::string BrowseForFolder(QWidget *parent, const std::string &title, const std::string &startFolder,
                            bool allowNewFolders) {
  QFileDialog::Options options = QFileDialog::ShowDirsOnly;
  if (!allowNewFolders)
    options |= QFileDialog::ReadOnly;
  // Qt returns a null string on cancel, which converts to an empty std::string.
  return QFileDialog::getExistingDirectory(parent, QString::fromStdString(title), QString::fromStdString(startFolder),
                                           options)
      .toStdString();
}
