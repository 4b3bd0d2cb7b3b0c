#include "vexa/app/windows/native_windows.h"

#include <QClipboard>
#include <QCoroTask>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include "vexa/app/windows/app_coordinator.h"
#include "vexa/app/windows/coordinator_workspace.h"
#include "vexa/app/windows/repository_actions.h"
#include "vexa/app/windows/repository_app.h"
#include "vexa/app/windows/window_session.h"
#include "vexa/core/theme/theme_choices.h"
#include "vexa_ui/src/theme/app_theme.h"
#include "vexa_ui/src/theme/system_appearance.h"

namespace vexa {

namespace {

using Coordinator = QPointer<AppCoordinator>;

QCoro::Task<void> nothing() { co_return; }

// Every page's unsent commit draft, headed by its workspace and path.
QString windowDrafts(const WindowSession& session) {
  QStringList parts;
  for (const auto& [context, page] : session.pages) {
    if (page->commitDraft().isEmpty()) continue;
    parts.append(context.workspaceId + QStringLiteral(" · ") + context.path.value_or(QString()) +
                 QLatin1Char('\n') + page->commitDraft());
  }
  return parts.join(QStringLiteral("\n\n"));
}

QCoro::Task<void> openInNewWindow(Coordinator coordinator, WindowSession* session, QString path) {
  if (!coordinator) co_return;
  const QString workspaceId = session->context().workspaceId;
  const QString opened = co_await coordinator->workspace().openRepository(path, workspaceId);
  if (!coordinator) co_return;
  const WindowContext context{workspaceId, opened, {}};
  co_await coordinator->open(context, std::nullopt, true);
}

QCoro::Task<void> showWorkspace(Coordinator coordinator, WindowSession* session, QString workspaceId) {
  if (!coordinator) co_return;
  co_await coordinator->showWorkspace(session, workspaceId);
}

QCoro::Task<void> reopenWindow(Coordinator coordinator, QString id) {
  if (!coordinator) co_return;
  co_await coordinator->reopen(id);
}

QCoro::Task<void> openChange(Coordinator coordinator, WindowSession* session, GitChange change) {
  if (!coordinator || !coordinator->windows().contains(session)) co_return;
  const WindowContext current = session->context();
  // A change belongs to a repository: a home page has none to open it in.
  if (!current.path) co_return;
  const WindowContext context{current.workspaceId, current.path, std::move(change)};
  co_await coordinator->open(context);
}

}  // namespace

void nativeSave(WindowGeometryStore& store, quint64 viewId, const QString& contextKey, const QString& windowId) {
  store.saveGeometry(viewId, contextKey, windowId);
}

QString WindowContentState::sessionsPanelKey(const QString& workspaceId) {
  auto found = sessionsPanelKeys.constFind(workspaceId);
  if (found != sessionsPanelKeys.constEnd()) return *found;
  const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
  sessionsPanelKeys.insert(workspaceId, key);
  return key;
}

// What the current build shows; a build is replaced only when this changes.
struct WindowContent::Shown {
  WindowBloc* page = nullptr;
  QString contextKey;
  bool canBack = false;
  bool canForward = false;
  std::optional<QString> notice;
  std::optional<QString> saveProblem;
  QList<SavedWindow> savedWindows;
  TrailHolder* sidebar = nullptr;
  TrailHolder* sessions = nullptr;
  TrailHolder* chats = nullptr;
  TrailHolder* activity = nullptr;
  std::optional<QuitWait> quitWait;
  std::optional<QString> quitNotice;
  std::optional<QStringList> closeWait;
  std::optional<QString> unavailable;
  bool operator==(const Shown&) const = default;
};

WindowContent::WindowContent(WindowSession& session, AppCoordinator& coordinator,
                             SystemAppearanceWatcher* appearance, QWidget* parent)
    : QWidget(parent),
      session_(&session),
      coordinator_(&coordinator),
      appearance_(appearance),
      layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  connect(&coordinator, &AppCoordinator::changed, this, &WindowContent::refresh);
  connect(&coordinator.workspace(), &WindowWorkspace::changed, this, &WindowContent::applyTheme);
  if (appearance_) connect(appearance_, &SystemAppearanceWatcher::changed, this, &WindowContent::applyTheme);
  if (QWidget* window = session.native().window()) window->installEventFilter(this);
  build();
  updateTitle();
  applyTheme();
}

WindowContent::~WindowContent() = default;

bool WindowContent::live() const { return coordinator_ && coordinator_->windows().contains(session_); }

bool WindowContent::eventFilter(QObject* watched, QEvent* event) {
  // Only this window's own activation counts: another window's leaves this session alone.
  if (event->type() == QEvent::WindowActivate && live() && watched == session_->native().window()) {
    coordinator_->activated(session_);
  }
  return QWidget::eventFilter(watched, event);
}

void WindowContent::refresh() {
  // A window that left the list keeps its last build until its native window goes.
  if (!live()) return;
  build();
  updateTitle();
  applyTheme();
}

