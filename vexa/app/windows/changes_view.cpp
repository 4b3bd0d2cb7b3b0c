#include "vexa/app/windows/changes_view.h"

#include <string>

namespace vexa {

namespace {

const char* const kGroupNames[] = {"all", "unstaged", "staged"};
const char* const kKindNames[] = {"added",     "modified",  "deleted",
                                  "renamed",   "untracked", "conflicted"};

template <typename E, int N>
std::optional<E> fromNames(const char* const (&names)[N], const QString& name) {
  for (int i = 0; i < N; ++i) {
    if (name == QLatin1String(names[i])) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace

QString toStored(ChangeGroup group) {
  return QString::fromLatin1(kGroupNames[static_cast<int>(group)]);
}

std::optional<ChangeGroup> changeGroupFromStored(const QString& name) {
  return fromNames<ChangeGroup>(kGroupNames, name);
}

QString toStored(ChangeKind kind) { return QString::fromLatin1(kKindNames[static_cast<int>(kind)]); }

std::optional<ChangeKind> changeKindFromStored(const QString& name) {
  return fromNames<ChangeKind>(kKindNames, name);
}

ChangeKind changeKindOf(const GitChange& change) {
  if (change.scope == ChangeScope::conflict || change.scope == ChangeScope::resolved) return ChangeKind::conflicted;
  const QChar letter = change.status.isEmpty() ? QChar() : change.status.front();
  if (letter == QLatin1Char('A')) return ChangeKind::added;
  if (letter == QLatin1Char('?')) return ChangeKind::untracked;
  if (letter == QLatin1Char('D')) return ChangeKind::deleted;
  if (letter == QLatin1Char('R') || letter == QLatin1Char('C')) return ChangeKind::renamed;
  if (letter == QLatin1Char('U')) return ChangeKind::conflicted;
  return ChangeKind::modified;
}

bool groupIncludes(ChangeGroup group, const GitChange& change) {
  switch (group) {
    case ChangeGroup::all:
      return true;
    case ChangeGroup::unstaged:
      return change.scope != ChangeScope::staged;
    case ChangeGroup::staged:
      return change.scope == ChangeScope::staged;
  }
  return true;
}

bool ChangeFilter::includes(const GitChange& change, bool byGroup, bool byKind) const {
  if (!showVxignored && change.vxignored) return false;
  if (!history && byGroup && !groupIncludes(group, change)) return false;
  if (imagesOnly && !change.isImage()) return false;
  if (byKind && !kinds.empty() && !kinds.contains(changeKindOf(change))) return false;
  return filter.isEmpty() || change.matchesFilter(filter);
}

bool ChangeFilter::active() const {
  if (!filter.isEmpty() || imagesOnly || !kinds.empty()) return true;
  return !history && group != ChangeGroup::all;
}

Json ChangesView::toJson() const {
  Json stored = Json::array();
  for (ChangeKind kind : kinds) stored.push_back(toStored(kind));
  Json json = Json::object();
  json["tree"] = tree;
  json["group"] = toStored(group);
  json["kinds"] = std::move(stored);
  json["imagesOnly"] = imagesOnly;
  json["showVxignored"] = showVxignored;
  json["hideWhitespace"] = hideWhitespace;
  json["wrapLines"] = wrapLines;
  json["commitHidden"] = commitHidden;
  return json;
}

ChangesView ChangesView::fromJson(const Json& json) {
  ChangesView view;
  if (!json.is_object()) return view;
  auto flag = [&json](const char* key) {
    auto it = json.find(key);
    return it != json.end() && it->is_boolean() && it->get<bool>();
  };
  view.tree = flag("tree");
  if (auto it = json.find("group"); it != json.end() && it->is_string()) {
    view.group = changeGroupFromStored(fromStd(it->get<std::string>())).value_or(ChangeGroup::all);
  }
  if (auto it = json.find("kinds"); it != json.end() && it->is_array()) {
    for (const Json& name : *it) {
      if (!name.is_string()) continue;
      if (auto kind = changeKindFromStored(fromStd(name.get<std::string>()))) view.kinds.insert(*kind);
    }
  }
  view.imagesOnly = flag("imagesOnly");
  view.showVxignored = flag("showVxignored");
  view.hideWhitespace = flag("hideWhitespace");
  view.wrapLines = flag("wrapLines");
  view.commitHidden = flag("commitHidden");
  return view;
}

}  // namespace vexa
