#include "vexa_ui/src/widgets/pending_pulse.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "vexa_ui/src/widgets/agent_motion.h"
#include "vexa_ui/src/widgets/motion_preference.h"

namespace vexa {

PendingPulse::PendingPulse(QWidget* child, bool active, QWidget* parent)
    : QWidget(parent), child_(child), effect_(new QGraphicsOpacityEffect(this)), active_(active) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child_);
  child_->setGraphicsEffect(effect_);
  connect(&MotionPreference::instance(), &MotionPreference::changed, this, [this] {
    lookUp();
    sync();
  });
  lookUp();
  sync();
}

PendingPulse::~PendingPulse() { releaseLease(); }

void PendingPulse::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  sync();
}

double PendingPulse::opacity() const { return effect_->opacity(); }

bool PendingPulse::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::ParentChange:
      lookUp();
      sync();
      break;
    case QEvent::Show:
    case QEvent::Hide:
      sync();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

void PendingPulse::lookUp() {
  AgentMotion* motion = AgentMotionScope::maybeOf(this);
  if (motion == motion_) return;
  releaseLease();
  motion_ = motion;
}

void PendingPulse::sync() {
  const bool wants = active_ && motion_ && isVisible();
  if (wants && !release_) {
    release_ = motion_->acquire();
    tick_ = connect(motion_, &AgentMotion::animationChanged, this, [this] { applyOpacity(); });
  } else if (!wants && release_) {
    releaseLease();
  }
  applyOpacity();
}

void PendingPulse::releaseLease() {
  disconnect(tick_);
  if (auto release = std::exchange(release_, nullptr)) release();
}

void PendingPulse::applyOpacity() {
  double opacity = 1.0;
  if (active_) {
    opacity = release_ && motion_ ? 0.65 + 0.35 * std::cos(2 * std::numbers::pi * motion_->animation()) : 0.45;
  }
  effect_->setOpacity(opacity);
  effect_->setEnabled(opacity < 1.0);
}

}  // namespace vexa
