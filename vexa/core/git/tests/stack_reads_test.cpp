// Stack links (stored form, loops and heights) and stack states against real branches.
#include <gtest/gtest.h>

#include <QDir>

#include "vexa/core/git/git_service.h"
#include "vexa/core/git/merged_branches.h"
#include "vexa/core/git/stack_links.h"
#include "vexa/core/git/stack_reads.h"
#include "vexa/core/git/tests/git_remote_fixture.h"
#include "vexa/core/git/tests/git_work_fixture.h"
#include "vexa_chat/src/base/json.h"

namespace vexa {
namespace {

using testing::git;
using testing::IsolatedGit;
using testing::RemotePair;
using testing::gitwork::commitOne;

const QString kFork = QString(40, 'a');

StackLink linkOf(QString child, QString parent, QString fork = kFork, int at = 0) {
  StackLink link;
  link.project = "/r/.git";
  link.child = "refs/heads/" + child;
  link.parent = parent.startsWith("refs/") ? parent : "refs/heads/" + parent;
  link.fork = fork;
  link.at = WallTime(std::chrono::milliseconds(at));
  return link;
}

TEST(StackLinks, ReadsOnlyValidLinksAndKeepsTheLastOfABranch) {
  Json valid = linkOf("a", "main").toJson();
  const auto with = [&](const char* key, Json value) {
    Json changed = valid;
    changed[key] = std::move(value);
    return changed;
  };
  Json later = with("fork", toStd(QString(40, 'b')));
  Json array = Json::array({valid, with("parent", "refs/heads/a"), with("child", "refs/remotes/origin/a"),
                            with("fork", toStd(QString(40, 'A'))), with("fork", toStd(QString(39, 'a'))),
                            with("source", "auto"), with("at", "5"), with("at", 1.5), with("request", "a\tb"),
                            with("request", toStd(QString(1025, 'r'))), linkOf("b", "a").toJson(), later, 7});
  const StackLinks links = StackLinks::fromJson(array);
  ASSERT_EQ(links.size(), 2);
  EXPECT_EQ(links.links()[0].child, "refs/heads/a");
  EXPECT_EQ(links.links()[0].fork, QString(40, 'b'));
  EXPECT_EQ(links.links()[1].child, "refs/heads/b");
  EXPECT_EQ(StackLinks::fromJson(links.toJson()), links);
  EXPECT_EQ(StackLinks::fromJson(Json::object()).size(), 0);

  Json many = Json::array();
  for (int i = 0; i < 501; ++i) many.push_back(linkOf("b" + QString::number(i), "main", kFork, i).toJson());
  const StackLinks full = StackLinks::fromJson(many);
  EXPECT_EQ(full.size(), 500);
  EXPECT_FALSE(full.of("/r/.git", "refs/heads/b500").has_value());
  // A 501st link drops the oldest.
  const StackLinks put = full.put(linkOf("new", "main", kFork, 1000));
  EXPECT_EQ(put.size(), 500);
  EXPECT_FALSE(put.of("/r/.git", "refs/heads/b0").has_value());
  EXPECT_TRUE(put.remove("/r/.git", "refs/heads/none").sameAs(put));
}

TEST(StackLinks, ProblemsNameSelfLoopsAndHeights) {
  StackLinks links;
  links = links.put(linkOf("a", "main")).put(linkOf("b", "a"));
  EXPECT_EQ(links.depthOf("/r/.git", "refs/heads/b"), 2);
  EXPECT_EQ(links.heightOf("/r/.git", "refs/heads/a"), 1);
  EXPECT_EQ(links.problem("/r/.git", "refs/heads/a", "refs/heads/a"), QString("A branch cannot be stacked on itself."));
  EXPECT_EQ(links.problem("/r/.git", "refs/heads/a", "refs/heads/b"),
            QString("b is stacked on a already, so this would make a loop."));
  EXPECT_EQ(links.problem("/r/.git", "refs/heads/c", "refs/heads/b"), std::nullopt);
  StackLinks tall;
  QString below = "main";
  for (int i = 1; i <= 8; ++i) {
    tall = tall.put(linkOf("s" + QString::number(i), below));
    below = "s" + QString::number(i);
  }
  EXPECT_EQ(tall.problem("/r/.git", "refs/heads/s9", "refs/heads/s8"),
            QString("That would stack 9 branches one on another; vexa keeps stacks to 8."));
}

// A clone with origin/main, local main, and stacked branches read by real git.
struct StackFixture {
  IsolatedGit isolated;
  RemotePair pair;
  QString folder = QDir(pair.local).canonicalPath();
  GitService service;
  GitRepository repository = testing::gitwork::openedAt(folder);

