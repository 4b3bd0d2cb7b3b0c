#pragma once

#include <QString>

namespace vexa {

// The launcher's error texts: the text, " (", the OS error number in decimal and ")".
inline QString osErrorMessage(const QString& text, int osError) {
  return text + QStringLiteral(" (") + QString::number(osError) + QLatin1Char(')');
}

}  // namespace vexa
