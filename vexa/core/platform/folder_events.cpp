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
#include <memory>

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

class InotifyFolderEvents;

// One inotify instance per thread, shared by every watch made there: the system allows few
// instances per user (128 by default), and watches of the same folder share one descriptor.
class InotifyHub : public std::enable_shared_from_this<InotifyHub> {
 public:
  static std::shared_ptr<InotifyHub> forThisThread(const QString& path) {
    thread_local std::weak_ptr<InotifyHub> current;
    if (auto hub = current.lock()) return hub;
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      if (error == EMFILE) throw FileSystemError(QString::fromLatin1(kOutOfFolderWatches), path, error);
      throw FileSystemError(QStringLiteral("The folder cannot be watched"), path, error);
    }
    auto hub = std::make_shared<InotifyHub>(fd);
    current = hub;
    return hub;
  }

  explicit InotifyHub(int fd) : fd_(fd), notifier_(fd, QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { read(); });
  }
  ~InotifyHub() { ::close(fd_); }

  // The folder's watch descriptor, shared with every other user of that folder; -1 with errno set.
  int add(InotifyFolderEvents* user, const QString& folder, uint32_t mask) {
    const int wd = ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), mask);
    if (wd < 0) return wd;
    auto& list = users_[wd];
    if (!list.contains(user)) list.append(user);
    return wd;
  }

  void remove(InotifyFolderEvents* user, int wd) {
    auto it = users_.find(wd);
    if (it == users_.end()) return;
    it->removeOne(user);
    if (it->isEmpty()) {
      users_.erase(it);
      ::inotify_rm_watch(fd_, wd);
    }
  }

 private:
  bool uses(int wd, InotifyFolderEvents* user) const { return users_.value(wd).contains(user); }
  void read();

  int fd_;
  QSocketNotifier notifier_;
  QHash<int, QList<InotifyFolderEvents*>> users_;
};

class InotifyFolderEvents : public FolderEventStream {
 public:
  InotifyFolderEvents(const QString& path, bool recursive, const QStringList& exclusions)
      : root_(trimmedFolder(path)), recursive_(recursive), exclusions_(exclusions) {
    struct stat info {};
    if (::stat(QFile::encodeName(root_).constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      throwMissing(path);
    }
    hub_ = InotifyHub::forThisThread(path);
    try {
      rootWatch_ = addWatch(root_, true);
      if (recursive_) scanBelow(root_, false);
    } catch (...) {
      cancel();
      throw;
    }
  }

  ~InotifyFolderEvents() override { cancel(); }

  void cancel() override {
    if (hub_) {
      for (auto it = folders_.cbegin(); it != folders_.cend(); ++it) hub_->remove(this, it.key());
    }
    folders_.clear();
    hub_.reset();
  }

  bool active() const { return hub_ != nullptr; }

  void handle(const inotify_event& event) {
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
        if (active()) finish();
      }
      return;
    }
    const QString name = event.len > 0 ? QFile::decodeName(event.name) : QString();
    const QString path = name.isEmpty() ? base : childPath(base, name);
    const bool isFolder = event.mask & IN_ISDIR;
    if (recursive_ && isFolder && (event.mask & IN_MOVED_FROM)) forgetBelow(path);
    emit changed(path);
    if (!active()) return;
    if (recursive_ && isFolder && (event.mask & (IN_CREATE | IN_MOVED_TO)) &&
        !isExcludedPath(path, exclusions_)) {
      guarded([&] {
        if (addWatch(path, false) >= 0) scanBelow(path, true);
      });
    }
  }

  void overflow() {
    emit overflowed();
    // Lost events may have been folders made meanwhile: watch whatever is not watched yet.
    if (recursive_ && active()) guarded([&] { scanBelow(root_, false); });
  }

 private:
  // Adds one folder's watch; answers its descriptor, or -1 when the folder is gone or unreadable
  // (a subfolder that vanished while being scanned is no failure).
  int addWatch(const QString& folder, bool isRoot) {
    const uint32_t mask = kChangeMask | IN_ONLYDIR | (isRoot ? 0 : IN_DONT_FOLLOW);
    const int wd = hub_->add(this, folder, mask);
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
    while (!pending.empty() && active()) {
      const QString folder = pending.front();
      pending.pop_front();
      DIR* dir = ::opendir(QFile::encodeName(folder).constData());
      if (!dir) continue;
      std::vector<std::pair<QString, bool>> entries;
      while (const dirent* item = ::readdir(dir)) {
        const QByteArray raw(item->d_name);
        if (raw == "." || raw == "..") continue;
        // Only folders are watched: the entry's type from the listing spares a stat of every
        // file; only a file system that does not tell the type is asked.
        bool isFolder = item->d_type == DT_DIR;
        if (item->d_type == DT_UNKNOWN) {
          struct stat info {};
          if (::fstatat(::dirfd(dir), item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
          isFolder = S_ISDIR(info.st_mode);
        }
        // Without reporting, files need no path of their own either.
        if (!isFolder && !report) continue;
        entries.emplace_back(childPath(folder, QFile::decodeName(raw)), isFolder);
      }
      ::closedir(dir);
      for (const auto& [path, isFolder] : entries) {
        if (isFolder && !isExcludedPath(path, exclusions_) && addWatch(path, false) >= 0) {
          pending.push_back(path);
        }
        if (report) emit changed(path);
        if (!active()) return;
      }
    }
  }

  void forgetBelow(const QString& folder) {
    const QString below = childPath(folder, {});
    for (auto it = folders_.begin(); it != folders_.end();) {
      if (it.value() == folder || it.value().startsWith(below)) {
        hub_->remove(this, it.key());
        it = folders_.erase(it);
      } else {
        ++it;
      }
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
  std::shared_ptr<InotifyHub> hub_;
  int rootWatch_ = -1;
  QHash<int, QString> folders_;
};

void InotifyHub::read() {
  // Any listener below may end watches, this hub's last user among them.
  auto keep = shared_from_this();
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t length = ::read(fd_, buffer, sizeof buffer);
    if (length <= 0) return;  // EAGAIN: drained
    for (ssize_t offset = 0; offset < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      offset += ssize_t(sizeof(inotify_event)) + event->len;
      if (event->mask & IN_Q_OVERFLOW) {
        QList<InotifyFolderEvents*> everyone;
        for (const auto& list : std::as_const(users_)) {
          for (auto* user : list) {
            if (!everyone.contains(user)) everyone.append(user);
          }
        }
        for (auto* user : everyone) {
          // A user ended by an earlier one's listeners holds no watch any more.
          bool stillHere = false;
          for (const auto& list : std::as_const(users_)) stillHere = stillHere || list.contains(user);
          if (stillHere) user->overflow();
        }
        continue;
      }
      const auto users = users_.value(event->wd);
      for (auto* user : users) {
        if (uses(event->wd, user)) user->handle(*event);
      }
      if (event->mask & IN_IGNORED) users_.remove(event->wd);
    }
  }
}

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
