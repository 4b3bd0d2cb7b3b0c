#include "vexa/features/repository/presentation/recovery_area.h"

#include <QApplication>
#include <QClipboard>
#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "vexa/app/windows/window_bloc.h"
#include "vexa/app/workspace/git_workspace.h"
#include "vexa_chat/src/describe_error.h"
#include "vexa_ui/src/controls/app_glyphs.h"

namespace vexa {

RecoveryArea::RecoveryArea(WindowBloc& bloc, RepositoryActions actions, QWidget* parent)
    : QWidget(parent), bloc_(&bloc), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("recovery-area"));
  setAutoFillBackground(true);
  auto* outer = new QVBoxLayout(this);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  auto* holder = new QWidget(scroll);
  auto* centre = new QHBoxLayout(holder);
  auto* column = new QWidget(holder);
  column->setMaximumWidth(680);
  centre->addWidget(column);
  auto* box = new QVBoxLayout(column);
  box->addWidget(plainLabel(QStringLiteral("Saved work is available"), 20, 600, TextRole::onSurface, column));
  notice_ = plainLabel(bloc.unavailableReason.value_or(QString()), 13, 400, TextRole::onSurface, column);
  notice_->setWordWrap(true);
  box->addWidget(notice_);
  const WindowContext& context = bloc.context();
  auto* where = plainLabel(context.path.value_or(context.workspaceId), 13, 400, TextRole::secondary, column);
  where->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  box->addWidget(where);
  box->addWidget(plainLabel(QStringLiteral("Saved commit draft"), 12, 600, TextRole::secondary, column));
  draft_ = new QPlainTextEdit(column);
  draft_->setAccessibleName(QStringLiteral("Saved commit draft"));
  draft_->setPlainText(bloc.commitDraft());
  const int line = draft_->fontMetrics().lineSpacing();
  draft_->setMinimumHeight(4 * line + 12);
  draft_->setMaximumHeight(10 * line + 12);
  connect(draft_, &QPlainTextEdit::textChanged, this, [this] { bloc_->setCommitDraft(draft_->toPlainText()); });
  box->addWidget(draft_);
  auto* buttons = new QHBoxLayout();
  auto* retry = new QPushButton(QStringLiteral("Retry original repository"), column);
  connect(retry, &QPushButton::clicked, this, [this] {
    if (actions_.retryRestoration) actions_.retryRestoration();
  });
  auto* copy = new QPushButton(QStringLiteral("Copy draft"), column);
  connect(copy, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(draft_->toPlainText()); });
  auto* other = new QPushButton(QStringLiteral("Open another repository"), column);
  other->setProperty("variant", QStringLiteral("text"));
  other->setEnabled(actions_.pickRepositoryFolder && actions_.openRepositoryHere);
  connect(other, &QPushButton::clicked, this, [this] {
    [](RepositoryActions actions) -> QCoro::Task<void> {
      const std::optional<QString> folder = co_await actions.pickRepositoryFolder();
      if (folder) co_await actions.openRepositoryHere(*folder);
    }(actions_);
  });
  buttons->addWidget(retry);
  buttons->addWidget(copy);
  // A known project whose folder moved: point it at the new folder and open that here.
  std::optional<ProjectProfile> project;
  if (actions_.workspace) project = actions_.workspace->projectForPath(context.path);
  if (project && actions_.pickRepositoryFolder && actions_.openRepositoryHere) {
    locate_ = new QPushButton(QStringLiteral("Locate moved folder…"), column);
    locate_->setObjectName(QStringLiteral("locate-moved-folder"));
    const QString projectId = project->id;
    connect(locate_, &QPushButton::clicked, this, [this, projectId] { locateMovedFolder(projectId); });
    buttons->addWidget(locate_);
  }
  buttons->addWidget(other);
  buttons->addStretch(1);
  box->addLayout(buttons);
  box->addStretch(1);
  scroll->setWidget(holder);
}

QCoro::Task<void> RecoveryArea::locateMovedFolder(QString projectId) {
  if (!locate_->isEnabled()) co_return;
  QPointer<RecoveryArea> self(this);
  RepositoryActions actions = actions_;
  locate_->setEnabled(false);
  try {
    const std::optional<QString> folder = co_await actions.pickRepositoryFolder();
    if (folder) {
      const ProjectProfile moved = co_await actions.workspace->relocateProject(projectId, *folder);
      co_await actions.openRepositoryHere(moved.path);
    }
  } catch (...) {
    if (self) self->notice_->setText(describeError(std::current_exception()));
  }
  if (self) self->locate_->setEnabled(true);
}

QString RecoveryArea::notice() const { return notice_->text(); }

}  // namespace vexa
