#pragma once

#include <QAbstractButton>
#include <QObject>
#include <QWidget>
#include <functional>
#include <optional>

class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QTextEdit;

namespace vexa {

class AppProgressBar;

// Reveals a row's actions while the pointer is over the row or keyboard focus is anywhere inside
// it, which keeps them reachable by Tab. `onRevealed` runs on every change of the flag.
class HoverReveal : public QWidget {
  Q_OBJECT

 public:
  HoverReveal(QWidget* content, std::function<void(bool revealed)> onRevealed, QWidget* parent = nullptr);
  bool hovered() const { return hover_; }
  bool focusInside() const { return focused_; }
  bool revealed() const { return hover_ || focused_; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void set(bool hover, bool focused);
  std::function<void(bool)> onRevealed_;
  bool hover_ = false;
  bool focused_ = false;
};

// Holds its child's place while hidden: a hidden child keeps its state and size but is not painted,
// hit, focused or read, so rows do not shift when their actions appear.
class RevealSlot : public QWidget {
  Q_OBJECT

 public:
  RevealSlot(QWidget* child, bool visible, QWidget* parent = nullptr);
  void setRevealed(bool visible);
  bool revealed() const { return visible_; }
  QWidget* child() const { return child_; }

 private:
  QWidget* child_;
  bool visible_;
};

// Whether a section is open; a disclosure makes its own unless given one.
class AppExpansionController : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  bool isExpanded() const { return expanded_; }
  void setExpanded(bool expanded);
  void toggle() { setExpanded(!expanded_); }

 Q_SIGNALS:
  void expandedChanged(bool expanded);

 private:
  bool expanded_ = false;
};

// An expandable section: a header button with a turning chevron and an indented body that keeps its
// state while collapsed (and cannot take focus then).
class AppDisclosure : public QWidget {
  Q_OBJECT

 public:
  AppDisclosure(QWidget* header, QList<QWidget*> children, AppExpansionController* controller = nullptr,
                QWidget* parent = nullptr);
  AppExpansionController* controller() const { return controller_; }
  QAbstractButton* headerButton() const { return header_; }
  QWidget* body() const { return body_; }

 private:
  void apply();
  AppExpansionController* controller_;
  QAbstractButton* header_;
  QWidget* body_;
};

// The application's checkbox: checked, unchecked or mixed (none). One click anywhere on the box,
// label or description toggles once; mixed and unchecked both become checked.
class AppCheckbox : public QAbstractButton {
  Q_OBJECT

 public:
  struct Config {
    std::optional<bool> value = false;
    std::function<void(bool)> onChanged;  // absent: disabled
    QString label;
    QString description;
    QString semanticsLabel;
    bool ownSemantics = false;
    QWidget* trailing = nullptr;
  };

  explicit AppCheckbox(Config config, QWidget* parent = nullptr);
  void setValue(std::optional<bool> value);
  std::optional<bool> value() const { return config_.value; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void nextCheckState() override {}

 private:
  int textLeft() const { return 26; }
  Config config_;
};

// The application's switch; never takes focus by itself.
class AppSwitch : public QAbstractButton {
  Q_OBJECT

 public:
  AppSwitch(bool value, std::function<void(bool)> onChanged, const QString& semanticsLabel, QWidget* parent = nullptr);
  void setValue(bool value);
  bool value() const { return value_; }
  QSize sizeHint() const override { return {40, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void nextCheckState() override {}

 private:
  bool value_;
  std::function<void(bool)> onChanged_;
};

// Shift+Enter (or Alt+Enter) as a line break in fields where plain Enter sends.
struct NewLineKey {
  // A key-down (or repeat) of Enter or keypad Enter with Shift or Alt and neither Control nor Meta,
  // while no input method composes text.
  static bool matches(const QKeyEvent* event, bool composing);
  // Replaces the selection by one line break as a keyboard edit (undoable), caret after it.
  static void insert(QPlainTextEdit* field);
  static void insert(QTextEdit* field);
};

// A child with, while active, a thin progress bar along its top edge (unknown progress when no value).
class ProgressEdge : public QWidget {
  Q_OBJECT

 public:
  ProgressEdge(QWidget* child, bool active, std::optional<double> value = std::nullopt, QWidget* parent = nullptr);
  void setActive(bool active, std::optional<double> value = std::nullopt);
  bool isActive() const { return active_; }
  AppProgressBar* bar() const { return bar_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool active_;
  AppProgressBar* bar_;
};

// Escape closes the window the watched widget lies in (a dialog rejects), at once after it opens.
class EscapeCloses : public QObject {
  Q_OBJECT

 public:
  explicit EscapeCloses(QWidget* dialog);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* dialog_;
};

// A field under its label (12 pixels, weight 500, secondary text); one accessible node.
class LabeledField : public QWidget {
  Q_OBJECT

 public:
  LabeledField(const QString& label, QWidget* field, QWidget* parent = nullptr);
  QLabel* label() const { return label_; }
  QWidget* field() const { return field_; }

 private:
  QLabel* label_;
  QWidget* field_;
};

}  // namespace vexa
