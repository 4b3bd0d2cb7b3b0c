#include "vexa/core/git/vx_ignore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoroTask>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/worker.h"

namespace vexa {

struct VxIgnore::Rule {
  QRegularExpression pattern;
  bool negated = false;
  bool directoryOnly = false;
};

namespace {

constexpr qint64 kMaxFileBytes = 65'536;

QString literal(QChar c) { return QRegularExpression::escape(QString(c)); }

// Index of the "]" that closes a set opened just before `start`, or -1 when none does.
qsizetype classEnd(const QString& p, qsizetype start) {
  const qsizetype n = p.size();
  qsizetype i = start;
  if (i < n && (p[i] == u'!' || p[i] == u'^')) ++i;
  if (i < n && p[i] == u']') ++i;
  while (i < n) {
    if (p[i] == u'\\') {
      i += 2;
      continue;
    }
    if (p[i] == u'[' && i + 1 < n && p[i + 1] == u':') {
      const qsizetype close = p.indexOf(QStringLiteral(":]"), i + 2);
      if (close >= 0) {
        i = close + 2;
        continue;
      }
    }
    if (p[i] == u']') return i;
    ++i;
  }
  return -1;
}

std::optional<QString> namedClass(const QString& name) {
  static const std::pair<const char*, const char*> classes[] = {
      {"alnum", "a-zA-Z0-9"}, {"alpha", "a-zA-Z"}, {"digit", "0-9"},
      {"lower", "a-z"},       {"upper", "A-Z"},    {"space", "\\s"},
      {"xdigit", "0-9a-fA-F"}, {"punct", "!-\\/:-@\\[-`{-~"},
  };
  for (const auto& [key, members] : classes) {
    if (name == QLatin1String(key)) return QString::fromLatin1(members);
  }
  return std::nullopt;
}

QString translateClass(const QString& body) {
  const qsizetype m = body.size();
  QString out = QStringLiteral("(?!/)[");
  qsizetype i = 0;
  if (m > 0 && (body[0] == u'!' || body[0] == u'^')) {
    out += QStringLiteral("^/");
    i = 1;
  }
  const qsizetype first = i;
  while (i < m) {
    const QChar c = body[i];
    if (c == u'\\') {
      out += c;
      if (i + 1 < m) out += body[i + 1];
      i += 2;
      continue;
    }
    if (c == u'[' && i + 1 < m && body[i + 1] == u':') {
      const qsizetype close = body.indexOf(QStringLiteral(":]"), i + 2);
      if (close >= 0) {
        if (auto members = namedClass(body.mid(i + 2, close - i - 2))) {
          out += *members;
          i = close + 2;
          continue;
        }
      }
      out += literal(c);
      ++i;
      continue;
    }
    if (c == u'-') {
      out += (i == first || i == m - 1) ? literal(c) : QString(c);
      ++i;
      continue;
    }
    out += literal(c);
    ++i;
  }
  return out + u']';
}

QString translateGlob(const QString& p) {
  const qsizetype n = p.size();
  QString out;
  qsizetype i = 0;
  while (i < n) {
    const QChar c = p[i];
    if (c == u'*') {
      qsizetype j = i;
      while (j < n && p[j] == u'*') ++j;
      const bool wholeSegment =
          j - i >= 2 && (i == 0 || p[i - 1] == u'/') && (j == n || p[j] == u'/');
      if (wholeSegment && j == n) {
        out += QStringLiteral(".*");
      } else if (wholeSegment) {
        out += QStringLiteral("(?:.*/)?");
        ++j;  // the "/" belongs to the any-depth group
      } else {
        out += QStringLiteral("[^/]*");
      }
      i = j;
    } else if (c == u'?') {
      out += QStringLiteral("[^/]");
      ++i;
    } else if (c == u'[') {
      const qsizetype end = classEnd(p, i + 1);
      if (end >= 0) {
        out += translateClass(p.mid(i + 1, end - i - 1));
        i = end + 1;
      } else {
        out += literal(c);
        ++i;
      }
    } else if (c == u'\\') {
      out += literal(i + 1 < n ? p[i + 1] : c);
      i += 2;
    } else {
      out += literal(c);
      ++i;
    }
  }
  return out;
}

}  // namespace

VxIgnore::VxIgnore() : rules_(std::make_shared<const std::vector<Rule>>()) {}

VxIgnore VxIgnore::parse(const QString& text) {
  auto rules = std::make_shared<std::vector<Rule>>();
  for (QString line : text.split(u'\n')) {
    if (line.endsWith(u'\r')) line.chop(1);
    while (line.endsWith(u' ') && !(line.size() >= 2 && line[line.size() - 2] == u'\\')) {
      line.chop(1);
    }
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    Rule rule;
    if (line.startsWith(u'!')) {
      rule.negated = true;
      line.remove(0, 1);
    }
    if (line.endsWith(u'/') && !(line.size() >= 2 && line[line.size() - 2] == u'\\')) {
      rule.directoryOnly = true;
      line.chop(1);
    }
    if (line.isEmpty()) continue;
    const bool anchored = line.contains(u'/');
    if (line.startsWith(u'/')) line.remove(0, 1);
    if (line.isEmpty()) continue;
    const QString pattern = QStringLiteral("\\A") +
                            (anchored ? QString() : QStringLiteral("(?:.*/)?")) +
                            translateGlob(line) + QStringLiteral("\\z");
    rule.pattern = QRegularExpression(pattern);
    if (!rule.pattern.isValid()) {
      throw FormatError(QStringLiteral("Invalid .vxignore rule \"") + line +
                        QStringLiteral("\": ") + rule.pattern.errorString());
    }
    rules->push_back(std::move(rule));
  }
  VxIgnore result;
  result.rules_ = std::move(rules);
  return result;
}

std::optional<QString> VxIgnore::textSync(const QString& worktreePath) {
  const QByteArray path = QFile::encodeName(worktreePath + QStringLiteral("/.vxignore"));
  const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kMaxFileBytes) {
    ::close(fd);
    return std::nullopt;
  }
  QByteArray bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(buffer, got);
    if (bytes.size() > kMaxFileBytes) {  // grew while being read
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

VxIgnore VxIgnore::readSync(const QString& worktreePath) {
  const auto text = textSync(worktreePath);
  return text ? parse(*text) : VxIgnore();
}

QCoro::Task<VxIgnore> VxIgnore::read(QString worktreePath) {
  VxIgnore rules;
  try {
    auto work = [worktreePath] { return readSync(worktreePath); };
    rules = co_await onWorker(std::move(work));
  } catch (const FormatError&) {
    // An invalid rule reads like an unreadable file here.
  }
  co_return rules;
}

bool VxIgnore::decide(const QString& candidate, bool folder) const {
  bool ignored = false;
  for (const Rule& rule : *rules_) {
    if (!folder && rule.directoryOnly) continue;
    if (rule.pattern.match(candidate).hasMatch()) ignored = !rule.negated;
  }
  return ignored;
}

bool VxIgnore::folderIgnored(const QString& folder, QHash<QString, bool>& known) const {
  const auto found = known.constFind(folder);
  if (found != known.constEnd()) return *found;
  // Nothing inside an ignored folder can be taken back.
  const qsizetype slash = folder.lastIndexOf(u'/');
  const bool ignored = (slash > 0 && folderIgnored(folder.left(slash), known)) || decide(folder, true);
  known.insert(folder, ignored);
  return ignored;
}

bool VxIgnore::pathIgnored(const QString& path, QHash<QString, bool>& known) const {
  const qsizetype slash = path.lastIndexOf(u'/');
  if (slash > 0 && folderIgnored(path.left(slash), known)) return true;
  return decide(path, false);
}

bool VxIgnore::matches(const QString& path) const {
  if (rules_->empty()) return false;
  QHash<QString, bool> known;
  return pathIgnored(path, known);
}

QList<GitChange> VxIgnore::mark(const QList<GitChange>& changes) const {
  if (rules_->empty()) return changes;
  QHash<QString, bool> known;
  QList<GitChange> marked;
  marked.reserve(changes.size());
  for (const GitChange& change : changes) {
    bool all = change.scope == ChangeScope::unstaged || change.scope == ChangeScope::untracked;
    if (all) {
      for (const QString& p : change.paths()) {
        if (!pathIgnored(p, known)) {
          all = false;
          break;
        }
      }
    }
    marked.push_back(all ? change.withVxignored(true) : change);
  }
  return marked;
}

}  // namespace vexa
