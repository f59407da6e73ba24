#include "app/app_qt.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <string_view>

#include "app/elide.h"

namespace corvane {

namespace {

QString qt_text(const std::string& text) { return QString::fromStdString(text); }

// `label` with the letter at `index` marked as the mnemonic.
QString with_mnemonic(const std::string& label, std::size_t index) {
  QString marked = qt_text(label);
  marked.replace('&', "&&");
  if (index < label.size()) marked.insert(static_cast<qsizetype>(index), '&');
  return marked;
}

bool has_padding(const Cell& cell) {
  return cell.pad_left != 0 || cell.pad_right != 0 || cell.pad_top != 0 || cell.pad_bottom != 0;
}

}  // namespace

App::App(Settings config, Emulator& emu, PollCallback poll, UpdateCallback update)
    : AppCore(std::move(config), emu, std::move(poll), std::move(update)) {
  setWindowTitle(qt_text(TITLE));
  create_icon();
  create_menu();
  create_rows();
  create_status();
  // The window always has the size its contents ask for, also when a status text grows,
  // and the window manager is told it cannot be resized.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  entries_.at("Player 1")->setFocus();

  poll_loop(kPollMilliseconds);
}

void App::create_icon() {
  // Every size the build made from the drawing, so each place picks a sharp one.
  QIcon icon;
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/icons/corvane-%1.png").arg(size));
  }
  setWindowIcon(icon);
}

void App::create_menu() {
  // The menu bar stays in the window, as on Windows, rather than moving to a desktop's
  // global menu. Asking the desktop whether it has one would also hold up the start on the
  // session bus, or on an attempt to launch a bus where there is none.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
  setMenuBar(menu());
}

void App::create_rows() {
  auto* frame = new QWidget(this);
  grid_ = new QGridLayout(frame);
  grid_->setContentsMargins(UNIT, UNIT, UNIT, UNIT);
  grid_->setSpacing(0);  // all spacing between cells is the cells' own padding
  grid_->setColumnStretch(0, 1);
  grid_->setRowStretch(0, 1);

  QWidget* previous_stop = nullptr;
  for (const Cell& cell : build_rows()) {
    QWidget* widget = make_widget(cell);
    QWidget* placed = widget;
    if (has_padding(cell)) {
      placed = new QWidget(frame);
      auto* box = new QHBoxLayout(placed);
      box->setContentsMargins(cell.pad_left, cell.pad_top, cell.pad_right, cell.pad_bottom);
      box->setSpacing(0);
      box->addWidget(widget);
    }
    grid_->addWidget(placed, cell.row, cell.column, 1, cell.column_span);
    // Cells come row by row, left to right: entry, button, next entry, ...
    if (widget->focusPolicy() != Qt::NoFocus) {
      if (previous_stop != nullptr) setTabOrder(previous_stop, widget);
      previous_stop = widget;
    }
  }
  setCentralWidget(frame);
}

void App::create_status() {
  // A label rather than a transient message: its text stays until the next press. A long
  // line is cut to the window's width and whole in the tooltip: the window keeps its width.
  outcome_ = new ElidedLabel(statusBar());
  statusBar()->addWidget(outcome_, 1);
  statusBar()->setSizeGripEnabled(false);
}

QWidget* App::make_widget(const Cell& cell) {
  switch (cell.kind) {
    case Cell::Kind::kSeparator: {
      auto* line = new QFrame(grid_->parentWidget());
      line->setFrameShape(QFrame::HLine);
      line->setFrameShadow(QFrame::Sunken);
      return line;
    }
    case Cell::Kind::kEntry:
      return make_entry(cell);
    case Cell::Kind::kButton:
      return make_button(cell);
    case Cell::Kind::kValue:
      return make_value(cell);
    case Cell::Kind::kHeading:
    case Cell::Kind::kNameLabel:
    case Cell::Kind::kStatusLabel:
      break;
  }
  auto* label = new QLabel(grid_->parentWidget());
  label->setTextFormat(Qt::PlainText);
  label->setText(qt_text(cell.text));
  label->setAlignment(Qt::AlignCenter);
  if (cell.kind == Cell::Kind::kNameLabel) name_labels_[cell.port] = label;
  return label;
}

