#include "vexa/app/restoration/saved_window.h"

#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <algorithm>
#include <climits>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/tokens.h"

namespace vexa {

namespace {

const QRegularExpression& commitNamePattern() {
  static const QRegularExpression pattern(QStringLiteral("^(?:[a-f0-9]{40}|[a-f0-9]{64})\\z"));
  return pattern;
}

const QRegularExpression& windowIdPattern() {
  static const QRegularExpression pattern(QStringLiteral("^[a-f0-9]{32}\\z"));
  return pattern;
}

bool isCommitName(const QString& text) { return commitNamePattern().match(text).hasMatch(); }

[[noreturn]] void typeError(const char* key, const char* expected) {
  throw FormatError(QStringLiteral("Expected %1 at \"%2\"")
                        .arg(QLatin1String(expected), QLatin1String(key)));
}

const Json& nullJson() {
  static const Json value;
  return value;
}

// A member, or null when the object has no such key (a missing key and null read the same).
const Json& member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullJson() : *it;
}

const Json& requireObject(const Json& json, const char* key) {
  if (!json.is_object()) typeError(key, "an object");
  return json;
}

QString requireText(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_string()) typeError(key, "text");
  return fromStd(value.get<std::string>());
}

std::optional<QString> optionalText(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) typeError(key, "text or null");
  return fromStd(value.get<std::string>());
}

bool requireBool(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_boolean()) typeError(key, "a boolean");
  return value.get<bool>();
}

bool boolOr(const Json& object, const char* key, bool fallback) {
  const Json& value = member(object, key);
  if (value.is_null()) return fallback;
  if (!value.is_boolean()) typeError(key, "a boolean");
  return value.get<bool>();
}

const Json& requireList(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_array()) typeError(key, "a list");
  return value;
}

double sizeOr(const Json& object, const char* key, double fallback, double low, double high) {
  const Json& value = member(object, key);
  if (value.is_null()) return std::clamp(fallback, low, high);
  if (!value.is_number()) typeError(key, "a number");
  return std::clamp(value.get<double>(), low, high);
}

Json textOrNull(const std::optional<QString>& text) { return text ? Json(*text) : Json(); }

// An optional preference object: kept only when it is an object.
std::optional<Json> objectOrNone(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_object()) return std::nullopt;
  return value;
}

void checkSavedPath(const QString& path) {
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
  static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
  const bool unsafe = path.startsWith(u'/') || path.startsWith(u'\\') ||
                      drive.match(path).hasMatch() || path.contains(QChar(u'\0')) ||
                      path.split(separators).contains(QStringLiteral(".."));
  if (unsafe) throw FormatError(QStringLiteral("Invalid saved file path"));
}

void checkSavedRef(const std::optional<QString>& ref) {
  if (!ref || *ref == QLatin1String("HEAD") || *ref == QLatin1String(":")) return;
  if (!isCommitName(*ref)) throw FormatError(QStringLiteral("Invalid saved Git revision"));
}

bool isMutableRef(const std::optional<QString>& ref) {
  return ref && (*ref == QLatin1String(":") || *ref == QLatin1String("HEAD"));
}

// ISO 8601 as written by this and earlier versions: a date, optionally a time with seconds and a
// fraction, optionally a zone; without a zone the time is local.
QDateTime parseIsoDateTime(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral(
      "^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)(?:[T ](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
      "\\s*(Z|z|[+-]\\d\\d(?::?\\d\\d)?)?)?\\z"));
  const auto match = pattern.match(text);
  if (!match.hasMatch()) typeError("updatedAt", "an ISO 8601 date and time");
  const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
  const QString fraction = match.captured(7);
  const int millis = fraction.isEmpty() ? 0 : (fraction + QStringLiteral("00")).left(3).toInt();
  const QTime time(match.captured(4).toInt(), match.captured(5).toInt(),
                   match.captured(6).toInt(), millis);
  if (!date.isValid() || !time.isValid()) typeError("updatedAt", "an ISO 8601 date and time");
  const QString zone = match.captured(8);
  if (zone.isEmpty()) return QDateTime(date, time, Qt::LocalTime);
  int offset = 0;
  if (zone.compare(QLatin1String("z"), Qt::CaseInsensitive) != 0) {
    QString digits = zone.mid(1);
    digits.remove(u':');
    offset = digits.left(2).toInt() * 3600 + digits.mid(2).toInt() * 60;
    if (zone.startsWith(u'-')) offset = -offset;
  }
  return QDateTime(date, time, QTimeZone(offset)).toLocalTime();
}

}  // namespace

