#pragma once

#include <QByteArray>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

#include "vexa/core/platform/process_spawner.h"

namespace vexa {

// Everything a run needs except its callbacks: what crosses to the process worker.
struct SpawnRequest {
  int id = 0;
  QString executable;
  QStringList arguments;
  std::optional<QString> workingDirectory;
  QMap<QString, QString> environment;
  QStringList removeEnvironment;
  std::optional<QByteArray> input;
  qint64 limit = 67'108'864;
  std::optional<Millis> timeout;
  // The caller gave an errorOutput callback: standard error is streamed and kept by lines.
  bool streamErrors = false;
};

inline SpawnRequest makeSpawnRequest(int id, QString executable, QStringList arguments,
                                     const SpawnOptions& options) {
  return SpawnRequest{id,
                      std::move(executable),
                      std::move(arguments),
                      options.workingDirectory,
                      options.environment,
                      options.removeEnvironment,
                      options.input,
                      options.limit,
                      options.timeout,
                      static_cast<bool>(options.errorOutput)};
}

}  // namespace vexa

Q_DECLARE_METATYPE(vexa::SpawnRequest)
