#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "vexa/app/restoration/saved_window.h"
#include "vexa/app/windows/native_window_port.h"
#include "vexa/app/windows/terminal_panel_bloc.h"
#include "vexa/app/windows/trail_holder.h"
#include "vexa/app/windows/window_bloc.h"
#include "vexa/app/windows/window_context.h"

namespace vexa {

class AgentTerminals;

// One workspace's navigation inside a window: the contexts visited, the position, and the
// trail's saved panel preferences.
class WindowTrail {
 public:
  WindowTrail(WindowContext first, std::function<void()> changed,
              const SavedTrail* saved = nullptr);
  ~WindowTrail();

  QList<WindowContext> contexts;
  int position = 0;
  TrailHolder sidebar;
  TrailHolder sessions;
  TrailHolder chats;
  TrailHolder activity;

  const WindowContext& current() const { return contexts[position]; }
  SavedTrail snapshot() const;
  void dispose();
};

using WindowTrailPtr = std::unique_ptr<WindowTrail>;
using WindowBlocPtr = VXBlocPtr<WindowBloc>;

// One open application window: what it shows, its kept pages, one trail per workspace, its
// terminal panel and its native window.
class WindowSession {
 public:
  WindowSession(WindowContext context, WindowBlocPtr bloc, std::unique_ptr<NativeWindowPort> native,
                QString id, std::function<void()> changed,
                std::function<QString(const QString&)> projectRoot, AgentTerminals& terminals,
                std::optional<Json> markdown = std::nullopt);
  ~WindowSession();

  const QString& id() const { return id_; }
  const WindowContext& context() const { return context_; }
  bool isViewer() const { return markdown_.has_value(); }
  WindowBloc& bloc() const;
  NativeWindowPort& native() const { return *native_; }
  TerminalPanelBloc& terminalPanel() { return terminalPanel_; }

  // Pages by context, in insertion order.
  std::vector<std::pair<WindowContext, WindowBlocPtr>> pages;
  // Trails by workspace id, in insertion order.
  std::vector<std::pair<QString, WindowTrailPtr>> trails;
  int navigation = 0;
  QDateTime updatedAt;

  WindowBloc* page(const WindowContext& context) const;
  WindowTrail* trail(const QString& workspaceId) const;
  WindowTrail& currentTrail() const { return *trail(context_.workspaceId); }

  // Makes another kept page current.
  void show(const WindowContext& context);
  SavedWindow snapshot(bool closing) const;

 private:
  QString id_;
  WindowContext context_;
  std::unique_ptr<NativeWindowPort> native_;
  std::function<void()> changed_;
  TerminalPanelBloc terminalPanel_;
  std::optional<Json> markdown_;
};

}  // namespace vexa
