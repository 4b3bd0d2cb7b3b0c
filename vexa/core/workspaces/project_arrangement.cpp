#include "vexa/core/workspaces/project_arrangement.h"

#include <QHash>
#include <QSet>

#include "vexa_chat/src/base/failure.h"

namespace vexa {

QString ProjectPlace::toString() const {
  QStringList words;
  if (pinned) words << QStringLiteral("pinned");
  if (into) words << QStringLiteral("into");
  if (projectId) words << *projectId;
  if (groupId) words << QStringLiteral("group ") + *groupId;
  if (after) words << QStringLiteral("after");
  return QStringLiteral("ProjectPlace(") + words.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString ProjectArrangement::shape() const {
  QStringList lines;
  for (const WorkspaceProject& entry : workspace_.projects) {
    lines << entry.projectId + QLatin1Char(':') + entry.groupId.value_or(QString());
  }
  lines << QStringLiteral("|");
  lines << workspace_.pinned;
  return lines.join(QLatin1Char('\n'));
}

QList<WorkspaceProject> ProjectArrangement::arranged() const {
  QHash<QString, const WorkspaceProject*> byId;
  for (const WorkspaceProject& entry : workspace_.projects) byId.insert(entry.projectId, &entry);
  const QSet<QString> pins(workspace_.pinned.begin(), workspace_.pinned.end());
  QList<WorkspaceProject> rest;
  QSet<QString> placedGroups;
  for (const WorkspaceProject& entry : workspace_.projects) {
    if (pins.contains(entry.projectId)) continue;
    if (!entry.groupId) {
      rest.append(entry);
      continue;
    }
    if (placedGroups.contains(*entry.groupId)) continue;
    placedGroups.insert(*entry.groupId);
    for (const WorkspaceProject& other : workspace_.projects) {
      if (other.groupId == entry.groupId && !pins.contains(other.projectId)) rest.append(other);
    }
  }
  QList<WorkspaceProject> result;
  for (const QString& id : workspace_.pinned) {
    if (const WorkspaceProject* entry = byId.value(id)) result.append(*entry);
  }
  result.append(rest);
  return result;
}

void ProjectArrangement::gather() {
  QList<WorkspaceProject> result;
  QSet<QString> taken;
  for (const WorkspaceProject& entry : workspace_.projects) {
    if (!entry.groupId) {
      result.append(entry);
      continue;
    }
    if (taken.contains(*entry.groupId)) continue;
    taken.insert(*entry.groupId);
    for (const WorkspaceProject& other : workspace_.projects) {
      if (other.groupId == entry.groupId) result.append(other);
    }
  }
  workspace_.projects = result;
}

WorkspaceProject& ProjectArrangement::member(const QString& projectId) {
  for (WorkspaceProject& entry : workspace_.projects) {
    if (entry.projectId == projectId) return entry;
  }
  throw StateError(QStringLiteral("Project is no longer linked to this workspace."));
}

void ProjectArrangement::dropUnusedGroups() {
  QSet<QString> named;
  for (const WorkspaceProject& entry : workspace_.projects) {
    if (entry.groupId) named.insert(*entry.groupId);
  }
  workspace_.groups.removeIf([&](const ProjectGroup& group) { return !named.contains(group.id); });
}

bool ProjectArrangement::setPinned(const QString& projectId, bool pinned) {
  member(projectId);
  if (workspace_.pinned.contains(projectId) == pinned) return false;
  if (pinned) {
    workspace_.pinned.append(projectId);
  } else {
    workspace_.pinned.removeAll(projectId);
  }
  return true;
}

bool ProjectArrangement::placeProject(const QString& projectId, const ProjectPlace& place) {
  member(projectId);
  gather();
  const QString before = shape();
  QStringList& pins = workspace_.pinned;
  if (place.pinned) {
    if (place.projectId == projectId) return false;
    pins.removeAll(projectId);
    qsizetype index;
    if (!place.projectId) {
      index = place.after ? pins.size() : 0;
    } else {
      const qsizetype at = pins.indexOf(*place.projectId);
      index = at < 0 ? pins.size() : at + (place.after ? 1 : 0);
    }
    pins.insert(index, projectId);
    return shape() != before;
  }

  auto indexOf = [&](const QString& id) -> qsizetype {
    for (qsizetype i = 0; i < workspace_.projects.size(); ++i) {
      if (workspace_.projects[i].projectId == id) return i;
    }
    return -1;
  };
  std::optional<QString> anchor;  // project id of the anchor member
  std::optional<QString> group;
  bool after = false;
  if (place.projectId) {
    if (*place.projectId == projectId) return false;
    const qsizetype at = indexOf(*place.projectId);
    if (at < 0) return false;
    anchor = *place.projectId;
    group = workspace_.projects[at].groupId;
    after = place.after;
  } else if (place.groupId) {
    bool known = false;
    for (const ProjectGroup& entry : workspace_.groups) known = known || entry.id == *place.groupId;
    if (!known) return false;
    QStringList others;
    for (const WorkspaceProject& entry : workspace_.projects) {
      if (entry.groupId == place.groupId && entry.projectId != projectId) others << entry.projectId;
    }
    if (others.isEmpty() && !place.into) return false;
    if (place.into) {
      group = place.groupId;
      if (!others.isEmpty()) anchor = others.first();
    } else if (place.after) {
      anchor = others.last();
      after = true;
    } else {
      anchor = others.first();
    }
  }

  pins.removeAll(projectId);
  member(projectId).groupId = group;
  if (anchor) {
    const WorkspaceProject moving = workspace_.projects.takeAt(indexOf(projectId));
    workspace_.projects.insert(indexOf(*anchor) + (after ? 1 : 0), moving);
  }
  dropUnusedGroups();
  return shape() != before;
}

bool ProjectArrangement::placeGroup(const QString& groupId, const ProjectPlace& place) {
  bool known = false;
  for (const ProjectGroup& entry : workspace_.groups) known = known || entry.id == groupId;
  if (!known) throw StateError(QStringLiteral("Group no longer exists."));
  if (place.pinned || place.into) {
    throw ArgumentError(QStringLiteral("not beside a project or group"), QStringLiteral("place"), place.toString());
  }
  gather();
  const QString before = shape();
  QList<WorkspaceProject> moving;
  QList<WorkspaceProject> rest;
  for (const WorkspaceProject& entry : workspace_.projects) {
    (entry.groupId == groupId ? moving : rest).append(entry);
  }
  std::optional<QString> target;
  qsizetype index = -1;
  if (place.projectId) {
    qsizetype at = -1;
    for (qsizetype i = 0; i < rest.size() && at < 0; ++i) {
      if (rest[i].projectId == *place.projectId) at = i;
    }
    if (at < 0) return false;
    if (!rest[at].groupId) {
      index = at + (place.after ? 1 : 0);
    } else {
      target = rest[at].groupId;
    }
  } else {
    if (!place.groupId) return false;
    target = place.groupId;
  }
  if (target) {
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < rest.size(); ++i) {
      if (rest[i].groupId != target) continue;
      if (first < 0) first = i;
      last = i;
    }
    if (first < 0) return false;
    index = place.after ? last + 1 : first;
  }
  QList<WorkspaceProject> result = rest.mid(0, index);
  result.append(moving);
  result.append(rest.mid(index));
  workspace_.projects = result;
  return shape() != before;
}

}  // namespace vexa
