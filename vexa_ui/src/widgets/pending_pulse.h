#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QGraphicsOpacityEffect;

namespace vexa {

class AgentMotion;

// Pulses the opacity of a waiting item to its window's shared motion clock.
class PendingPulse : public QWidget {
  Q_OBJECT

 public:
  explicit PendingPulse(QWidget* child, bool active = false, QWidget* parent = nullptr);
  ~PendingPulse() override;

  void setActive(bool active);
  bool isActive() const { return active_; }
  bool holdsLease() const { return bool(release_); }
  // The child's opacity now.
  double opacity() const;

 protected:
  bool event(QEvent* event) override;

 private:
  void lookUp();
  void sync();
  void applyOpacity();
  void releaseLease();

  QWidget* child_;
  QGraphicsOpacityEffect* effect_;
  bool active_;
  QPointer<AgentMotion> motion_;
  std::function<void()> release_;
  QMetaObject::Connection tick_;
};

}  // namespace vexa
