#include "vexa/core/platform/local_paths.h"

#include <QDir>

namespace vexa {

namespace {

bool isAsciiLetter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

QChar asciiLower(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'A' && u <= u'Z') ? QChar(char16_t(u + 32)) : c;
}

std::optional<QString> variable(const std::optional<Environment>& environment, const QString& name) {
  if (environment) {
    auto it = environment->constFind(name);
    if (it == environment->constEnd()) return std::nullopt;
    return *it;
  }
  if (!qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) return std::nullopt;
  return qEnvironmentVariable(name.toLocal8Bit().constData());
}

}  // namespace

// A path made absolute with "." and ".." resolved: its root and its segments.
struct PathStyle::Canonical {
  QString root;
  QStringList parts;
};

PathStyle::PathStyle(PathRules rules, std::function<QString()> currentFolder)
    : rules_(rules), currentFolder_(std::move(currentFolder)) {}

const PathStyle& PathStyle::system() {
  static const PathStyle style(PathRules::posix, [] { return QDir::currentPath(); });
  return style;
}

QChar PathStyle::separator() const { return isWindows() ? QChar(u'\\') : QChar(u'/'); }

bool PathStyle::isSeparator(QChar c) const {
  return c == u'/' || (isWindows() && c == u'\\');
}

int PathStyle::rootLength(const QString& path) const {
  if (path.isEmpty()) return 0;
  if (!isWindows()) return path.front() == u'/' ? 1 : 0;
  if (isSeparator(path[0])) {
    if (path.size() < 2 || !isSeparator(path[1])) return 1;
    // UNC: two separators, the server, a separator and the share up to the next separator.
    auto nextSeparator = [&](qsizetype from) -> qsizetype {
      for (qsizetype i = from; i < path.size(); ++i) {
        if (isSeparator(path[i])) return i;
      }
      return -1;
    };
    const qsizetype server = nextSeparator(2);
    if (server < 0) return int(path.size());
    const qsizetype share = nextSeparator(server + 1);
    return int(share < 0 ? path.size() : share);
  }
  if (path.size() >= 3 && isAsciiLetter(path[0]) && path[1] == u':' && isSeparator(path[2])) {
    return 3;
  }
  return 0;
}

bool PathStyle::isAbsolute(const QString& path) const { return rootLength(path) > 0; }

QString PathStyle::join(const QString& a, const QString& b, const QString& c) const {
  QString result;
  for (const QString& part : {a, b, c}) {
    if (part.isEmpty()) continue;
    const int root = rootLength(part);
    const bool rootedOnly = isWindows() && root == 1;
    if (root > 0 && !rootedOnly) {
      result = part;
    } else if (rootedOnly) {
      // Keeps only the root of what came before, when that has a drive or UNC root.
      const int previousRoot = rootLength(result);
      if (previousRoot > 1) {
        QString base = result.left(previousRoot);
        qsizetype start = 0;
        while (start < part.size() && isSeparator(part[start])) ++start;
        if (!isSeparator(base.back())) base += separator();
        result = base + part.mid(start);
      } else {
        result = part;
      }
    } else if (result.isEmpty() || isSeparator(result.back())) {
      result += part;
    } else {
      result += separator() + part;
    }
  }
  return result;
}

PathStyle::Canonical PathStyle::canonical(const QString& path) const {
  const QString absolute = join(currentFolder_(), path);
  const int rootEnd = rootLength(absolute);
  Canonical result;
  result.root = portable(absolute.left(rootEnd));
  const QString rest = absolute.mid(rootEnd);
  qsizetype start = 0;
  for (qsizetype i = 0; i <= rest.size(); ++i) {
    if (i < rest.size() && !isSeparator(rest[i])) continue;
    const QString segment = rest.mid(start, i - start);
    start = i + 1;
    if (segment.isEmpty() || segment == u".") continue;
    if (segment == u"..") {
      if (!result.parts.isEmpty() && result.parts.back() != u"..") {
        result.parts.removeLast();
      } else if (rootEnd == 0) {
        result.parts.append(segment);  // a relative current folder: keep climbing
      }
      continue;
    }
    result.parts.append(segment);
  }
  return result;
}

