#include "vexa/features/sidebar/data/worktree_lists.h"

#include <QFileInfo>
#include <algorithm>

#include "vexa/core/git/git_parsers.h"
#include "vexa/core/git/git_service.h"
#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/base/worker.h"
#include "vexa_chat/src/storage/secure_file.h"
#include "vexa_chat/src/storage/settings_path.h"

namespace vexa {

namespace {

constexpr long long kMillisLimit = 8'640'000'000'000'000LL;

long long millisOf(WallTime at) {
  return std::chrono::floor<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

// Equal entries, position by position; a list's order matters.
bool sameList(const SidebarWorktrees& a, const SidebarWorktrees& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    const GitWorktree& x = a[i].worktree;
    const GitWorktree& y = b[i].worktree;
    if (a[i].available != b[i].available || x.path != y.path || x.branch != y.branch || x.ref != y.ref ||
        x.head != y.head || x.locked != y.locked || x.prunable != y.prunable || x.main != y.main) {
      return false;
    }
  }
  return true;
}

Json treeJson(const SidebarWorktree& tree) {
  Json object = Json::object();
  object["path"] = tree.worktree.path;
  object["branch"] = tree.worktree.branch;
  if (tree.worktree.ref) object["ref"] = *tree.worktree.ref;
  if (tree.worktree.head) object["head"] = *tree.worktree.head;
  if (tree.worktree.locked) object["locked"] = true;
  if (tree.worktree.prunable) object["prunable"] = true;
  if (tree.worktree.main) object["main"] = true;
  if (tree.available) object["available"] = *tree.available;
  return object;
}

struct Unreadable {};

// A member that holds something other than the expected type makes the whole file unreadable.
std::optional<QString> optionalText(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  if (!found->is_string()) throw Unreadable{};
  return fromStd(found->get<std::string>());
}

WorktreeListStore::Records recordsOf(const Json& document) {
  WorktreeListStore::Records records;
  const auto version = document.find("version");
  if (version == document.end() || !version->is_number_integer() || version->get<long long>() != 1) throw Unreadable{};
  const auto lists = document.find("lists");
  if (lists == document.end() || !lists->is_object()) throw Unreadable{};
  for (const auto& [key, value] : lists->items()) {
    if (!value.is_object()) continue;
    const auto read = value.find("read");
    const auto trees = value.find("trees");
    if (read == value.end() || !read->is_number_integer() || trees == value.end() || !trees->is_array()) continue;
    const long long millis = read->get<long long>();
    if (millis > kMillisLimit || millis < -kMillisLimit) throw Unreadable{};
    WorktreeListStore::Record record;
    record.read = WallTime(std::chrono::milliseconds(millis));
    for (const Json& tree : *trees) {
      if (!tree.is_object()) continue;
      const std::optional<QString> path = jsonString(tree, "path");
      const std::optional<QString> branch = jsonString(tree, "branch");
      if (!path || !branch) continue;
      SidebarWorktree entry;
      entry.worktree.path = *path;
      entry.worktree.branch = *branch;
      entry.worktree.ref = optionalText(tree, "ref");
      entry.worktree.head = optionalText(tree, "head");
      entry.worktree.locked = tree.value("locked", Json()) == Json(true);
      entry.worktree.prunable = tree.value("prunable", Json()) == Json(true);
      entry.worktree.main = tree.value("main", Json()) == Json(true);
      const auto available = tree.find("available");
      if (available != tree.end()) {
        if (!available->is_boolean()) throw Unreadable{};
        entry.available = available->get<bool>();
      }
      record.trees << entry;
    }
    records.append({fromStd(key), record});
  }
  return records;
}

// Whether each worktree's folder exists, one after another.
SidebarWorktrees checked(const QList<GitWorktree>& worktrees) {
  SidebarWorktrees list;
  for (const GitWorktree& worktree : worktrees) list.append({worktree, QFileInfo(worktree.path).isDir()});
  return list;
}

QCoro::Task<SidebarWorktrees> readWithGit(GitService& service, QString projectKey) {
  const QStringList arguments{QStringLiteral("worktree"), QStringLiteral("list"), QStringLiteral("--porcelain"),
                              QStringLiteral("-z")};
  const QByteArray output = co_await service.run(projectKey, arguments);
  const QList<GitWorktree> worktrees = parseWorktrees(output);
  // A stale network mount must not hold up the UI thread.
  auto check = [worktrees] { return checked(worktrees); };
  SidebarWorktrees list = co_await onWorker(std::move(check));
  co_return list;
}

}  // namespace

// ---- Store --------------------------------------------------------------------------------------

WorktreeListStore::WorktreeListStore(std::shared_ptr<SecureFile> file) : file_(std::move(file)) {}

QString WorktreeListStore::defaultFile() { return settingsFolder() + QStringLiteral("/worktree-lists.secure"); }

QCoro::Task<WorktreeListStore::Records> WorktreeListStore::load() {
  Records records;
  bool unreadable = false;
  try {
    const std::optional<Json> document = co_await file_->readJson();
    if (!document) co_return records;
    if (!document->is_object()) throw Unreadable{};
    records = recordsOf(*document);
  } catch (...) {
    unreadable = true;
  }
  if (unreadable) {
    // Never overwrite what this version cannot read: it may be a later version's file.
    readOnly_ = true;
    records.clear();
  }
  co_return records;
}

QCoro::Task<void> WorktreeListStore::save(Records records) {
  if (readOnly_) co_return;
  std::stable_sort(records.begin(), records.end(),
                   [](const auto& a, const auto& b) { return a.second.read > b.second.read; });
  if (records.size() > kKeptProjects) records.resize(kKeptProjects);
  Json lists = Json::object();
  for (const auto& [key, record] : records) {
    Json trees = Json::array();
    for (const SidebarWorktree& tree : record.trees) trees.push_back(treeJson(tree));
    Json entry = Json::object();
    entry["read"] = millisOf(record.read);
    entry["trees"] = std::move(trees);
    lists[toStd(key)] = std::move(entry);
  }
  Json document = Json::object();
  document["version"] = 1;
  document["lists"] = std::move(lists);
  co_await file_->writeJson(std::move(document));
}

// ---- Lists --------------------------------------------------------------------------------------

WorktreeLists::WorktreeLists(Reader reader, Clock& clock, QObject* parent)
    : QObject(parent), reader_(std::move(reader)), clock_(clock) {}

WorktreeLists::~WorktreeLists() { *alive_ = false; }

std::unique_ptr<WorktreeLists> WorktreeLists::git(GitService& service, Clock& clock) {
  Reader reader = [&service](QString projectKey) { return readWithGit(service, std::move(projectKey)); };
  return std::make_unique<WorktreeLists>(std::move(reader), clock);
}

OneShot<SidebarWorktrees> WorktreeLists::read(const QString& projectKey, bool verify) {
  if (const auto running = inFlight_.constFind(projectKey); running != inFlight_.constEnd()) return *running;
  if (!verify && confirmed_.contains(projectKey) && readAt_.contains(projectKey) &&
      clock_.now() - readAt_.value(projectKey) < kFresh) {
    OneShot<SidebarWorktrees> held;
    held.complete(lists_.value(projectKey));
    return held;
  }
  std::optional<int> generation;
  if (generations_.contains(projectKey)) generation = generations_.value(projectKey);
  OneShot<SidebarWorktrees> reply;
  inFlight_.insert(projectKey, reply);
  runRead(projectKey, generation, reply);
  return reply;
}

QCoro::Task<void> WorktreeLists::runRead(QString key, std::optional<int> generation, OneShot<SidebarWorktrees> reply) {
  const std::shared_ptr<bool> alive = alive_;
  SidebarWorktrees list;
  std::exception_ptr failure;
  try {
    list = co_await reader_(key);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive) {
    if (failure) {
      reply.fail(failure);
    } else {
      reply.complete(list);
    }
    co_return;
  }
  if (const auto running = inFlight_.constFind(key); running != inFlight_.constEnd() && running->sameAs(reply)) {
    inFlight_.remove(key);
  }
  if (failure) {
    reply.fail(failure);
    co_return;
  }
  std::optional<int> now;
  if (generations_.contains(key)) now = generations_.value(key);
  if (disposed_ || now != generation) {
    reply.complete(list);
    co_return;
  }
  reply.complete(set(key, list));
}

SidebarWorktrees WorktreeLists::record(const QString& projectKey, const SidebarWorktrees& list) {
  if (disposed_) return list;
  generations_[projectKey] = generations_.value(projectKey, 0) + 1;
  return set(projectKey, list);
}

SidebarWorktrees WorktreeLists::set(const QString& key, const SidebarWorktrees& list) {
  readAt_.insert(key, clock_.now());
  confirmed_.insert(key);
  if (const auto held = lists_.constFind(key); held != lists_.constEnd() && sameList(*held, list)) return *held;
  if (!lists_.contains(key)) order_ << key;
  lists_.insert(key, list);
  scheduleSave();
  emit changed();
  return list;
}

std::optional<SidebarWorktrees> WorktreeLists::operator[](const QString& projectKey) const {
  const auto held = lists_.constFind(projectKey);
  if (held == lists_.constEnd()) return std::nullopt;
  return *held;
}

std::optional<WallTime> WorktreeLists::readAt(const QString& projectKey) const {
  const auto at = readAt_.constFind(projectKey);
  if (at == readAt_.constEnd()) return std::nullopt;
  return *at;
}

QCoro::Task<void> WorktreeLists::keepIn(std::shared_ptr<WorktreeListStore> store) {
  store_ = store;
  const std::shared_ptr<bool> alive = alive_;
  const WorktreeListStore::Records loaded = co_await store->load();
  if (!*alive || disposed_) co_return;
  bool took = false;
  for (const auto& [key, record] : loaded) {
    if (lists_.contains(key) || inFlight_.contains(key)) continue;
    order_ << key;
    lists_.insert(key, record.trees);
    readAt_.insert(key, record.read);
    took = true;
  }
  if (took) emit changed();
}

void WorktreeLists::scheduleSave() {
  if (!store_ || disposed_) return;
  if (!saveTimer_) saveTimer_ = clock_.makeTimer(false, [this] { save(); });
  saveTimer_->start(kSaveDelay);
}

void WorktreeLists::save() {
  if (!store_ || disposed_) return;
  WorktreeListStore::Records records;
  for (const QString& key : order_) {
    WorktreeListStore::Record record;
    record.read = readAt_.value(key);
    record.trees = lists_.value(key);
    records.append({key, record});
  }
  // A failed save is dropped: the lists stay in memory and the next change saves again.
  [](std::shared_ptr<WorktreeListStore> store, WorktreeListStore::Records records) -> QCoro::Task<void> {
    try {
      co_await store->save(std::move(records));
    } catch (...) {
    }
  }(store_, std::move(records));
}

void WorktreeLists::dispose() {
  disposed_ = true;
  if (saveTimer_) saveTimer_->stop();
  saveTimer_.reset();
}

}  // namespace vexa
