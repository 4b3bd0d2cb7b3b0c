#pragma once

#include <QFont>
#include <QWidget>
#include <functional>
#include <optional>

class QKeyEvent;

namespace vexa {

// The root of a window's content: applies the chosen text scale to every font below it and binds
// Control (or Meta) with "+", "=", "-" and "0" to larger, smaller and reset. Keys reach it when
// the focused widget does not use them.
//
// The platform's own text scale is already in the application's font, so a stored scale replaces
// it: fonts below get stored / system times their size; with none stored they stay as they are.
// Children keep scaling as long as they do not set their own font sizes.
class TextSizeScope : public QWidget {
  Q_OBJECT

 public:
  using StepAction = std::function<void(int direction, double systemScale)>;
  using ResetAction = std::function<void()>;
  enum class KeyAction { larger, smaller, reset };

  TextSizeScope(std::optional<double> storedScale, StepAction step, ResetAction reset,
                QWidget* child, QWidget* parent = nullptr);

  void setStoredScale(std::optional<double> scale);
  // The system's text scale; none when the platform leaves it unspecified (1.0).
  void setSystemScale(std::optional<double> scale);
  double currentSystemScale() const { return systemScale_.value_or(1.0); }
  // The factor applied to the fonts below.
  double appliedFactor() const;

  QWidget* child() const { return child_; }

  // The binding a key press matches, if any.
  static std::optional<KeyAction> actionFor(int key, Qt::KeyboardModifiers modifiers);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void apply();

  std::optional<double> storedScale_;
  std::optional<double> systemScale_;
  StepAction step_;
  ResetAction reset_;
  QWidget* child_;
  QFont baseFont_;
};

}  // namespace vexa
