#pragma once

#include <QObject>
#include <memory>

#include "vexa_chat/src/base/clock.h"

namespace vexa {

// The change notices of one live chat. Most changes are told at once; the bursts of streamed
// output are folded into one notice at most 50 ms after the first change that asked for it.
class ChatChanges : public QObject {
  Q_OBJECT

 public:
  static constexpr Millis kCoalesce{50};

  explicit ChatChanges(Clock& clock = systemClock(), QObject* parent = nullptr);
  ~ChatChanges() override;

  // The pending notice, if any, then one more now.
  void immediate();
  // One notice within 50 ms; nothing when one is pending already or the stream is closed.
  void streaming();
  // The pending notice now, if any.
  void flush();
  // Flushes, then no more notices ever.
  void close();
  bool isClosed() const { return closed_; }
  bool isPending() const { return timer_ && timer_->isActive(); }

 signals:
  void notice();

 private:
  void send();

  Clock& clock_;
  std::unique_ptr<ClockTimer> timer_;
  bool closed_ = false;
};

}  // namespace vexa
