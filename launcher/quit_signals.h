#pragma once

#include <QObject>

class QSocketNotifier;

namespace vexa {

// SIGTERM and SIGINT ask the application to quit: the handler only writes a byte to a pipe, and
// the event loop turns that byte into a quit. One per process; the default actions come back when
// it is destroyed.
class QuitSignals : public QObject {
  Q_OBJECT

 public:
  explicit QuitSignals(QObject* parent = nullptr);
  ~QuitSignals() override;

 private:
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vexa
