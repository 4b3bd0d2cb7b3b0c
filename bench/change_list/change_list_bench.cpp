// Builds what a page build computes from a snapshot of 20,000 changes, 700 branches and 50 worktrees:
// the current branch, the Changes tab's data, the files data (filter, kind and group counts, summary,
// rows, the list model) and the list's first screen painted offscreen. The baseline sorts the same
// paths with std::sort.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "vexa/app/windows/changes_view.h"
#include "vexa/features/repository/domain/change_rows.h"
#include "vexa/features/repository/domain/changes_tab.h"
#include "vexa/features/repository/presentation/change_list.h"

using namespace vexa;

namespace {

GitSnapshot makeSnapshot(const QList<GitChange>& changes) {
  GitSnapshot snapshot;
  snapshot.branch = QStringLiteral("feature/349");
  snapshot.head = QString(40, QLatin1Char('a'));
  snapshot.changes = changes;
  for (int i = 0; i < 700; ++i) {
    GitBranch branch;
    branch.remote = i >= 350;
    branch.name = branch.remote ? QStringLiteral("origin/feature/%1").arg(i - 350) : QStringLiteral("feature/%1").arg(i);
    branch.current = branch.name == snapshot.branch;
    branch.oid = QString(40, QLatin1Char('b'));
    if (!branch.remote) branch.upstream = QStringLiteral("origin/") + branch.name;
    snapshot.branches << branch;
  }
  for (int i = 0; i < 50; ++i) {
    GitWorktree worktree;
    worktree.path = QStringLiteral("/work/project-wt%1").arg(i);
    worktree.branch = QStringLiteral("feature/%1").arg(i);
    worktree.main = i == 0;
    snapshot.worktrees << worktree;
  }
  return snapshot;
}

QList<GitChange> makeChanges(int count) {
  QList<GitChange> changes;
  const ChangeScope scopes[] = {ChangeScope::unstaged, ChangeScope::staged, ChangeScope::untracked};
  const char* statuses[] = {"M", "A", "?"};
  for (int i = 0; i < count; ++i) {
    GitChange change;
    change.path = QStringLiteral("src/module%1/part%2/file%3.cpp").arg(i % 97).arg(i % 13).arg(i);
    change.scope = scopes[i % 3];
    change.status = QString::fromLatin1(statuses[i % 3]);
    changes << change;
  }
  return changes;
}

double listWork(const GitSnapshot& snapshot, QWidget& host) {
  QElapsedTimer timer;
  timer.start();
  const QList<GitChange>& changes = snapshot.changes;
  const std::optional<GitBranch> branch = currentBranch(snapshot);
  const ChangesTab tab = ChangesTab::of(changes, false);
  ChangeFilter filter;
  QList<GitChange> visible;
  visible.reserve(changes.size());
  int staged = 0;
  for (const GitChange& change : changes) {
    if (filter.includes(change)) visible << change;
    if (change.scope == ChangeScope::staged) ++staged;
  }
  const ChangeCounts counts = ChangeCounts::of(changes, filter);
  const QString summary = changeListSummary(int(visible.size()), int(changes.size()), 0, false);
  // The list is built in the form the user chose; the default is flat.
  const QList<ChangeRow> flat = buildChangeRows(visible, false);
  ChangeListModel model;
  model.setRows(flat, {});
  ChangeRowDelegate delegate({});
  QImage image(800, 1000, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  QStyleOptionViewItem option;
  option.widget = &host;
  int y = 0;
  for (int row = 0; y < image.height() && row < model.rowCount(); ++row) {
    const QModelIndex index = model.index(row);
    option.rect = QRect(0, y, 800, 28);
    option.rect.setHeight(delegate.sizeHint(option, index).height());
    delegate.paint(&painter, option, index);
    y += option.rect.height();
  }
  painter.end();
  const double elapsed = double(timer.nsecsElapsed());
  if (summary.isEmpty() || staged == 0 || !branch || tab.count != changes.size() || counts.staged != staged) {
    std::puts("unexpected");
  }
  return elapsed;
}

double sortWork(const QList<GitChange>& changes) {
  QElapsedTimer timer;
  timer.start();
  std::vector<QString> paths;
  paths.reserve(changes.size());
  for (const GitChange& change : changes) paths.push_back(change.path);
  std::sort(paths.begin(), paths.end());
  return double(timer.nsecsElapsed());
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QWidget host;
  const QList<GitChange> changes = makeChanges(20000);
  const GitSnapshot snapshot = makeSnapshot(changes);
  double best = 1e300;
  double baseline = 1e300;
  for (int round = 0; round < 9; ++round) {
    best = std::min(best, listWork(snapshot, host));
    baseline = std::min(baseline, sortWork(changes));
  }
  std::printf("change_list: ratio %.2f\n", best / baseline);
  return 0;
}
