#include "vexa_ui/src/widgets/agent_motion.h"

#include <QWidget>

#include "vexa_ui/src/widgets/motion_preference.h"

namespace vexa {

AgentMotionScope::AgentMotionScope(QWidget* container, AgentMotion* motion) : QObject(container), motion_(motion) {
  setObjectName(QStringLiteral("agent-motion-scope"));
}

AgentMotion* AgentMotionScope::maybeOf(const QWidget* widget) {
  if (MotionPreference::animationsDisabled()) return nullptr;
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* scope = w->findChild<AgentMotionScope*>(QStringLiteral("agent-motion-scope"),
                                                      Qt::FindDirectChildrenOnly)) {
      return scope->motion_;
    }
  }
  return nullptr;
}

}  // namespace vexa
