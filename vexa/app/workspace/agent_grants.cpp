#include "vexa/app/workspace/agent_grants.h"

#include <QDateTime>

#include "vexa_chat/src/base/json.h"

namespace vexa {

namespace {

Json grantJson(const QString& id, const QString& name, const QString& mode, WallTime created) {
  const qint64 millis = std::chrono::duration_cast<std::chrono::milliseconds>(created.time_since_epoch()).count();
  Json object = Json::object();
  object["id"] = id;
  object["name"] = name;
  object["mode"] = mode;
  object["created"] = QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC).toString(Qt::ISODateWithMs);
  return object;
}

}  // namespace

Json ComputerUseGrant::toJson() const { return grantJson(id, name, mode, created); }
Json OutsideAgentGrant::toJson() const { return grantJson(id, name, mode, created); }

}  // namespace vexa
