#include "vexa/app/windows/window_session.h"

#include "vexa/app/windows/native_window_port.h"
#include "vexa/app/windows/window_bloc.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {

WindowSession::WindowSession(Parts parts)
    : updatedAt(QDateTime::currentDateTime()),
      id_(std::move(parts.id)),
      markdown_(std::move(parts.markdown)),
      context_(std::move(parts.context)),
      native_(std::move(parts.native)),
      terminals_(std::move(parts.terminals)) {
  if (!parts.bloc) throw StateError(QStringLiteral("A window needs the state of its first page."));
  pages_.emplace_back(context_, std::move(parts.bloc));
  WindowTrail first;
  first.contexts.append(context_);
  trails_.emplace_back(context_.workspaceId, std::move(first));
}

WindowSession::~WindowSession() = default;

WindowBloc* WindowSession::page(const WindowContext& context) const {
  for (const auto& [key, bloc] : pages_) {
    if (key == context) return bloc.get();
  }
  return nullptr;
}

WindowBloc& WindowSession::bloc() const { return *page(context_); }

void WindowSession::addPage(const WindowContext& context, VXBlocPtr<WindowBloc> bloc) {
  for (auto& [key, kept] : pages_) {
    if (key == context) {
      kept = std::move(bloc);
      return;
    }
  }
  pages_.emplace_back(context, std::move(bloc));
}

void WindowSession::removePage(const WindowContext& context) {
  if (context == context_) return;
  std::erase_if(pages_, [&context](const auto& entry) { return entry.first == context; });
}

QList<WindowContext> WindowSession::pages() const {
  QList<WindowContext> result;
  for (const auto& entry : pages_) result.append(entry.first);
  return result;
}

WindowTrail* WindowSession::trailOf(const QString& workspaceId) {
  for (auto& [id, trail] : trails_) {
    if (id == workspaceId) return &trail;
  }
  return nullptr;
}

WindowTrail& WindowSession::trail() {
  if (WindowTrail* found = trailOf(context_.workspaceId)) return *found;
  WindowTrail fresh;
  fresh.contexts.append(context_);
  trails_.emplace_back(context_.workspaceId, std::move(fresh));
  return trails_.back().second;
}

void WindowSession::show(const WindowContext& context) {
  WindowBloc* from = page(context_);
  WindowBloc* to = page(context);
  context_ = context;
  if (from && to && from != to) {
    from->handCiTo(*to);
    to->chatListWidth = from->chatListWidth;
  }
}

SavedWindow WindowSession::snapshot(bool closing) const {
  SavedWindow saved;
  saved.id = id_;
  saved.current = context_;
  for (const auto& entry : pages_) saved.pages.append(entry.second->persisted());
  for (const auto& [workspaceId, trail] : trails_) {
    SavedTrail kept;
    kept.contexts = trail.contexts;
    kept.position = trail.position;
    kept.sidebar = trail.sidebar;
    kept.sessions = trail.sessions;
    kept.chats = trail.chats;
    kept.activity = trail.activity;
    saved.trails.append({workspaceId, std::move(kept)});
  }
  saved.updatedAt = updatedAt;
  saved.closed = closing;
  if (terminals_) {
    saved.terminals = terminals_->snapshot();
    saved.terminalHeight = terminals_->height();
  }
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
