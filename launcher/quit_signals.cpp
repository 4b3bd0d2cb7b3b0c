#include "launcher/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>

namespace vexa {
namespace {

int signalPipe[2] = {-1, -1};

void onQuitSignal(int signal) {
  const int saved = errno;
  const char byte = char(signal);
  // A full pipe already holds a pending request.
  [[maybe_unused]] ssize_t written = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

void setHandler(void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> requestQuit, std::function<void()> terminate, QObject* parent)
    : QObject(parent), requestQuit_(std::move(requestQuit)), terminate_(std::move(terminate)) {
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] {
    char buffer[64];
    ssize_t count = 0;
    while ((count = ::read(signalPipe[0], buffer, sizeof buffer)) > 0) {
      for (ssize_t i = 0; i < count; ++i) deliver(buffer[i]);
    }
  });
  setHandler(onQuitSignal);
}

void QuitSignals::deliver(int signal) {
  const bool atOnce = signal == SIGTERM || (signal == SIGINT && interrupted_);
  if (signal == SIGINT) interrupted_ = true;
  if (atOnce && terminate_) {
    terminate_();
  } else if (requestQuit_) {
    requestQuit_();
  } else {
    QCoreApplication::quit();
  }
}

QuitSignals::~QuitSignals() {
  if (!notifier_) return;
  setHandler(SIG_DFL);
  delete notifier_;
  ::close(signalPipe[0]);
  ::close(signalPipe[1]);
  signalPipe[0] = signalPipe[1] = -1;
}

}  // namespace vexa
