#pragma once

#include <QList>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <utility>

namespace vexa {

using Json = nlohmann::ordered_json;

// The id of the data store of each worktree's preview pages, by worktree path, in insertion order.
class PreviewStores {
 public:
  using Entry = std::pair<QString, QString>;  // worktree path, store id

  PreviewStores() = default;

  const QList<Entry>& ids() const { return ids_; }

  // Members named by a relative path, or whose value is not an id, are dropped.
  static PreviewStores fromJson(const Json& value);
  Json toJson() const;
  // The id of the first worktree that names the same place.
  std::optional<QString> of(const QString& path) const;
  // Replaces the entries of the same place; the path, as given, goes last.
  PreviewStores put(const QString& path, const QString& id) const;
  // Without the worktrees at or below the path.
  PreviewStores without(const QString& path) const;
  // A fresh version-4 UUID in lower-case hexadecimal, 8-4-4-4-12.
  static QString newId();
  static bool isId(const QString& text);

  bool operator==(const PreviewStores&) const = default;

 private:
  QList<Entry> ids_;
};

}  // namespace vexa
