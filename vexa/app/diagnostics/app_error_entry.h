#pragma once

#include <QDateTime>
#include <QString>

namespace vexa {

// One problem of this launch, with how often and when it was recorded. Its texts are scrubbed.
struct AppErrorEntry {
  QString source;
  QString message;
  QString detail;  // empty when there is none
  QDateTime first;
  QDateTime last;
  int count = 1;

  bool operator==(const AppErrorEntry&) const = default;

  // "<last> · <source> · <count> occurrence(s)", the message, and the detail when there is one,
  // one per line.
  QString text() const;
};

}  // namespace vexa
