#include "vexa/core/agents/chat/chat_changes.h"

namespace vexa {

ChatChanges::ChatChanges(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

ChatChanges::~ChatChanges() = default;

void ChatChanges::send() {
  if (!closed_) emit notice();
}

void ChatChanges::streaming() {
  if (closed_ || isPending()) return;
  if (!timer_) timer_ = clock_.makeTimer(false, [this] { send(); });
  // Never re-armed while pending: the notice comes 50 ms after the first change at the latest.
  timer_->start(kCoalesce);
}

void ChatChanges::flush() {
  if (!isPending()) return;
  timer_->stop();
  send();
}

void ChatChanges::immediate() {
  flush();
  send();
}

void ChatChanges::close() {
  flush();
  closed_ = true;
}

}  // namespace vexa
