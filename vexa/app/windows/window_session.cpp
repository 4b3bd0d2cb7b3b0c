#include "vexa/app/windows/window_session.h"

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
                             AgentTerminals& terminals, std::optional<Json> markdown)
    : updatedAt(QDateTime::currentDateTime()),
      id_(std::move(id)),
      context_(context),
      native_(std::move(native)),
      changed_(changed),
      terminalPanel_(terminals, std::move(projectRoot), changed),
      markdown_(std::move(markdown)) {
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

WindowTrail* WindowSession::trail(const QString& workspaceId) const {
  for (const auto& [id, trail] : trails) {
    if (id == workspaceId) return trail.get();
  }
  return nullptr;
}

void WindowSession::show(const WindowContext& context) {
  WindowBloc* before = page(context_);
  WindowBloc* after = page(context);
  context_ = context;
  if (before && after && before != after) {
    before->handCiTo(*after);
    after->chatListWidth = before->chatListWidth;
  }
}

SavedWindow WindowSession::snapshot(bool closing) const {
  SavedWindow saved;
  saved.id = id_;
  saved.current = context_;
  for (const auto& [key, bloc] : pages) saved.pages.emplace_back(bloc->persisted());
  for (const auto& [id, trail] : trails) saved.trails.append({id, trail->snapshot()});
  saved.updatedAt = updatedAt;
  saved.closed = closing;
  saved.terminals = terminalPanel_.snapshot();
  saved.terminalHeight = terminalPanel_.height();
  return saved;
}

}  // namespace vexa
