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
#include "vexa/app/windows/window_context.h"
#include "vexa_ui/src/state/vx_bloc.h"

namespace vexa {

class NativeWindowPort;
class WindowBloc;

// The terminal panel of a window, as far as saving it goes.
class WindowTerminalPanel {
 public:
  virtual ~WindowTerminalPanel() = default;
  virtual QList<Json> snapshot() const = 0;
  virtual double height() const = 0;
};

// One workspace's navigation in one window: its pages in order, the position, and the panel
// states kept with it (raw until their panels exist).
struct WindowTrail {
  QList<WindowContext> contexts;
  int position = 0;
  std::optional<Json> sidebar;
  std::optional<Json> sessions;
  std::optional<Json> chats;
  std::optional<Json> activity;
};

// One open application window: its id, the page it shows, one state per page it keeps, one trail
// per workspace it has shown, its terminal panel and its native window.
class WindowSession {
 public:
  struct Parts {
    QString id;
    WindowContext context;
    VXBlocPtr<WindowBloc> bloc;
    std::shared_ptr<NativeWindowPort> native;
    std::shared_ptr<WindowTerminalPanel> terminals;  // none: nothing to save
    std::optional<MarkdownWindowRequest> markdown;
  };

  explicit WindowSession(Parts parts);
  ~WindowSession();

  const QString& id() const { return id_; }
  const std::optional<MarkdownWindowRequest>& markdown() const { return markdown_; }
  const WindowContext& context() const { return context_; }
  NativeWindowPort& native() const { return *native_; }
  WindowTerminalPanel* terminals() const { return terminals_.get(); }

  // Raised by every navigation, so an older, slower request for the window is dropped.
  int navigationCounter = 0;
  QDateTime updatedAt;

  // The state of the current page (always present).
  WindowBloc& bloc() const;
  WindowBloc* page(const WindowContext& context) const;
  // Keeps the page's state; replaces one kept for the same page.
  void addPage(const WindowContext& context, VXBlocPtr<WindowBloc> bloc);
  // Drops a page's state; never the current page's.
  void removePage(const WindowContext& context);
  QList<WindowContext> pages() const;

  // The current workspace's trail (made on first use).
  WindowTrail& trail();
  WindowTrail* trailOf(const QString& workspaceId);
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
  std::optional<MarkdownWindowRequest> markdown_;
  WindowContext context_;
  std::shared_ptr<NativeWindowPort> native_;
  std::shared_ptr<WindowTerminalPanel> terminals_;
  std::vector<std::pair<WindowContext, VXBlocPtr<WindowBloc>>> pages_;
  std::vector<std::pair<QString, WindowTrail>> trails_;
};

// The window's title: for a Markdown viewer the file's name and " · vexa"; otherwise the
// workspace's name ("Removed workspace" when it is gone), " · " and the page's label.
QString windowTitle(const WindowSession& session, const std::optional<QString>& workspaceName);

}  // namespace vexa
