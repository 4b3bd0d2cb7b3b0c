#include "vexa/app/windows/window_session.h"

#include "vexa_chat/src/base/failure.h"

namespace vexa {

WindowTrail::WindowTrail(WindowContext first, std::function<void()> changed, const SavedTrail* saved)
    : contexts{std::move(first)},
      sidebar(saved ? saved->sidebar : std::nullopt, changed),
      sessions(saved ? saved->sessions : std::nullopt, changed),
      chats(saved ? saved->chats : std::nullopt, changed),
      activity(saved ? saved->activity : std::nullopt, changed) {}

WindowTrail::~WindowTrail() = default;

SavedTrail WindowTrail::snapshot() const {
  return SavedTrail{contexts,         position,      sidebar.value(), sessions.value(),
                    chats.value(),    activity.value()};
}

void WindowTrail::dispose() {
  sidebar.dispose();
  sessions.dispose();
  chats.dispose();
  activity.dispose();
}

WindowSession::WindowSession(WindowContext context, WindowBlocPtr bloc,
                             std::unique_ptr<NativeWindowPort> native, QString id,
                             std::function<void()> changed,
                             std::function<QString(const QString&)> projectRoot,
                             AgentTerminals& terminals, std::optional<MarkdownWindowRequest> markdown)
    : updatedAt(QDateTime::currentDateTime()),
      id_(std::move(id)),
      context_(context),
      native_(std::move(native)),
      changed_(changed),
      terminalPanel_(terminals, std::move(projectRoot), changed),
      markdown_(std::move(markdown)) {
  if (!bloc) throw StateError(QStringLiteral("A window needs the state of its first page."));
  pages.push_back({context, std::move(bloc)});
  trails.push_back({context.workspaceId, std::make_unique<WindowTrail>(context, changed)});
}

WindowSession::~WindowSession() = default;

WindowBloc* WindowSession::page(const WindowContext& context) const {
  for (const auto& [key, bloc] : pages) {
    if (key == context) return bloc.get();
  }
  return nullptr;
}

WindowBloc& WindowSession::bloc() const { return *page(context_); }

void WindowSession::addPage(const WindowContext& context, WindowBlocPtr bloc) {
  for (auto& [key, kept] : pages) {
    if (key == context) {
      kept = std::move(bloc);
      return;
    }
  }
  pages.emplace_back(context, std::move(bloc));
}

void WindowSession::removePage(const WindowContext& context) {
  if (context == context_) return;
  std::erase_if(pages, [&context](const auto& entry) { return entry.first == context; });
}

WindowTrail* WindowSession::trailOf(const QString& workspaceId) const {
  for (const auto& [id, trail] : trails) {
    if (id == workspaceId) return trail.get();
  }
  return nullptr;
}

WindowTrail& WindowSession::trail() {
  if (WindowTrail* found = trailOf(context_.workspaceId)) return *found;
  trails.push_back({context_.workspaceId, std::make_unique<WindowTrail>(context_, changed_)});
  return *trails.back().second;
}

void WindowSession::show(const WindowContext& context) {
  WindowBloc* before = page(context_);
  WindowBloc* after = page(context);
  context_ = context;
  if (before && after && before != after) {
    before->handCiTo(*after);
    after->panes.chatListWidth = before->panes.chatListWidth;
  }
}

SavedWindow WindowSession::snapshot(bool closing) const {
  SavedWindow saved;
  saved.id = id_;
  saved.current = context_;
  for (const auto& [key, bloc] : pages) saved.pages.append(bloc->persisted());
  for (const auto& [id, trail] : trails) saved.trails.append({id, trail->snapshot()});
  saved.updatedAt = updatedAt;
  saved.closed = closing;
  saved.terminals = terminalPanel_.snapshot();
  saved.terminalHeight = terminalPanel_.height();
  return saved;
}

QString windowTitle(const WindowSession& session, const std::optional<QString>& workspaceName) {
  if (session.markdown()) {
    QString path = session.markdown()->path;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path.section(QLatin1Char('/'), -1) + QStringLiteral(" · vexa");
  }
  return workspaceName.value_or(QStringLiteral("Removed workspace")) + QStringLiteral(" · ") +
         session.context().label();
}

}  // namespace vexa
