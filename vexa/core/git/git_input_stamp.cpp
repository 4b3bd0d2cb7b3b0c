#include "vexa/core/git/git_input_stamp.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <sys/stat.h>

namespace vexa {

namespace {

void addStat(QByteArray& stamp, const QString& path) {
  struct stat info {};
  stamp += QFile::encodeName(path);
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
    stamp += " -\n";
    return;
  }
  for (const qint64 value :
       {qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_mode), qint64(info.st_size),
        qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec), qint64(info.st_ctim.tv_sec),
        qint64(info.st_ctim.tv_nsec)}) {
    stamp += ' ' + QByteArray::number(value);
  }
  stamp += '\n';
}

// The user's configuration folder for git: $XDG_CONFIG_HOME/git, else ~/.config/git.
QString userGitFolder() {
  const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
  return (xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : xdg) + QStringLiteral("/git");
}

}  // namespace

QByteArray gitInputStamp(const GitRepository& repository) {
  QStringList paths;
  for (const char* name : {"index", "HEAD", "config.worktree", ""}) {
    paths << repository.gitDir + u'/' + QLatin1String(name);
  }
  for (const char* name : {"config", "packed-refs", "info/exclude", "refs/heads", "refs/remotes", "refs/tags",
                           "worktrees"}) {
    paths << repository.commonDir + u'/' + QLatin1String(name);
  }
  paths << repository.path + QStringLiteral("/.git");
  const QString global = qEnvironmentVariable("GIT_CONFIG_GLOBAL");
  paths << (global.isEmpty() ? QDir::homePath() + QStringLiteral("/.gitconfig") : global);
  const QString system = qEnvironmentVariable("GIT_CONFIG_SYSTEM");
  paths << (system.isEmpty() ? QStringLiteral("/etc/gitconfig") : system);
  for (const char* name : {"config", "ignore", "attributes"}) paths << userGitFolder() + u'/' + QLatin1String(name);

  QByteArray stamp;
  for (const QString& path : paths) addStat(stamp, path);
  return stamp;
}

}  // namespace vexa
