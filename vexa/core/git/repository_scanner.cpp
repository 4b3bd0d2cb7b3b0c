#include "vexa/core/git/repository_scanner.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>

#include "vexa/core/platform/folder_lister.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/describe_error.h"

namespace vexa {

namespace {

constexpr qint64 maxFirstLineFile = 4096;
constexpr qint64 maxConfigFile = 262'144;

const QStringList& skippedFolders() {
  static const QStringList names{
      QStringLiteral("node_modules"), QStringLiteral("bower_components"), QStringLiteral("Pods"),
      QStringLiteral("DerivedData"),  QStringLiteral("build"),            QStringLiteral("dist"),
      QStringLiteral("target"),       QStringLiteral("vendor"),           QStringLiteral("__pycache__"),
      QStringLiteral("venv")};
  return names;
}

QString joinPath(const QString& folder, const QString& name) {
  return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool isAbsolutePath(const QString& path) {
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
  return path.startsWith(QLatin1Char('/')) || drive.match(path).hasMatch();
}

std::optional<QString> resolved(const QString& path) {
  char buffer[PATH_MAX];
  if (!::realpath(QFile::encodeName(path).constData(), buffer)) return std::nullopt;
  return QFile::decodeName(QByteArray(buffer));
}

std::optional<struct stat> statOf(const QString& path, bool followLinks = true) {
  struct stat info {};
  const QByteArray encoded = QFile::encodeName(path);
  const int result = followLinks ? ::stat(encoded.constData(), &info) : ::lstat(encoded.constData(), &info);
  if (result != 0) return std::nullopt;
  return info;
}

std::optional<QByteArray> readSmallFile(const QString& path, qint64 limit) {
  auto info = statOf(path);
  if (!info || !S_ISREG(info->st_mode) || info->st_size > limit) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = file.read(limit + 1);
  if (bytes.size() > limit) return std::nullopt;
  return bytes;
}

// The trimmed first line of a small text file.
std::optional<QString> firstLine(const QString& path) {
  auto bytes = readSmallFile(path, maxFirstLineFile);
  if (!bytes || bytes->isEmpty()) return std::nullopt;
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString text = decoder.decode(*bytes);
  if (decoder.hasError()) return std::nullopt;
  static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
  const QString line = text.section(lineEnd, 0, 0).trimmed();
  if (line.isEmpty()) return std::nullopt;
  return line;
}

WallTime modifiedOf(const struct stat& info) {
  return WallTime(Micros(qint64(info.st_mtim.tv_sec) * 1'000'000 + info.st_mtim.tv_nsec / 1000));
}

std::optional<QString> remoteOf(const QString& commonDir) {
  auto bytes = readSmallFile(joinPath(commonDir, QStringLiteral("config")), maxConfigFile);
  if (!bytes) return std::nullopt;
  static const QRegularExpression header(QStringLiteral("^\\s*\\[\\s*remote\\s+\"([^\"]*)\"\\s*\\]"));
  static const QRegularExpression urlLine(QStringLiteral("^\\s*url\\s*=\\s*(.+?)\\s*\\z"),
                                          QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
  std::optional<QString> section;  // the name of the remote section we are in
  std::optional<QString> first;
  std::optional<QString> origin;
  for (const QString& line : QString::fromUtf8(*bytes).split(lineEnd)) {
    if (line.trimmed().startsWith(QLatin1Char('['))) {
      const auto match = header.match(line);
      section = match.hasMatch() ? std::optional<QString>(match.captured(1)) : std::nullopt;
      continue;
    }
    if (!section) continue;
    const auto match = urlLine.match(line);
    if (!match.hasMatch()) continue;
    if (!first) first = match.captured(1);
    if (*section == QLatin1String("origin") && !origin) origin = match.captured(1);
  }
  if (origin) return RepositoryScanner::describeRemote(*origin);
  if (first) return RepositoryScanner::describeRemote(*first);
  return std::nullopt;
}

bool stopped(const std::atomic<bool>* stop) { return stop && stop->load(); }

}  // namespace

QString FoundRepository::name() const {
  return path.section(QLatin1Char('/'), -1);
}

RepositoryScanner RepositoryScanner::forFolders(std::optional<QString> home) {
  return RepositoryScanner{4, 100'000, std::move(home), {}};
}

RepositoryScanner RepositoryScanner::forSuggestions(std::optional<QString> home) {
  return RepositoryScanner{3, 20'000, std::move(home), {}};
}

RepositoryDetection RepositoryScanner::detect(const QString& folder) {
  const QString dotGit = joinPath(folder, QStringLiteral(".git"));
  QString gitDir;
  const auto entry = statOf(dotGit, false);
  if (entry && S_ISDIR(entry->st_mode)) {
    gitDir = dotGit;
  } else if (entry && S_ISREG(entry->st_mode)) {
    const auto line = firstLine(dotGit);
    if (!line || !line->startsWith(QLatin1String("gitdir:"))) return {};
    const QString target = line->mid(7).trimmed();
    gitDir = isAbsolutePath(target) ? target : joinPath(folder, target);
  } else {
    const auto head = statOf(joinPath(folder, QStringLiteral("HEAD")));
    const auto objects = statOf(joinPath(folder, QStringLiteral("objects")));
    const auto refs = statOf(joinPath(folder, QStringLiteral("refs")));
    if (head && S_ISREG(head->st_mode) && objects && S_ISDIR(objects->st_mode) && refs &&
        S_ISDIR(refs->st_mode)) {
      return {RepositoryDetection::Kind::bare, std::nullopt};
    }
    return {};
  }
  const QString headPath = joinPath(gitDir, QStringLiteral("HEAD"));
  const auto head = firstLine(headPath);
  if (!head) return {};
  FoundRepository found;
  found.path = folder;
  QString common = gitDir;
  if (const auto commonDir = firstLine(joinPath(gitDir, QStringLiteral("commondir")))) {
    common = isAbsolutePath(*commonDir) ? *commonDir : joinPath(gitDir, *commonDir);
    found.linked = true;
  }
  const auto commonResolved = resolved(common);
  if (!commonResolved) return {};
  found.commonDir = *commonResolved;
  auto logInfo = statOf(joinPath(gitDir, QStringLiteral("logs/HEAD")));
  if (!logInfo) logInfo = statOf(headPath);
  if (logInfo) found.modified = modifiedOf(*logInfo);
  found.remote = remoteOf(found.commonDir);
  static const QLatin1String branchRef("ref: refs/heads/");
  if (head->startsWith(branchRef)) found.branch = head->mid(branchRef.size());
  return {RepositoryDetection::Kind::repository, std::move(found)};
}

std::optional<QString> RepositoryScanner::describeRemote(const QString& url) {
  QString text = url.trimmed();
  if (text.isEmpty()) return std::nullopt;
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
  static const QRegularExpression localStart(QStringLiteral("^(/|\\.|[A-Za-z]:[\\\\/])"));
  static const QRegularExpression shortForm(QStringLiteral("^([^/@]+@)?[^/:]+:"));
  static const QRegularExpression port(QStringLiteral(":\\d*\\z"));
  if (const auto match = scheme.match(text); match.hasMatch()) {
    const QString rest = text.mid(match.capturedLength());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    QString host = slash < 0 ? rest : rest.left(slash);
    const QString tail = slash < 0 ? QString() : rest.mid(slash);
    const qsizetype at = host.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) host = host.mid(at + 1);
    host.remove(port);
    text = host + tail;
  } else if (!localStart.match(text).hasMatch()) {
    if (const auto match = shortForm.match(text); match.hasMatch()) {
      QString host = match.captured(0).chopped(1);
      if (match.capturedLength(1) > 0) host = host.mid(match.capturedLength(1));
      text = host + QLatin1Char('/') + text.mid(match.capturedLength());
    }
  }
  while (text.endsWith(QLatin1Char('/'))) text.chop(1);
  if (text.endsWith(QLatin1String(".git"))) text.chop(4);
  if (text.isEmpty()) return std::nullopt;
  return text;
}

namespace {

void walk(const RepositoryScanner& scanner, const QString& folder,
          const std::function<bool(const RepositoryScanEvent&)>& report, const std::atomic<bool>* stop) {
  const auto start = resolved(folder);
  if (!start) throwFileSystemError(QStringLiteral("Cannot open the folder"), folder);
  if (auto detection = RepositoryScanner::detect(*start);
      detection.kind == RepositoryDetection::Kind::repository) {
    FoundRepository found = *detection.repository;
    found.path = *start;
    if (!report(RepositoryScanFound{found})) return;
    report(RepositoryScanFinished{RepositoryScanSummary{1, 0, 0, {}, false}});
    return;
  }
  const std::optional<QString> home = scanner.home ? resolved(*scanner.home) : std::nullopt;
  RepositoryScanSummary summary;
  std::deque<std::pair<QString, int>> queue{{*start, 0}};
  bool done = false;
  while (!queue.empty() && !done) {
    const auto [current, depth] = queue.front();
    queue.pop_front();
    QList<FolderEntry> entries;
    try {
      entries = listFolderNow(current);
    } catch (const FileSystemError&) {
      if (current == *start) throw;
      ++summary.unreadable;
      continue;
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    const bool atHome = home && current == *start && *start == *home;
    for (const FolderEntry& entry : entries) {
      if (stopped(stop)) return;
      if (entry.kind != FolderEntryKind::folder) continue;
      if (entry.name.startsWith(QLatin1Char('.')) || skippedFolders().contains(entry.name)) continue;
      const QString path = joinPath(current, entry.name);
      if (atHome && scanner.guarded.contains(entry.name)) {
        summary.notLookedInto.append(path);
        continue;
      }
      if (summary.folders >= scanner.maxFolders) {
        summary.limitReached = true;
        done = true;
        break;
      }
      ++summary.folders;
      if (summary.folders % RepositoryScanner::progressEvery == 0 &&
          !report(RepositoryScanProgress{summary.folders})) {
        return;
      }
      const RepositoryDetection detection = RepositoryScanner::detect(path);
      if (detection.kind == RepositoryDetection::Kind::repository) {
        if (!report(RepositoryScanFound{*detection.repository})) return;
      } else if (detection.kind == RepositoryDetection::Kind::bare) {
        ++summary.bare;
      } else if (depth + 1 < scanner.maxDepth) {
        queue.emplace_back(path, depth + 1);
      }
    }
  }
  report(RepositoryScanFinished{summary});
}

}  // namespace

void RepositoryScanner::scan(const QString& folder,
                             const std::function<bool(const RepositoryScanEvent&)>& report) const {
  walk(*this, folder, report, nullptr);
}

// Lives on the scan's own thread; reports through queued signals.
class RepositoryScanWorker : public QObject {
  Q_OBJECT
 public:
  RepositoryScanWorker(QString folder, RepositoryScanner scanner,
                       std::shared_ptr<std::atomic<bool>> stop)
      : folder_(std::move(folder)), scanner_(std::move(scanner)), stop_(std::move(stop)) {}

  void run() {
    if (!stop_->load()) {
      try {
        walk(scanner_, folder_, [this](const RepositoryScanEvent& event) {
          if (stop_->load()) return false;
          emit scanned(event);
          return !stop_->load();
        }, stop_.get());
      } catch (const FileSystemError& error) {
        emit scanFailed(error.message(), error.path());
      } catch (const std::exception& error) {
        emit crashed(describeError(error));
      } catch (...) {
        emit crashed(QStringLiteral("unknown error"));
      }
    }
    QThread::currentThread()->quit();
  }

 signals:
  void scanned(const vexa::RepositoryScanEvent& event);
  void scanFailed(const QString& message, const QString& path);
  void crashed(const QString& error);

 private:
  QString folder_;
  RepositoryScanner scanner_;
  std::shared_ptr<std::atomic<bool>> stop_;
};

std::unique_ptr<RepositoryScanStream> RepositoryScanner::scanInWorker(const QString& folder) const {
  return std::make_unique<RepositoryScanStream>(folder, *this);
}

RepositoryScanStream::RepositoryScanStream(QString folder, RepositoryScanner scanner, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), scanner_(std::move(scanner)) {
  qRegisterMetaType<vexa::RepositoryScanEvent>();
}

RepositoryScanStream::~RepositoryScanStream() { cancel(); }

void RepositoryScanStream::listen() {
  if (listening_) throw StateError(QStringLiteral("The folder scan is listened to already."));
  listening_ = true;
  auto* thread = new QThread;
  thread->setObjectName(QStringLiteral("vexa folder scan"));
  auto* worker = new RepositoryScanWorker(folder_, scanner_, stop_);
  worker->moveToThread(thread);
  connect(thread, &QThread::started, worker, &RepositoryScanWorker::run);
  connect(thread, &QThread::finished, worker, &QObject::deleteLater);
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  connect(worker, &RepositoryScanWorker::scanned, this, &RepositoryScanStream::deliver);
  connect(worker, &RepositoryScanWorker::scanFailed, this,
          [this](const QString& message, const QString& path) {
            fail(std::make_exception_ptr(FileSystemError(message, path)));
          });
  connect(worker, &RepositoryScanWorker::crashed, this, [this](const QString& error) {
    fail(std::make_exception_ptr(StateError(QStringLiteral("The folder scan failed: ") + error)));
  });
  connect(thread, &QThread::finished, this, &RepositoryScanStream::workerExited);
  thread_ = thread;
  thread->start();
}

void RepositoryScanStream::cancel() {
  stop_->store(true);
  closed_ = true;
}

void RepositoryScanStream::deliver(const RepositoryScanEvent& scanEvent) {
  if (closed_) return;
  emit event(scanEvent);
  if (std::holds_alternative<RepositoryScanFinished>(scanEvent)) close();
}

void RepositoryScanStream::fail(std::exception_ptr error) {
  if (closed_) return;
  emit failed(error);
  close();
}

void RepositoryScanStream::workerExited() {
  fail(std::make_exception_ptr(StateError(QStringLiteral("The folder scan stopped before it finished."))));
}

void RepositoryScanStream::close() {
  if (closed_) return;
  stop_->store(true);
  closed_ = true;
  emit ended();
}

}  // namespace vexa

#include "repository_scanner.moc"
