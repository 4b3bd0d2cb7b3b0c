#include "vexa_chat/src/activity/agent_task_metadata.h"

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/json.h"

namespace vexa {

AgentTaskMetadata AgentTaskMetadata::parse(const Json& value) {
  if (value.is_null()) return {};
  if (!value.is_object()) throw FormatError(QStringLiteral("Invalid task metadata"));
  AgentTaskMetadata metadata;
  metadata.title = jsonString(value, "title");
  metadata.description = jsonString(value, "description");
  metadata.pinned = jsonBool(value, "pinned").value_or(false);
  metadata.userNote = jsonString(value, "userNote");
  return metadata;
}

Json AgentTaskMetadata::toJson() const {
  Json json = Json::object();
  if (title) json["title"] = *title;
  if (description) json["description"] = *description;
  if (pinned) json["pinned"] = true;
  if (userNote) json["userNote"] = *userNote;
  return json;
}

}  // namespace vexa
