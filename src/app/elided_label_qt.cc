#include "app/elided_label_qt.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <algorithm>
#include <string>
#include <string_view>

#include "app/elide.h"

namespace corvane {

QString plain_tooltip(const QString& text) {
  // A tooltip wraps only where the text lets it, and a name may have no blank: a
  // zero-width space every 64 characters lets it wrap on the screen.
  QString breakable;
  breakable.reserve(text.size() + text.size() / 64 + 1);
  for (qsizetype at = 0; at < text.size();) {
    qsizetype next = std::min(at + 64, text.size());
    if (next < text.size() && text[next].isLowSurrogate()) ++next;  // never halve a pair
    breakable.append(QStringView(text).sliced(at, next - at));
    if (next < text.size()) breakable.append(QChar(0x200B));
    at = next;
  }
  // A tooltip takes text that looks like markup as markup: the text goes in escaped.
  return "<p style=\"white-space:pre-wrap\">" + breakable.toHtmlEscaped() + "</p>";
}

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);  // a name or a value is never markup
  // Its layout gives it a width; a long line must not widen the window.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setMinimumWidth(0);
}

void ElidedLabel::set_whole_text(const QString& text) {
  whole_ = text;
  fit();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  fit();
}

void ElidedLabel::fit() {
  const QFontMetrics metrics = fontMetrics();
  const std::string whole = whole_.toStdString();
  const std::string shown =
      elide(whole, std::max(0, contentsRect().width()), [&metrics](std::string_view text) {
        return metrics.horizontalAdvance(
            QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
      });
  setText(QString::fromStdString(shown));
  setToolTip(shown == whole ? QString() : plain_tooltip(whole_));
}

}  // namespace corvane
