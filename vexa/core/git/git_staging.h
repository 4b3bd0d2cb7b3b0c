#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "vexa/core/git/git_records.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

class GitService;

// The distinct paths of the changes (a rename's old path first), in first-seen order. Fails with
// "Invalid change path: <path>" for a path that could leave the working tree or reach the git folder.
QStringList changePaths(const QList<GitChange>& changes);
// The paths joined with NUL and ended with one, for --pathspec-from-file=- --pathspec-file-nul.
QByteArray pathInput(const QList<GitChange>& changes);

// Adds the working changes to the index. Staged or commit changes are refused.
QCoro::Task<void> stageChanges(GitService& git, GitRepository repository, QList<GitChange> changes);
// Takes staged changes out of the index (also in a repository without commits).
QCoro::Task<void> unstageChanges(GitService& git, GitRepository repository, QList<GitChange> changes);

// Appends "/<path>" ("/<path>/" for a folder) to the working tree's .gitignore unless git already
// ignores the path; answers the line written, none when it was ignored already.
QCoro::Task<std::optional<QString>> addToGitignore(GitService& git, GitRepository repository, QString path,
                                                   bool folder);
// The .gitignore line that names exactly this path (glob characters escaped); fails with
// "A .gitignore line cannot name this path." for an empty path or one with a line break.
QString gitignoreLine(const QString& path, bool folder);

}  // namespace vexa
