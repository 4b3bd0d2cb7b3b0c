#include "vexa/core/git/stack_links.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

#include "vexa_chat/src/base/json.h"

namespace vexa {

namespace {

const QRegularExpression& refPattern() {
  static const QRegularExpression pattern(QStringLiteral("^refs/(?:heads|remotes)/[^\\s\\x00-\\x1f]+\\z"));
  return pattern;
}

const QRegularExpression& shaPattern() {
  static const QRegularExpression pattern(QStringLiteral("^(?:[0-9a-f]{40}|[0-9a-f]{64})\\z"));
  return pattern;
}

bool hasControl(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20; });
}

long long millisOf(WallTime at) {
  return std::chrono::floor<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

}  // namespace

QString toStored(StackLinkSource source) {
  return source == StackLinkSource::started ? QStringLiteral("started") : QStringLiteral("manual");
}

std::optional<StackLinkSource> stackLinkSourceFromStored(const QString& name) {
  if (name == QLatin1String("started")) return StackLinkSource::started;
  if (name == QLatin1String("manual")) return StackLinkSource::manual;
  return std::nullopt;
}

QString StackLink::shortName(const QString& ref) {
  const QLatin1String heads("refs/heads/");
  const QLatin1String remotes("refs/remotes/");
  if (ref.startsWith(heads)) return ref.mid(heads.size());
  if (ref.startsWith(remotes)) return ref.mid(remotes.size());
  return ref;
}

Json StackLink::toJson() const {
  Json object = Json::object();
  object["project"] = project;
  object["child"] = child;
  object["parent"] = parent;
  object["fork"] = fork;
  if (request) object["request"] = *request;
  object["source"] = toStored(source);
  object["at"] = millisOf(at);
  return object;
}

std::optional<StackLink> StackLink::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const std::optional<QString> project = jsonString(value, "project");
  const std::optional<QString> child = jsonString(value, "child");
  const std::optional<QString> parent = jsonString(value, "parent");
  const std::optional<QString> fork = jsonString(value, "fork");
  const std::optional<QString> source = jsonString(value, "source");
  if (!project || project->isEmpty() || project->size() > 4096) return std::nullopt;
  if (!child || child->isEmpty() || child->size() > 512 || !child->startsWith(QLatin1String("refs/heads/")) ||
      !refPattern().match(*child).hasMatch()) {
    return std::nullopt;
  }
  if (!parent || parent->isEmpty() || parent->size() > 512 || !refPattern().match(*parent).hasMatch() ||
      *parent == *child) {
    return std::nullopt;
  }
  if (!fork || fork->isEmpty() || fork->size() > 64 || !shaPattern().match(*fork).hasMatch()) return std::nullopt;
  std::optional<QString> request;
  if (value.contains("request")) {
    request = jsonString(value, "request");
    if (!request || request->isEmpty() || request->size() > 1024 || hasControl(*request)) return std::nullopt;
  }
  const std::optional<StackLinkSource> kind = source ? stackLinkSourceFromStored(*source) : std::nullopt;
  if (!kind) return std::nullopt;
  const auto at = value.find("at");
  if (at == value.end() || !at->is_number_integer()) return std::nullopt;
  const long long millis = at->get<long long>();
  // Times beyond what microseconds since the epoch can hold are skipped, not wrapped.
  constexpr long long limit = 8'640'000'000'000'000LL;
  if (millis > limit || millis < -limit) return std::nullopt;
  StackLink link;
  link.project = *project;
  link.child = *child;
  link.parent = *parent;
  link.fork = *fork;
  link.request = request;
  link.source = *kind;
  link.at = WallTime(std::chrono::milliseconds(millis));
  return link;
}

StackLinks::StackLinks() : entries_(std::make_shared<const Entries>()) {}

QString StackLinks::keyOf(const QString& project, const QString& child) {
  return project + QChar(0) + child;
}

std::optional<StackLink> StackLinks::of(const QString& project, const QString& child) const {
  const QString key = keyOf(project, child);
  for (const auto& [k, link] : *entries_) {
    if (k == key) return link;
  }
  return std::nullopt;
}

QList<StackLink> StackLinks::ofProject(const QString& project) const {
  QList<StackLink> links;
  for (const auto& entry : *entries_) {
    if (entry.second.project == project) links << entry.second;
  }
  std::stable_sort(links.begin(), links.end(), [](const StackLink& a, const StackLink& b) {
    if (a.at != b.at) return a.at > b.at;
    return a.child.compare(b.child) < 0;
  });
  return links;
}

