#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "vexa_chat/src/base/one_shot.h"

namespace QCoro {
template <typename T>
class Task;
}

namespace vexa {

enum class OpenInKind { files, terminal, editor };

// One installed application a folder or file can be opened in.
struct OpenInApp {
  QString id;
  QString name;
  OpenInKind kind = OpenInKind::editor;
  QString executable;  // the program found; empty for the file manager
  bool operator==(const OpenInApp&) const = default;
  QString toString() const;
};

// One opening: the program, its arguments and the folder it starts in.
struct OpenInCommand {
  QString program;
  QStringList arguments;
  std::optional<QString> workingFolder;
  bool operator==(const OpenInCommand&) const = default;
};

// Finds the editors, terminals and file manager installed, and opens folders and files in them.
class OpenInApps {
 public:
  using Present = std::function<QCoro::Task<bool>(QString path)>;
  // Starts a program and gives its exit code; ProcessStartError when it cannot start.
  using Start = std::function<QCoro::Task<int>(QString program, QStringList arguments,
                                               std::optional<QString> workingFolder)>;

  // `platform` "macos", "windows", anything else is Linux. Without collaborators the real file system and
  // process start are used.
  OpenInApps(QString platform, QMap<QString, QString> environment, Present present = {}, Start start = {});

  // The applications found by the last scan: terminals, the file manager, then editors.
  const QList<OpenInApp>& installed() const { return installed_; }
  // Callers while a scan runs share it; a finished scan replaces `installed`.
  QCoro::Task<QList<OpenInApp>> scan();
  // Opens the folder or file, at a line and column for editors that take them. FileSystemError
  // "Folder is unavailable" for a missing path, "Could not open <name>" when the program does not start
  // or reports a failure.
  QCoro::Task<void> open(OpenInApp app, QString path, std::optional<int> line = {}, std::optional<int> column = {});

  OpenInCommand command(const OpenInApp& app, const QString& path, std::optional<int> line = {},
                        std::optional<int> column = {}) const;
  QCoro::Task<std::optional<QString>> locate(int row);

  static bool present(const QString& path);
  // The default starter: the desktop openers run to their end, every other program is started detached.
  static QCoro::Task<int> startProgram(QString program, QStringList arguments, std::optional<QString> workingFolder);

 private:
  QCoro::Task<QList<OpenInApp>> runScan();

  QString platform_;
  QMap<QString, QString> environment_;
  Present present_;
  Start start_;
  QList<OpenInApp> installed_;
  std::shared_ptr<OneShot<QList<OpenInApp>>> scanning_;
};

}  // namespace vexa
