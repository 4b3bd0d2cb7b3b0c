// Prints the cost of the worktree health index taking in 50 worktrees of one repository, each
// with 2,000 changed paths (a fifth of them shared with another worktree), one read and one
// publish at a time, as a ratio to inserting all 100,000 paths into a hash set:
// "health_index: ratio R" (goal: at most 10). A second line gives one read and publish of a
// refresh while all 50 are held (one of them changed), against the same baseline. Never fails.
#include <QCoreApplication>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "vexa/features/sidebar/data/worktree_health_index.h"

namespace {

using Steady = std::chrono::steady_clock;
constexpr int kWorktrees = 50;
constexpr int kPaths = 2000;
constexpr int kShared = kPaths / 5;

QString pathOf(int worktree) { return QStringLiteral("/work/repo/.claude/worktrees/w") + QString::number(worktree); }

vexa::WorktreeHealth healthOf(int worktree, int variant) {
  vexa::WorktreeHealth health;
  health.path = pathOf(worktree);
  health.branch = QStringLiteral("claude/w") + QString::number(worktree);
  health.defaultBranch = vexa::DefaultBranch{QStringLiteral("origin"), QStringLiteral("main")};
  for (int i = 0; i < kPaths - kShared; ++i) {
    health.ownPaths << QStringLiteral("w%1/src/module-%2/file-%3.cpp").arg(worktree).arg(i % 40).arg(i + variant);
  }
  // Each shared path is taken by exactly two worktrees (w and w + 25).
  for (int i = 0; i < kShared; ++i) {
    health.ownPaths << QStringLiteral("shared/lib/file-%1.cpp").arg((worktree * kShared + i) % (kWorktrees * kShared / 2));
  }
  health.ownFiles = static_cast<int>(health.ownPaths.size());
  return health;
}

double seconds(Steady::time_point start) { return std::chrono::duration<double>(Steady::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QHash<QString, vexa::WorktreeHealth> healths;
  QStringList paths;
  for (int w = 0; w < kWorktrees; ++w) {
    paths << pathOf(w);
    healths.insert(pathOf(w), healthOf(w, 0));
  }
  QStringList all;
  for (const vexa::WorktreeHealth& health : healths) all << health.ownPaths;

  double baseline = 1e9;
  for (int round = 0; round < 5; ++round) {
    const auto start = Steady::now();
    QSet<QString> set;
    for (const QString& path : all) set.insert(path);
    baseline = std::min(baseline, seconds(start));
    if (set.size() < kWorktrees * (kPaths - kShared)) return 0;
  }

  vexa::WorktreeHealthIndex::HealthReader reader = [&healths](QString path) -> QCoro::Task<vexa::WorktreeHealth> {
    co_return healths.value(path);
  };
  vexa::WorktreeHealthIndex::Locator locator = [](QString) -> QCoro::Task<std::optional<QString>> {
    co_return QStringLiteral("/work/repo/.git");
  };
  double fill = 1e9;
  double one = 1e9;
  for (int round = 0; round < 5; ++round) {
    vexa::FakeClock clock;
    vexa::WorktreeHealthIndex index(reader, locator, clock);
    int view = 0;
    auto start = Steady::now();
    index.track(paths, &view);
    clock.advance(vexa::Micros(0));
    fill = std::min(fill, seconds(start));
    if (index.overlapsOf(pathOf(0)).isEmpty()) return 0;
    // One worktree changes: its repository is read again; only that read's health differs.
    healths.insert(pathOf(7), healthOf(7, 1));
    start = Steady::now();
    index.onRepositoryChanged(QStringLiteral("/work/repo/.git"));
    clock.advance(std::chrono::milliseconds(400));
    one = std::min(one, seconds(start) / kWorktrees);
    healths.insert(pathOf(7), healthOf(7, 0));
  }
  std::printf("health_index: ratio %.2f\n", baseline > 0 ? fill / baseline : 0.0);
  std::printf("health_index one publish: ratio %.3f\n", baseline > 0 ? one / baseline : 0.0);
  return 0;
}
