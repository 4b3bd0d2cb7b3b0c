#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "vexa/features/sidebar/domain/sidebar_worktree.h"
#include "vexa_chat/src/base/clock.h"
#include "vexa_chat/src/base/one_shot.h"

namespace vexa {

class GitService;
class SecureFile;

// The last known worktree lists, kept encrypted between runs ("worktree-lists.secure").
// A file this version cannot read (a later version's, or damaged) loads as empty and is left
// untouched: the store is then read-only for the run.
class WorktreeListStore {
 public:
  static constexpr qsizetype kKeptProjects = 500;
  struct Record {
    WallTime read;
    SidebarWorktrees trees;
    bool operator==(const Record&) const = default;
  };
  // In the file's order.
  using Records = QList<std::pair<QString, Record>>;

  explicit WorktreeListStore(std::shared_ptr<SecureFile> file);
  // "worktree-lists.secure" beside the settings file.
  static QString defaultFile();

  QCoro::Task<Records> load();
  // Keeps the 500 newest; does nothing while the store is read-only.
  QCoro::Task<void> save(Records records);
  bool readOnly() const { return readOnly_; }

 private:
  std::shared_ptr<SecureFile> file_;
  bool readOnly_ = false;
};

// Every shown project's worktrees as git lists them, shared by all windows: answers from memory
// for 20 seconds after a read, runs one read per project however many ask, takes in lists an
// open repository read anyway, and saves to its store 2 seconds after the last change.
// Lives on the UI thread; existence checks run on workers.
class WorktreeLists : public QObject {
  Q_OBJECT

 public:
  using Reader = std::function<QCoro::Task<SidebarWorktrees>(QString projectKey)>;
  static constexpr auto kFresh = std::chrono::seconds(20);
  static constexpr Millis kSaveDelay{2000};

  explicit WorktreeLists(Reader reader, Clock& clock = systemClock(), QObject* parent = nullptr);
  ~WorktreeLists() override;
  // Reads with `git worktree list --porcelain -z` in the folder the key names, then checks each
  // worktree's folder (one after another, on a worker).
  static std::unique_ptr<WorktreeLists> git(GitService& service, Clock& clock = systemClock());

  // The project's list, read again unless one read or recorded in this run is younger than
  // 20 seconds (verify skips that). A read in flight is shared, whatever verify says.
  OneShot<SidebarWorktrees> read(const QString& projectKey, bool verify = false);
  // Takes a list the caller read itself; answers the list now held.
  SidebarWorktrees record(const QString& projectKey, const SidebarWorktrees& list);
  std::optional<SidebarWorktrees> operator[](const QString& projectKey) const;
  // Attaches the store and loads it; projects held meanwhile keep their lists.
  QCoro::Task<void> keepIn(std::shared_ptr<WorktreeListStore> store);
  void dispose();

  std::optional<WallTime> readAt(const QString& projectKey) const;
  bool confirmed(const QString& projectKey) const { return confirmed_.contains(projectKey); }

 signals:
  void changed();

 private:
  QCoro::Task<void> runRead(QString key, std::optional<int> generation, OneShot<SidebarWorktrees> reply);
  SidebarWorktrees set(const QString& key, const SidebarWorktrees& list);
  void scheduleSave();
  void save();

  Reader reader_;
  Clock& clock_;
  QStringList order_;
  QHash<QString, SidebarWorktrees> lists_;
  QHash<QString, WallTime> readAt_;
  QSet<QString> confirmed_;
  QHash<QString, OneShot<SidebarWorktrees>> inFlight_;
  QHash<QString, int> generations_;
  std::shared_ptr<WorktreeListStore> store_;
  std::unique_ptr<ClockTimer> saveTimer_;
  bool disposed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vexa
