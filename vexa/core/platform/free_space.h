#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

// The bytes an unprivileged user may still write on the file system that holds the path, or
// absent when that cannot be told (a relative path, nothing of the path exists, the system
// refused). A path that does not exist yet is measured on its nearest existing parent. Runs off
// the calling thread, as a network mount can make the question slow.
QCoro::Task<std::optional<qint64>> readFreeSpace(QString path);

}  // namespace vexa
