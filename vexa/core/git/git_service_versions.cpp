#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vexa/core/git/git_service.h"
#include "vexa/core/git/worktree_files.h"
#include "vexa_chat/src/base/worker.h"

namespace vexa {

namespace {

QString mebibytes(qint64 limit) { return QString::number(limit / 1'048'576); }

// A repository-relative path that stays inside the worktree.
bool insideWorktree(const QString& path) {
  if (path.isEmpty() || path.startsWith(QLatin1Char('/'))) return false;
  const QStringList segments = path.split(QLatin1Char('/'));
  return !segments.contains(QStringLiteral(".."));
}

// Reads a working file within the limit, following no link on the way (a linked parent folder
// included): what is read always lies inside the worktree.
QByteArray readWorkingFile(const QString& worktree, const QString& path, qint64 limit) {
  const QString missing = QStringLiteral("Working version is missing or is not a regular file: ") + path;
  if (!insideWorktree(path)) throw GitFailure(missing);
  // Non-blocking so that a named pipe in its place cannot hold the read up.
  const int fd = openBeneath(worktree, path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) throw GitFailure(missing);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) throw GitFailure(missing);
  if (info.st_size > limit) {
    throw GitFailure(QStringLiteral("File exceeds the ") + mebibytes(limit) + QStringLiteral(" MiB preview limit."));
  }
  QByteArray bytes;
  bytes.reserve(info.st_size);
  char chunk[65536];
  for (;;) {
    const ssize_t count = ::read(fd, chunk, sizeof chunk);
    if (count < 0) {
      if (errno == EINTR) continue;
      throw GitFailure(missing);
    }
    if (count == 0) break;
    if (bytes.size() + count > limit) throw GitFailure(QStringLiteral("File grew beyond the preview limit."));
    bytes.append(chunk, count);
  }
  return bytes;
}

// A small file of the git folder: present, at most 64 KiB, not empty once trimmed.
std::optional<QString> gitFile(const QString& gitDir, const QString& name) {
  QFile file(gitDir + QLatin1Char('/') + name);
  const QFileInfo info(file);
  if (!info.isFile() || info.size() > 65'536) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QString text = QString::fromUtf8(file.read(65'537)).trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

std::optional<QString> firstMeaningfulLine(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  for (const QString& raw : text->split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) return line;
  }
  return std::nullopt;
}

std::optional<int> gitNumber(const QString& gitDir, const QString& name) {
  const auto text = gitFile(gitDir, name);
  if (!text) return std::nullopt;
  bool ok = false;
  const int value = text->toInt(&ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}

// Everything but what needs git: the merge's incoming commits are listed for the caller to judge.
struct OperationFiles {
  std::optional<OperationProgress> progress;
  QStringList mergeHeads;
};

OperationFiles readOperationFiles(const GitRepository& repository) {
  OperationFiles files;
  const auto operation = unfinishedOperation(repository);
  if (!operation) return files;
  const QString& gitDir = repository.gitDir;
  OperationProgress progress;
  progress.operation = *operation;
  if (*operation == GitOperation::rebase) {
    const bool merge = QFileInfo(gitDir + QStringLiteral("/rebase-merge")).isDir();
    const QString folder = merge ? QStringLiteral("rebase-merge/") : QStringLiteral("rebase-apply/");
    if (auto head = gitFile(gitDir, folder + QStringLiteral("head-name"))) {
      QString branch = *head;
      const auto at = branch.indexOf(QLatin1String("refs/heads/"));
      if (at >= 0) branch.remove(at, 11);
      progress.branch = branch;
    }
    progress.message = firstMeaningfulLine(
        gitFile(gitDir, folder + (merge ? QStringLiteral("message") : QStringLiteral("final-commit"))));
    if (!progress.message) progress.message = firstMeaningfulLine(gitFile(gitDir, QStringLiteral("MERGE_MSG")));
    progress.step = gitNumber(gitDir, folder + (merge ? QStringLiteral("msgnum") : QStringLiteral("next")));
    progress.total = gitNumber(gitDir, folder + (merge ? QStringLiteral("end") : QStringLiteral("last")));
  } else {
    progress.message = firstMeaningfulLine(gitFile(gitDir, QStringLiteral("MERGE_MSG")));
    if (*operation == GitOperation::merge) {
      static const QRegularExpression id(QStringLiteral("^[0-9a-f]{40,64}\\z"));
      if (auto heads = gitFile(gitDir, QStringLiteral("MERGE_HEAD"))) {
        for (const QString& line : heads->split(QLatin1Char('\n'))) {
          if (id.match(line.trimmed()).hasMatch()) files.mergeHeads << line.trimmed();
        }
      }
    }
  }
  files.progress = progress;
  return files;
}

}  // namespace

