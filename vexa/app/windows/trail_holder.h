#pragma once

#include <functional>
#include <optional>

#include "vexa_chat/src/base/json.h"

namespace vexa {

// One saved preference of a navigation trail (sidebar, sessions, chats, activity). Until their
// panels exist, the saved JSON is carried unchanged.
class TrailHolder {
 public:
  TrailHolder(std::optional<Json> value, std::function<void()> changed)
      : value_(std::move(value)), changed_(std::move(changed)) {}

  const std::optional<Json>& value() const { return value_; }
  void set(std::optional<Json> value) {
    if (value == value_) return;
    value_ = std::move(value);
    if (changed_) changed_();
  }
  void dispose() { changed_ = nullptr; }

 private:
  std::optional<Json> value_;
  std::function<void()> changed_;
};

}  // namespace vexa
