#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>
#include <utility>

namespace vexa {

// A one-entry cache of a built view by key, so that a long list rebuilds only the rows whose
// key changed (one memo per row). It does not own the view: a view deleted by its owner counts
// as not cached, and so does a build that gave nothing.
template <typename Key>
class WidgetMemo {
 public:
  // The cached view when the key equals the last one; otherwise the view build() gives now.
  template <typename Build>
  QWidget* call(const Key& key, Build&& build) {
    if (last_ && lastKey_ && *lastKey_ == key) return last_.data();
    lastKey_ = key;
    QWidget* built = std::forward<Build>(build)();
    last_ = built;
    return built;
  }

 private:
  std::optional<Key> lastKey_;
  QPointer<QWidget> last_;
};

}  // namespace vexa
