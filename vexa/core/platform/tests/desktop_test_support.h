#pragma once

// A throw-away desktop for the desktop-integration tests: stub programs on a temporary PATH, desktop
// entries in a temporary XDG_DATA_HOME that send files, folders and pages to the stub editor, and a
// fake file manager and notification server on a private session bus.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "testing/test_support.h"

namespace vexa::testing {

inline void writeText(const QString& path, const QByteArray& text, bool executable = false) {
  QFile file(path);
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write(text);
  file.close();
  if (executable) file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

inline QStringList readLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class StubDesktop {
 public:
  StubDesktop()
      : bin_(dir_.filePath("bin")),
        log_(dir_.filePath("stub.log")),
        path_("PATH", (bin_ + ":/usr/bin:/bin").toUtf8()),
        data_("XDG_DATA_HOME", dir_.filePath("data").toUtf8()),
        config_("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8()),
        dataDirs_("XDG_DATA_DIRS", dir_.filePath("none").toUtf8()),
        display_("DISPLAY", ":4711"),
        desktop_("XDG_CURRENT_DESKTOP", QByteArray()),
        session_("DESKTOP_SESSION", QByteArray()),
        stubLog_("STUB_LOG", log_.toUtf8()) {
    QDir().mkpath(bin_);
    QDir().mkpath(dir_.filePath("data/applications"));
    QDir().mkpath(dir_.filePath("config"));
    QDir().mkpath(dir_.filePath("work"));
    // Each stub notes its name, its working folder and its arguments, one line.
    const QByteArray stub = "#!/bin/sh\nprintf '%s|%s' \"$(basename \"$0\")\" \"$PWD\" >> \"$STUB_LOG\"\n"
                            "for a in \"$@\"; do printf '|%s' \"$a\" >> \"$STUB_LOG\"; done\necho >> \"$STUB_LOG\"\n";
    for (const char* name : {"stub-editor", "code", "kitty", "xterm", "zed"}) {
      writeText(bin_ + "/" + name, stub, true);
    }
    writeText(dir_.filePath("data/applications/stub-editor.desktop"),
              "[Desktop Entry]\nType=Application\nName=Stub Editor\nExec=stub-editor %u\n"
              "MimeType=text/plain;inode/directory;x-scheme-handler/https;\n");
    writeText(dir_.filePath("config/mimeapps.list"),
              "[Default Applications]\ntext/plain=stub-editor.desktop\ninode/directory=stub-editor.desktop\n"
              "x-scheme-handler/https=stub-editor.desktop\nx-scheme-handler/http=stub-editor.desktop\n");
  }

  QString work(const QString& name = {}) const { return name.isEmpty() ? dir_.filePath("work") : dir_.filePath("work/" + name); }
  QString bin(const QString& name) const { return bin_ + "/" + name; }
  QStringList log() const { return readLines(log_); }
  bool logHas(const QString& line) const {
    return waitUntil([&] { return log().contains(line); });
  }

 private:
  QTemporaryDir dir_;
  QString bin_;
  QString log_;
  // No desktop is detected, so xdg-open uses the desktop entries above.
  ScopedEnv path_, data_, config_, dataDirs_, display_, desktop_, session_, stubLog_;
};

// `dbus-run-session -- desktop_bus_fake`: a private session bus with the fake desktop services.
class FakeDesktopBus {
 public:
  explicit FakeDesktopBus(bool click = false) {
    QStringList arguments{"--", QCoreApplication::applicationDirPath() + "/desktop_bus_fake"};
    if (click) arguments.append("click");
    process_.start("dbus-run-session", arguments);
    process_.waitForStarted(30'000);
    waitUntil([&] {
      output_ += process_.readAllStandardOutput();
      return output_.contains('\n') || process_.state() == QProcess::NotRunning;
    });
    const QByteArray first = output_.left(output_.indexOf('\n'));
    if (first.startsWith("ready ")) address_ = QString::fromUtf8(first.mid(6));
    output_ = output_.mid(output_.indexOf('\n') + 1);
    name_ = "vexa-fake-desktop-" + QString::number(++serial());
  }
  ~FakeDesktopBus() {
    QDBusConnection::disconnectFromBus(name_);
    process_.closeWriteChannel();
    if (!process_.waitForFinished(30'000)) process_.kill();
  }
  bool ready() const { return !address_.isEmpty(); }
  QString address() const { return address_; }
  QDBusConnection connection() { return QDBusConnection::connectToBus(address_, name_); }
  // Lines the fake printed so far (one per call it took).
  QStringList calls() {
    output_ += process_.readAllStandardOutput();
    return QString::fromUtf8(output_).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  bool called(const QString& line) {
    return waitUntil([&] { return calls().contains(line); });
  }

 private:
  static int& serial() {
    static int n = 0;
    return n;
  }
  QProcess process_;
  QByteArray output_;
  QString address_;
  QString name_;
};

}  // namespace vexa::testing