bool PathStyle::keysEqual(const QString& a, const QString& b) const {
  if (!isWindows()) return a == b;
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

bool PathStyle::same(const QString& a, const QString& b) const {
  if (a == b) return true;
  const Canonical x = canonical(a);
  const Canonical y = canonical(b);
  if (!keysEqual(x.root, y.root) || x.parts.size() != y.parts.size()) return false;
  for (qsizetype i = 0; i < x.parts.size(); ++i) {
    if (!keysEqual(x.parts[i], y.parts[i])) return false;
  }
  return true;
}

std::optional<QString> PathStyle::inside(const QString& folder, const QString& path) const {
  if (same(folder, path)) return QString();
  const Canonical base = canonical(folder);
  const Canonical target = canonical(path);
  if (!keysEqual(base.root, target.root) || base.parts.size() >= target.parts.size()) {
    return std::nullopt;
  }
  for (qsizetype i = 0; i < base.parts.size(); ++i) {
    if (!keysEqual(base.parts[i], target.parts[i])) return std::nullopt;
  }
  return target.parts.mid(base.parts.size()).join(u'/');
}

bool PathStyle::within(const QString& folder, const QString& path) const {
  return inside(folder, path).has_value();
}

QString PathStyle::name(const QString& path) const {
  const int root = rootLength(path);
  qsizetype end = path.size();
  while (end > root && isSeparator(path[end - 1])) --end;
  if (end == root) return path.left(root);
  qsizetype start = end;
  while (start > root && !isSeparator(path[start - 1])) --start;
  return path.mid(start, end - start);
}

QString PathStyle::parent(const QString& path) const {
  const int root = rootLength(path);
  qsizetype end = path.size();
  while (end > root && isSeparator(path[end - 1])) --end;
  if (end == root) return root == 0 ? QStringLiteral(".") : path.left(root);
  while (end > root && !isSeparator(path[end - 1])) --end;  // drop the last component
  while (end > root && isSeparator(path[end - 1])) --end;
  if (end == 0) return QStringLiteral(".");
  return path.left(end);
}

QString PathStyle::portable(const QString& path) const {
  if (!isWindows()) return path;
  QString result = path;
  return result.replace(u'\\', u'/');
}

QString PathStyle::native(const QString& path) const {
  if (!isWindows()) return path;
  QString result = path;
  return result.replace(u'/', u'\\');
}

QString PathStyle::searchPathSeparator() const {
  return isWindows() ? QStringLiteral(";") : QStringLiteral(":");
}

std::optional<QString> PathStyle::home(const std::optional<Environment>& environment) const {
  const QStringList names = isWindows() ? QStringList{QStringLiteral("USERPROFILE"), QStringLiteral("HOME")}
                                        : QStringList{QStringLiteral("HOME")};
  for (const QString& name : names) {
    const auto value = variable(environment, name);
    if (value && !value->isEmpty()) return value;
  }
  return std::nullopt;
}

QString PathStyle::tilde(const QString& path, const std::optional<QString>& givenHome) const {
  const std::optional<QString> folder = givenHome ? givenHome : home();
  if (!folder || folder->isEmpty()) return path;
  if (same(*folder, path)) return QStringLiteral("~");
  const auto relative = inside(*folder, path);
  if (relative) return QStringLiteral("~") + separator() + native(*relative);
  return path;
}

QStringList PathStyle::programNames(const QString& program,
                                    const std::optional<Environment>& environment) const {
  const QString last = name(program);
  if (!isWindows() || last.indexOf(u'.', 1) > 0) return {program};
  const QString extensions =
      variable(environment, QStringLiteral("PATHEXT")).value_or(QStringLiteral(".COM;.EXE;.BAT;.CMD"));
  QStringList names;
  for (const QString& piece : extensions.split(u';', Qt::SkipEmptyParts)) {
    names.append(program + piece.toLower());
  }
  names.append(program);
  return names;
}

}  // namespace vexa
