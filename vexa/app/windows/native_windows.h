#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

class QEvent;
class QVBoxLayout;

namespace vexa {

class AppCoordinator;
class RepositoryApp;
class SystemAppearanceWatcher;
class WindowGeometryStore;
class WindowSession;
struct RepositoryActions;
struct ThemeData;

// Hands one window's position to the platform's store.
void nativeSave(WindowGeometryStore& store, quint64 viewId, const QString& contextKey, const QString& windowId);

// What a window's content keeps between builds.
struct WindowContentState {
  QString lastTitle;
  // Workspace id to the key of that workspace's sessions panel, so each keeps its state while
  // the window switches between workspaces.
  QHash<QString, QString> sessionsPanelKeys;

  QString sessionsPanelKey(const QString& workspaceId);
};

// The content of one session's native window: the repository window for the current page with
// the window-level actions wired to the coordinator, the window's title and theme, and its focus
// reports. It rebuilds when the coordinator notifies and what the window shows has changed.
class WindowContent : public QWidget {
  Q_OBJECT

 public:
  // Without an appearance watcher the system's appearance counts as light, standard contrast.
  WindowContent(WindowSession& session, AppCoordinator& coordinator, SystemAppearanceWatcher* appearance = nullptr,
                QWidget* parent = nullptr);
  ~WindowContent() override;

  WindowSession& session() const { return *session_; }
  // The repository window shown now.
  RepositoryApp* app() const { return app_; }
  const WindowContentState& state() const { return state_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Shown;

  bool live() const;
  void refresh();
  void build();
  RepositoryActions actions();
  void updateTitle();
  void applyTheme();

  WindowSession* session_;
  QPointer<AppCoordinator> coordinator_;
  SystemAppearanceWatcher* appearance_;
  WindowContentState state_;
  std::unique_ptr<Shown> shown_;
  std::shared_ptr<const ThemeData> theme_;
  QVBoxLayout* layout_;
  RepositoryApp* app_ = nullptr;
};

}  // namespace vexa
