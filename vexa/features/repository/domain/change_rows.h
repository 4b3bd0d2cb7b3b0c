#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <variant>

#include "vexa/core/git/git_records.h"

namespace vexa {

// "Staged", "Unstaged", "Untracked", "Conflict", "Resolved" or "Commit".
QString scopeLabel(ChangeScope scope);

// Natural, case-insensitive path order: file2 before file10; ties fall back to the exact text.
int compareChangePaths(const QString& a, const QString& b);

// The head of one scope's group.
struct ChangeScopeRow {
  ChangeScope scope = ChangeScope::unstaged;
  int count = 0;
  bool operator==(const ChangeScopeRow&) const = default;
};

// A folder of the tree form; its name joins folders that hold only one subfolder.
struct ChangeFolderRow {
  ChangeScope scope = ChangeScope::unstaged;
  QString fullPath;
  QString name;
  int depth = 0;
  int count = 0;
  QString id() const;
  bool operator==(const ChangeFolderRow&) const = default;
};

struct ChangeFileRow {
  GitChange change;
  int depth = 0;
  bool operator==(const ChangeFileRow&) const = default;
};

using ChangeRow = std::variant<ChangeScopeRow, ChangeFolderRow, ChangeFileRow>;

// The group a change is listed under: untracked changes join the unstaged group.
ChangeScope rowScope(const GitChange& change);

// The list's rows: groups in the order conflict, resolved, staged, unstaged, commit, each opened by
// its scope row; flat, or as a tree with the folders of `collapsed` shut.
QList<ChangeRow> buildChangeRows(const QList<GitChange>& changes, bool tree, const QSet<QString>& collapsed = {});

// The summary over the list: "12 changed files", "3 of 10 files · 2 hidden", "No changes · 4 hidden",
// "7 commit files" in history mode.
QString changeListSummary(int visible, int all, int hidden, bool history);

// What a row's menu and hover actions act on.
struct ChangeMenuTarget {
  enum class Kind { file, folder, scope };
  Kind kind = Kind::file;
  std::optional<QString> path;
  ChangeScope scope = ChangeScope::unstaged;
  QList<GitChange> changes;

  static ChangeMenuTarget file(const GitChange& change);
  static ChangeMenuTarget folder(const ChangeFolderRow& row, const QList<GitChange>& all);
  static ChangeMenuTarget ofScope(ChangeScope scope, const QList<GitChange>& all);

  QList<GitChange> stageable(const QList<GitChange>& all) const;
  QList<GitChange> unstageable() const;
  QList<GitChange> discardable() const;
  // "Stage file", "Stage folder changes (3)", "Unstage group changes (2)".
  QString stageLabel(const QList<GitChange>& all) const;
  QString unstageLabel() const;
  QString discardLabel() const;
};

}  // namespace vexa