// --- contexts and changes ---

Json contextJson(const WindowContext& context) {
  Json json = Json::object();
  json["workspaceId"] = context.workspaceId;
  json["path"] = textOrNull(context.path);
  json["change"] = context.path ? changeJson(context.change) : Json();
  return json;
}

WindowContext readContext(const Json& json) {
  requireObject(json, "context");
  WindowContext context;
  context.workspaceId = requireText(json, "workspaceId");
  context.path = optionalText(json, "path");
  // Validated even on a home page, where it is then dropped.
  auto change = readChange(member(json, "change"));
  if (context.path) context.change = std::move(change);
  return context;
}

Json changeJson(const std::optional<GitChange>& change) {
  if (!change) return Json();
  const ChangeScope scope =
      change->scope == ChangeScope::resolved ? ChangeScope::conflict : change->scope;
  Json json = Json::object();
  json["path"] = change->path;
  json["oldPath"] = textOrNull(change->oldPath);
  json["scope"] = toStored(scope);
  json["status"] = change->status;
  json["beforeRef"] = textOrNull(change->beforeRef);
  json["afterRef"] = textOrNull(change->afterRef);
  json["beforeAbsent"] = change->beforeAbsent;
  json["afterAbsent"] = change->afterAbsent;
  return json;
}

std::optional<GitChange> readChange(const Json& json) {
  if (json.is_null()) return std::nullopt;
  requireObject(json, "change");
  GitChange change;
  change.path = requireText(json, "path");
  change.oldPath = optionalText(json, "oldPath");
  checkSavedPath(change.path);
  if (change.oldPath) checkSavedPath(*change.oldPath);
  change.beforeRef = optionalText(json, "beforeRef");
  change.afterRef = optionalText(json, "afterRef");
  checkSavedRef(change.beforeRef);
  checkSavedRef(change.afterRef);
  const QString scopeName = requireText(json, "scope");
  if (scopeName == QLatin1String("commit") &&
      (!change.afterRef || isMutableRef(change.afterRef) || isMutableRef(change.beforeRef))) {
    throw FormatError(QStringLiteral("Commit comparisons require immutable revisions"));
  }
  const auto scope = changeScopeFromStored(scopeName);
  if (!scope) typeError("scope", "a change scope");
  change.scope = *scope;
  change.status = requireText(json, "status");
  change.beforeAbsent = requireBool(json, "beforeAbsent");
  change.afterAbsent = requireBool(json, "afterAbsent");
  return change;
}

Json commitJson(const GitCommit& commit) {
  Json json = Json::object();
  json["oid"] = commit.oid;
  Json parents = Json::array();
  for (const QString& parent : commit.parents) parents.push_back(parent);
  json["parents"] = std::move(parents);
  json["author"] = commit.author;
  json["date"] = commit.date;
  json["subject"] = commit.subject;
  return json;
}

namespace {

GitCommit readCommit(const Json& json) {
  const Json& oid = member(json, "oid");
  const Json& parents = member(json, "parents");
  bool valid = oid.is_string() && isCommitName(fromStd(oid.get<std::string>())) &&
               parents.is_array();
  if (valid) {
    for (const Json& parent : parents) {
      valid = valid && parent.is_string() && isCommitName(fromStd(parent.get<std::string>()));
    }
  }
  if (!valid) throw FormatError(QStringLiteral("Invalid saved commit"));
  GitCommit commit;
  commit.oid = fromStd(oid.get<std::string>());
  for (const Json& parent : parents) commit.parents << fromStd(parent.get<std::string>());
  commit.author = requireText(json, "author");
  commit.date = requireText(json, "date");
  commit.subject = requireText(json, "subject");
  return commit;
}

}  // namespace

