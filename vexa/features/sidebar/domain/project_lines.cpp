#include "vexa/features/sidebar/domain/project_lines.h"

#include <QSet>

namespace vexa {

namespace {

bool digit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

}  // namespace

int compareNames(const QString& a, const QString& b) {
  const QString x = a.toLower();
  const QString y = b.toLower();
  qsizetype i = 0;
  qsizetype j = 0;
  while (i < x.size() && j < y.size()) {
    if (digit(x[i]) && digit(y[j])) {
      qsizetype endI = i;
      while (endI < x.size() && digit(x[endI])) ++endI;
      qsizetype endJ = j;
      while (endJ < y.size() && digit(y[endJ])) ++endJ;
      qsizetype startI = i;
      while (startI < endI - 1 && x[startI] == QLatin1Char('0')) ++startI;
      qsizetype startJ = j;
      while (startJ < endJ - 1 && y[startJ] == QLatin1Char('0')) ++startJ;
      const qsizetype lengthI = endI - startI;
      const qsizetype lengthJ = endJ - startJ;
      if (lengthI != lengthJ) return lengthI < lengthJ ? -1 : 1;
      for (qsizetype k = 0; k < lengthI; ++k) {
        if (x[startI + k] != y[startJ + k]) return x[startI + k] < y[startJ + k] ? -1 : 1;
      }
      i = endI;
      j = endJ;
      continue;
    }
    if (x[i] != y[j]) return x[i] < y[j] ? -1 : 1;
    ++i;
    ++j;
  }
  const qsizetype leftI = x.size() - i;
  const qsizetype leftJ = y.size() - j;
  if (leftI != leftJ) return leftI < leftJ ? -1 : 1;
  const int last = a.compare(b);
  return last < 0 ? -1 : (last > 0 ? 1 : 0);
}

QString ProjectLine::key() const {
  switch (kind) {
    case ProjectLineKind::pinnedHeading:
      return QStringLiteral("pinned");
    case ProjectLineKind::pinned:
      return QStringLiteral("pinned:") + (project ? project->projectId : QString());
    case ProjectLineKind::group:
      return groupKey(group ? group->id : QString());
    case ProjectLineKind::project:
      break;
  }
  return QStringLiteral("project:") + (project ? project->projectId : QString());
}

QString groupKey(const QString& groupId) { return QStringLiteral("group:") + groupId; }

QList<ProjectLine> projectLines(const std::function<bool(const QString&)>& collapsed,
                                const QHash<QString, ProjectGroup>& groups, const QList<WorkspaceProject>& pinned,
                                const QList<WorkspaceProject>& others) {
  QList<ProjectLine> lines;
  if (!pinned.isEmpty()) {
    lines.append({ProjectLineKind::pinnedHeading, std::nullopt, std::nullopt});
    if (!collapsed(QStringLiteral("pinned"))) {
      for (const WorkspaceProject& project : pinned) lines.append({ProjectLineKind::pinned, std::nullopt, project});
    }
  }
  QSet<QString> met;
  for (const WorkspaceProject& project : others) {
    const auto group = project.groupId ? groups.constFind(*project.groupId) : groups.constEnd();
    if (group == groups.constEnd()) {
      lines.append({ProjectLineKind::project, std::nullopt, project});
      continue;
    }
    if (met.contains(group->id)) continue;
    met.insert(group->id);
    lines.append({ProjectLineKind::group, *group, std::nullopt});
    if (collapsed(groupKey(group->id))) continue;
    for (const WorkspaceProject& member : others) {
      if (member.groupId == group->id) lines.append({ProjectLineKind::project, *group, member});
    }
  }
  return lines;
}

size_t qHash(const ProjectPlace& place, size_t seed) {
  return qHashMulti(seed, place.pinned, place.into, place.projectId.value_or(QString()),
                    place.groupId.value_or(QString()), place.after);
}

ProjectFolderMissing::ProjectFolderMissing(QString path)
    : Failure(QStringLiteral("Folder missing: ") + path), path_(std::move(path)) {}

}  // namespace vexa
