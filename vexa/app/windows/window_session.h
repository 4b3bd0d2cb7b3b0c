#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "vexa/app/di/app_services.h"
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

// One open application window: its id, the page it shows, one state per page it keeps, one trail
// per workspace it has shown, its terminal panel and its native window.
class WindowSession {
 public:
  WindowSession(WindowContext context, WindowBlocPtr bloc, std::unique_ptr<NativeWindowPort> native,
                QString id, std::function<void()> changed,
                std::function<QString(const QString&)> projectRoot, AgentTerminals& terminals,
                std::optional<MarkdownWindowRequest> markdown = std::nullopt);
  ~WindowSession();

  const QString& id() const { return id_; }
  const WindowContext& context() const { return context_; }
  const std::optional<MarkdownWindowRequest>& markdown() const { return markdown_; }
  bool isViewer() const { return markdown_.has_value(); }
  NativeWindowPort& native() const { return *native_; }
  TerminalPanelBloc& terminalPanel() { return terminalPanel_; }
  const TerminalPanelBloc& terminalPanel() const { return terminalPanel_; }

  // Pages by context, in insertion order.
  std::vector<std::pair<WindowContext, WindowBlocPtr>> pages;
  // Trails by workspace id, in insertion order.
  std::vector<std::pair<QString, WindowTrailPtr>> trails;
  // Raised by every navigation, so an older, slower request for the window is dropped.
  int navigationCounter = 0;
  QDateTime updatedAt;

  // The state of the current page (always present).
  WindowBloc& bloc() const;
  WindowBloc* page(const WindowContext& context) const;
  // Keeps the page's state; replaces one kept for the same page.
  void addPage(const WindowContext& context, WindowBlocPtr bloc);
  // Drops a page's state; never the current page's.
  void removePage(const WindowContext& context);

  // The current workspace's trail (made on first use).
  WindowTrail& trail();
  WindowTrail* trailOf(const QString& workspaceId) const;
  int position() { return trail().position; }
  void setPosition(int position) { trail().position = position; }
  bool canBack() { return trail().position > 0; }
  bool canForward() { return trail().position + 1 < trail().contexts.size(); }

  // Makes a kept page current. The old page hands its CI state to the new one, and the chat
  // list keeps its width across the pages of the window.
  void show(const WindowContext& context);
  // The window as the archive keeps it; `closing` only for the window being closed.
  SavedWindow snapshot(bool closing) const;

 private:
  QString id_;
  WindowContext context_;
  std::unique_ptr<NativeWindowPort> native_;
  std::function<void()> changed_;
  TerminalPanelBloc terminalPanel_;
  std::optional<MarkdownWindowRequest> markdown_;
};

// The window's title: for a Markdown viewer the file's name and " · vexa"; otherwise the
// workspace's name ("Removed workspace" when it is gone), " · " and the page's label.
QString windowTitle(const WindowSession& session, const std::optional<QString>& workspaceName);

}  // namespace vexa
