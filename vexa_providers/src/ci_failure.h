#pragma once

#include <QString>
#include <optional>

#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {

// The one failure of every code-host call; its message is the whole sentence a screen shows.
class CiFailure : public Failure {
 public:
  struct Flags {
    // The connection must be made again.
    bool reconnect = false;
    // A write may or may not have taken effect; never retried on its own.
    bool uncertain = false;
    // Rate limits only: the host must not be asked again before then.
    std::optional<WallTime> retryAt;
    // The HTTP status of the reply that caused the failure.
    std::optional<int> status;
  };

  explicit CiFailure(QString description);
  CiFailure(QString description, Flags flags);
  const QString& description() const { return message(); }
  bool reconnect() const { return flags_.reconnect; }
  bool uncertain() const { return flags_.uncertain; }
  const std::optional<WallTime>& retryAt() const { return flags_.retryAt; }
  const std::optional<int>& status() const { return flags_.status; }
  QString kind() const override { return QStringLiteral("CiFailure"); }

 private:
  Flags flags_;
};

}  // namespace vexa
