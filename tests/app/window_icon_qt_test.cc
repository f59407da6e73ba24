// The Qt window carries Corvane's icon, in the small and the large sizes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSize>
#include <string>

#include "app/app_qt.h"
#include "emulator/emulator.h"

namespace corvane {
namespace {

TEST(WindowIcon, IsCorvanesInEverySize) {
  Emulator emulator(Settings{}, {});
  App app(
      Settings{}, emulator, [](AppCore&, Emulator&) {},
      [](Emulator&, int, const std::string&) { return std::string(); });
  const QIcon icon = app.windowIcon();
  ASSERT_FALSE(icon.isNull());
  for (const int size : {16, 256}) {
    EXPECT_EQ(icon.pixmap(QSize(size, size)).size(), QSize(size, size)) << size;
  }
  // Not Qt's stand-in: the drawing's blue corner-to-corner background.
  const QImage image = icon.pixmap(QSize(32, 32)).toImage();
  EXPECT_EQ(image.pixelColor(16, 4).name().toStdString(), "#1d5f8a");
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
