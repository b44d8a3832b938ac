// The windowing tests share one widget application on Qt's offscreen platform, with the Fusion style and
// a pinned font (DejaVu Sans, 12 pixels) so that every measured size is the same on every machine.
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>

#include <gtest/gtest.h>

#include "ShellTestSupport.h"

namespace {

class TShellEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
      qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "shell_tests";
    static char *argv[] = {name, nullptr};
    FApp = new QApplication(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    int id = QFontDatabase::addApplicationFont(QStringLiteral(PX_PINNED_FONT_FILE));
    ASSERT_GE(id, 0) << "the pinned test font is missing: " << PX_PINNED_FONT_FILE;
    QFont font(QFontDatabase::applicationFontFamilies(id).value(0));
    font.setPixelSize(PinnedFontPixels);
    QApplication::setFont(font);
  }
  void TearDown() override { delete FApp; }

private:
  QApplication *FApp = nullptr;
};

[[maybe_unused]] ::testing::Environment *const Environment = ::testing::AddGlobalTestEnvironment(new TShellEnvironment);

} // namespace
