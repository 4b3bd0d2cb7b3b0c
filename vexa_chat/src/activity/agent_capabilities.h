#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>
#include <array>
#include <optional>
#include <set>

#include "vexa_chat/src/activity/stored_enum.h"

namespace vexa {

using Json = nlohmann::ordered_json;

// What the application may observe or do for one agent run.
enum class AgentCapability {
  processObservation,
  activityObservation,
  progressReports,
  resume,
  openInProvider,
  directDelivery,
};

template <>
struct StoredMembers<AgentCapability> {
  static constexpr std::array all{AgentCapability::processObservation, AgentCapability::activityObservation,
                                  AgentCapability::progressReports,    AgentCapability::resume,
                                  AgentCapability::openInProvider,     AgentCapability::directDelivery};
};

QString toStored(AgentCapability capability);

// The capabilities granted to a run, as the activity journal stores them.
struct AgentCapabilities {
  long long version = 0;
  std::set<AgentCapability> granted{};

  bool operator==(const AgentCapabilities&) const = default;

  bool has(AgentCapability capability) const { return granted.count(capability) > 0; }

  // Names of capabilities this build does not know are dropped. Fails with the FormatError
  // "Invalid capabilities".
  static AgentCapabilities parse(const Json& value);
  // {"version", "granted": names sorted alphabetically}
  Json toJson() const;
};

}  // namespace vexa
