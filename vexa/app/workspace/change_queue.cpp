#include "vexa/app/workspace/change_queue.h"

#include <QCoroTask>
#include <QHash>
#include <QMap>

#include "vexa_chat/src/describe_error.h"

namespace vexa {

QString label(ChangeQueueAction action) {
  return action == ChangeQueueAction::stage ? QStringLiteral("Stage") : QStringLiteral("Unstage");
}

bool shown(ChangeQueueStatus status) {
  return status == ChangeQueueStatus::waiting || status == ChangeQueueStatus::running ||
         status == ChangeQueueStatus::retrying || status == ChangeQueueStatus::applied;
}

bool active(ChangeQueueStatus status) {
  return status == ChangeQueueStatus::waiting || status == ChangeQueueStatus::running ||
         status == ChangeQueueStatus::retrying;
}

bool finished(ChangeQueueStatus status) {
  return status == ChangeQueueStatus::done || status == ChangeQueueStatus::failed ||
         status == ChangeQueueStatus::cancelled;
}

QCoro::Task<void> ChangeQueue::add(ChangeQueueAction, QList<GitChange>) { co_return; }

namespace {

class IdleChangeQueue : public ChangeQueue {
 public:
  int version() const override { return 0; }
  bool settle(int) override { return false; }
  QCoro::Task<bool> drain() override { co_return true; }
  ChangeProjection project(const QList<GitChange>& changes,
                           const std::optional<QString>&) const override {
    return {changes, {}};
  }
  void close() override {}
};

constexpr int kMaxRetries = 5;
constexpr int kKeptFinished = 30;
constexpr Millis kBaseDelay{250};

// The working list a projection edits, with the ids still pending.
struct Projecting {
  QList<GitChange> list;
  QSet<QString> pending;

  void removeId(const QString& id) {
    list.removeIf([&id](const GitChange& change) { return change.id() == id; });
    pending.remove(id);
  }
  int working(const QString& path) const {
    for (int i = 0; i < list.size(); ++i) {
      const GitChange& change = list[i];
      if (change.path == path && (change.scope == ChangeScope::unstaged || change.scope == ChangeScope::untracked)) {
        return i;
      }
    }
    return -1;
  }
  void put(GitChange change) {
    if (int at = working(change.path); at >= 0) {
      pending.remove(list[at].id());
      list.removeAt(at);
    }
    pending.insert(change.id());
    list.append(std::move(change));
  }
  void untracked(const QString& path) {
    if (int at = working(path); at >= 0 && list[at].status == QStringLiteral("D")) {
      pending.remove(list[at].id());
      list.removeAt(at);
      return;
    }
    GitChange change;
    change.path = path;
    change.scope = ChangeScope::untracked;
    change.status = QStringLiteral("?");
    change.beforeAbsent = true;
    put(std::move(change));
  }
  static GitChange unstagedAt(const QString& path, const QString& status) {
    GitChange change;
    change.path = path;
    change.scope = ChangeScope::unstaged;
    change.status = status;
    change.beforeRef = QStringLiteral(":");
    change.afterAbsent = status == QStringLiteral("D");
    return change;
  }

  void stage(const GitChange& change, const std::optional<QString>& head) {
    removeId(change.id());
    int staged = -1;
    for (int i = 0; i < list.size(); ++i) {
      if (list[i].scope == ChangeScope::staged && list[i].path == change.path) {
        staged = i;
        break;
      }
    }
    if (staged >= 0) {
      if (list[staged].status == QStringLiteral("A") && change.status == QStringLiteral("D")) {
        pending.remove(list[staged].id());
        list.removeAt(staged);
        return;
      }
      pending.insert(list[staged].id());
      return;
    }
    QString letter = change.status;
    if (change.scope == ChangeScope::untracked) letter = QStringLiteral("A");
    if (change.scope == ChangeScope::conflict) letter = QStringLiteral("M");
    GitChange made;
    made.path = change.path;
    made.oldPath = change.oldPath;
    made.scope = ChangeScope::staged;
    made.status = letter;
    made.beforeRef = head.value_or(QStringLiteral("HEAD"));
    made.afterRef = QStringLiteral(":");
    made.beforeAbsent = letter == QStringLiteral("A") || !head;
    made.afterAbsent = letter == QStringLiteral("D");
    pending.insert(made.id());
    list.append(std::move(made));
  }

