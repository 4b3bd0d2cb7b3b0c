#include "vexa/app/windows/quit_request.h"

#include <QCoreApplication>

namespace vexa {

namespace {

std::function<void()>& handler() {
  static std::function<void()> current;
  return current;
}

}  // namespace

void setQuitRequestHandler(std::function<void()> next) { handler() = std::move(next); }

void requestApplicationQuit() {
  if (handler()) {
    handler()();
  } else {
    QCoreApplication::quit();
  }
}

}  // namespace vexa
