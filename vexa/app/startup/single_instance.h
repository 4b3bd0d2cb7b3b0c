#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "vexa_chat/src/base/file_lock.h"

class QLocalServer;
class QLocalSocket;

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

class Clock;

// One running copy of the application per settings folder. The first copy holds an OFD lock on
// "vexa.lock" in the folder for the whole run and listens on a local socket (0700); a later copy
// hands its request (a repository to open, or none to reopen) to it over that socket and ends.
// A killed copy's lock goes with its process, and its stale socket is replaced by the next one.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstance(QString settingsFolder, QObject* parent = nullptr);
  ~SingleInstance() override;

  // "vexa.socket" in the settings folder; where that path would not fit a socket address (107
  // bytes), "vexa-<hash of the folder>.socket" under $XDG_RUNTIME_DIR (else the temporary folder).
  static QString socketPathFor(const QString& settingsFolder);

  // Takes the folder's lock and listens: true for the first copy. A file system that cannot lock
  // runs every copy on its own.
  bool claim();
  // A later copy hands its request to the first: an absolute path to open, or none. Fails when the
  // first copy does not take it within the limit.
  QCoro::Task<void> send(std::optional<QString> path, Clock& clock);

 Q_SIGNALS:
  // Another copy's request: a path to open, or a null string to reopen.
  void requested(const QString& path);

 private:
  void accept();
  void read(QLocalSocket* socket);

  QString folder_;
  QString socketPath_;
  FileLock lock_;
  QLocalServer* server_ = nullptr;
};

}  // namespace vexa
