#include "vexa/core/platform/folder_events.h"

#include <QFile>
#include <QHash>
#include <QPointer>
#include <QSocketNotifier>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

#include "vexa_chat/src/base/failure.h"

namespace vexa {

namespace {

// Only what changes content or metadata: opens and reads never wake a consumer.
constexpr uint32_t kChangeMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                 IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

QString childPath(const QString& folder, const QString& name) {
  return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QString trimmedFolder(QString path) {
  while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
  return path;
}

[[noreturn]] void throwMissing(const QString& path) {
  throw FileSystemError(QStringLiteral("The folder to watch does not exist"), path, ENOENT);
}

class InotifyFolderEvents : public FolderEventStream {
 public:
  InotifyFolderEvents(const QString& path, bool recursive, const QStringList& exclusions)
      : root_(trimmedFolder(path)), recursive_(recursive), exclusions_(exclusions) {
    struct stat info {};
    if (::stat(QFile::encodeName(root_).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      throwMissing(path);
    }
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
      const int error = errno;
      if (error == EMFILE) throw FileSystemError(QString::fromLatin1(kOutOfFolderWatches), path, error);
      throw FileSystemError(QStringLiteral("The folder cannot be watched"), path, error);
    }
    try {
      rootWatch_ = addWatch(root_, true);
      if (recursive_) scanBelow(root_, false);
    } catch (...) {
      cancel();
      throw;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
  }

  ~InotifyFolderEvents() override { cancel(); }

  void cancel() override {
    notifier_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    folders_.clear();
  }

 private:
  // Adds one folder's watch; answers its descriptor, or -1 when the folder is gone or unreadable
  // (a subfolder that vanished while being scanned is no failure).
  int addWatch(const QString& folder, bool isRoot) {
    const uint32_t mask = kChangeMask | IN_ONLYDIR | (isRoot ? 0 : IN_DONT_FOLLOW);
    const int wd = ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), mask);
    if (wd >= 0) {
      folders_.insert(wd, folder);
      return wd;
    }
    const int error = errno;
    if (error == ENOSPC) throw FileSystemError(QString::fromLatin1(kOutOfFolderWatches), folder, error);
    if (isRoot) {
      if (error == ENOENT || error == ENOTDIR) throwMissing(folder);
      throw FileSystemError(QStringLiteral("The folder cannot be watched"), folder, error);
    }
    return -1;
  }

  // Watches every folder below `top` (its own watch is there already). A folder that appeared
  // after its parent was watched may already hold entries nobody heard of: with `report`, each
  // is passed on as a change.
  void scanBelow(const QString& top, bool report) {
    std::deque<QString> pending{top};
    while (!pending.empty() && fd_ >= 0) {
      const QString folder = pending.front();
      pending.pop_front();
      DIR* dir = ::opendir(QFile::encodeName(folder).constData());
      if (!dir) continue;
      std::vector<std::pair<QString, bool>> entries;
      while (const dirent* item = ::readdir(dir)) {
        const QByteArray raw(item->d_name);
        if (raw == "." || raw == "..") continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        entries.emplace_back(childPath(folder, QFile::decodeName(raw)), S_ISDIR(info.st_mode));
      }
      ::closedir(dir);
      for (const auto& [path, isFolder] : entries) {
        if (isFolder && !isExcludedPath(path, exclusions_) && addWatch(path, false) >= 0) {
          pending.push_back(path);
        }
        if (report) emit changed(path);
        if (fd_ < 0) return;
      }
    }
  }

  void forgetBelow(const QString& folder) {
    for (auto it = folders_.begin(); it != folders_.end();) {
      if (it.value() == folder || it.value().startsWith(childPath(folder, {}))) {
        ::inotify_rm_watch(fd_, it.key());
        it = folders_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void readEvents() {
    // The stream may be cancelled (and released later) by a listener of any signal below.
    QPointer<InotifyFolderEvents> self(this);
    alignas(inotify_event) char buffer[64 * 1024];
    while (self && fd_ >= 0) {
      const ssize_t length = ::read(fd_, buffer, sizeof buffer);
      if (length <= 0) return;  // EAGAIN: drained
      for (ssize_t offset = 0; offset < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        offset += ssize_t(sizeof(inotify_event)) + event->len;
        handle(*event);
        if (!self || fd_ < 0) return;
      }
    }
  }

  void handle(const inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) {
      emit overflowed();
      // Lost events may have been folders made meanwhile: watch whatever is not watched yet.
      if (recursive_ && fd_ >= 0) guarded([&] { scanBelow(root_, false); });
      return;
    }
    const auto folder = folders_.constFind(event.wd);
    if (folder == folders_.constEnd()) return;
    const QString base = folder.value();
    if (event.mask & IN_IGNORED) {
      folders_.remove(event.wd);
      if (event.wd == rootWatch_) finish();
      return;
    }
    if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
      // A subfolder's removal was already reported by its parent; the root's ends the events.
      if (event.wd == rootWatch_) {
        emit changed(base);
        if (fd_ >= 0) finish();
      }
      return;
    }
    const QString name = event.len > 0 ? QFile::decodeName(event.name) : QString();
    const QString path = name.isEmpty() ? base : childPath(base, name);
    const bool isFolder = event.mask & IN_ISDIR;
    if (recursive_ && isFolder && (event.mask & IN_MOVED_FROM)) forgetBelow(path);
    emit changed(path);
    if (fd_ < 0) return;
    if (recursive_ && isFolder && (event.mask & (IN_CREATE | IN_MOVED_TO)) &&
        !isExcludedPath(path, exclusions_)) {
      guarded([&] {
        if (addWatch(path, false) >= 0) scanBelow(path, true);
      });
    }
  }

  // Runs a step that adds watches; a watch that cannot be added ends the events with its failure.
  template <typename Step>
  void guarded(Step step) {
    try {
      step();
    } catch (const FileSystemError&) {
      auto error = std::current_exception();
      cancel();
      emit failed(error);
    }
  }

  void finish() {
    cancel();
    emit ended();
  }

  QString root_;
  bool recursive_;
  QStringList exclusions_;
  int fd_ = -1;
  int rootWatch_ = -1;
  QHash<int, QString> folders_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

std::unique_ptr<FolderEventStream> folderEvents(const QString& path, bool recursive,
                                                const QStringList& exclusions) {
  return std::make_unique<InotifyFolderEvents>(path, recursive, exclusions);
}

bool isExcludedPath(const QString& path, const QStringList& exclusions) {
  for (const QString& exclusion : exclusions) {
    QStringView folder(exclusion);
    while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
    if (folder.isEmpty()) continue;
    if (path == folder) return true;
    if (path.startsWith(folder) &&
        (folder.endsWith(u'/') || (path.size() > folder.size() && path[folder.size()] == u'/'))) {
      return true;
    }
  }
  return false;
}

}  // namespace vexa