QLineEdit* App::make_entry(const Cell& cell) {
  auto* entry = new QLineEdit(qt_text(variables.at(cell.text)), grid_->parentWidget());
  entry->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  entry->setToolTip(qt_text(cell.tooltip));
  connect(entry, &QLineEdit::textChanged, this,
          [this, entry, key = cell.text](const QString& text) {
            // Held to what the game keeps, counted as the write counts: a longer
            // pasted text shows as it would be stored. Setting it calls here again.
            const std::string typed = text.toStdString();
            const std::string fitted = fit_name(typed);
            if (fitted != typed) {
              entry->setText(qt_text(fitted));
              return;
            }
            variables.at(key) = typed;
          });
  // Return in a name box sends it, as the row's button does.
  connect(entry, &QLineEdit::returnPressed, this, [this, port = cell.port] { press_update(port); });
  // The row's label is the box's buddy, and names it for a screen reader: Qt looks
  // for a buddy among the box's siblings only, and padding puts the box in a wrapper.
  if (const auto label = name_labels_.find(cell.port); label != name_labels_.end()) {
    label->second->setBuddy(entry);
    entry->setAccessibleName(label->second->text());
  }
  entries_[cell.text] = entry;
  return entry;
}

QPushButton* App::make_button(const Cell& cell) {
  auto* button = new QPushButton(qt_text(cell.text), grid_->parentWidget());
  button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  button->setAutoDefault(true);  // Return presses the focused button, like Space
  button->setAccessibleName(qt_text(cell.accessible_name));
  connect(button, &QPushButton::clicked, this, [this, port = cell.port] { press_update(port); });
  return button;
}

QLabel* App::make_value(const Cell& cell) {
  auto* value = new QLabel(grid_->parentWidget());
  // Names from outside: markup in them would draw, load files or hang the window.
  value->setTextFormat(Qt::PlainText);
  value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  show_value(value, variables.at(cell.text));
  values_[cell.text] = value;
  return value;
}

QMenuBar* App::menu() {
  auto* bar = new QMenuBar(this);
  for (const Menu& menu : menus()) {
    QMenu* shown = bar->addMenu(with_mnemonic(menu.label, menu.mnemonic));
    shown->setTearOffEnabled(false);
    for (const MenuItem& item : menu.items) {
      QAction* action = shown->addAction(with_mnemonic(item.label, item.mnemonic));
      if (!item.accelerator.empty()) {
        action->setShortcut(QKeySequence(qt_text(item.accelerator), QKeySequence::PortableText));
        action->setShortcutContext(Qt::ApplicationShortcut);
      }
      connect(action, &QAction::triggered, this, [this, run = item.action] { (this->*run)(); });
    }
  }
  return bar;
}

void App::schedule(int milliseconds, std::function<void()> task) {
  // The window is the timer's context: a run still pending when it is destroyed is dropped.
  QTimer::singleShot(milliseconds, this, std::move(task));
}

void App::field_changed(const std::string& key, const std::string& value) {
  const QString text = qt_text(value);
  if (const auto entry = entries_.find(key); entry != entries_.end()) {
    if (entry->second->text() != text) entry->second->setText(text);
  }
  if (const auto label = values_.find(key); label != values_.end())
    show_value(label->second, value);
}

void App::show_value(QLabel* label, const std::string& value) {
  const QFontMetrics metrics = label->fontMetrics();
  const std::string shown = elide(value, kValueWidth, [&metrics](std::string_view text) {
    return metrics.horizontalAdvance(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  });
  label->setText(qt_text(shown));
  if (shown == value) {
    label->setToolTip(QString());
    return;
  }
  label->setToolTip(plain_tooltip(qt_text(value)));
}

void App::outcome_changed(const std::string& line) { outcome_->set_whole_text(qt_text(line)); }

QWidget* App::box_parent() { return isVisible() ? this : nullptr; }

void App::show_error(const std::string& title, const std::string& text) {
  QMessageBox::critical(box_parent(), qt_text(title), qt_text(text));
}

void App::show_info(const std::string& title, const std::string& text) {
  QMessageBox::information(box_parent(), qt_text(title), qt_text(text));
}

int App::run() {
  const int status = QApplication::exec();
  return exit_status().value_or(status);
}

void App::leave_event_loop(int status) {
  // Asking Qt to leave a loop that is not running would make the next modal box return at
  // once; before the loop runs, exit_status() alone tells the driver.
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(status);
}

void App::closeEvent(QCloseEvent* event) {
  quit_app();
  event->accept();
}

}  // namespace corvane