  StackStatus statusOf(const StackLink& link, std::optional<QString> merged = std::nullopt) {
    QMap<QString, QString> heads;
    if (merged) heads.insert(link.child, *merged);
    QList<StackLink> links{link};
    const QList<StackStatus> statuses = testing::waitFor(StackReads::stackStatuses(service, repository, links, heads));
    return statuses.value(0);
  }
  QString head(const QString& rev) { return git(folder, {"rev-parse", rev}); }
};

TEST(StackReads, StatesOfStackedBranches) {
  StackFixture f;
  git(f.folder, {"checkout", "-q", "-b", "feature"});
  commitOne(f.folder, "e.txt", "e\n", "Feature");
  const QString fork = f.head("feature");
  git(f.folder, {"checkout", "-q", "-b", "child", "feature"});
  commitOne(f.folder, "c.txt", "c\n", "Child");
  StackLink onFeature = linkOf("child", "feature", fork);
  onFeature.project = f.repository.commonDir;
  EXPECT_EQ(f.statusOf(onFeature).state, StackState::inStep);

  git(f.folder, {"checkout", "-q", "feature"});
  commitOne(f.folder, "f.txt", "f\n", "Feature moves");
  StackStatus ahead = f.statusOf(onFeature);
  EXPECT_EQ(ahead.state, StackState::parentAhead);
  EXPECT_EQ(ahead.count, 1);
  EXPECT_EQ(ahead.label(), QString("on feature \u00b7 feature has 1 new commit"));
  EXPECT_EQ(ahead.bringUp(), std::make_pair(QString("feature"), QString("refs/heads/feature")));

  // Rewritten: the parent no longer holds the fork point.
  git(f.folder, {"checkout", "-q", "--orphan", "fresh"});
  commitOne(f.folder, "n.txt", "n\n", "New root");
  git(f.folder, {"branch", "-f", "feature", "fresh"});
  EXPECT_EQ(f.statusOf(onFeature).state, StackState::rewritten);

  // A fork point the branch does not hold.
  StackLink foreign = onFeature;
  foreign.fork = f.head("fresh");
  EXPECT_EQ(f.statusOf(foreign).state, StackState::forkUnknown);
  EXPECT_EQ(f.statusOf(foreign).bringUp(), std::nullopt);

  // A parent that was deleted after reaching the default branch: merged when the fork is there.
  git(f.folder, {"checkout", "-q", "main"});
  git(f.folder, {"merge", "-q", "--ff-only", fork});
  git(f.folder, {"push", "-q", "origin", "main"});
  git(f.folder, {"branch", "-D", "feature"});
  const StackStatus merged = f.statusOf(onFeature);
  EXPECT_EQ(merged.state, StackState::merged);
  EXPECT_EQ(merged.label(), QString("on feature \u00b7 feature is in main"));
  EXPECT_EQ(merged.bringUp(), std::make_pair(QString("origin/main"), QString("refs/remotes/origin/main")));
  EXPECT_EQ(f.statusOf(foreign).state, StackState::missing);

  // A request squash-merged on the host: its head is not in the default branch.
  git(f.folder, {"checkout", "-q", "child"});
  commitOne(f.folder, "c2.txt", "c2\n", "Child again");
  git(f.folder, {"checkout", "-q", "main"});
  StackLink onOther = linkOf("child", "other", fork);
  EXPECT_EQ(f.statusOf(onOther, f.head("child")).state, StackState::squashMerged);

  // On the local default branch, which moved ahead; the remote ref is the other trunk.
  StackLink onMain = linkOf("child", "main", fork);
  commitOne(f.folder, "m.txt", "m\n", "Main moves");
  const StackStatus behind = f.statusOf(onMain);
  EXPECT_EQ(behind.state, StackState::parentAhead);
  EXPECT_EQ(behind.label(), QString("on main \u00b7 main has 1 new commit"));

  EXPECT_EQ(f.statusOf(linkOf("gone", "main", fork)).state, StackState::unknown);
}

TEST(StackReads, ForkPointsAndBranchesInDefault) {
  StackFixture f;
  git(f.folder, {"checkout", "-q", "-b", "merged"});
  git(f.folder, {"checkout", "-q", "-b", "ahead"});
  commitOne(f.folder, "x.txt", "x\n", "X");
  git(f.folder, {"checkout", "-q", "--orphan", "alone"});
  commitOne(f.folder, "y.txt", "y\n", "Y");
  EXPECT_EQ(testing::waitFor(StackReads::stackForkPoint(f.service, f.repository, "ahead", "main")), f.head("main"));
  EXPECT_EQ(testing::waitFor(StackReads::stackForkPoint(f.service, f.repository, "alone", "main")), std::nullopt);
  StackLinks links;
  StackLink onAhead = linkOf("ahead", "main", f.head("main"));
  onAhead.project = f.repository.commonDir;
  links = links.put(onAhead);
  struct Problem {
    QString child, parent;
    std::optional<QString> text;
  };
  const QList<Problem> problems{
      {"refs/heads/alone", "refs/heads/main", QString("alone and main have no history in common.")},
      {"refs/heads/main", "refs/heads/ahead", QString("ahead is stacked on main already, so this would make a loop.")},
      {"refs/heads/merged", "refs/heads/ahead", std::nullopt},
  };
  for (const Problem& p : problems) {
    SCOPED_TRACE(p.child.toStdString());
    EXPECT_EQ(testing::waitFor(StackReads::stackOnProblem(f.service, f.repository, links, p.child, p.parent)), p.text);
  }

  const MergeTargets targets = testing::waitFor(MergedBranches::mergeTargets(f.service, f.repository));
  EXPECT_EQ(targets.base, QString("main"));
  EXPECT_EQ(targets.into, (QStringList{"refs/heads/main", "refs/remotes/origin/main"}));
  const BranchesInDefaultAnswer answer = testing::waitFor(MergedBranches::branchesInDefault(f.service, f.repository));
  EXPECT_EQ(answer.merged, (QSet<QString>{"refs/heads/main", "refs/heads/merged"}));
}

}  // namespace
}  // namespace vexa
