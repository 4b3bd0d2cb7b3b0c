#include "vexa/core/preview/live_preview_windows.h"

#include <QCoroTask>
#include <QFileInfo>

#include "vexa/core/platform/local_paths.h"
#include "vexa/core/platform/window_support_channel.h"
#include "vexa/core/preview/live_preview_ownership.h"
#include "vexa/core/preview/preview_browser_broker.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {

namespace {

QCoro::Task<void> ignoring(QCoro::Task<void> task) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
}

bool atOrInside(const QString& folder, const QString& path) {
  return LocalPaths::same(folder, path) || LocalPaths::within(folder, path);
}

}  // namespace

LivePreviewWindows::LivePreviewWindows(PreviewBrowserBroker* broker, PreviewWindowsHooks hooks)
    : broker_(broker), hooks_(std::move(hooks)) {
  tail_.complete();
  if (hooks_.ownership) connect(hooks_.ownership, &LivePreviewOwnership::changed, this, [this] { refresh(); });
}

QCoro::Task<void> LivePreviewWindows::open(QString, QUrl, AllowOutside, std::optional<QString>, std::optional<int>) {
  throw UnsupportedError(kPreviewNeedsMacOs);
  co_return;
}

void LivePreviewWindows::reportTabs() {
  if (shutDown_) return;
  emit changed();
  if (hooks_.save) ignoring(hooks_.save());
}

QCoro::Task<void> LivePreviewWindows::restore() {
  const PreviewTabs remembered = hooks_.tabs ? hooks_.tabs() : PreviewTabs();
  PreviewTabs kept;
  auto alive = alive_;
  for (const PreviewTab& tab : remembered.tabs()) {
    if (!QFileInfo(tab.worktree).isDir()) continue;
    PreviewTab closed = tab;
    closed.open = false;
    kept = kept.put(closed);
    if (!tab.open) continue;
    if (tab.url.isLocalFile()) {
      const QString worktree = tab.worktree;
      AllowOutside allow = [this, worktree]() { return restoredAllowance(worktree); };
      ignoring(open(tab.worktree, tab.url, std::move(allow), tab.readRoot));
    } else {
      pendingTabs_.insert(tab.key(), tab);
    }
  }
  // Nothing to write when every tab stays as it was (a run without tabs writes nothing).
  if (!(kept == remembered)) {
    if (hooks_.setTabs) hooks_.setTabs(kept);
    reportTabs();
  }
  restoreOwned();
  co_return;
}

QCoro::Task<void> LivePreviewWindows::restoreOwned() {
  if (restoring_ || shutDown_ || !hooks_.ownership) co_return;
  restoring_ = true;
  auto alive = alive_;
  const QMap<QString, PreviewTab> pending = pendingTabs_;
  for (auto it = pending.constBegin(); it != pending.constEnd(); ++it) {
    if (!*alive || shutDown_) break;
    const PreviewTab& tab = it.value();
    if (!hooks_.ownership->allows(tab.worktree, tab.url)) continue;
    pendingTabs_.remove(it.key());
    const QString worktree = tab.worktree;
    AllowOutside allow = [this, worktree]() { return restoredAllowance(worktree); };
    QCoro::Task<void> opening = open(tab.worktree, tab.url, std::move(allow), tab.readRoot);
    co_await ignoring(std::move(opening));
  }
  if (*alive) restoring_ = false;
}

QCoro::Task<void> LivePreviewWindows::restoredAllowance(QString worktree) {
  for (auto it = hosts_.crbegin(); it != hosts_.crend(); ++it) {
    const AnnotationHost host = it->second;
    if (!host.annotates || !host.annotates(worktree)) continue;
    if (hooks_.channel) {
      const QString method = QStringLiteral("focusPreviewOwner");
      const QVariant view(host.viewId);
      try {
        co_await hooks_.channel->call(method, view);
      } catch (...) {
      }
    }
    co_await host.allow(worktree);
    co_return;
  }
  throw StateError(QStringLiteral("Open Preview from a project window to change this allowance."));
}

void LivePreviewWindows::refresh() {
  if (shutDown_) return;
  restoreOwned();
  // No preview is ever open on this platform, so there is no policy to send.
}

void LivePreviewWindows::invalidate(const QString& folder) {
  invalidations_[normalizedPreviewPath(folder)] += 1;
  if (broker_) broker_->replace();
}

QCoro::Task<void> LivePreviewWindows::queue(std::function<QCoro::Task<void>()> step) {
  OneShot<> previous = tail_;
  OneShot<> mine;
  tail_ = mine;
  try {
    co_await previous;
  } catch (...) {
  }
  std::exception_ptr failure;
  try {
    co_await step();
  } catch (...) {
    failure = std::current_exception();
  }
  mine.complete();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> LivePreviewWindows::removeData(QString worktree) {
  std::function<QCoro::Task<void>()> step = [this, worktree]() -> QCoro::Task<void> {
    openPreviews_.remove(normalizedPreviewPath(worktree));
    if (hooks_.tabs && hooks_.setTabs) hooks_.setTabs(hooks_.tabs().without(worktree));
    for (auto it = pendingTabs_.begin(); it != pendingTabs_.end();) {
      it = atOrInside(worktree, it->worktree) ? pendingTabs_.erase(it) : std::next(it);
    }
    reportTabs();
    co_return;
  };
  co_await queue(std::move(step));
}

QCoro::Task<void> LivePreviewWindows::actBrowser(QString, QString, QVariantMap, QString) {
  throw UnsupportedError(kPreviewNeedsMacOs);
  co_return;
}

QCoro::Task<void> LivePreviewWindows::shutdown() {
  if (shutDown_) co_return;
  shutDown_ = true;
  if (hooks_.ownership) disconnect(hooks_.ownership, nullptr, this, nullptr);
  OneShot<> last = tail_;
  try {
    co_await last;
  } catch (...) {
  }
  hosts_.clear();
}

void LivePreviewWindows::attachAnnotationHost(const void* window, AnnotationHost host) {
  detachAnnotationHost(window);
  hosts_.append({window, std::move(host)});
}

void LivePreviewWindows::detachAnnotationHost(const void* window) {
  hosts_.removeIf([window](const auto& entry) { return entry.first == window; });
}

}  // namespace vexa
