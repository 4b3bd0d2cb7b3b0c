#include "vexa/app/windows/quit_request.h"

#include <QCoreApplication>

namespace vexa {

namespace {

std::function<void()>& handler() {
  static std::function<void()> current;
  return current;
}

std::function<void()>& terminateHandler() {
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

void setTerminateHandler(std::function<void()> next) { terminateHandler() = std::move(next); }

void terminateApplication() {
  if (terminateHandler()) {
    terminateHandler()();
  } else {
    QCoreApplication::quit();
  }
}

}  // namespace vexa
