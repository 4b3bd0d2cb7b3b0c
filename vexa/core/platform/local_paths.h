#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace vexa {

// Which system's path rules apply.
enum class PathRules { windows, posix };

// Environment variables by name (the application's own when absent).
using Environment = QMap<QString, QString>;

// One rule set of local file paths, with the folder that relative paths are taken against (read
// at each call). Pure: both rule sets work on every system, so each can be checked anywhere.
//
// Windows rules: "\" and "/" both separate, "\" is written; a root is a drive root ("C:\"), a UNC
// root ("\\server\share") or a single leading separator; ASCII letters compare regardless of case.
// POSIX rules: "/" separates, "/" is the only root, comparison is exact.
class PathStyle {
 public:
  PathStyle(PathRules rules, std::function<QString()> currentFolder);

  // The running system's rules (POSIX here), relative to the process's current folder.
  static const PathStyle& system();

  PathRules rules() const { return rules_; }
  bool isWindows() const { return rules_ == PathRules::windows; }
  QChar separator() const;

  bool same(const QString& a, const QString& b) const;
  bool within(const QString& folder, const QString& path) const;
  std::optional<QString> inside(const QString& folder, const QString& path) const;
  QString name(const QString& path) const;
  QString parent(const QString& path) const;
  bool isAbsolute(const QString& path) const;
  QString join(const QString& a, const QString& b, const QString& c = {}) const;
  QString portable(const QString& path) const;
  QString native(const QString& path) const;
  QString searchPathSeparator() const;
  std::optional<QString> home(const std::optional<Environment>& environment = std::nullopt) const;
  QString tilde(const QString& path, const std::optional<QString>& home = std::nullopt) const;
  QStringList programNames(const QString& name,
                           const std::optional<Environment>& environment = std::nullopt) const;

  // The length of the path's root (0 when it has none).
  int rootLength(const QString& path) const;

 private:
  struct Canonical;
  bool isSeparator(QChar c) const;
  Canonical canonical(const QString& path) const;
  bool keysEqual(const QString& a, const QString& b) const;

  PathRules rules_;
  std::function<QString()> currentFolder_;
};

// The one place where the application applies local path rules: the running system's (POSIX).
class LocalPaths {
 public:
  static const PathStyle& context() { return PathStyle::system(); }
  static bool same(const QString& a, const QString& b) { return context().same(a, b); }
  static bool within(const QString& folder, const QString& path) {
    return context().within(folder, path);
  }
  static std::optional<QString> inside(const QString& folder, const QString& path) {
    return context().inside(folder, path);
  }
  static QString name(const QString& path) { return context().name(path); }
  static QString parent(const QString& path) { return context().parent(path); }
  static bool isAbsolute(const QString& path) { return context().isAbsolute(path); }
  static QString join(const QString& a, const QString& b, const QString& c = {}) {
    return context().join(a, b, c);
  }
  static QString portable(const QString& path) { return context().portable(path); }
  static QString native(const QString& path) { return context().native(path); }
  static QString searchPathSeparator() { return context().searchPathSeparator(); }
  static std::optional<QString> home(const std::optional<Environment>& environment = std::nullopt) {
    return context().home(environment);
  }
  static QString tilde(const QString& path, const std::optional<QString>& home = std::nullopt) {
    return context().tilde(path, home);
  }
  static QStringList programNames(const QString& name,
                                  const std::optional<Environment>& environment = std::nullopt) {
    return context().programNames(name, environment);
  }
};

}  // namespace vexa
