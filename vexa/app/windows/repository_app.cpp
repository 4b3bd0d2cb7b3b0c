#include "vexa/app/windows/repository_app.h"

#include <QFileInfo>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

#include "vexa/app/windows/markdown_window_factory.h"
#include "vexa/app/windows/repository_page_factory.h"
#include "vexa/app/windows/window_bloc.h"

namespace vexa {

namespace {

QString nameOf(const WindowContext& context, const std::optional<MarkdownWindowRequest>& markdown,
               const RepositoryActions& actions) {
  if (markdown) {
    QString path = markdown->path;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path.section(QLatin1Char('/'), -1);
  }
  if (context.path) return QFileInfo(*context.path).fileName();
  // The home window names its workspace as the user named it.
  std::optional<QString> name;
  if (actions.workspaceName) name = actions.workspaceName(context.workspaceId);
  return name.value_or(context.workspaceId);
}

}  // namespace

RepositoryApp::RepositoryApp(WindowBloc& bloc, RepositoryActions actions, quint64 viewId,
                             TerminalPanelBloc& terminalPanel, std::optional<MarkdownWindowRequest> markdown,
                             QWidget* parent)
    : QWidget(parent),
      bloc_(&bloc),
      actions_(std::move(actions)),
      viewId_(viewId),
      terminalPanel_(&terminalPanel),
      markdown_(std::move(markdown)),
      name_(new QLabel(this)),
      notice_(new QLabel(this)) {
  // The window carries the theme; the content paints its background from it.
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(notice_);
  layout->addWidget(name_, 1, Qt::AlignCenter);
  name_->setText(nameOf(bloc.context(), markdown_, actions_));
  QStringList notices;
  if (actions_.notice) notices.append(*actions_.notice);
  if (actions_.saveProblem) notices.append(*actions_.saveProblem);
  notice_->setWordWrap(true);
  notice_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  notice_->setText(notices.join(QLatin1Char('\n')));
  notice_->setHidden(notices.isEmpty());
  const WindowContext& context = bloc.context();
  if (markdown_ && markdownViewerMaker()) {
    page_ = markdownViewerMaker()(MarkdownViewerWindowRequest{*markdown_, actions_.closeWindow, this});
  } else if ((context.path || bloc.unavailableReason) && !markdown_ && actions_.workspace && repositoryPageMaker()) {
    page_ = repositoryPageMaker()(RepositoryPageRequest{bloc, actions_, this});
  }
  if (page_) {
    layout->setContentsMargins(0, 0, 0, 0);
    name_->hide();
    notice_->hide();
    layout->addWidget(page_, 1);
  }
}

QString RepositoryApp::shownName() const { return name_->text(); }

QString RepositoryApp::shownNotice() const { return notice_->isHidden() ? QString() : notice_->text(); }

}  // namespace vexa
