#pragma once

#include <QString>
#include <optional>

#include "vexa_chat/src/storage/secure_file.h"

namespace vexa {

// The stamp of a regular file; none when there is none at the path.
std::optional<FileStamp> regularFileStamp(const QString& path);

}  // namespace vexa
