// A fake desktop on a private session bus, for the desktop-integration tests: a file manager
// (org.freedesktop.FileManager1) and a notification server (org.freedesktop.Notifications).
// Run as `dbus-run-session -- desktop_bus_fake [click]`; prints "ready <bus address>", then one line per
// call; it ends when its standard input closes. With "click", every notification is clicked (ActionInvoked "default") right after it is posted.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString& line) {
  std::fputs(line.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

class FakeDesktop : public QDBusVirtualObject {
 public:
  explicit FakeDesktop(bool click) : click_(click) {}

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QList<QVariant> arguments = message.arguments();
    if (message.interface() == QLatin1String("org.freedesktop.FileManager1") &&
        message.member() == QLatin1String("ShowItems")) {
      say(QStringLiteral("ShowItems ") + arguments.value(0).toStringList().join(QLatin1Char(' ')));
      connection.send(message.createReply());
      return true;
    }
    if (message.interface() == QLatin1String("org.freedesktop.Notifications") &&
        message.member() == QLatin1String("Notify") && arguments.size() == 8) {
      const uint id = ++last_;
      say(QStringLiteral("Notify ") + arguments[3].toString() + QLatin1Char('|') + arguments[4].toString() +
          QLatin1Char('|') + arguments[5].toStringList().join(QLatin1Char(',')));
      connection.send(message.createReply(QVariant::fromValue(id)));
      if (click_) {
        QDBusConnection bus = connection;
        QTimer::singleShot(50, [bus, id]() mutable {
          QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                           QStringLiteral("org.freedesktop.Notifications"),
                                                           QStringLiteral("ActionInvoked"));
          signal << id << QStringLiteral("default");
          bus.send(signal);
        });
      }
      return true;
    }
    return false;
  }

 private:
  bool click_;
  uint last_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const bool click = app.arguments().contains(QStringLiteral("click"));
  QDBusConnection bus = QDBusConnection::sessionBus();
  FakeDesktop files(false);
  FakeDesktop notifications(click);
  if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &files) ||
      !bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications) ||
      !bus.registerService(QStringLiteral("org.freedesktop.FileManager1")) ||
      !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
    say(QStringLiteral("failed ") + bus.lastError().message());
    return 1;
  }
  say(QStringLiteral("ready ") + qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
  // Ends when the test closes its standard input; dbus-run-session then stops the bus.
  QSocketNotifier input(0, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char buffer[256];
    if (::read(0, buffer, sizeof buffer) <= 0) app.quit();
  });
  return app.exec();
}
