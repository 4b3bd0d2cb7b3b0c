#pragma once

#include "vexa_chat/src/base/failure.h"

namespace vexa {

// The refusal of an action a paired device asked for; `uncertain` when its outcome cannot be known.
// The remote protocol's own failure replaces this once that subsystem exists.
class RemoteActionError : public Failure {
 public:
  RemoteActionError(QString error, bool uncertain) : Failure(std::move(error)), uncertain_(uncertain) {}
  bool uncertain() const { return uncertain_; }
  QString kind() const override { return QStringLiteral("RemoteActionException"); }

 private:
  bool uncertain_;
};

}  // namespace vexa