QString newWindowId() { return randomHex(16); }

// --- pages ---

Json SavedPage::toJson() const {
  Json json = Json::object();
  json["context"] = contextJson(context);
  json["projectId"] = textOrNull(projectId);
  json["commonDir"] = textOrNull(commonDir);
  json["draft"] = draft;
  json["filter"] = ui.filter;
  json["imagesOnly"] = ui.imagesOnly;
  Json kinds = Json::array();
  for (ChangeKind kind : ui.changeKinds) kinds.push_back(toStored(kind));
  json["changeKinds"] = std::move(kinds);
  json["changeGroup"] = toStored(ui.changeGroup);
  json["showVxignored"] = ui.showVxignored;
  json["filesTree"] = ui.filesTree;
  json["commitHidden"] = ui.commitHidden;
  json["hideWhitespace"] = ui.hideWhitespace;
  json["wrapLines"] = ui.wrapLines;
  json["history"] = ui.history;
  json["historyLocal"] = ui.historyLocal;
  json["sessions"] = ui.sessions;
  json["pipelines"] = ui.pipelines;
  json["requests"] = ui.requests;
  json["activity"] = ui.activity;
  json["profiles"] = ui.profiles;
  json["cleanup"] = ui.cleanup;
  json["chat"] = ui.chat;
  json["phone"] = ui.phone;
  json["hosts"] = ui.hosts;
  json["ciSelection"] = ciSelection;
  json["ciLog"] = ciLog ? *ciLog : Json();
  json["reviewDrafts"] = reviewDrafts;
  json["selected"] = changeJson(ui.selected);
  json["historySelected"] = changeJson(ui.historySelected);
  json["commit"] = ui.commit ? commitJson(*ui.commit) : Json();
  json["historyRef"] = textOrNull(historyRef);
  json["sidebarWidth"] = panes.sidebarWidth;
  json["fileWidth"] = panes.fileWidth;
  json["composerWidth"] = panes.composerWidth;
  json["chatListWidth"] = panes.chatListWidth;
  json["historyHeight"] = panes.historyHeight;
  json["ciRunsWidth"] = panes.ciRunsWidth;
  json["ciJobsWidth"] = panes.ciJobsWidth;
  json["ciJobsHeight"] = panes.ciJobsHeight;
  json["ciLogWrap"] = ciLogWrap;
  return json;
}