void WindowContent::build() {
  WindowSession& session = *session_;
  AppCoordinator& coordinator = *coordinator_;
  WindowTrail& trail = session.trail();
  Shown shown{.page = &session.bloc(),
              .contextKey = session.context().key(),
              .canBack = session.canBack(),
              .canForward = session.canForward(),
              .notice = coordinator.workspace().notice(),
              .saveProblem = coordinator.notice(),
              .savedWindows = coordinator.savedWindows(),
              .sidebar = &trail.sidebar,
              .sessions = &trail.sessions,
              .chats = &trail.chats,
              .activity = &trail.activity,
              .quitWait = coordinator.quitWait(),
              .quitNotice = coordinator.quitNotice(),
              .closeWait = coordinator.closeWait(&session),
              .unavailable = session.bloc().unavailableReason};
  if (shown_ && *shown_ == shown && app_) return;
  // A viewer window keeps its viewer (history, scroll places) for as long as it lives.
  if (app_ && session.isViewer()) return;
  shown_ = std::make_unique<Shown>(std::move(shown));
  auto* app = new RepositoryApp(session.bloc(), actions(), session.native().viewId(), session.terminalPanel(),
                                session.markdown(), this);
  if (RepositoryApp* old = app_) {
    // The old build may be on the stack (its own action led here): it goes after this event.
    layout_->removeWidget(old);
    old->hide();
    old->deleteLater();
  }
  app_ = app;
  layout_->addWidget(app_);
}

RepositoryActions WindowContent::actions() {
  WindowSession* session = session_;
  Coordinator coordinator = coordinator_;
  const Shown& shown = *shown_;
  RepositoryActions actions;
  actions.notice = shown.notice;
  actions.workspace = coordinator->workspace().liveWorkspace();
  actions.openRepositoryHere = [coordinator, session](QString path) -> QCoro::Task<void> {
    if (!coordinator) return nothing();
    return coordinator->openRepository(session, std::move(path));
  };
  actions.openRepositoryInNewWindow = [coordinator, session](QString path) {
    return openInNewWindow(coordinator, session, std::move(path));
  };
  if (shown.canBack) {
    actions.back = [coordinator, session] {
      if (coordinator) coordinator->back(session);
    };
  }
  if (shown.canForward) {
    actions.forward = [coordinator, session] {
      if (coordinator) coordinator->forward(session);
    };
  }
  actions.switchWorkspace = [coordinator, session](QString workspaceId) {
    return showWorkspace(coordinator, session, std::move(workspaceId));
  };
  actions.savedWindows = shown.savedWindows;
  actions.workspaceName = [coordinator](const QString& workspaceId) -> std::optional<QString> {
    if (!coordinator) return std::nullopt;
    return coordinator->workspace().workspaceName(workspaceId);
  };
  actions.reopen = [coordinator](QString id) { return reopenWindow(coordinator, std::move(id)); };
  actions.isOpen = [coordinator](const QString& id) { return coordinator && coordinator->isOpen(id); };
  actions.forget = [coordinator](QStringList ids) -> QCoro::Task<void> {
    if (!coordinator) return nothing();
    return coordinator->forget(std::move(ids));
  };
  actions.saveProblem = shown.saveProblem;
  actions.retrySaving = [coordinator]() -> QCoro::Task<bool> {
    if (!coordinator) {
      auto refused = []() -> QCoro::Task<bool> { co_return false; };
      return refused();
    }
    return coordinator->flush();
  };
  actions.copyDrafts = [coordinator, session] {
    if (!coordinator) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(windowDrafts(*session));
  };
  actions.retryRestoration = [coordinator, session]() -> QCoro::Task<void> {
    if (!coordinator) return nothing();
    return coordinator->retryRestoration(session);
  };
  actions.home = [coordinator, session] {
    if (coordinator) coordinator->navigate(session, WindowContext{session->context().workspaceId, {}, {}});
  };
  actions.openChange = [coordinator, session](GitChange change) {
    return openChange(coordinator, session, std::move(change));
  };
  actions.closeWindow = [coordinator, session] {
    if (coordinator) coordinator->closeSession(session);
  };
  actions.sidebar = shown.sidebar;
  actions.sessions = shown.sessions;
  actions.chats = shown.chats;
  actions.activity = shown.activity;
  actions.sessionsPanelKey = state_.sessionsPanelKey(session->context().workspaceId);
  actions.quitQuestions = &coordinator->quitQuestions();
  actions.quitWait = shown.quitWait;
  actions.quitNow = [coordinator] {
    if (coordinator) coordinator->quitNow();
  };
  actions.cancelQuit = [coordinator] {
    if (coordinator) coordinator->cancelQuit();
  };
  actions.quitNotice = shown.quitNotice;
  actions.closeWait = shown.closeWait;
  actions.keepOpen = [coordinator, session] {
    if (coordinator) coordinator->keepOpen(session);
  };
  return actions;
}

void WindowContent::updateTitle() {
  NativeWindowPort& native = session_->native();
  const WindowContext context = session_->context();
  const QString title = vexa::windowTitle(*session_, coordinator_->workspace().workspaceName(context.workspaceId));
  if ((native.context == context && title == state_.lastTitle) || native.destroyed()) return;
  state_.lastTitle = title;
  native.context = context;
  QPointer<WindowContent> self(this);
  WindowSession* session = session_;
  QTimer::singleShot(0, [self, session, context, title] {
    if (!self) return;
    NativeWindowPort& native = session->native();
    if (native.destroyed() || !(native.context == context)) return;
    native.setTitle(title);
  });
}

void WindowContent::applyTheme() {
  if (!coordinator_) return;
  QWidget* window = session_->native().window();
  if (!window) return;
  const SystemAppearance system = appearance_ ? appearance_->current() : SystemAppearance{};
  const CoordinatorWorkspace& workspace = coordinator_->workspace();
  const ThemePreference brightness = workspace.theme();
  const bool dark =
      brightness == ThemePreference::dark || (brightness == ThemePreference::system && system.dark);
  ThemeRef theme = buildAppTheme(dark, selectedContrast(workspace.contrast(), system.highContrast), std::nullopt);
  if (theme == theme_) return;
  theme_ = theme;
  setWidgetTheme(window, std::move(theme));
}

}  // namespace vexa
