#include "vexa/core/platform/desktop_actions.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include "vexa/core/platform/window_support_channel.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/one_shot.h"

namespace vexa {

namespace {

std::optional<QDBusConnection>& chosenBus() {
  static std::optional<QDBusConnection> bus;
  return bus;
}

const QString kOpener = QStringLiteral("xdg-open");
const QString kNoFileManager = QStringLiteral("Could not open the file manager");
const QString kNoWorkingFile = QStringLiteral("Could not open the working file");
const QString kNoBrowser = QStringLiteral("Could not open the browser");

// Opens the target with the desktop's opener; false when it did not start or reported a failure.
QCoro::Task<bool> xdgOpen(QString target) {
  try {
    QStringList arguments{target};
    const int code = co_await runToEnd(kOpener, std::move(arguments));
    co_return code == 0;
  } catch (const ProcessStartError&) {
    co_return false;
  }
}

QCoro::Task<void> openWith(QString target, QString failure, QString path) {
  const bool opened = co_await xdgOpen(target);
  if (!opened) throw FileSystemError(failure, path);
}

// Asks the file manager to show the item selected; false when no file manager answers.
QCoro::Task<bool> showItem(QString path) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
  OneShot<bool> answered;
  auto* watcher = new QDBusPendingCallWatcher(desktopBus().asyncCall(call, 10'000));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [answered](QDBusPendingCallWatcher* w) mutable {
    answered.complete(!w->isError());
    w->deleteLater();
  });
  if (watcher->isFinished()) {  // a connection that is not there answers at once, without the signal
    answered.complete(!watcher->isError());
    watcher->deleteLater();
  }
  co_return co_await answered;
}

QCoro::Task<void> revealSelected(QString item, QString path) {
  const bool shown = co_await showItem(item);
  if (shown) co_return;
  const QString folder = QFileInfo(item).absolutePath();
  co_await openWith(folder, kNoFileManager, path);
}

bool couldRun(const QFileInfo& file) {
  return file.isExecutable() || file.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0;
}

}  // namespace

QCoro::Task<int> runToEnd(QString program, QStringList arguments, std::optional<QString> workingFolder,
                          int patienceMs) {
  auto* process = new QProcess();
  process->setProgram(program);
  process->setArguments(arguments);
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  if (workingFolder) process->setWorkingDirectory(*workingFolder);
  OneShot<int> ended;
  QObject::connect(process, &QProcess::finished, process, [process, ended](int code, QProcess::ExitStatus status) mutable {
    ended.complete(status == QProcess::NormalExit ? code : -1);
    process->deleteLater();
  });
  QObject::connect(process, &QProcess::errorOccurred, process, [process, ended, program](QProcess::ProcessError error) mutable {
    if (error != QProcess::FailedToStart) return;
    ended.fail(ProcessStartError(QStringLiteral("Could not start ") + program, program));
    process->deleteLater();
  });
  auto* patience = new QTimer(process);
  patience->setSingleShot(true);
  QObject::connect(patience, &QTimer::timeout, process, [ended]() mutable { ended.complete(0); });
  patience->start(patienceMs);
  process->start();
  co_return co_await ended;
}

QDBusConnection desktopBus() {
  if (chosenBus()) return *chosenBus();
  return QDBusConnection::sessionBus();
}

void useDesktopBus(const QDBusConnection& bus) { chosenBus() = bus; }

void useSessionBus() { chosenBus().reset(); }

QCoro::Task<void> openFolder(QString path) {
  if (!QFileInfo(path).isDir()) throw FileSystemError(QStringLiteral("Folder is unavailable"), path);
  co_await openWith(path, kNoFileManager, path);
}

QCoro::Task<void> revealRepositoryFolder(QString path) {
  if (!QFileInfo(path).isDir()) throw FileSystemError(QStringLiteral("Repository folder is unavailable"), path);
  co_await openWith(path, kNoFileManager, path);
}

QCoro::Task<void> openWorkingFile(QString path) {
  const QFileInfo info(path);
  if (!info.isFile()) throw FileSystemError(QStringLiteral("Working file is unavailable"), path);
  if (couldRun(info)) {
    const QString file = info.absoluteFilePath();
    co_await revealSelected(file, path);
    co_return;
  }
  const QString file = info.absoluteFilePath();
  co_await openWith(file, kNoWorkingFile, path);
}

QCoro::Task<void> revealWorkingPath(QString path) {
  QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  while (!QFileInfo::exists(at)) {
    const QString parent = QFileInfo(at).absolutePath();
    if (parent == at) throw FileSystemError(QStringLiteral("Folder is unavailable"), path);
    at = parent;
  }
  if (QFileInfo(at).isDir()) {
    co_await openWith(at, kNoFileManager, path);
    co_return;
  }
  co_await revealSelected(at, path);
}

bool isOpenableWebPage(const QString& address, bool http) {
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  const bool schemeOk = scheme == QLatin1String("https") || (http && scheme == QLatin1String("http"));
  return schemeOk && !url.host().isEmpty() && url.userInfo().isEmpty();
}

bool isOpenableLocalPage(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
         url.host() == QLatin1String("localhost") && url.port() != -1 && url.userInfo().isEmpty();
}

QCoro::Task<void> openWebPage(QString address, bool http) {
  if (!isOpenableWebPage(address, http)) {
    throw ArgumentError(QStringLiteral("Only https pages open"), QStringLiteral("uri"), address);
  }
  const QString target = QUrl(address).toString(QUrl::FullyEncoded);
  const QString none;
  co_await openWith(target, kNoBrowser, none);
}

QCoro::Task<void> openLocalPage(QString address) {
  if (!isOpenableLocalPage(address)) {
    throw ArgumentError(QStringLiteral("Only pages on localhost open"), QStringLiteral("uri"), address);
  }
  const QString target = QUrl(address).toString(QUrl::FullyEncoded);
  const QString none;
  co_await openWith(target, kNoBrowser, none);
}

QCoro::Task<QString> moveToTrash(WindowSupportChannel* channel, QString path) {
  if (!QDir::isAbsolutePath(path)) {
    throw ArgumentError(QStringLiteral("Not an absolute path"), QStringLiteral("path"), path);
  }
  if (!channel) throw ChannelNotImplemented(QStringLiteral("trashItem"));
  const QVariant answer = co_await channel->call(QStringLiteral("trashItem"), QVariant(path));
  if (answer.typeId() != QMetaType::QString) {
    throw FileSystemError(QStringLiteral("The Trash did not take this item"), path);
  }
  co_return answer.toString();
}

QCoro::Task<std::optional<bool>> fileIsOpen(WindowSupportChannel* channel, QString path) {
  if (!channel) co_return std::nullopt;
  QVariant answer;
  try {
    answer = co_await channel->call(QStringLiteral("processesUsingFile"), QVariant(path));
  } catch (const ChannelError&) {
    co_return std::nullopt;
  } catch (const ChannelNotImplemented&) {
    co_return std::nullopt;
  }
  if (answer.typeId() != QMetaType::QVariantList) co_return std::nullopt;
  co_return !answer.toList().isEmpty();
}

QCoro::Task<void> openChatPage() {
  throw UnsupportedError(QStringLiteral("Pages open on macOS only for now."));
  co_return;
}

}  // namespace vexa
