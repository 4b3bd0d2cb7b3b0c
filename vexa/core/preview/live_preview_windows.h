#pragma once

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "vexa/core/preview/preview_tabs.h"
#include "vexa_chat/src/base/one_shot.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

class LivePreviewOwnership;
class PreviewBrowserBroker;
class WindowSupportChannel;

inline const QString kPreviewNeedsMacOs = QStringLiteral("Preview needs macOS.");

// Everything the preview windows get from the workspace.
struct PreviewWindowsHooks {
  std::function<bool(const QString& worktree)> outsideResourcesAllowed;
  LivePreviewOwnership* ownership = nullptr;
  std::function<QCoro::Task<void>()> save;
  std::function<QString(const QString& worktree)> title;
  std::function<QCoro::Task<QString>(QString worktree)> storeId;
  std::function<QCoro::Task<void>(QString folder)> clearData;
  // The remembered tabs live in the workspace's preferences document.
  std::function<PreviewTabs()> tabs;
  std::function<void(const PreviewTabs&)> setTabs;
  WindowSupportChannel* channel = nullptr;
};

// A project window as the previews reach it.
struct AnnotationHost {
  std::function<QCoro::Task<void>(QString worktree)> allow;  // asks that window for outside resources
  std::function<bool(const QString& worktree)> annotates;     // whether it still has a handler for the worktree
  int viewId = 0;
};

// The live preview windows' bookkeeping: remembered tabs restored at start, server tabs reopened once
// their port is owned again, each worktree's preview data removed in order. The windows themselves exist
// only on macOS: `open` refuses with "Preview needs macOS." and nothing is ever open here.
class LivePreviewWindows : public QObject {
  Q_OBJECT
 public:
  using AllowOutside = std::function<QCoro::Task<void>()>;

  // Inert windows, for stand-ins.
  LivePreviewWindows() = default;
  LivePreviewWindows(PreviewBrowserBroker* broker, PreviewWindowsHooks hooks);

  virtual QCoro::Task<void> open(QString worktree, QUrl url, AllowOutside allowOutside = {},
                                 std::optional<QString> readRoot = {}, std::optional<int> viewId = {});
  // Once per run, after the first window opened.
  QCoro::Task<void> restore();
  virtual void refresh();
  virtual void invalidate(const QString& folder);
  // Removes the stored preview data of one worktree, one removal at a time.
  virtual QCoro::Task<void> removeData(QString worktree);
  virtual QCoro::Task<void> actBrowser(QString tab, QString text, QVariantMap arguments, QString action);
  virtual QCoro::Task<void> shutdown();

  void attachAnnotationHost(const void* window, AnnotationHost host);
  void detachAnnotationHost(const void* window);
  // The `allowOutside` of restored tabs: asks the newest project window that annotates the worktree.
  QCoro::Task<void> restoredAllowance(QString worktree);

  const QMap<QString, PreviewTab>& pendingTabs() const { return pendingTabs_; }
  int invalidations(const QString& worktree) const { return invalidations_.value(normalizedPreviewPath(worktree)); }
  bool isShutDown() const { return shutDown_; }

 signals:
  void changed();

 private:
  QCoro::Task<void> restoreOwned();
  QCoro::Task<void> queue(std::function<QCoro::Task<void>()> step);
  void reportTabs();

  PreviewBrowserBroker* broker_ = nullptr;
  PreviewWindowsHooks hooks_;
  QMap<QString, PreviewTab> pendingTabs_;
  QSet<QString> openPreviews_;
  QMap<QString, int> invalidations_;
  QList<std::pair<const void*, AnnotationHost>> hosts_;
  OneShot<> tail_;
  bool restoring_ = false;
  bool shutDown_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vexa
