#include "vexa/core/platform/open_in_apps.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>

#include "vexa/core/platform/desktop_actions.h"
#include "vexa_chat/src/base/failure.h"

namespace vexa {

namespace {

struct Known {
  const char* id;
  const char* name;
  OpenInKind kind;
  QStringList macBundles;
  QStringList windowsPaths;
  QStringList linuxNames;
};

const QList<Known>& knownApps() {
  static const QList<Known> table = {
      {"terminal", "Terminal", OpenInKind::terminal, {"Terminal.app"}, {"wt.exe"},
       {"x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "kitty", "alacritty", "wezterm", "xterm"}},
      {"iterm", "iTerm", OpenInKind::terminal, {"iTerm.app"}, {}, {}},
      {"warp", "Warp", OpenInKind::terminal, {"Warp.app"}, {}, {}},
      {"ghostty", "Ghostty", OpenInKind::terminal, {"Ghostty.app"}, {}, {"ghostty"}},
      {"vscode", "Visual Studio Code", OpenInKind::editor, {"Visual Studio Code.app"}, {"Microsoft VS Code\\Code.exe"}, {"code"}},
      {"vscode-insiders", "VS Code Insiders", OpenInKind::editor, {"Visual Studio Code - Insiders.app"},
       {"Microsoft VS Code Insiders\\Code - Insiders.exe"}, {"code-insiders"}},
      {"cursor", "Cursor", OpenInKind::editor, {"Cursor.app"}, {"cursor\\Cursor.exe"}, {"cursor"}},
      {"antigravity", "Antigravity", OpenInKind::editor, {"Antigravity.app"}, {"Antigravity\\Antigravity.exe"}, {"antigravity"}},
      {"windsurf", "Windsurf", OpenInKind::editor, {"Windsurf.app"}, {"Windsurf\\Windsurf.exe"}, {"windsurf"}},
      {"kiro", "Kiro", OpenInKind::editor, {"Kiro.app"}, {"Kiro\\Kiro.exe"}, {"kiro"}},
      {"zed", "Zed", OpenInKind::editor, {"Zed.app", "Zed Preview.app"}, {"Zed\\Zed.exe"}, {"zed", "zeditor"}},
      {"sublime", "Sublime Text", OpenInKind::editor, {"Sublime Text.app"}, {"Sublime Text\\sublime_text.exe"}, {"subl"}},
      {"nova", "Nova", OpenInKind::editor, {"Nova.app"}, {}, {}},
      {"bbedit", "BBEdit", OpenInKind::editor, {"BBEdit.app"}, {}, {}},
      {"android-studio", "Android Studio", OpenInKind::editor, {"Android Studio.app"},
       {"Android\\Android Studio\\bin\\studio64.exe"}, {"android-studio"}},
      {"intellij", "IntelliJ IDEA", OpenInKind::editor,
       {"IntelliJ IDEA.app", "IntelliJ IDEA Ultimate.app", "IntelliJ IDEA CE.app"}, {}, {"idea"}},
      {"webstorm", "WebStorm", OpenInKind::editor, {"WebStorm.app"}, {}, {"webstorm"}},
      {"pycharm", "PyCharm", OpenInKind::editor,
       {"PyCharm.app", "PyCharm Professional Edition.app", "PyCharm CE.app", "PyCharm Community Edition.app"}, {},
       {"pycharm"}},
      {"goland", "GoLand", OpenInKind::editor, {"GoLand.app"}, {}, {"goland"}},
      {"rustrover", "RustRover", OpenInKind::editor, {"RustRover.app"}, {}, {"rustrover"}},
  };
  return table;
}

int rank(OpenInKind kind) {
  switch (kind) {
    case OpenInKind::terminal: return 0;
    case OpenInKind::files: return 1;
    case OpenInKind::editor: return 2;
  }
  return 2;
}

const QStringList kGotoEditors = {"vscode", "vscode-insiders", "cursor", "antigravity", "windsurf", "kiro"};
const QStringList kLineEditors = {"android-studio", "intellij", "webstorm", "pycharm", "goland", "rustrover"};

// How a Linux terminal is told the folder it starts in (each has its own flag; xterm has none and
// starts in its working folder).
QStringList terminalFolderArguments(const QString& executable, const QString& folder) {
  QString program = QFileInfo(executable).fileName();
  if (program == QLatin1String("x-terminal-emulator")) {
    // The Debian alternative names the terminal chosen for it.
    const QString target = QFileInfo(executable).canonicalFilePath();
    if (!target.isEmpty()) program = QFileInfo(target).fileName();
  }
  if (program == QLatin1String("gnome-terminal") || program == QLatin1String("gnome-terminal.wrapper") ||
      program == QLatin1String("xfce4-terminal") || program == QLatin1String("ghostty")) {
    return {QStringLiteral("--working-directory=") + folder};
  }
  if (program == QLatin1String("konsole")) return {QStringLiteral("--workdir"), folder};
  if (program == QLatin1String("kitty")) return {QStringLiteral("--directory"), folder};
  if (program == QLatin1String("alacritty")) return {QStringLiteral("--working-directory"), folder};
  if (program == QLatin1String("wezterm")) return {QStringLiteral("start"), QStringLiteral("--cwd"), folder};
  return {};
}

}  // namespace

QString OpenInApp::toString() const { return QStringLiteral("OpenInApp(") + id + QStringLiteral(", ") + executable + QStringLiteral(")"); }

OpenInApps::OpenInApps(QString platform, QMap<QString, QString> environment, Present present, Start start)
    : platform_(std::move(platform)), environment_(std::move(environment)), present_(std::move(present)),
      start_(std::move(start)) {
  if (!present_) {
    present_ = [](QString path) -> QCoro::Task<bool> { co_return OpenInApps::present(path); };
  }
  if (!start_) start_ = &OpenInApps::startProgram;
}

bool OpenInApps::present(const QString& path) {
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
}

QCoro::Task<int> OpenInApps::startProgram(QString program, QStringList arguments, std::optional<QString> workingFolder) {
  const QString name = QFileInfo(program).fileName();
  if (program == QLatin1String("/usr/bin/open") || program == QLatin1String("xdg-open")) {
    co_return co_await runToEnd(program, arguments, workingFolder);
  }
  if (program == QLatin1String("explorer.exe")) {
    co_await runToEnd(program, arguments, workingFolder);
    co_return 0;
  }
  if (!QProcess::startDetached(program, arguments, workingFolder.value_or(QString()))) {
    throw ProcessStartError(QStringLiteral("Could not start ") + name, program);
  }
  co_return 0;
}

QCoro::Task<QList<OpenInApp>> OpenInApps::scan() {
  if (scanning_) {
    auto running = scanning_;
    co_return co_await *running;
  }
  auto running = std::make_shared<OneShot<QList<OpenInApp>>>();
  scanning_ = running;
  QList<OpenInApp> found = co_await runScan();
  installed_ = found;
  if (scanning_ == running) scanning_.reset();
  running->complete(found);
  co_return found;
}

QCoro::Task<QList<OpenInApp>> OpenInApps::runScan() {
  QList<OpenInApp> found;
  QString filesName = QStringLiteral("File Manager");
  if (platform_ == QLatin1String("macos")) filesName = QStringLiteral("Finder");
  if (platform_ == QLatin1String("windows")) filesName = QStringLiteral("File Explorer");
  found.append(OpenInApp{QStringLiteral("files"), filesName, OpenInKind::files, QString()});
  for (int row = 0; row < knownApps().size(); ++row) {
    const std::optional<QString> path = co_await locate(row);
    if (!path) continue;
    const Known& known = knownApps()[row];
    OpenInApp app{QString::fromLatin1(known.id), QString::fromLatin1(known.name), known.kind, *path};
    found.append(app);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const OpenInApp& a, const OpenInApp& b) { return rank(a.kind) < rank(b.kind); });
  co_return found;
}

QCoro::Task<std::optional<QString>> OpenInApps::locate(int row) {
  const Known& known = knownApps()[row];
  QStringList candidates;
  if (platform_ == QLatin1String("windows")) {
    QStringList bases;
    const QString local = environment_.value(QStringLiteral("LOCALAPPDATA"));
    if (!local.isEmpty()) bases.append(local + QStringLiteral("\\Programs"));
    if (environment_.contains(QStringLiteral("ProgramFiles"))) bases.append(environment_.value(QStringLiteral("ProgramFiles")));
    if (!local.isEmpty()) bases.append(local + QStringLiteral("\\Microsoft\\WindowsApps"));
    for (const QString& relative : known.windowsPaths) {
      for (const QString& base : bases) candidates.append(base + QLatin1Char('\\') + relative);
    }
  } else if (platform_ == QLatin1String("macos")) {
    QStringList folders = {"/Applications", "/Applications/Utilities", "/System/Applications",
                           "/System/Applications/Utilities", "/Applications/Setapp"};
    const QString home = environment_.value(QStringLiteral("HOME"));
    if (!home.isEmpty()) folders.append(home + QStringLiteral("/Applications"));
    for (const QString& bundle : known.macBundles) {
      for (const QString& folder : folders) candidates.append(folder + QLatin1Char('/') + bundle);
    }
  } else {
    const QStringList folders = environment_.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& name : known.linuxNames) {
      for (const QString& folder : folders) candidates.append(folder + QLatin1Char('/') + name);
    }
  }
  for (const QString& candidate : candidates) {
    const bool there = co_await present_(candidate);
    if (there) co_return candidate;
  }
  co_return std::nullopt;
}

OpenInCommand OpenInApps::command(const OpenInApp& app, const QString& given, std::optional<int> line,
                                  std::optional<int> column) const {
  const bool windows = platform_ == QLatin1String("windows");
  QString path = given;
  if (windows) path.replace(QLatin1Char('/'), QLatin1Char('\\'));
  if (app.kind == OpenInKind::files) {
    QString program = QStringLiteral("xdg-open");
    if (windows) program = QStringLiteral("explorer.exe");
    if (platform_ == QLatin1String("macos")) program = QStringLiteral("/usr/bin/open");
    return {program, {path}, std::nullopt};
  }
  if (app.kind == OpenInKind::editor && line && *line > 0) {
    QString location = path + QLatin1Char(':') + QString::number(*line);
    if (column && *column >= 1) location += QLatin1Char(':') + QString::number(*column);
    if (kGotoEditors.contains(app.id)) return {app.executable, {QStringLiteral("--goto"), location}, std::nullopt};
    if (app.id == QLatin1String("zed")) return {app.executable, {location}, std::nullopt};
    if (kLineEditors.contains(app.id)) {
      return {app.executable, {QStringLiteral("--line"), QString::number(*line), path}, std::nullopt};
    }
  }
  if (app.kind == OpenInKind::terminal) {
    if (windows || platform_ == QLatin1String("macos")) return {app.executable, {QStringLiteral("-d"), path}, std::nullopt};
    // The terminal starts in the folder even when it has no flag for it.
    const QString folder = QFileInfo(path).isDir() ? path : QFileInfo(path).absolutePath();
    return {app.executable, terminalFolderArguments(app.executable, folder), folder};
  }
  return {app.executable, {path}, std::nullopt};
}

QCoro::Task<void> OpenInApps::open(OpenInApp app, QString path, std::optional<int> line, std::optional<int> column) {
  const bool there = co_await present_(path);
  if (!there) throw FileSystemError(QStringLiteral("Folder is unavailable"), path);
  const OpenInCommand run = command(app, path, line, column);
  const QString failure = QStringLiteral("Could not open ") + app.name;
  int code = 0;
  try {
    code = co_await start_(run.program, run.arguments, run.workingFolder);
  } catch (const ProcessStartError&) {
    throw FileSystemError(failure, path);
  }
  if (code != 0) throw FileSystemError(failure, path);
}

}  // namespace vexa
