// For Qt tests: closes every modal message box soon after it opens, recording what it
// showed, so code that shows one does not wait for an operator.
#ifndef CORVANE_TESTS_APP_BOX_CLOSER_H_
#define CORVANE_TESTS_APP_BOX_CLOSER_H_

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <vector>

namespace corvane::testing {

struct ShownBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Needs a QApplication. Watches while it lives; the boxes also close inside nested event
// loops (a box opened before the application's loop runs).
class BoxCloser {
 public:
  BoxCloser() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { close_box(); });
    timer_.start();
  }

  std::vector<ShownBox> boxes;

 private:
  void close_box() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    boxes.push_back({box->windowTitle(), box->text(), box->icon()});
    box->accept();
  }

  QTimer timer_;
};

}  // namespace corvane::testing

#endif  // CORVANE_TESTS_APP_BOX_CLOSER_H_
