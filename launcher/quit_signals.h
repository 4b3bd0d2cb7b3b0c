#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace vexa {

// SIGTERM and SIGINT ask the application to quit: the handler only writes a byte to a pipe, and
// the event loop turns that byte into a call of the quit request (without one, the event loop
// ends). One per process; the default actions come back when it is destroyed.
class QuitSignals : public QObject {
  Q_OBJECT

 public:
  explicit QuitSignals(std::function<void()> requestQuit = {}, QObject* parent = nullptr);
  ~QuitSignals() override;

 private:
  QSocketNotifier* notifier_ = nullptr;
  std::function<void()> requestQuit_;
};

}  // namespace vexa
