#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

// Prints "shown" once the first top-level window has been exposed, then ends the process at
// once: what comes after the first window is not measured.
class FirstWindow : public QObject {
 public:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Expose) {
      auto* window = qobject_cast<QWindow*>(object);
      if (window && window->isExposed()) {
        std::fputs("shown\n", stdout);
        std::fflush(stdout);
        std::_Exit(0);
      }
    }
    return false;
  }
};