SavedPage SavedPage::fromJson(const Json& json) {
  requireObject(json, "pages");
  SavedPage page;
  WindowUi& ui = page.ui;

  const Json& commit = member(json, "commit");
  if (commit.is_object()) {
    ui.commit = readCommit(commit);
  } else if (!commit.is_null()) {
    typeError("commit", "an object or null");
  }
  auto selected = readChange(member(json, "selected"));
  auto historySelected = readChange(member(json, "historySelected"));
  // A commit's change can only be selected in history.
  if (selected && selected->scope == ChangeScope::commit) {
    ui.historySelected = historySelected ? historySelected : selected;
  } else {
    ui.selected = std::move(selected);
    ui.historySelected = std::move(historySelected);
  }

  page.context = readContext(member(json, "context"));
  page.projectId = optionalText(json, "projectId");
  page.commonDir = optionalText(json, "commonDir");
  page.draft = requireText(json, "draft");
  ui.filter = requireText(json, "filter");
  ui.imagesOnly = requireBool(json, "imagesOnly");
  const Json& kinds = member(json, "changeKinds");
  if (!kinds.is_null()) {
    if (!kinds.is_array()) typeError("changeKinds", "a list");
    for (const Json& name : kinds) {
      if (!name.is_string()) continue;
      if (auto kind = changeKindFromStored(fromStd(name.get<std::string>()))) {
        ui.changeKinds.insert(*kind);
      }
    }
  }
  const Json& group = member(json, "changeGroup");
  if (group.is_string()) {
    ui.changeGroup = changeGroupFromStored(fromStd(group.get<std::string>())).value_or(ChangeGroup::all);
  } else if (!group.is_null()) {
    typeError("changeGroup", "text");
  }
  ui.showVxignored = boolOr(json, "showVxignored", false);
  ui.filesTree = boolOr(json, "filesTree", false);
  ui.commitHidden = boolOr(json, "commitHidden", false);
  ui.hideWhitespace = boolOr(json, "hideWhitespace", false);
  ui.wrapLines = boolOr(json, "wrapLines", false);
  ui.history = requireBool(json, "history");
  ui.historyLocal = boolOr(json, "historyLocal", false);
  ui.sessions = requireBool(json, "sessions");
  ui.pipelines = boolOr(json, "pipelines", false);
  ui.requests = boolOr(json, "requests", false);
  ui.activity = boolOr(json, "activity", false);
  ui.profiles = boolOr(json, "profiles", false);
  ui.cleanup = boolOr(json, "cleanup", false);
  ui.chat = boolOr(json, "chat", false);
  ui.phone = boolOr(json, "phone", false);
  ui.hosts = boolOr(json, "hosts", false);
  ui.revision = 0;

  const Json& ciSelection = member(json, "ciSelection");
  if (ciSelection.is_object()) {
    page.ciSelection = ciSelection;
  } else if (!ciSelection.is_null()) {
    typeError("ciSelection", "an object");
  }
  // A log position without a usable key cannot be restored; it reads as none.
  const Json& ciLog = member(json, "ciLog");
  if (ciLog.is_object()) {
    const auto key = jsonString(ciLog, "key");
    if (key && !key->isEmpty() && key->size() <= 400) page.ciLog = ciLog;
  }
  const Json& reviewDrafts = member(json, "reviewDrafts");
  if (reviewDrafts.is_object()) {
    page.reviewDrafts = reviewDrafts;
  } else if (!reviewDrafts.is_null()) {
    typeError("reviewDrafts", "an object");
  }
  page.historyRef = optionalText(json, "historyRef");
  const PaneSizes defaults;
  page.panes.sidebarWidth = sizeOr(json, "sidebarWidth", defaults.sidebarWidth, 160, 320);
  page.panes.fileWidth = sizeOr(json, "fileWidth", defaults.fileWidth, 220, 720);
  page.panes.composerWidth = sizeOr(json, "composerWidth", defaults.composerWidth, 240, 480);
  page.panes.chatListWidth = sizeOr(json, "chatListWidth", defaults.chatListWidth, 220, 420);
  page.panes.historyHeight = sizeOr(json, "historyHeight", defaults.historyHeight, 80, 720);
  page.panes.ciRunsWidth = sizeOr(json, "ciRunsWidth", defaults.ciRunsWidth, 220, 360);
  page.panes.ciJobsWidth = sizeOr(json, "ciJobsWidth", defaults.ciJobsWidth, 220, 340);
  page.panes.ciJobsHeight = sizeOr(json, "ciJobsHeight", defaults.ciJobsHeight, 80, 480);
  page.ciLogWrap = boolOr(json, "ciLogWrap", true);
  return page;
}

// --- trails ---

Json SavedTrail::toJson() const {
  Json json = Json::object();
  Json list = Json::array();
  for (const WindowContext& context : contexts) list.push_back(contextJson(context));
  json["contexts"] = std::move(list);
  json["position"] = position;
  if (sidebar) json["sidebar"] = *sidebar;
  if (sessions) json["sessions"] = *sessions;
  if (chats) json["chats"] = *chats;
  if (activity) json["activity"] = *activity;
  return json;
}

