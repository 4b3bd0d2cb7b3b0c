#include "vexa/shared/widgets/closed_preview_tabs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "vexa/core/platform/local_paths.h"
#include "vexa_chat/src/describe_error.h"
#include "vexa_ui/src/controls/app_glyphs.h"
#include "vexa_ui/src/controls/app_toast.h"

namespace vexa {

QString ClosedPreviewTabs::location(const PreviewTab& tab, const QString& worktree) {
  const QUrl& url = tab.url;
  if (url.scheme() == QLatin1String("file")) {
    const QString path = url.toLocalFile();
    if (LocalPaths::same(path, worktree)) return {};
    if (const auto inside = LocalPaths::inside(worktree, path)) return LocalPaths::portable(*inside);
    // Outside its worktree: the whole path.
    return path;
  }
  const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
  return url.host() + QLatin1Char(':') + QString::number(url.port(defaultPort)) + url.path();
}

ClosedPreviewTabs::ClosedPreviewTabs(RememberedPreviewTabs* previews, QString worktree, Wrap wrap, QWidget* parent)
    : QWidget(parent), previews_(previews), worktree_(std::move(worktree)), wrap_(std::move(wrap)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  connect(previews_, &RememberedPreviewTabs::changed, this, [this] { rebuild(); });
  rebuild();
}

namespace {
QCoro::Task<void> reopenWithToast(QPointer<QWidget> view, RememberedPreviewTabs* previews, PreviewTab tab) {
  try {
    co_await previews->reopen(std::move(tab));
  } catch (...) {
    if (!view) co_return;
    AppToast toast;
    toast.title = QStringLiteral("Preview did not open");
    toast.message = describeError(std::current_exception());
    toast.kind = AppToastKind::error;
    toast.duration = Millis(6000);
    showAppToast(view, toast);
  }
}
}  // namespace

void ClosedPreviewTabs::rebuild() {
  delete shown_;
  shown_ = nullptr;
  QList<QWidget*> rows;
  for (const PreviewTab& tab : previews_->tabs()) {
    if (tab.open || !LocalPaths::same(tab.worktree, worktree_)) continue;
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("closed-preview-tab"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* text = plainLabel(QStringLiteral("Closed · ") + location(tab, worktree_), 12, 400, TextRole::onSurface, row);
    text->setObjectName(QStringLiteral("closed-preview-location"));
    line->addWidget(text, 1);
    auto* open = new QPushButton(QStringLiteral("Open"), row);
    open->setProperty("variant", QStringLiteral("text"));
    open->setObjectName(QStringLiteral("closed-preview-open"));
    connect(open, &QPushButton::clicked, this, [this, tab] { reopenWithToast(QPointer<QWidget>(this), previews_, tab); });
    line->addWidget(open);
    rows << row;
  }
  rows_ = int(rows.size());
  setVisible(!rows.isEmpty());
  if (rows.isEmpty()) {
    setFixedHeight(0);
    return;
  }
  setMinimumHeight(0);
  setMaximumHeight(QWIDGETSIZE_MAX);
  QWidget* wrapped = wrap_ ? wrap_(rows) : nullptr;
  if (!wrapped) {
    wrapped = new QWidget;
    auto* column = new QVBoxLayout(wrapped);
    column->setContentsMargins(0, 0, 0, 0);
    for (QWidget* row : rows) column->addWidget(row);
  }
  wrapped->setParent(this);
  layout()->addWidget(wrapped);
  shown_ = wrapped;
}

}  // namespace vexa
