#include "vexa_chat/src/storage/settings_path.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

namespace vexa {

QString settingsFilePath() {
  const QString configured = qEnvironmentVariable("VEXA_SETTINGS");
  if (!configured.isEmpty()) return QFileInfo(configured).absoluteFilePath();
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  // The base directory specification ignores a relative value.
  if (config.isEmpty() || QDir::isRelativePath(config)) {
    config = QDir::homePath() + QStringLiteral("/.config");
  }
  return QDir::cleanPath(config + QStringLiteral("/vexa/settings.secure"));
}

QString settingsFolder() { return QFileInfo(settingsFilePath()).absolutePath(); }

}  // namespace vexa
