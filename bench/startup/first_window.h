#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

// Prints "shown" once the first top-level window has been exposed, then ends the process at
// once: what comes after the first window is not measured.
class FirstWindow : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Expose) {
      auto* widget = qobject_cast<QWidget*>(object);
      if (widget && widget->isWindow() && widget->isVisible()) {
        std::fputs("shown\n", stdout);
        std::fflush(stdout);
        std::_Exit(0);
      }
    }
    return false;
  }
};
