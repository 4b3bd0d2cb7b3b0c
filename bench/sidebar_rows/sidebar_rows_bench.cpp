// Builds the sidebar's rows for 500 projects with 8 worktrees each (every project row, the open
// project's worktree rows), puts them in the list models and paints the first screen offscreen;
// the baseline draws the same visible rows' texts with QPainter::drawText into an image of the
// viewport's size.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <cstdio>

#include "vexa/features/sidebar/presentation/project_rows.h"
#include "vexa/features/sidebar/presentation/tree_row_list.h"
#include "vexa_ui/src/theme/app_theme.h"

using namespace vexa;

namespace {

constexpr int kProjects = 500;
constexpr int kWorktrees = 8;
constexpr QSize kViewport(300, 900);

struct Data {
  QList<ProjectRowInput> projects;
  QList<WorktreeRowInput> worktrees;
};

Data makeData() {
  Data data;
  for (int p = 0; p < kProjects; ++p) {
    ProjectRowInput input;
    input.profile = ProjectProfile{QString::number(p), QStringLiteral("project-%1").arg(p),
                                   QStringLiteral("/src/project-%1").arg(p), {}};
    input.member.projectId = input.profile.id;
    input.member.path = input.profile.path;
    input.total = QStringLiteral("%1 MB").arg(p % 900 + 10);
    input.current = input.selected = p == 0;
    input.line = LineNudge{p > 0, p + 1 < kProjects, [](int) {}};
    data.projects << input;
  }
  for (int w = 0; w < kWorktrees; ++w) {
    WorktreeRowInput input;
    input.tree.worktree = GitWorktree{.path = QStringLiteral("/src/project-0/.claude/worktrees/task-%1").arg(w),
                                      .branch = QStringLiteral("claude/task-%1").arg(w),
                                      .main = w == 0};
    input.tree.available = true;
    input.projectOpenHere = true;
    input.current = w == 0;
    input.depth = 1;
    input.facts = QStringLiteral("Linked · %1 changed · In main").arg(w);
    input.size = QStringLiteral("%1 MB").arg(40 + w);
    data.worktrees << input;
  }
  return data;
}

void paintFirstScreen(const TreeRowModel& model, QPainter& painter, QWidget& host, int& y) {
  TreeRowDelegate delegate;
  QStyleOptionViewItem option;
  option.widget = &host;
  for (int row = 0; y < kViewport.height() && row < model.rowCount(); ++row) {
    const QModelIndex index = model.index(row);
    option.rect = QRect(0, y, kViewport.width(), int(TreeRowDelegate::kRowHeight));
    option.rect.setHeight(delegate.sizeHint(option, index).height());
    delegate.paint(&painter, option, index);
    y += option.rect.height();
  }
}

double sidebarWork(const Data& data, QWidget& host, QList<TreeRow>& shown) {
  QElapsedTimer timer;
  timer.start();
  WorkspaceSidebarHandlers plain;
  plain.onOpenPath = [](const QString&) {};
  const auto handlers = std::make_shared<const WorkspaceSidebarHandlers>(plain);
  QList<TreeRow> worktrees;
  for (const WorktreeRowInput& input : data.worktrees) worktrees << worktreeTreeRow(input, handlers);
  QList<TreeRow> projects;
  projects.reserve(kProjects);
  for (const ProjectRowInput& input : data.projects) projects << projectTreeRow(input, handlers);
  TreeRowModel worktreeModel;
  worktreeModel.setRows(worktrees);
  TreeRowModel projectModel;
  projectModel.setRows(projects);
  QImage image(kViewport, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  int y = 0;
  paintFirstScreen(worktreeModel, painter, host, y);
  paintFirstScreen(projectModel, painter, host, y);
  painter.end();
  const double elapsed = double(timer.nsecsElapsed());
  shown = worktrees + projects;
  return elapsed;
}

// The same visible rows' texts drawn plainly, one line each (two for rows with a subtitle).
double drawTextWork(const QList<TreeRow>& rows, QWidget& host) {
  QElapsedTimer timer;
  timer.start();
  QImage image(kViewport, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  QFont font = host.font();
  font.setPixelSize(13);
  QFont small = font;
  small.setPixelSize(11);
  int y = 0;
  for (const TreeRow& row : rows) {
    if (y >= kViewport.height()) break;
    const int height = int(TreeRowDelegate::heightOf(row));
    painter.setFont(font);
    painter.drawText(QRect(32, y, 200, 18), Qt::AlignVCenter | Qt::AlignLeft, row.label);
    if (row.size) painter.drawText(QRect(230, y, 40, 18), Qt::AlignVCenter | Qt::AlignRight, *row.size);
    if (row.subtitle) {
      painter.setFont(small);
      painter.drawText(QRect(32, y + 18, 240, 14), Qt::AlignVCenter | Qt::AlignLeft, *row.subtitle);
    }
    y += height;
  }
  painter.end();
  return double(timer.nsecsElapsed());
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QWidget host;
  setWidgetTheme(&host, buildAppTheme(false, AppThemeContrast::standard, std::nullopt));
  const Data data = makeData();
  double best = 1e300;
  double baseline = 1e300;
  for (int round = 0; round < 7; ++round) {
    QList<TreeRow> shown;
    best = std::min(best, sidebarWork(data, host, shown));
    baseline = std::min(baseline, drawTextWork(shown, host));
  }
  std::printf("sidebar_rows: ratio %.2f\n", best / baseline);
  return 0;
}
