#include "vexa/app/diagnostics/crash_settings_path.h"

#include <QDir>

namespace vexa {

QString crashSettingsFilePath() {
  const QString named = qEnvironmentVariable("VEXA_SETTINGS");
  if (!named.isEmpty()) return named;
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
  return config + QStringLiteral("/vexa/settings.secure");
}

}  // namespace vexa
