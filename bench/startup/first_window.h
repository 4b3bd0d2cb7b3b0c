#pragma once

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// Qt aborts with several lines when no display can be reached. Started alone, without the
// benchmark that sets the platform, a helper says so in one line and ends instead.
inline bool displayGiven(int argc, char** argv) {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return true;
  }
  std::fprintf(stderr,
               "%s needs a display: set DISPLAY or QT_QPA_PLATFORM=offscreen (startup_bench runs it that way)\n",
               argc > 0 ? argv[0] : "this program");
  return false;
}
