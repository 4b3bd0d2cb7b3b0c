#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "vexa/core/workspaces/workspace_profile.h"

namespace vexa {

// Where a dragged project or group goes in a workspace's list.
struct ProjectPlace {
  bool pinned = false;
  bool into = false;
  std::optional<QString> projectId;
  std::optional<QString> groupId;
  bool after = false;

  // "ProjectPlace(pinned, into, <project>, group <group>, after)" with only the words that apply.
  QString toString() const;
  bool operator==(const ProjectPlace&) const = default;
};

// The display order of a workspace's members (pins, manual order, groups kept together) and the
// drag-and-drop changes of it. Acts on the record in place.
class ProjectArrangement {
 public:
  explicit ProjectArrangement(WorkspaceProfile& workspace) : workspace_(workspace) {}

  // Pinned members in pinned order, then the rest with each group where its first unpinned member is.
  QList<WorkspaceProject> arranged() const;
  // Brings each group's members together at its first member.
  void gather();
  bool setPinned(const QString& projectId, bool pinned);
  // True when the shape changed.
  bool placeProject(const QString& projectId, const ProjectPlace& place);
  bool placeGroup(const QString& groupId, const ProjectPlace& place);
  // Members, group of each, and pins, as one text: equal shapes are one arrangement.
  QString shape() const;

 private:
  WorkspaceProject& member(const QString& projectId);
  void dropUnusedGroups();

  WorkspaceProfile& workspace_;
};

}  // namespace vexa
