#include "vexa/app/diagnostics/app_error_entry.h"

namespace vexa {

QString AppErrorEntry::text() const {
  QString text = last.toString(Qt::ISODateWithMs) + QStringLiteral(" · ") + source +
                 QStringLiteral(" · ") + QString::number(count) + QStringLiteral(" occurrence");
  if (count != 1) text += QLatin1Char('s');
  text += QLatin1Char('\n') + message;
  if (!detail.isEmpty()) text += QLatin1Char('\n') + detail;
  return text;
}

}  // namespace vexa
