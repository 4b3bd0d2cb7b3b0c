#pragma once

#include <QObject>

namespace vexa {

// Whether the platform asks for reduced motion. The application sets it from the desktop's
// appearance settings; every animation of the shared controls then draws a still pose.
class MotionPreference : public QObject {
  Q_OBJECT

 public:
  static MotionPreference& instance();
  static bool animationsDisabled() { return instance().disabled_; }
  void setAnimationsDisabled(bool disabled);

 Q_SIGNALS:
  void changed(bool animationsDisabled);

 private:
  MotionPreference() = default;
  bool disabled_ = false;
};

}  // namespace vexa
