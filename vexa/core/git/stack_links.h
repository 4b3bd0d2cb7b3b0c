#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "vexa_chat/src/base/clock.h"

namespace vexa {

using Json = nlohmann::ordered_json;

// How a stack link was made.
enum class StackLinkSource { started, manual };
QString toStored(StackLinkSource source);
std::optional<StackLinkSource> stackLinkSourceFromStored(const QString& name);

// One stacked branch: `child` was branched off `parent` at `fork`.
struct StackLink {
  QString project;  // the repository's common git folder
  QString child;    // "refs/heads/…"
  QString parent;   // "refs/heads/…" or "refs/remotes/…"
  QString fork;     // full commit id
  std::optional<QString> request;
  StackLinkSource source = StackLinkSource::manual;
  WallTime at;

  // A ref without "refs/heads/", else without "refs/remotes/".
  static QString shortName(const QString& ref);
  QString parentName() const { return shortName(parent); }
  Json toJson() const;
  // None when the value fails any check of the stored form.
  static std::optional<StackLink> fromJson(const Json& value);
  bool operator==(const StackLink&) const = default;
};

// Every stack link of every repository: an immutable value (at most 500 links, one per branch of a
// repository, in insertion order). Edits give a new value; an edit that changes nothing gives an
// equal one sharing the same links (`sameAs`).
class StackLinks {
 public:
  static constexpr qsizetype kMaxLinks = 500;
  static constexpr int kMaxHeight = 8;

  StackLinks();
  static QString keyOf(const QString& project, const QString& child);

  std::optional<StackLink> of(const QString& project, const QString& child) const;
  // Newest first; equal times by child.
  QList<StackLink> ofProject(const QString& project) const;
  StackLinks put(const StackLink& link) const;
  StackLinks remove(const QString& project, const QString& child) const;
  // The sentence that refuses stacking child on parent, or none when it may be made.
  std::optional<QString> problem(const QString& project, const QString& child, const QString& parent) const;
  int heightOf(const QString& project, const QString& ref) const;
  int depthOf(const QString& project, const QString& ref) const;

  QList<StackLink> links() const;
  qsizetype size() const { return entries_->size(); }
  bool sameAs(const StackLinks& other) const { return entries_ == other.entries_; }

  Json toJson() const;
  static StackLinks fromJson(const Json& value);
  bool operator==(const StackLinks& other) const;

 private:
  using Entries = std::vector<std::pair<QString, StackLink>>;
  explicit StackLinks(std::shared_ptr<const Entries> entries) : entries_(std::move(entries)) {}
  static StackLinks with(Entries entries);
  int heightOf(const QString& project, const QString& ref, QList<QString>& visited) const;
  std::shared_ptr<const Entries> entries_;
};

}  // namespace vexa
