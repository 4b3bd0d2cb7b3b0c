#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>

#include "vexa_chat/src/base/clock.h"

namespace vexa {

using Json = nlohmann::ordered_json;

// An outside agent allowed to use the computer ("read" or "act"); checked where it is made.
struct ComputerUseGrant {
  QString id;
  QString name;
  QString mode;
  WallTime created;
  Json toJson() const;
  bool operator==(const ComputerUseGrant&) const = default;
};

// An outside agent allowed to run chats, with its permission mode ("plan", "default",
// "acceptEdits" or "auto"); checked where it is made.
struct OutsideAgentGrant {
  QString id;
  QString name;
  QString mode;
  WallTime created;
  Json toJson() const;
  bool operator==(const OutsideAgentGrant&) const = default;
};

}  // namespace vexa
