#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <vector>

namespace vexa::testing {

// A real X server (xvfb-run -a) with openbox as its window manager, for tests that drive the
// real `vexa` program the way a user does: windows are closed through the window manager.
class DesktopSession {
 public:
  DesktopSession();
  ~DesktopSession();

  // Whether the server and its window manager are up.
  bool ready() const { return ready_; }
  QString display() const { return display_; }

  // Runs a tool (wmctrl, xdotool) on this display; answers its standard output, none when it failed.
  std::optional<QString> tool(const QString& program, const QStringList& arguments) const;
  // The managed top-level window of a process, none while it has none.
  std::optional<QString> windowOf(qint64 pid) const;
  // Every managed top-level window of a process.
  QStringList windowsOf(qint64 pid) const;
  // Closes a window the way its close button does (the window manager's close request).
  bool close(const QString& window) const;

  // An environment for a program shown on this display, with its own home and settings folder.
  QProcessEnvironment environment(const QString& home) const;

 private:
  QProcess server_;
  QString display_;
  QString authority_;
  bool ready_ = false;
};

// One `vexa` program with its own home folder and settings.
struct VexaRun {
  QTemporaryDir home;
  std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
};

// Makes a repository with one commit in `folder`; answers whether git managed.
bool makeRepository(const QString& folder);

}  // namespace vexa::testing
