// The floor of the window figures: a Qt window with one label and nothing else. With
// "--every MS" it also wakes every MS milliseconds and does nothing, the way the window
// schedules its polls: what the toolkit alone costs a window that polls once a second.
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <cstdlib>
#include <cstring>

namespace {

void wake_every(QObject* context, int milliseconds) {
  QTimer::singleShot(milliseconds, context,
                     [context, milliseconds] { wake_every(context, milliseconds); });
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel label("Corvane (Beta)");
  label.show();
  if (argc == 3 && std::strcmp(argv[1], "--every") == 0) wake_every(&label, std::atoi(argv[2]));
  return QApplication::exec();
}
