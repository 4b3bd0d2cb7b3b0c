#pragma once

#include <QString>
#include <cstddef>
#include <optional>

#include "vexa/core/git/git_records.h"

namespace vexa {

// What one page of a window shows: a workspace's home page (no path), a repository (a path), or
// one single change of a repository. Pages are identified and compared by key() alone.
struct WindowContext {
  QString workspaceId;
  std::optional<QString> path;
  std::optional<GitChange> change;  // only meaningful with a path

  // "<workspace>|launcher", "<workspace>|<path>|repository" or "<workspace>|<path>|<change id>".
  QString key() const;
  // The window title part: "vexa", "vexa · <folder>", "vexa · <folder> · <change path>".
  QString label() const;

  bool operator==(const WindowContext& other) const { return key() == other.key(); }
};

size_t qHash(const WindowContext& context, size_t seed = 0);

}  // namespace vexa

template <>
struct std::hash<vexa::WindowContext> {
  size_t operator()(const vexa::WindowContext& context) const {
    return std::hash<QString>()(context.key());
  }
};