SavedTrail SavedTrail::fromJson(const Json& json) {
  requireObject(json, "trails");
  SavedTrail trail;
  for (const Json& context : requireList(json, "contexts")) trail.contexts << readContext(context);
  const Json& position = member(json, "position");
  if (!position.is_number_integer()) typeError("position", "an integer");
  const long long value = position.get<long long>();
  // Out of int's range is out of every trail's range: keep it invalid for the window's check.
  trail.position = value < 0 ? -1 : static_cast<int>(std::min<long long>(value, INT_MAX));
  trail.sidebar = objectOrNone(json, "sidebar");
  trail.sessions = objectOrNone(json, "sessions");
  trail.chats = objectOrNone(json, "chats");
  trail.activity = objectOrNone(json, "activity");
  return trail;
}

// --- windows ---

const SavedTrail* SavedWindow::trail(const QString& workspaceId) const {
  for (const auto& [key, trail] : trails) {
    if (key == workspaceId) return &trail;
  }
  return nullptr;
}

Json SavedWindow::toJson() const {
  Json json = Json::object();
  json["id"] = id;
  json["current"] = contextJson(current);
  Json pageList = Json::array();
  for (const SavedPage& page : pages) pageList.push_back(page.toJson());
  json["pages"] = std::move(pageList);
  Json trailMap = Json::object();
  for (const auto& [key, trail] : trails) trailMap[toStd(key)] = trail.toJson();
  json["trails"] = std::move(trailMap);
  json["updatedAt"] = updatedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  json["closed"] = closed;
  Json terminalList = Json::array();
  for (const Json& terminal : terminals) terminalList.push_back(terminal);
  json["terminals"] = std::move(terminalList);
  json["terminalHeight"] = terminalHeight;
  return json;
}

SavedWindow SavedWindow::fromJson(const Json& json) {
  requireObject(json, "windows");
  SavedWindow window;
  window.id = requireText(json, "id");
  window.current = readContext(member(json, "current"));
  for (const Json& page : requireList(json, "pages")) window.pages << SavedPage::fromJson(page);
  const Json& trails = member(json, "trails");
  if (!trails.is_object()) typeError("trails", "an object");
  for (auto it = trails.begin(); it != trails.end(); ++it) {
    window.trails.append({fromStd(it.key()), SavedTrail::fromJson(*it)});
  }
  window.updatedAt = parseIsoDateTime(requireText(json, "updatedAt"));
  window.closed = requireBool(json, "closed");
  const Json& terminals = member(json, "terminals");
  if (terminals.is_array()) {
    for (const Json& terminal : terminals) window.terminals << terminal;
  } else if (!terminals.is_null()) {
    typeError("terminals", "a list");
  }
  window.terminalHeight = sizeOr(json, "terminalHeight", kDefaultTerminalHeight, 80, 600);

  QSet<QString> pageKeys;
  for (const SavedPage& page : window.pages) pageKeys.insert(page.context.key());
  const SavedTrail* currentTrail = window.trail(window.current.workspaceId);
  if (!windowIdPattern().match(window.id).hasMatch() || !pageKeys.contains(window.current.key()) ||
      pageKeys.size() != window.pages.size() || !currentTrail) {
    throw FormatError(QStringLiteral("Invalid saved window"));
  }
  for (const auto& [workspaceId, trail] : window.trails) {
    bool valid = trail.position >= 0 && trail.position < trail.contexts.size();
    for (const WindowContext& context : trail.contexts) {
      valid = valid && pageKeys.contains(context.key()) && context.workspaceId == workspaceId;
    }
    if (!valid) throw FormatError(QStringLiteral("Invalid saved navigation"));
  }
  if (!(currentTrail->contexts.at(currentTrail->position) == window.current)) {
    throw FormatError(QStringLiteral("Invalid current page"));
  }
  return window;
}

}  // namespace vexa
