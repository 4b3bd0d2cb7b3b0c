#pragma once

#include <QString>
#include <optional>
#include <set>

#include "vexa/core/git/git_records.h"
#include "vexa_chat/src/base/json.h"

namespace vexa {

// Which side of the index the changes list shows.
enum class ChangeGroup { all, unstaged, staged };
QString toStored(ChangeGroup group);
std::optional<ChangeGroup> changeGroupFromStored(const QString& name);

// What happened to a file; the changes list can be narrowed to some kinds.
enum class ChangeKind { added, modified, deleted, renamed, untracked, conflicted };
QString toStored(ChangeKind kind);
std::optional<ChangeKind> changeKindFromStored(const QString& name);
ChangeKind changeKindOf(const GitChange& change);
// Whether a group lists the change: unstaged is everything but staged changes.
bool groupIncludes(ChangeGroup group, const GitChange& change);

// How a page shows its changes; the workspace keeps one as the default for new pages.
struct ChangesView {
  bool tree = false;
  ChangeGroup group = ChangeGroup::all;
  std::set<ChangeKind> kinds;
  bool imagesOnly = false;
  bool showVxignored = false;
  bool hideWhitespace = false;
  bool wrapLines = false;
  bool commitHidden = false;

  // The form the workspace stores; reading keeps the default of whatever cannot be read.
  Json toJson() const;
  static ChangesView fromJson(const Json& json);
  bool operator==(const ChangesView&) const = default;
};

// What narrows the changes list.
struct ChangeFilter {
  QString filter;
  ChangeGroup group = ChangeGroup::all;
  bool imagesOnly = false;
  std::set<ChangeKind> kinds;
  bool history = false;
  bool showVxignored = false;

  // byGroup and byKind off count the change as if no group or kind were chosen (for counters).
  bool includes(const GitChange& change, bool byGroup = true, bool byKind = true) const;
  // Whether anything narrows the list; showing vx-ignored changes does not count.
  bool active() const;
  bool operator==(const ChangeFilter&) const = default;
};

}  // namespace vexa
