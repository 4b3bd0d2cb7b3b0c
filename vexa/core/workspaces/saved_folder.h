#pragma once

#include <QString>
#include <QStringList>

namespace vexa {

// A folder rescanned for repositories, with the repository paths already counted there.
struct SavedFolder {
  static constexpr int maxFolders = 10;
  static constexpr int maxSeen = 5000;

  QString path;
  QStringList seen;
  bool operator==(const SavedFolder&) const = default;
};

}  // namespace vexa
