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