std::optional<GitOperation> unfinishedOperation(const GitRepository& repository) {
  const auto has = [&](const char* name) {
    return QFileInfo::exists(repository.gitDir + QLatin1Char('/') + QLatin1String(name));
  };
  if (has("rebase-merge") || has("rebase-apply")) return GitOperation::rebase;
  if (has("MERGE_HEAD")) return GitOperation::merge;
  if (has("CHERRY_PICK_HEAD")) return GitOperation::cherryPick;
  if (has("REVERT_HEAD")) return GitOperation::revert;
  return std::nullopt;
}

PartialClone& GitService::partialClone() {
  if (!partialClone_) partialClone_ = std::make_shared<PartialClone>();
  return *partialClone_;
}

void GitService::setPartialClone(std::shared_ptr<PartialClone> partialClone) {
  partialClone_ = std::move(partialClone);
}

QCoro::Task<std::optional<QByteArray>> GitService::readVersion(GitRepository repository, GitChange change,
                                                               bool before, qint64 limit) {
  if (before ? change.beforeAbsent : change.afterAbsent) co_return std::nullopt;
  const QString path = before ? change.oldPath.value_or(change.path) : change.path;
  requireRepresentablePath(path);
  const std::optional<QString> ref = before ? change.beforeRef : change.afterRef;
  if (!ref) {
    auto read = [worktree = repository.path, path, limit] { return readWorkingFile(worktree, path, limit); };
    QByteArray bytes = co_await onWorker(std::move(read));
    co_return bytes;
  }
  const QString object = gitObjectName(*ref, path);
  if (*ref != QLatin1String(":")) {
    const std::optional<QString> promisor = co_await partialClone().promisorRemote(*this, repository);
    if (promisor) {
      const QStringList resolve{QString("rev-parse"), QString("--verify"), QString("--end-of-options"), object};
      const QString id = co_await text(repository.path, resolve);
      co_await partialClone().ensureObjects(*this, repository, QStringList(id));
    }
  }
  // A ref that begins with "-" must not read as an option.
  const QStringList sizeOf{QString("cat-file"), QString("-s"), QString("--end-of-options"), object};
  const QString sizeText = co_await text(repository.path, sizeOf);
  bool ok = false;
  const qint64 size = sizeText.trimmed().toLongLong(&ok);
  if (!ok) throw GitFailure(QString("Could not read the size of ") + object + QLatin1Char('.'));
  if (size > limit) {
    throw GitFailure(QString("Git version exceeds the ") + mebibytes(limit) +
                     QString(" MiB preview limit."));
  }
  GitRunOptions options;
  options.limit = limit;
  const QStringList blob{QString("cat-file"), QString("blob"), QString("--end-of-options"), object};
  QByteArray bytes = co_await run(repository.path, blob, std::move(options));
  co_return bytes;
}

QCoro::Task<std::optional<OperationProgress>> GitService::operationProgress(GitRepository repository) {
  auto read = [repository] { return readOperationFiles(repository); };
  OperationFiles files = co_await onWorker(std::move(read));
  if (!files.progress) co_return std::nullopt;
  if (!files.mergeHeads.isEmpty()) {
    bool all = true;
    const QString target = QStringLiteral("HEAD");
    for (const QString& head : files.mergeHeads) {
      const bool contained = co_await reaches(repository, target, head);
      if (!contained) {
        all = false;
        break;
      }
    }
    files.progress->alreadyMerged = all;
  }
  co_return files.progress;
}

QCoro::Task<bool> GitService::reaches(GitRepository repository, QString target, QString commit) {
  const QStringList arguments{QString("merge-base"), QString("--end-of-options"), commit, target};
  const QString base = co_await text(repository.path, arguments, true);
  co_return base == commit;
}

}  // namespace vexa
