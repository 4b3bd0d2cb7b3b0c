#include "vexa_chat/src/activity/agent_capabilities.h"

#include <QStringList>

#include "vexa_chat/src/activity/stored_enum_json.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {

QString toStored(AgentCapability capability) {
  switch (capability) {
    case AgentCapability::processObservation: return QStringLiteral("processObservation");
    case AgentCapability::activityObservation: return QStringLiteral("activityObservation");
    case AgentCapability::progressReports: return QStringLiteral("progressReports");
    case AgentCapability::resume: return QStringLiteral("resume");
    case AgentCapability::openInProvider: return QStringLiteral("openInProvider");
    case AgentCapability::directDelivery: return QStringLiteral("directDelivery");
  }
  return {};
}

AgentCapabilities AgentCapabilities::parse(const Json& value) {
  const auto version = jsonInt(value, "version");
  if (!version || !value.contains("granted") || !value["granted"].is_array()) {
    throw FormatError(QStringLiteral("Invalid capabilities"));
  }
  AgentCapabilities capabilities;
  capabilities.version = *version;
  for (const Json& name : value["granted"]) {
    if (auto capability = fromStoredJson<AgentCapability>(name)) capabilities.granted.insert(*capability);
  }
  return capabilities;
}

Json AgentCapabilities::toJson() const {
  QStringList names;
  for (AgentCapability capability : granted) names << toStored(capability);
  names.sort();
  Json grantedJson = Json::array();
  for (const QString& name : names) grantedJson.push_back(name);
  Json json = Json::object();
  json["version"] = version;
  json["granted"] = std::move(grantedJson);
  return json;
}

}  // namespace vexa
