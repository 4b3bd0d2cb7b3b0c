#include "vexa/core/git/git_snapshot_step.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSet>
#include <sys/stat.h>

#include "vexa/core/git/vx_ignore.h"
#include "vexa_chat/src/base/json.h"

namespace vexa {

namespace {

constexpr int kMostFingerprintPaths = 512;

qint64 micros(const struct timespec& time) {
  return qint64(time.tv_sec) * 1'000'000 + time.tv_nsec / 1000;
}

QString sha256(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

}  // namespace

FileStat FileStat::of(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return {};
  FileStat stat;
  stat.type = S_ISREG(info.st_mode) ? Type::file : Type::other;
  stat.size = info.st_size;
  stat.modified = micros(info.st_mtim);
  stat.changed = micros(info.st_ctim);
  stat.mode = info.st_mode;
  return stat;
}

SnapshotStatusStep runSnapshotStatusStep(const SnapshotOutputs& outputs) {
  SnapshotStatusStep step;
  step.status = parseStatus(outputs.status);
  step.vxignoreText = VxIgnore::textSync(outputs.path);

  for (const char* marker :
       {"rebase-merge", "rebase-apply", "MERGE_HEAD", "CHERRY_PICK_HEAD", "REVERT_HEAD"}) {
    if (QFileInfo::exists(outputs.gitDir + u'/' + QLatin1String(marker))) return step;
  }

  QStringList paths;
  QSet<QString> seen;
  for (const GitChange& change : step.status.changes) {
    // A name that is not UTF-8 cannot be looked at by the name read here.
    if (change.unrepresentable) return step;
    for (const QString& path : change.paths()) {
      if (seen.contains(path)) continue;
      seen.insert(path);
      paths << path;
      if (paths.size() > kMostFingerprintPaths) return step;
    }
  }

  QStringList entries;
  entries.reserve(paths.size() + 1);
  for (const QString& path : paths) entries << outputs.path + u'/' + path;
  entries << outputs.gitDir + QStringLiteral("/vexa-pull.json");

  Json stats = Json::array();
  for (const QString& entry : entries) {
    const FileStat stat = FileStat::of(entry);
    if (stat.type == FileStat::Type::other) return step;
    const bool found = stat.type == FileStat::Type::file;
    stats.push_back(Json::array({toStd(entry), found ? "file" : "notFound", stat.size,
                                 stat.modified, stat.changed, stat.mode}));
  }

  Json list = Json::array({toStd(sha256(outputs.status)), toStd(sha256(outputs.refs)),
                           toStd(sha256(outputs.worktrees)), toStd(sha256(outputs.config))});
  if (step.vxignoreText) {
    list.push_back(toStd(sha256(step.vxignoreText->toUtf8())));
  } else {
    list.push_back(nullptr);
  }
  list.push_back(std::move(stats));
  step.fingerprint = dumpJsonText(list);
  return step;
}

}  // namespace vexa
