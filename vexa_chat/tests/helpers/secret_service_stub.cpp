// Takes the Secret Service's bus name on the session bus and then stops itself, so that every call
// to it goes unanswered: a stuck Secret Service. Prints "ready" once it holds the name.
#include <csignal>
#include <cstdio>

#include <QCoreApplication>
#include <QDBusConnection>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.registerService(QStringLiteral("org.freedesktop.secrets"))) {
    std::fprintf(stderr, "cannot take org.freedesktop.secrets\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  std::raise(SIGSTOP);
  return app.exec();
}
