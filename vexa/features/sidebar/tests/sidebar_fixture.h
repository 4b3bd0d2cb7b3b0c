#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "testing/test_support.h"
#include "vexa/core/git/tests/git_remote_fixture.h"

namespace vexa::testing {

// A project as agents leave it: a clone of a file:// bare upstream with linked worktrees under
// .claude/worktrees/ and .codex/worktrees/ on agents' branches, a locked one beside it, one whose
// folder was deleted (prunable), 250 local branches and 3 remotes × 150 branches.
struct AgentsProject {
  IsolatedGit isolated;
  QTemporaryDir dir;
  QString root = QDir(dir.path()).canonicalPath();
  QString bare = root + "/upstream.git";
  QString project = root + "/project";
  QString claude = project + "/.claude/worktrees/alpha";
  QString codex = project + "/.codex/worktrees/beta";
  QString locked = root + "/locked";
  QString deleted = root + "/deleted";
  QString commonDir = project + "/.git";

  AgentsProject() {
    const QString seed = root + "/seed";
    makeGitRepository(seed);
    commitFile(seed, "shared.txt", "one\n", "Shared");
    runOrFail("git", {"clone", "-q", "--bare", seed, bare});
    runOrFail("git", {"clone", "-q", QUrl::fromLocalFile(bare).toString(), project});
    git(project, {"worktree", "add", "-q", "-b", "claude/alpha", claude});
    commitFile(claude, "shared.txt", "alpha\n", "Alpha");
    git(project, {"worktree", "add", "-q", "-b", "codex/beta", codex});
    writeFile(codex + "/shared.txt", "beta\n");
    git(project, {"worktree", "add", "-q", "-b", "side", locked});
    git(project, {"worktree", "lock", locked});
    git(project, {"worktree", "add", "-q", "-b", "claude/old", deleted});
    QDir(deleted).removeRecursively();
    const QString head = git(project, {"rev-parse", "HEAD"});
    QByteArray refs;
    for (int i = 0; i < 250; ++i) refs += "create refs/heads/topic/" + QByteArray::number(i) + " " + head.toUtf8() + "\n";
    for (const char* remote : {"origin", "fork", "mirror"}) {
      for (int i = 0; i < 150; ++i) {
        refs += "create refs/remotes/" + QByteArray(remote) + "/b" + QByteArray::number(i) + " " + head.toUtf8() + "\n";
      }
    }
    QProcess update;
    update.setWorkingDirectory(project);
    update.start("git", {"update-ref", "--stdin"});
    update.write(refs);
    update.closeWriteChannel();
    update.waitForFinished(60'000);
  }
};

}  // namespace vexa::testing
