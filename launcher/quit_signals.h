#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace vexa {

// SIGTERM ends the application without questions (`terminate`); SIGINT asks it to quit the way
// its windows do (`requestQuit`), and a second SIGINT ends it like SIGTERM, as terminals expect.
// The handler only writes the signal's number to a pipe, and the event loop turns it into the call
// (without `terminate`, the quit request serves both; without either, the event loop ends). One per
// process; the default actions come back when it is destroyed.
class QuitSignals : public QObject {
  Q_OBJECT

 public:
  explicit QuitSignals(std::function<void()> requestQuit = {}, std::function<void()> terminate = {},
                       QObject* parent = nullptr);
  ~QuitSignals() override;

 private:
  QSocketNotifier* notifier_ = nullptr;
  void deliver(int signal);

  std::function<void()> requestQuit_;
  std::function<void()> terminate_;
  bool interrupted_ = false;
};

}  // namespace vexa
