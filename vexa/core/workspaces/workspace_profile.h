#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace vexa {

using Json = nlohmann::ordered_json;

// A repository the application knows. Two folders with one common git folder are one project.
struct ProjectProfile {
  QString id;
  QString name;
  QString path;
  QString commonDir;

  // Fails with FormatError when a key is missing or not text.
  static ProjectProfile fromJson(const Json& value);
  Json toJson() const;
  bool operator==(const ProjectProfile&) const = default;
};

// One project's membership in one workspace, with the choices made for it there.
struct WorkspaceProject {
  // Marker values of a member's identity and transport: ignore the workspace's default.
  static inline const QString repositoryIdentity = QStringLiteral("repository");
  static inline const QString installedTransport = QStringLiteral("installed");

  QString projectId;
  QString path;
  std::optional<QString> identityId;
  std::optional<QString> ciAccountId;
  std::optional<QString> transportId;
  std::optional<QString> groupId;

  static WorkspaceProject fromJson(const Json& value);
  Json toJson() const;
  bool operator==(const WorkspaceProject&) const = default;
};

// A named group of projects inside one workspace; `path` is the folder it was imported from.
struct ProjectGroup {
  QString id;
  QString name;
  QString path;

  static ProjectGroup fromJson(const Json& value);
  Json toJson() const;
  bool operator==(const ProjectGroup&) const = default;
};

// The optional values of a new workspace profile.
struct WorkspaceProfileValues {
  qint64 color = 0xff7292f5;
  QList<WorkspaceProject> projects;
  QStringList accountIds;
  QList<ProjectGroup> groups;
  QStringList pinned;
  std::optional<QString> identityId;
  std::optional<QString> transportId;
};

// A named workspace. Every construction clears stale group references, drops unused groups and
// keeps only pins of members; the editing operations keep the same rules between constructions.
struct WorkspaceProfile {
  static constexpr qint64 defaultColor = 0xff7292f5;

  using Values = WorkspaceProfileValues;

  WorkspaceProfile(QString id, QString name, Values values = {});

  QString id;
  QString name;
  qint64 color = defaultColor;
  QList<WorkspaceProject> projects;
  QStringList accountIds;
  QList<ProjectGroup> groups;
  QStringList pinned;
  std::optional<QString> identityId;
  std::optional<QString> transportId;

  // Fails with FormatError on a missing required key or a value of the wrong type.
  static WorkspaceProfile fromJson(const Json& value);
  Json toJson() const;
  // A private copy through the stored form, with the rules applied.
  WorkspaceProfile copy() const;

  bool operator==(const WorkspaceProfile&) const = default;

 private:
  void enforceInvariants();
};

// The catalogue before any preferences are loaded: "default", "work" and "open-source".
QList<WorkspaceProfile> builtInWorkspaces();

}  // namespace vexa
