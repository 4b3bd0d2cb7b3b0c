#include "vexa/core/git/git_records.h"

#include <QHash>
#include <QRegularExpression>

#include "vexa/core/git/git_failure.h"

namespace vexa {

namespace {

const char* const kScopeNames[] = {"staged", "unstaged", "untracked", "conflict", "resolved",
                                   "commit"};

QString refOrNull(const std::optional<QString>& ref) {
  return ref ? *ref : QStringLiteral("null");
}

QString lastSegment(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  return slash < 0 ? path : path.mid(slash + 1);
}

QString listText(const QStringList& list) {
  return QLatin1Char('[') + list.join(QStringLiteral(", ")) + QLatin1Char(']');
}

bool isBlank(const QString& line) { return line.trimmed().isEmpty(); }

}  // namespace

QString GitRepository::name() const {
  QString normal = path;
  normal.replace(u'\\', u'/');
  while (normal.size() > 1 && normal.endsWith(u'/')) normal.chop(1);
  return lastSegment(normal);
}

QString toStored(ChangeScope scope) {
  return QString::fromLatin1(kScopeNames[static_cast<int>(scope)]);
}

std::optional<ChangeScope> changeScopeFromStored(const QString& name) {
  for (int i = 0; i < 6; ++i) {
    if (name == QLatin1String(kScopeNames[i])) return static_cast<ChangeScope>(i);
  }
  return std::nullopt;
}

QString toText(ChangeScope scope) { return QStringLiteral("ChangeScope.") + toStored(scope); }

bool representable(const QString& name) { return !name.contains(QChar(QChar::ReplacementCharacter)); }

void requireRepresentablePath(const QString& path) {
  if (representable(path)) return;
  throw GitFailure(QStringLiteral("The file name \"") + path +
                   QStringLiteral("\" is not valid UTF-8, so vexa cannot hand it to Git. Rename the file in a "
                                  "terminal to work with it here."));
}

void requireRepresentableRef(const QString& name) {
  if (representable(name)) return;
  throw GitFailure(QStringLiteral("The name \"") + name +
                   QStringLiteral("\" is not valid UTF-8, so vexa cannot hand it to Git. Rename the branch or "
                                  "tag in a terminal to work with it here."));
}

QString gitObjectName(const QString& ref, const QString& path) {
  return (ref == QLatin1String(":") ? QStringLiteral(":0") : ref) + u':' + path;
}

// --- GitChange ---

QString GitChange::id() const {
  return toStored(scope) + u':' + refOrNull(beforeRef) + u':' + refOrNull(afterRef) + u':' + path;
}

QStringList GitChange::paths() const {
  QStringList list;
  if (oldPath && *oldPath != path) list << *oldPath;
  list << path;
  return list;
}

QString GitChange::displayPath() const {
  return oldPath ? *oldPath + QStringLiteral(" → ") + path : path;
}

QString GitChange::pathLabel(bool fileNameOnly) const {
  return fileNameOnly ? lastSegment(path) : path;
}

std::optional<QString> GitChange::oldPathLabel(bool shortForm) const {
  if (!oldPath) return std::nullopt;
  if (shortForm) {
    const QString oldFolder = oldPath->left(oldPath->lastIndexOf(u'/') + 1);
    const QString newFolder = path.left(path.lastIndexOf(u'/') + 1);
    if (oldFolder == newFolder) return lastSegment(*oldPath);
  }
  return *oldPath;
}

QString GitChange::refLabel(const std::optional<QString>& ref) {
  if (!ref) return QStringLiteral("Working tree");
  if (*ref == QLatin1String(":")) return QStringLiteral("Index");
  if (*ref == QLatin1String("HEAD")) return QStringLiteral("HEAD");
  return ref->left(10);
}

QString GitChange::beforeLabel() const {
  return beforeAbsent ? QStringLiteral("Not present") : refLabel(beforeRef);
}

QString GitChange::afterLabel() const {
  return afterAbsent ? QStringLiteral("Not present") : refLabel(afterRef);
}

QString GitChange::statusLetter() const {
  if (scope == ChangeScope::conflict) return QStringLiteral("U");
  if (scope == ChangeScope::resolved) return QStringLiteral("✓");
  return status.left(1);
}

QString GitChange::statusLabel() const {
  const QString letter = statusLetter();
  if (letter == QLatin1String("A")) return QStringLiteral("Added");
  if (letter == QLatin1String("?")) return QStringLiteral("Untracked");
  if (letter == QLatin1String("D")) return QStringLiteral("Deleted");
  if (letter == QLatin1String("R")) return QStringLiteral("Renamed");
  if (letter == QLatin1String("C")) return QStringLiteral("Copied");
  if (letter == QLatin1String("U")) return QStringLiteral("Conflict");
  if (letter == QStringLiteral("✓")) return QStringLiteral("Conflict resolved");
  if (letter == QLatin1String("T")) return QStringLiteral("Type changed");
  return QStringLiteral("Modified");
}

bool GitChange::isDeleted() const { return statusLetter() == QLatin1String("D"); }

bool GitChange::isImage() const {
  static const QRegularExpression image(QStringLiteral("\\.(png|jpe?g|webp|svg)\\z"),
                                        QRegularExpression::CaseInsensitiveOption);
  auto matches = [](const QString& p) { return image.match(p).hasMatch(); };
  return matches(path) || (oldPath && matches(*oldPath));
}

bool GitChange::matchesFilter(const QString& filter) const {
  const QString needle = filter.toLower();
  for (const QString& p : paths()) {
    if (p.toLower().contains(needle)) return true;
  }
  return false;
}

GitChange GitChange::withVxignored(bool value) const {
  GitChange copy = *this;
  copy.vxignored = value;
  return copy;
}

// --- GitBranch ---

QString GitBranch::fullRef() const {
  if (refName) return *refName;
  return (remote ? QStringLiteral("refs/remotes/") : QStringLiteral("refs/heads/")) + name;
}

QString GitBranch::displayName() const {
  if (remote && remoteName) {
    const QString prefix = *remoteName + u'/';
    if (name.startsWith(prefix)) return name.mid(prefix.size());
  }
  return name;
}

// --- GitWorktree ---

std::optional<QString> GitWorktree::fullBranchRef() const {
  if (ref) return ref;
  if (branch == kDetachedHead) return std::nullopt;
  return QStringLiteral("refs/heads/") + branch;
}

// --- GitCommitDetails ---

QString GitCommitDetails::subject() const {
  const qsizetype brk = message.indexOf(u'\n');
  return brk < 0 ? message : message.left(brk);
}

QString GitCommitDetails::body() const {
  QStringList lines = message.split(u'\n');
  if (lines.size() <= 1) return {};
  lines.removeFirst();
  while (!lines.isEmpty() && isBlank(lines.first())) lines.removeFirst();
  QString text = lines.join(u'\n');
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  text.truncate(end);
  return text;
}

QStringList GitCommitDetails::coAuthors() const {
  static const QRegularExpression line(
      QStringLiteral("^co-authored-by:[ \\t]*(.+?)[ \\t]*$"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
  QStringList found;
  auto it = line.globalMatch(message);
  while (it.hasNext()) found << it.next().captured(1);
  return found;
}

bool GitCommitDetails::committedByOther() const {
  return committerName != authorName || committerEmail != authorEmail;
}

// --- GitContainingRefs ---

GitContainingRefs::GitContainingRefs(QStringList b, QStringList r, QStringList t)
    : branches(std::move(b)), remoteBranches(std::move(r)), tags(std::move(t)) {
  branches.sort();
  remoteBranches.sort();
  tags.sort();
}

// --- GitSnapshot ---

bool GitSnapshot::detached() const { return branch.startsWith(kDetachedHead); }

QString GitSnapshot::historyKey() const {
  QStringList parts;
  parts.reserve(refs.size());
  for (const GitReference& ref : refs) parts << ref.name + u':' + ref.oid;
  return refOrNull(head) + u':' + parts.join(u'|');
}

std::optional<GitBranch> GitSnapshot::localTracking(const QString& remoteRef) const {
  std::optional<GitBranch> first;
  for (const GitBranch& b : branches) {
    if (b.remote || b.upstream != remoteRef) continue;
    if (remoteRef.endsWith(u'/' + b.name)) return b;
    if (!first) first = b;
  }
  return first;
}

// --- LogView ---

QString LogView::toString() const {
  auto flag = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
  return QStringLiteral("LogView(remotes: ") + flag(remotes) + QStringLiteral(", firstParent: ") +
         flag(firstParent) + QStringLiteral(", refs: ") +
         (refs ? listText(*refs) : QStringLiteral("null")) + QStringLiteral(", hidden: ") +
         listText(hidden) + u')';
}

size_t qHash(const LogView& view, size_t seed) {
  QtPrivate::QHashCombine combine;
  seed = combine(seed, view.remotes);
  seed = combine(seed, view.firstParent);
  seed = combine(seed, view.refs.has_value());
  if (view.refs) seed = combine(seed, qHashRange(view.refs->begin(), view.refs->end()));
  return combine(seed, qHashRange(view.hidden.begin(), view.hidden.end()));
}

}  // namespace vexa