  void unstage(const GitChange& change) {
    removeId(change.id());
    const QString& status = change.status;
    if (status == QStringLiteral("A")) {
      untracked(change.path);
    } else if (status == QStringLiteral("R") || status == QStringLiteral("C")) {
      untracked(change.path);
      if (status == QStringLiteral("R") && change.oldPath && working(*change.oldPath) < 0) {
        put(unstagedAt(*change.oldPath, QStringLiteral("D")));
      }
    } else if (status == QStringLiteral("D")) {
      put(unstagedAt(change.path, working(change.path) >= 0 ? QStringLiteral("M") : QStringLiteral("D")));
    } else if (int at = working(change.path); at >= 0) {
      pending.insert(list[at].id());
    } else {
      put(unstagedAt(change.path, status == QStringLiteral("T") ? QStringLiteral("T") : QStringLiteral("M")));
    }
  }
};

class StepChangeQueue : public ChangeQueue {
 public:
  StepChangeQueue(Callbacks callbacks, Clock& clock)
      : callbacks_(std::move(callbacks)), clock_(clock), alive_(std::make_shared<bool>(true)) {}
  ~StepChangeQueue() override {
    *alive_ = false;
    close();
  }

  int version() const override { return version_; }
  QList<ChangeQueueEntry> entries() const override { return entries_; }

  QCoro::Task<void> add(ChangeQueueAction action, QList<GitChange> changes) override {
    if (closed_ || changes.isEmpty()) co_return;
    ChangeQueueEntry entry;
    entry.id = nextId_++;
    entry.action = action;
    entry.changes = std::move(changes);
    OneShot<> waiter;
    waiters_.insert(entry.id, waiter);
    entries_.append(std::move(entry));
    report();
    pump();
    co_await waiter;
  }

  bool settle(int generation) override {
    QList<int> ids;
    for (auto it = appliedAt_.begin(); it != appliedAt_.end(); ++it) {
      if (it.value() < generation) ids << it.key();
    }
    if (ids.isEmpty()) return false;
    for (int id : ids) {
      appliedAt_.remove(id);
      set(id, ChangeQueueStatus::done);
    }
    trim();
    ++version_;
    return true;
  }

  QCoro::Task<bool> drain() override {
    QSet<int> watched;
    for (const ChangeQueueEntry& entry : entries_) {
      if (active(entry.status)) watched.insert(entry.id);
    }
    std::shared_ptr<bool> alive = alive_;
    while (!closed_ && anyActive()) {
      if (!idle_) idle_ = OneShot<>();
      OneShot<> idle = *idle_;
      co_await idle;
      if (!*alive) co_return true;
    }
    for (const ChangeQueueEntry& entry : entries_) {
      if (watched.contains(entry.id) && entry.status == ChangeQueueStatus::failed) co_return false;
    }
    co_return true;
  }

  ChangeProjection project(const QList<GitChange>& changes, const std::optional<QString>& head) const override {
    bool any = false;
    for (const ChangeQueueEntry& entry : entries_) any = any || shown(entry.status);
    if (!any) return {changes, {}};
    Projecting projecting{changes, {}};
    for (const ChangeQueueEntry& entry : entries_) {
      if (!shown(entry.status)) continue;
      for (const GitChange& change : entry.changes) {
        if (entry.action == ChangeQueueAction::unstage) {
          projecting.unstage(change);
        } else {
          projecting.stage(change, head);
        }
      }
    }
    return {std::move(projecting.list), std::move(projecting.pending)};
  }

  void close() override {
    if (closed_) return;
    closed_ = true;
    for (const ChangeQueueEntry& entry : QList<ChangeQueueEntry>(entries_)) {
      if (entry.status == ChangeQueueStatus::waiting || entry.status == ChangeQueueStatus::retrying) {
        set(entry.id, ChangeQueueStatus::cancelled);
        finish(entry.id);
      }
    }
    if (idle_) {
      OneShot<> idle = *idle_;
      idle_.reset();
      idle.complete();
    }
  }

  void clearFinished() override {
    if (std::none_of(entries_.begin(), entries_.end(), [](const auto& e) { return finished(e.status); })) return;
    entries_.removeIf([](const ChangeQueueEntry& entry) { return finished(entry.status); });
    report();
  }

  void dismiss(int id) override {
    const ChangeQueueEntry* entry = find(id);
    if (!entry || !finished(entry->status)) return;
    entries_.removeIf([id](const ChangeQueueEntry& e) { return e.id == id; });
    report();
  }

  void cancel(int id) override {
    const ChangeQueueEntry* entry = find(id);
    if (!entry || (entry->status != ChangeQueueStatus::waiting && entry->status != ChangeQueueStatus::retrying)) {
      return;
    }
    set(id, ChangeQueueStatus::cancelled);
    finish(id);
    trim();
    report();
    settleIdle();
  }

  void retry(int id) override {
    const ChangeQueueEntry* entry = find(id);
    if (closed_ || !entry || entry->status != ChangeQueueStatus::failed) return;
    set(id, ChangeQueueStatus::waiting, 0);
    // Retried entries run again at the end of the queue.
    ChangeQueueEntry moved = *find(id);
    entries_.removeIf([id](const ChangeQueueEntry& e) { return e.id == id; });
    entries_.append(moved);
    report();
    pump();
  }

