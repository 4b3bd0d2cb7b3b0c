#pragma once

#include <QObject>

namespace vexa {

// One observable flag (whether the application is hidden), shared by the models that follow it.
class BoolNotifier : public QObject {
  Q_OBJECT
 public:
  explicit BoolNotifier(bool value = false, QObject* parent = nullptr)
      : QObject(parent), value_(value) {}
  bool value() const { return value_; }
  void setValue(bool value) {
    if (value == value_) return;
    value_ = value;
    emit changed();
  }

 signals:
  void changed();

 private:
  bool value_;
};

}  // namespace vexa
