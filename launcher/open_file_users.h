#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace vexa {

// The ids of the processes that hold the file open, in ascending order, found by scanning
// /proc/*/fd and comparing device and inode (so a renamed or linked file is still found).
// Processes this user may not inspect are skipped, as lsof does. A file that does not exist is
// held by nobody. When the scan cannot be made, answers nothing and sets `error`.
std::optional<QList<qint64>> processesUsingFile(const QString& path, QString* error);

}  // namespace vexa