 private:
  const ChangeQueueEntry* find(int id) const {
    for (const ChangeQueueEntry& entry : entries_) {
      if (entry.id == id) return &entry;
    }
    return nullptr;
  }
  bool anyActive() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const auto& e) { return active(e.status); });
  }
  void report() {
    ++version_;
    if (callbacks_.changed) callbacks_.changed();
  }
  void set(int id, ChangeQueueStatus status, std::optional<int> attempts = std::nullopt,
           std::optional<QString> error = std::nullopt) {
    QList<ChangeQueueEntry> next = entries_;
    for (ChangeQueueEntry& entry : next) {
      if (entry.id != id) continue;
      entry.status = status;
      if (attempts) entry.attempts = *attempts;
      if (status != ChangeQueueStatus::running) entry.error = std::move(error);
    }
    entries_ = std::move(next);
  }
  void finish(int id, std::exception_ptr error = nullptr) {
    auto it = waiters_.find(id);
    if (it == waiters_.end()) return;
    OneShot<> waiter = it.value();
    waiters_.erase(it);
    if (error) {
      waiter.fail(error);
    } else {
      waiter.complete();
    }
  }
  void trim() {
    int count = 0;
    for (const ChangeQueueEntry& entry : entries_) count += finished(entry.status) ? 1 : 0;
    int drop = count - kKeptFinished;
    if (drop <= 0) return;
    entries_.removeIf([&drop](const ChangeQueueEntry& entry) {
      if (drop > 0 && finished(entry.status)) {
        --drop;
        return true;
      }
      return false;
    });
  }
  void settleIdle() {
    if (anyActive() || !idle_) return;
    OneShot<> idle = *idle_;
    idle_.reset();
    idle.complete();
  }

  QCoro::Task<void> pump() {
    if (pumping_) co_return;
    pumping_ = true;
    std::shared_ptr<bool> alive = alive_;
    while (!closed_) {
      std::optional<int> next;
      for (const ChangeQueueEntry& entry : entries_) {
        if (entry.status == ChangeQueueStatus::waiting) {
          next = entry.id;
          break;
        }
      }
      if (!next) break;
      co_await execute(*next);
      if (!*alive) co_return;
    }
    pumping_ = false;
    settleIdle();
  }

  QCoro::Task<void> execute(int id) {
    std::shared_ptr<bool> alive = alive_;
    while (true) {
      const ChangeQueueEntry* entry = find(id);
      if (!entry) co_return;
      const int attempt = entry->attempts + 1;
      const ChangeQueueAction action = entry->action;
      const QList<GitChange> changes = entry->changes;
      set(id, ChangeQueueStatus::running, attempt);
      report();
      std::exception_ptr failure;
      try {
        co_await callbacks_.runStep(action, changes);
      } catch (...) {
        failure = std::current_exception();
      }
      if (!*alive) co_return;
      if (!failure) {
        appliedAt_.insert(id, callbacks_.readGeneration ? callbacks_.readGeneration() : 0);
        set(id, ChangeQueueStatus::applied);
        finish(id);
        report();
        if (callbacks_.refresh) callbacks_.refresh();
        co_return;
      }
      const QString sentence = describeError(failure);
      if (!closed_ && sentence.contains(QStringLiteral("index.lock")) && sentence.contains(QStringLiteral("exists")) &&
          attempt <= kMaxRetries) {
        set(id, ChangeQueueStatus::retrying, std::nullopt, sentence);
        report();
        co_await clock_.after(Millis(kBaseDelay.count() << (attempt - 1)));
        if (!*alive) co_return;
        const ChangeQueueEntry* again = find(id);
        if (!again || again->status != ChangeQueueStatus::retrying) co_return;
        continue;
      }
      set(id, ChangeQueueStatus::failed, std::nullopt, sentence);
      finish(id, failure);
      trim();
      report();
      co_return;
    }
  }

  Callbacks callbacks_;
  Clock& clock_;
  std::shared_ptr<bool> alive_;
  QList<ChangeQueueEntry> entries_;
  int nextId_ = 0;
  QMap<int, int> appliedAt_;
  QHash<int, OneShot<>> waiters_;
  std::optional<OneShot<>> idle_;
  bool pumping_ = false;
  bool closed_ = false;
  int version_ = 0;
};

}  // namespace

std::unique_ptr<ChangeQueue> makeIdleChangeQueue(ChangeQueue::Callbacks) {
  return std::make_unique<IdleChangeQueue>();
}

std::unique_ptr<ChangeQueue> makeChangeQueue(ChangeQueue::Callbacks callbacks, Clock& clock) {
  return std::make_unique<StepChangeQueue>(std::move(callbacks), clock);
}

}  // namespace vexa
