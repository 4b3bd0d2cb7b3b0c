#include "vexa_ui/src/theme/text_size_scope.h"

#include <QKeyEvent>
#include <QVBoxLayout>
#include <cmath>

namespace vexa {

TextSizeScope::TextSizeScope(std::optional<double> storedScale, StepAction step, ResetAction reset,
                             QWidget* child, QWidget* parent)
    : QWidget(parent),
      storedScale_(storedScale),
      step_(std::move(step)),
      reset_(std::move(reset)),
      child_(child),
      baseFont_(font()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child_) layout->addWidget(child_);
  apply();
}

void TextSizeScope::setStoredScale(std::optional<double> scale) {
  storedScale_ = scale;
  apply();
}

void TextSizeScope::setSystemScale(std::optional<double> scale) {
  systemScale_ = scale;
  apply();
}

double TextSizeScope::appliedFactor() const {
  if (!storedScale_) return 1.0;
  return *storedScale_ / currentSystemScale();
}

void TextSizeScope::apply() {
  const double factor = appliedFactor();
  QFont scaled = baseFont_;
  if (baseFont_.pointSizeF() > 0) {
    scaled.setPointSizeF(baseFont_.pointSizeF() * factor);
  } else if (baseFont_.pixelSize() > 0) {
    scaled.setPixelSize(std::max(1, static_cast<int>(std::lround(baseFont_.pixelSize() * factor))));
  }
  setFont(scaled);
}

std::optional<TextSizeScope::KeyAction> TextSizeScope::actionFor(int key,
                                                                 Qt::KeyboardModifiers modifiers) {
  const bool control = modifiers.testFlag(Qt::ControlModifier);
  const bool meta = modifiers.testFlag(Qt::MetaModifier);
  if (control == meta || modifiers.testFlag(Qt::AltModifier)) return std::nullopt;
  const bool shift = modifiers.testFlag(Qt::ShiftModifier);
  const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
  switch (key) {
    case Qt::Key_Equal:
      if (!keypad) return KeyAction::larger;
      break;
    case Qt::Key_Plus:
      if (!keypad || !shift) return KeyAction::larger;
      break;
    case Qt::Key_Minus:
      if (!shift) return KeyAction::smaller;
      break;
    case Qt::Key_0:
      if (!shift) return KeyAction::reset;
      break;
    default:
      break;
  }
  return std::nullopt;
}

void TextSizeScope::keyPressEvent(QKeyEvent* event) {
  const auto action = actionFor(event->key(), event->modifiers());
  if (!action) {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
  switch (*action) {
    case KeyAction::larger:
      if (step_) step_(1, currentSystemScale());
      break;
    case KeyAction::smaller:
      if (step_) step_(-1, currentSystemScale());
      break;
    case KeyAction::reset:
      if (reset_) reset_();
      break;
  }
}

}  // namespace vexa
