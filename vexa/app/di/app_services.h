#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "vexa_ui/src/markdown/markdown_view.h"

class QWidget;

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

class AppErrorLog;
class CrashReports;
class ImageClipboard;
class OpenInApps;
class PipelineController;

// What a Markdown viewer window is opened on: the viewer's inputs, and the scroll offset (logical
// pixels) of the view it opens in.
struct MarkdownWindowRequest {
  QString path;
  std::optional<QString> folder;
  MarkdownView view = MarkdownView::preview;
  std::optional<int> line;
  std::optional<QString> anchor;
  int offset = 0;
  bool operator==(const MarkdownWindowRequest&) const = default;
};

// The services every window's views reach, made once by the service container. Fields keep
// their fixed order; services join in their place as they are built. Makers answer a new
// instance on each call.
struct AppServices {
  std::shared_ptr<ImageClipboard> imageClipboard;
  std::function<std::unique_ptr<PipelineController>()> pipelineController;
  CrashReports* crashReports = nullptr;
  AppErrorLog* errorLog = nullptr;
  // The installed editors, terminals and file manager; the first scan starts with the container.
  std::shared_ptr<OpenInApps> openInApps;

  // The record of views under no scope: only what a stand-alone screen can make on its own.
  static std::shared_ptr<const AppServices> defaults();
};

// Opens a Markdown request in a new window; completes once the window is open and fails when it
// cannot be opened. Openers are equal when their keys are.
struct MarkdownWindowOpener {
  QString key;
  std::function<QCoro::Task<void>(MarkdownWindowRequest)> open;
  bool operator==(const MarkdownWindowOpener& other) const { return key == other.key; }
};

// Finds the nearest scope of type T up a widget's parent chain (the widget itself first, the
// top-level window last). A scope is a QObject child of the widget it covers.
template <typename T>
T* nearestScope(const QWidget* widget);

// Carries a window's services and its Markdown window opener down its widgets.
class AppServicesScope : public QObject {
  Q_OBJECT

 public:
  // Places a scope on the widget, or replaces the one already there. Views that asked for the
  // opener are told (dependencyChangedEvent) when the services differ by identity or the opener
  // is not equal to the old one.
  static AppServicesScope* install(QWidget* host, std::shared_ptr<const AppServices> services,
                                   MarkdownWindowOpener opener);
  // The nearest scope above the widget, or null.
  static AppServicesScope* of(const QWidget* widget);

  // The nearest scope's services without depending on the scope; the default record without one.
  static std::shared_ptr<const AppServices> read(const QWidget* view);
  // The nearest scope's opener; the view is told when it changes. None without a scope.
  static std::optional<MarkdownWindowOpener> markdownWindowsOf(QWidget* view);
  // The event sent to dependent views when the scope changed.
  static QEvent::Type dependencyChangedEvent();

  const std::shared_ptr<const AppServices>& services() const { return services_; }
  const MarkdownWindowOpener& opener() const { return opener_; }

 Q_SIGNALS:
  void dependentsTold();

 private:
  explicit AppServicesScope(QWidget* host);
  void update(std::shared_ptr<const AppServices> services, MarkdownWindowOpener opener);

  std::shared_ptr<const AppServices> services_;
  MarkdownWindowOpener opener_;
  QList<QPointer<QWidget>> dependents_;
};

}  // namespace vexa

#include <QWidget>

template <typename T>
T* vexa::nearestScope(const QWidget* widget) {
  for (const QWidget* at = widget; at; at = at->parentWidget()) {
    if (auto* scope = at->findChild<T*>(QString(), Qt::FindDirectChildrenOnly)) return scope;
  }
  return nullptr;
}
