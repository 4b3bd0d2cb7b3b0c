#include "vexa/app/windows/changes_view.h"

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

}  // namespace vexa
