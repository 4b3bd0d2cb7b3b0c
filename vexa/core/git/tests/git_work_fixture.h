#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDir>
#include <type_traits>

#include "testing/test_support.h"
#include "vexa/core/git/tests/git_remote_fixture.h"
#include "vexa/core/git/git_records.h"
#include "vexa_chat/src/base/failure.h"

// Helpers of the worktree, commit and local-work tests; git runs under testing::IsolatedGit.
namespace vexa::testing::gitwork {

// The repository of a worktree folder, as git names it.
inline GitRepository openedAt(const QString& folder) {
  const auto ask = [&](const char* what) {
    return QString::fromUtf8(runOrFail("git", {"-C", folder, "rev-parse", "--path-format=absolute", what})).trimmed();
  };
  return {QDir(ask("--show-toplevel")).canonicalPath(), ask("--git-dir"),
          QDir(ask("--git-common-dir")).canonicalPath()};
}

// A commit of one file on the current branch; answers its id.
inline QString commitOne(const QString& folder, const QString& name, const QByteArray& bytes,
                          const QString& subject) {
  writeFile(folder + "/" + name, bytes);
  git(folder, {"add", "--", name});
  git(folder, {"commit", "-q", "-m", subject});
  return git(folder, {"rev-parse", "HEAD"});
}

inline QCoro::Task<int> valuedTask(QCoro::Task<void> task) {
  co_await std::move(task);
  co_return 0;
}

// Drives a task without a value to its end, rethrowing its failure.
inline void finish(QCoro::Task<void> task) { vexa::testing::waitFor(valuedTask(std::move(task))); }

// The sentence of a task's failure, or empty text when it succeeded.
template <typename T>
QString failureOf(QCoro::Task<T> task) {
  try {
    if constexpr (std::is_void_v<T>) {
      finish(std::move(task));
    } else {
      vexa::testing::waitFor(std::move(task));
    }
  } catch (const Failure& failure) {
    return failure.message();
  }
  return {};
}

}  // namespace vexa::testing::gitwork