QList<StackLink> StackLinks::links() const {
  QList<StackLink> links;
  for (const auto& entry : *entries_) links << entry.second;
  return links;
}

StackLinks StackLinks::with(Entries entries) {
  if (static_cast<qsizetype>(entries.size()) > kMaxLinks) {
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&entries](std::size_t a, std::size_t b) { return entries[a].second.at < entries[b].second.at; });
    QSet<std::size_t> dropped;
    for (std::size_t i = 0; i < entries.size() - static_cast<std::size_t>(kMaxLinks); ++i) dropped.insert(order[i]);
    Entries kept;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!dropped.contains(i)) kept.push_back(std::move(entries[i]));
    }
    entries = std::move(kept);
  }
  return StackLinks(std::make_shared<const Entries>(std::move(entries)));
}

StackLinks StackLinks::put(const StackLink& link) const {
  Entries entries = *entries_;
  const QString key = keyOf(link.project, link.child);
  bool replaced = false;
  for (auto& entry : entries) {
    if (entry.first == key) {
      entry.second = link;
      replaced = true;
      break;
    }
  }
  if (!replaced) entries.emplace_back(key, link);
  return with(std::move(entries));
}

StackLinks StackLinks::remove(const QString& project, const QString& child) const {
  const QString key = keyOf(project, child);
  Entries entries = *entries_;
  const auto end = std::remove_if(entries.begin(), entries.end(), [&key](const auto& e) { return e.first == key; });
  if (end == entries.end()) return *this;
  entries.erase(end, entries.end());
  return StackLinks(std::make_shared<const Entries>(std::move(entries)));
}

int StackLinks::heightOf(const QString& project, const QString& ref, QList<QString>& visited) const {
  if (visited.contains(ref)) return 0;
  visited << ref;
  int height = 0;
  for (const auto& entry : *entries_) {
    const StackLink& link = entry.second;
    if (link.project == project && link.parent == ref) height = std::max(height, heightOf(project, link.child, visited) + 1);
  }
  return height;
}

int StackLinks::heightOf(const QString& project, const QString& ref) const {
  QList<QString> visited;
  return heightOf(project, ref, visited);
}

int StackLinks::depthOf(const QString& project, const QString& ref) const {
  int depth = 0;
  QSet<QString> met;
  std::optional<StackLink> link = of(project, ref);
  while (link && !met.contains(link->child)) {
    met.insert(link->child);
    ++depth;
    link = of(project, link->parent);
  }
  return depth;
}

std::optional<QString> StackLinks::problem(const QString& project, const QString& child, const QString& parent) const {
  if (child == parent) return QStringLiteral("A branch cannot be stacked on itself.");
  QSet<QString> visited;
  std::optional<StackLink> link = of(project, parent);
  while (link) {
    if (visited.contains(link->child)) break;
    visited.insert(link->child);
    if (link->parent == child) {
      return StackLink::shortName(parent) + QStringLiteral(" is stacked on ") + StackLink::shortName(child) +
             QStringLiteral(" already, so this would make a loop.");
    }
    link = of(project, link->parent);
  }
  const int stacked = depthOf(project, parent) + heightOf(project, child) + 1;
  if (stacked > kMaxHeight) {
    return QStringLiteral("That would stack ") + QString::number(stacked) +
           QStringLiteral(" branches one on another; vexa keeps stacks to ") + QString::number(kMaxHeight) +
           QLatin1Char('.');
  }
  return std::nullopt;
}

Json StackLinks::toJson() const {
  Json array = Json::array();
  for (const auto& entry : *entries_) array.push_back(entry.second.toJson());
  return array;
}

StackLinks StackLinks::fromJson(const Json& value) {
  if (!value.is_array()) return StackLinks();
  Entries entries;
  qsizetype read = 0;
  for (const Json& element : value) {
    if (read++ >= kMaxLinks) break;
    const std::optional<StackLink> link = StackLink::fromJson(element);
    if (!link) continue;
    const QString key = keyOf(link->project, link->child);
    bool replaced = false;
    for (auto& entry : entries) {
      if (entry.first == key) {
        entry.second = *link;
        replaced = true;
        break;
      }
    }
    if (!replaced) entries.emplace_back(key, *link);
  }
  return StackLinks(std::make_shared<const Entries>(std::move(entries)));
}

bool StackLinks::operator==(const StackLinks& other) const {
  return entries_ == other.entries_ || *entries_ == *other.entries_;
}

}  // namespace vexa
