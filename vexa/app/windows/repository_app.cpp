#include "vexa/app/windows/repository_app.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QShortcut>
#include <QStackedLayout>
#include <QStringList>
#include <QVBoxLayout>

#include "vexa/app/windows/markdown_window_factory.h"
#include "vexa/app/windows/repository_page_factory.h"
#include "vexa/app/windows/window_bloc.h"
#include "vexa/app/workspace/git_workspace.h"
#include "vexa_ui/src/controls/app_toast.h"
#include "vexa_ui/src/theme/text_size_scope.h"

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

QList<RepositoryApp::Binding> RepositoryApp::bindings() {
  QList<Binding> out;
  auto both = [&out](QKeyCombination key, const QString& command) {
    out.append({QKeySequence(QKeyCombination(Qt::MetaModifier | key.keyboardModifiers(), key.key())), command});
    out.append({QKeySequence(QKeyCombination(Qt::ControlModifier | key.keyboardModifiers(), key.key())), command});
  };
  out.append({QKeySequence(Qt::CTRL | Qt::Key_QuoteLeft), QStringLiteral("terminal")});
  both(QKeyCombination(Qt::Key_K), QStringLiteral("jump"));
  both(QKeyCombination(Qt::ShiftModifier, Qt::Key_J), QStringLiteral("jump"));
  both(QKeyCombination(Qt::ShiftModifier, Qt::Key_I), QStringLiteral("waiting"));
  both(QKeyCombination(Qt::Key_O), QStringLiteral("open"));
  both(QKeyCombination(Qt::Key_Comma), QStringLiteral("settings"));
  both(QKeyCombination(Qt::Key_W), QStringLiteral("close"));
  both(QKeyCombination(Qt::Key_R), QStringLiteral("refresh"));
  out.append({QKeySequence(Qt::Key_F5), QStringLiteral("refresh")});
  out.append({QKeySequence(Qt::Key_F7), QStringLiteral("nextHunk")});
  out.append({QKeySequence(Qt::SHIFT | Qt::Key_F7), QStringLiteral("previousHunk")});
  both(QKeyCombination(Qt::Key_F), QStringLiteral("filter"));
  both(QKeyCombination(Qt::ShiftModifier, Qt::Key_F), QStringLiteral("searchChats"));
  // Enter on the main keys and on the keypad, whatever Num Lock says.
  both(QKeyCombination(Qt::Key_Return), QStringLiteral("commit"));
  both(QKeyCombination(Qt::Key_Enter), QStringLiteral("commit"));
  both(QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter), QStringLiteral("commit"));
  return out;
}

RepositoryApp::RepositoryApp(WindowBloc& bloc, RepositoryActions actions, quint64 viewId,
                             TerminalPanelBloc& terminalPanel, std::optional<MarkdownWindowRequest> markdown,
                             QWidget* parent)
    : QWidget(parent),
      bloc_(&bloc),
      actions_(std::move(actions)),
      viewId_(viewId),
      terminalPanel_(&terminalPanel),
      markdown_(std::move(markdown)) {
  // The window carries the theme; the content paints its background from it.
  setAutoFillBackground(true);
  // The parts' sizes are logical pixels: the root's font is 13 pixels, which the text scale multiplies.
  QFont root = font();
  root.setPixelSize(13);
  setFont(root);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* home = new QWidget();
  stack_ = new QStackedLayout(home);
  toasts_ = new AppToastController(systemClock(), this);
  auto* layer = new AppToastLayer(toasts_, home);
  GitWorkspace* workspace = actions_.workspace;
  std::optional<double> stored = workspace ? workspace->settings().textScale : std::nullopt;
  scope_ = new TextSizeScope(
      stored,
      [workspace](int direction, double systemScale) {
        if (workspace) workspace->stepTextScale(direction, systemScale);
      },
      [workspace] {
        if (workspace) workspace->setTextScale(std::nullopt);
      },
      layer, this);
  outer->addWidget(scope_);
  if (workspace) {
    QPointer<TextSizeScope> scope(scope_);
    connect(workspace, &GitWorkspace::workspaceChanged, scope_, [scope, workspace] {
      if (scope) scope->setStoredScale(workspace->settings().textScale);
    });
  }

  auto* shown = new QWidget();
  auto* layout = new QVBoxLayout(shown);
  name_ = new QLabel(shown);
  notice_ = new QLabel(shown);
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
    page_ = markdownViewerMaker()(MarkdownViewerWindowRequest{*markdown_, actions_.closeWindow, shown});
  } else if ((context.path || bloc.unavailableReason) && !markdown_ && actions_.workspace && repositoryPageMaker()) {
    page_ = repositoryPageMaker()(RepositoryPageRequest{bloc, actions_, shown});
  }
  if (page_) {
    layout->setContentsMargins(0, 0, 0, 0);
    name_->hide();
    notice_->hide();
    layout->addWidget(page_, 1);
  }
  stack_->addWidget(shown);

  // The window's keys hold for the page, not for dialogs over it. A viewer window has keys of its
  // own; the same keys bound twice would fire neither.
  if (markdown_) return;
  for (const Binding& binding : bindings()) {
    auto* key = new QShortcut(binding.keys, this);
    key->setContext(Qt::WindowShortcut);
    key->setAutoRepeat(true);
    const QString command = binding.command;
    connect(key, &QShortcut::activated, this, [this, command] { runCommand(command); });
  }
}

void RepositoryApp::runCommand(const QString& command) {
  if (command == QStringLiteral("close")) {
    if (actions_.closeWindow) actions_.closeWindow();
    return;
  }
  if (page_) QMetaObject::invokeMethod(page_, "command", Q_ARG(QString, command));
}

QString RepositoryApp::shownName() const { return name_->text(); }

QString RepositoryApp::shownNotice() const { return notice_->isHidden() ? QString() : notice_->text(); }

}  // namespace vexa
