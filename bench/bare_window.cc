// The floor of the window figures: a Qt window with one label and nothing else.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel label("Corvane (Beta)");
  label.show();
  return QApplication::exec();
}
