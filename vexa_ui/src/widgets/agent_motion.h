#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace vexa {

// A window's shared motion: one clock that the waiting items of the window pulse to. The
// transcript's controls provide it.
class AgentMotion : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Counts one more user of the motion; the answer releases it (a second call does nothing).
  virtual std::function<void()> acquire() = 0;
  // The shared clock's phase, 0 to 1.
  virtual double animation() const = 0;

 Q_SIGNALS:
  void animationChanged(double phase);
};

// Hands a window's motion to the views inside a widget.
class AgentMotionScope : public QObject {
  Q_OBJECT

 public:
  AgentMotionScope(QWidget* container, AgentMotion* motion);

  // The motion of the nearest scope above the widget; none without one, or while the platform
  // asks for reduced motion.
  static AgentMotion* maybeOf(const QWidget* widget);

 private:
  QPointer<AgentMotion> motion_;
};

}  // namespace vexa
