#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "vexa/core/git/git_records.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

// The rules of a worktree's ".vxignore" file (gitignore syntax): paths the user does not count as
// their own work, without hiding them from git. An immutable value; copies share the rules.
class VxIgnore {
 public:
  VxIgnore();

  // The rules of the text's lines; a rule that does not translate to a valid pattern fails with
  // FormatError.
  static VxIgnore parse(const QString& text);
  // The file's text, or absent when it is missing, not a regular file (links are not followed),
  // over 65,536 bytes, unreadable or not UTF-8.
  static std::optional<QString> textSync(const QString& worktreePath);
  // Parses the file; an unusable file gives the empty rules, an invalid rule fails.
  static VxIgnore readSync(const QString& worktreePath);
  // Off the calling thread; every problem, an invalid rule included, gives the empty rules.
  static QCoro::Task<VxIgnore> read(QString worktreePath);

  bool isEmpty() const { return rules_->empty(); }
  bool matches(const QString& path) const;
  // Marks the unstaged and untracked changes whose paths are all ignored. Each folder is decided
  // once per call; thousands of changes cost a worker some milliseconds, so snapshots call it there.
  QList<GitChange> mark(const QList<GitChange>& changes) const;

 private:
  struct Rule;
  // The last rule matching the candidate decides; folder rules count only for folders.
  bool decide(const QString& candidate, bool folder) const;
  // Whether the folder or one above it is ignored, remembering each folder's answer.
  bool folderIgnored(const QString& folder, QHash<QString, bool>& known) const;
  bool pathIgnored(const QString& path, QHash<QString, bool>& known) const;
  std::shared_ptr<const std::vector<Rule>> rules_;
};

}  // namespace vexa
