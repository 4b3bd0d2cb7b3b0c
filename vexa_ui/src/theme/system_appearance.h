#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QString>

namespace vexa {

// What the desktop says about appearance: dark mode, increased contrast and reduced motion.
struct SystemAppearance {
  bool dark = false;
  bool highContrast = false;
  bool reducedMotion = false;
  bool operator==(const SystemAppearance&) const = default;
};

// Reads the desktop portal's appearance settings over the session bus and follows their
// changes. Where no portal answers (or no session bus runs) the defaults stand: light, standard
// contrast, full motion.
class SystemAppearanceWatcher : public QObject {
  Q_OBJECT

 public:
  explicit SystemAppearanceWatcher(QObject* parent = nullptr);

  SystemAppearance current() const { return current_; }

  // One read, waiting at most timeoutMs for each answer.
  static SystemAppearance read(int timeoutMs = 250);

 signals:
  void changed(vexa::SystemAppearance appearance);

 private slots:
  void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

 private:
  SystemAppearance current_;
};

}  // namespace vexa
