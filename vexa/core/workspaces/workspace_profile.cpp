#include "vexa/core/workspaces/workspace_profile.h"

#include <QSet>

#include "vexa/core/workspaces/catalog_json.h"

namespace vexa {

using namespace catalog;

ProjectProfile ProjectProfile::fromJson(const Json& value) {
  const char* record = "project";
  requireObject(value, record);
  return {requireString(value, "id", record), requireString(value, "name", record),
          requireString(value, "path", record), requireString(value, "commonDir", record)};
}

Json ProjectProfile::toJson() const {
  Json json = Json::object();
  json["id"] = id;
  json["name"] = name;
  json["path"] = path;
  json["commonDir"] = commonDir;
  return json;
}

WorkspaceProject WorkspaceProject::fromJson(const Json& value) {
  const char* record = "workspace project";
  requireObject(value, record);
  WorkspaceProject member;
  member.projectId = requireString(value, "projectId", record);
  member.path = requireString(value, "path", record);
  member.identityId = optionalString(value, "identityId", record);
  member.ciAccountId = optionalString(value, "ciAccountId", record);
  member.transportId = optionalString(value, "transportId", record);
  member.groupId = optionalString(value, "groupId", record);
  return member;
}

Json WorkspaceProject::toJson() const {
  Json json = Json::object();
  json["projectId"] = projectId;
  json["path"] = path;
  json["identityId"] = optionalText(identityId);
  json["ciAccountId"] = optionalText(ciAccountId);
  json["transportId"] = optionalText(transportId);
  if (groupId) json["groupId"] = *groupId;
  return json;
}

ProjectGroup ProjectGroup::fromJson(const Json& value) {
  const char* record = "project group";
  requireObject(value, record);
  return {requireString(value, "id", record), requireString(value, "name", record),
          requireString(value, "path", record)};
}

Json ProjectGroup::toJson() const {
  Json json = Json::object();
  json["id"] = id;
  json["name"] = name;
  json["path"] = path;
  return json;
}

WorkspaceProfile::WorkspaceProfile(QString id, QString name, Values values)
    : id(std::move(id)),
      name(std::move(name)),
      color(values.color),
      projects(std::move(values.projects)),
      accountIds(std::move(values.accountIds)),
      groups(std::move(values.groups)),
      pinned(std::move(values.pinned)),
      identityId(std::move(values.identityId)),
      transportId(std::move(values.transportId)) {
  enforceInvariants();
}

void WorkspaceProfile::enforceInvariants() {
  QSet<QString> groupIds;
  for (const ProjectGroup& group : groups) groupIds.insert(group.id);
  QSet<QString> named;
  QSet<QString> members;
  for (WorkspaceProject& member : projects) {
    if (member.groupId && !groupIds.contains(*member.groupId)) member.groupId.reset();
    if (member.groupId) named.insert(*member.groupId);
    members.insert(member.projectId);
  }
  groups.removeIf([&](const ProjectGroup& group) { return !named.contains(group.id); });
  QSet<QString> seen;
  pinned.removeIf([&](const QString& projectId) {
    if (!members.contains(projectId) || seen.contains(projectId)) return true;
    seen.insert(projectId);
    return false;
  });
}

WorkspaceProfile WorkspaceProfile::fromJson(const Json& value) {
  const char* record = "workspace";
  requireObject(value, record);
  QString id = requireString(value, "id", record);
  QString name = requireString(value, "name", record);
  Values values;
  auto color = value.find("color");
  if (color == value.end() || !color->is_number_integer()) fail(record, "color");
  values.color = color->get<qint64>();
  auto projects = value.find("projects");
  if (projects == value.end() || !projects->is_array()) fail(record, "projects");
  for (const Json& member : *projects) values.projects.append(WorkspaceProject::fromJson(member));
  auto accounts = value.find("accountIds");
  if (accounts == value.end() || !accounts->is_array()) fail(record, "accountIds");
  for (const Json& account : *accounts) {
    if (!account.is_string()) fail(record, "accountIds");
    values.accountIds.append(fromStd(account.get<std::string>()));
  }
  if (auto groups = value.find("groups"); groups != value.end() && !groups->is_null()) {
    if (!groups->is_array()) fail(record, "groups");
    for (const Json& group : *groups) values.groups.append(ProjectGroup::fromJson(group));
  }
  if (auto pinned = value.find("pinned"); pinned != value.end() && !pinned->is_null()) {
    if (!pinned->is_array()) fail(record, "pinned");
    for (const Json& projectId : *pinned) {
      if (projectId.is_string()) values.pinned.append(fromStd(projectId.get<std::string>()));
    }
  }
  values.identityId = optionalString(value, "identityId", record);
  values.transportId = optionalString(value, "transportId", record);
  return WorkspaceProfile(std::move(id), std::move(name), std::move(values));
}

Json WorkspaceProfile::toJson() const {
  Json json = Json::object();
  json["id"] = id;
  json["name"] = name;
  json["color"] = color;
  Json members = Json::array();
  for (const WorkspaceProject& member : projects) members.push_back(member.toJson());
  json["projects"] = std::move(members);
  Json accounts = Json::array();
  for (const QString& account : accountIds) accounts.push_back(account);
  json["accountIds"] = std::move(accounts);
  if (!groups.isEmpty()) {
    Json list = Json::array();
    for (const ProjectGroup& group : groups) list.push_back(group.toJson());
    json["groups"] = std::move(list);
  }
  if (!pinned.isEmpty()) {
    Json list = Json::array();
    for (const QString& projectId : pinned) list.push_back(projectId);
    json["pinned"] = std::move(list);
  }
  json["identityId"] = optionalText(identityId);
  json["transportId"] = optionalText(transportId);
  return json;
}

WorkspaceProfile WorkspaceProfile::copy() const {
  return fromJson(parseJson(dumpJson(toJson())));
}

QList<WorkspaceProfile> builtInWorkspaces() {
  return {
      WorkspaceProfile(QStringLiteral("default"), QStringLiteral("Personal"), {.color = 0xff7292f5}),
      WorkspaceProfile(QStringLiteral("work"), QStringLiteral("Work"), {.color = 0xffd9a45c}),
      WorkspaceProfile(QStringLiteral("open-source"), QStringLiteral("Open source"),
                       {.color = 0xff66bfa3}),
  };
}

}  // namespace vexa
