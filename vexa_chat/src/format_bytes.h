#pragma once

#include <QString>
#include <QtGlobal>

namespace vexa {

// A byte count for people: "1 byte", "1023 bytes", "1.5 KiB", "100 KiB", "3.2 GiB".
QString formatBytes(qint64 bytes);

}  // namespace vexa
