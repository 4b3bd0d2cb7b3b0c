#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>
#include <optional>

namespace vexa {

using Json = nlohmann::ordered_json;

// The user's notes on a run.
struct AgentTaskMetadata {
  std::optional<QString> title{};
  std::optional<QString> description{};
  bool pinned = false;
  std::optional<QString> userNote{};

  bool operator==(const AgentTaskMetadata&) const = default;

  // A null value gives empty metadata; a value that is not an object fails with the FormatError
  // "Invalid task metadata". Members of the wrong type are read as absent.
  static AgentTaskMetadata parse(const Json& value);
  Json toJson() const;
};

}  // namespace vexa
