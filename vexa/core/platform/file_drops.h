#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

class WindowSupportChannel;

struct FileDrop {
  QStringList paths;
  std::optional<QByteArray> png;
  int viewId = 0;
  bool operator==(const FileDrop&) const = default;
};

// A part of a window that takes drops.
struct DropRegion {
  std::function<std::optional<QRectF>()> bounds;  // window coordinates; absent while not laid out
  std::function<void(const FileDrop&)> onDrop;
  std::function<void(bool over)> onOver;
};

// Routes files dragged onto a window, or pasted, to the region under the pointer or to the window's
// current drop owner. Keyed by the window's view id; everything runs on the UI thread.
class FileDrops : public QObject {
  Q_OBJECT
 public:
  explicit FileDrops(WindowSupportChannel* channel = nullptr, QObject* parent = nullptr);

  // The process's one instance.
  static FileDrops& instance();
  void setChannel(WindowSupportChannel* channel) { channel_ = channel; }

  void claim(int viewId, const void* owner);
  void release(int viewId, const void* owner);
  bool owns(int viewId, const void* owner) const;
  void claimRegion(int viewId, std::shared_ptr<DropRegion> region);
  void releaseRegion(int viewId, const std::shared_ptr<DropRegion>& region);
  bool wanted(int viewId) const;

  void dragged(int viewId, bool over, std::optional<QPointF> at = {});
  void dropped(const FileDrop& drop, std::optional<QPointF> at);
  // A list of exactly two numbers; ArgumentError for two items that are not numbers.
  static std::optional<QPointF> pointOf(const QVariant& value);
  // The paths of files on the clipboard; empty when the host has none or cannot tell.
  QCoro::Task<QStringList> pastedFiles();

 signals:
  void nativeDragOver(bool over, int viewId);
  void nativeDrops(const vexa::FileDrop& drop);

 private:
  void tellHost(int viewId);
  std::shared_ptr<DropRegion> regionAt(int viewId, std::optional<QPointF> at) const;

  WindowSupportChannel* channel_;
  QMap<int, QList<const void*>> owners_;
  QMap<int, QList<std::shared_ptr<DropRegion>>> regions_;
  QMap<int, bool> asked_;
  QMap<int, bool> chatOver_;
};

}  // namespace vexa
