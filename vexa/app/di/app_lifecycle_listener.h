#pragma once

#include <QObject>
#include <QMetaObject>

namespace vexa {

class BoolNotifier;

// Keeps the window-hidden flag: true while the application is hidden or suspended.
class AppLifecycleListener : public QObject {
  Q_OBJECT

 public:
  // Sets the flag from the current state at once.
  explicit AppLifecycleListener(BoolNotifier& hidden, QObject* parent = nullptr);
  ~AppLifecycleListener() override;

  BoolNotifier& hidden() const { return hidden_; }
  // Stops following the application state.
  void dispose();
  bool disposed() const { return disposed_; }

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void recompute();

  BoolNotifier& hidden_;
  QMetaObject::Connection connection_;
  bool disposed_ = false;
  bool recomputing_ = false;
};

}  // namespace vexa
