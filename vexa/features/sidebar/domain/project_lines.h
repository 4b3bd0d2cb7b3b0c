#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>
#include <vector>

#include "vexa/core/workspaces/project_arrangement.h"
#include "vexa/core/workspaces/workspace_profile.h"
#include "vexa/features/sidebar/domain/sidebar_preferences.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {

// Natural order ignoring case (digit runs by value); only identical texts compare equal.
int compareNames(const QString& a, const QString& b);

// Sorts items by name or size, keeping each group together where its first item stands and its
// projects inside it ordered by the same rule; equal keys keep the given order. manual gives the
// list unchanged.
template <typename T>
QList<T> sortProjects(const QList<T>& items, ProjectSort sort,
                      const std::function<std::optional<qint64>(const T&)>& bytesOf,
                      const std::function<std::optional<QString>(const T&)>& groupOf,
                      const std::function<std::optional<qint64>(const QString&)>& groupBytes,
                      const std::function<QString(const QString&)>& groupName,
                      const std::function<QString(const T&)>& nameOf) {
  if (sort == ProjectSort::manual) return items;
  QHash<QString, qsizetype> firstOfGroup;
  std::vector<std::optional<QString>> groups(items.size());
  for (qsizetype i = 0; i < items.size(); ++i) {
    groups[i] = groupOf(items[i]);
    if (groups[i] && !firstOfGroup.contains(*groups[i])) firstOfGroup.insert(*groups[i], i);
  }
  const auto compareKeys = [sort](const QString& nameA, std::optional<qint64> bytesA, const QString& nameB,
                                  std::optional<qint64> bytesB) {
    if (sort == ProjectSort::name) return compareNames(nameA, nameB);
    if (bytesA && bytesB) return *bytesA > *bytesB ? -1 : (*bytesA < *bytesB ? 1 : 0);
    if (bytesA) return -1;
    if (bytesB) return 1;
    return 0;
  };
  std::vector<qsizetype> order(items.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
    const auto outer = [&](qsizetype i) {
      if (groups[i]) return std::make_pair(groupName(*groups[i]), groupBytes(*groups[i]));
      return std::make_pair(nameOf(items[i]), bytesOf(items[i]));
    };
    const auto [nameA, bytesA] = outer(a);
    const auto [nameB, bytesB] = outer(b);
    if (const int c = compareKeys(nameA, bytesA, nameB, bytesB); c != 0) return c < 0;
    const qsizetype placeA = groups[a] ? firstOfGroup.value(*groups[a]) : a;
    const qsizetype placeB = groups[b] ? firstOfGroup.value(*groups[b]) : b;
    if (placeA != placeB) return placeA < placeB;
    if (const int c = compareKeys(nameOf(items[a]), bytesOf(items[a]), nameOf(items[b]), bytesOf(items[b])); c != 0) {
      return c < 0;
    }
    return a < b;
  });
  QList<T> sorted;
  sorted.reserve(items.size());
  for (qsizetype i : order) sorted << items[i];
  return sorted;
}

enum class ProjectLineKind { pinnedHeading, pinned, group, project };

// One line of the Projects section.
struct ProjectLine {
  ProjectLineKind kind = ProjectLineKind::project;
  std::optional<ProjectGroup> group;
  std::optional<WorkspaceProject> project;
  // "pinned", "pinned:<id>", "group:<id>", "project:<id>".
  QString key() const;
  bool operator==(const ProjectLine&) const = default;
};

// "group:<id>": a group's line key and its fold key.
QString groupKey(const QString& groupId);

// The pinned heading and pinned projects (unless folded), then each project alone or its group's
// line with the group's projects under it (unless folded) where the group's first project stands.
QList<ProjectLine> projectLines(const std::function<bool(const QString&)>& collapsed,
                                const QHash<QString, ProjectGroup>& groups, const QList<WorkspaceProject>& pinned,
                                const QList<WorkspaceProject>& others);

size_t qHash(const ProjectPlace& place, size_t seed = 0);

// A project's folder (or its common git folder) is gone.
class ProjectFolderMissing : public Failure {
 public:
  explicit ProjectFolderMissing(QString path);
  const QString& path() const { return path_; }
  QString kind() const override { return QStringLiteral("ProjectFolderMissing"); }
  QString toString() const override { return message(); }

 private:
  QString path_;
};

// A sum of measured worktree sizes; capped when a measurement stopped early.
struct SizeTotal {
  qint64 bytes = 0;
  bool capped = false;
  bool operator==(const SizeTotal&) const = default;
};

}  // namespace vexa
