#include "vexa_ui/src/widgets/motion_preference.h"

namespace vexa {

MotionPreference& MotionPreference::instance() {
  static auto* preference = new MotionPreference;
  return *preference;
}

void MotionPreference::setAnimationsDisabled(bool disabled) {
  if (disabled == disabled_) return;
  disabled_ = disabled;
  Q_EMIT changed(disabled);
}

}  // namespace vexa
