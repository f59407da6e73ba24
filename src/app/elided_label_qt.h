// A one-line Qt label that never asks for more width than it has: its text is cut with
// "…" to the label's width, and shown whole in its tooltip.
#ifndef CORVANE_APP_ELIDED_LABEL_QT_H_
#define CORVANE_APP_ELIDED_LABEL_QT_H_

#include <QLabel>
#include <QString>

namespace corvane {

// `text` as a tooltip that shows it as written, never as markup, and that wraps a long
// text with no blank in it.
QString plain_tooltip(const QString& text);

class ElidedLabel : public QLabel {
 public:
  // Plain text; a width policy that leaves the label's width to its layout.
  explicit ElidedLabel(QWidget* parent);

  // Shows `text` cut to the label's width, whole in the tooltip when cut (none when not).
  void set_whole_text(const QString& text);
  const QString& whole_text() const { return whole_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit();

  QString whole_;
};

}  // namespace corvane

#endif  // CORVANE_APP_ELIDED_LABEL_QT_H_
