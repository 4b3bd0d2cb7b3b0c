// What the user changes while a Claude Code chat runs (model, effort, mode, folders), and the short
// probes that learn what an installation offers before any chat runs.
#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include "vexa/core/agents/chat/claude_chat.h"
#include "vexa/core/platform/local_paths.h"

namespace vexa {

namespace {

const Json& at(const Json& object, const char* key) {
  static const Json none;
  if (!object.is_object()) return none;
  auto it = object.find(key);
  return it == object.end() ? none : *it;
}

std::optional<QString> textAt(const Json& object, const char* key) {
  const Json& value = at(object, key);
  if (!value.is_string()) return std::nullopt;
  return fromStd(value.get<std::string>());
}

QString cut(const QString& text) {
  return text.size() > 300 ? text.left(300) + QStringLiteral("…") : text;
}

QString realPath(const QString& path) {
  const QString resolved = QFileInfo(path).canonicalFilePath();
  return resolved.isEmpty() ? path : resolved;
}

constexpr auto kProbeWait = std::chrono::seconds(20);

// Waits until the test holds or the chat stops, at most the probe's time.
QCoro::Task<> until(ClaudeChat* chat, Clock& clock, std::function<bool()> done) {
  if (done() || !chat->alive()) co_return;
  OneShot<> settled;
  const QMetaObject::Connection connection = QObject::connect(chat, &AgentChat::changed, chat, [=]() mutable {
    if (done() || !chat->alive()) settled.complete();
  });
  QObject::connect(chat, &QObject::destroyed, [settled]() mutable { settled.complete(); });
  clock.after(kProbeWait).then([settled]() mutable { settled.complete(); });
  co_await settled;
  QObject::disconnect(connection);
}

}  // namespace

bool ClaudeChat::olderThan(const QString& version) {
  static const QRegularExpression separators(QStringLiteral("[.\\s-]"));
  const QStringList pieces = version.split(separators);
  const int floor[3] = {2, 1, 50};
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    const long long n = i < pieces.size() ? pieces[i].toLongLong(&ok) : 0;
    const long long value = ok ? n : 0;
    if (value != floor[i]) return value < floor[i];
  }
  return false;
}

bool ClaudeChat::flagSettings() const { return !version_ || !olderThan(*version_); }

QList<ChatModel> ClaudeChat::models() const {
  if (flagSettings()) return models_;
  QList<ChatModel> out = models_;
  for (ChatModel& model : out) model.efforts.clear();
  return out;
}

std::optional<QString> ClaudeChat::model() const {
  if (model_) return model_;
  if (!reportedModel_) return std::nullopt;
  for (const auto& [value, resolved] : resolvedModels_) {
    if (resolved == *reportedModel_) return value;
  }
  return std::nullopt;
}

QList<ChatPermissionMode> ClaudeChat::permissionModes() const {
  return {ChatPermissionMode::automatic, ChatPermissionMode::manual, ChatPermissionMode::acceptEdits,
          ChatPermissionMode::plan};
}

QCoro::Task<> ClaudeChat::learnModels() {
  QPointer<ClaudeChat> self(this);
  Json body = Json::object();
  body["subtype"] = "list_models";
  const std::optional<Json> answer = co_await request(std::move(body));
  if (!self || !answer) co_return;
  const Json& list = at(*answer, "models");
  if (!list.is_array()) co_return;
  QList<ChatModel> models;
  for (const Json& item : list) {
    const auto value = textAt(item, "value");
    if (!value) continue;
    ChatModel model;
    model.id = *value;
    const Json& label = at(item, "displayName");
    if (label.is_string()) {
      model.label = fromStd(label.get<std::string>());
    } else if (label.is_null()) {
      model.label = *value;
    } else {
      model.label = fromStd(label.dump());
    }
    model.description = textAt(item, "description");
    const Json& efforts = at(item, "supportedEffortLevels");
    if (efforts.is_array()) {
      for (const Json& effort : efforts) {
        if (effort.is_string()) model.efforts << fromStd(effort.get<std::string>());
      }
    }
    model.isDefault = *value == QLatin1String("default");
    model.resolved = textAt(item, "resolvedModel");
    if (model.resolved) {
      bool replaced = false;
      for (auto& entry : resolvedModels_) {
        if (entry.first == *value) {
          entry.second = *model.resolved;
          replaced = true;
        }
      }
      if (!replaced) resolvedModels_.append({*value, *model.resolved});
    }
    models << model;
  }
  models_ = models;
  changed();
}

QCoro::Task<> ClaudeChat::setModel(QString model) {
  QPointer<ClaudeChat> self(this);
  Json body = Json::object();
  body["subtype"] = "set_model";
  body["model"] = toStd(model);
  const auto answer = co_await request(std::move(body));
  if (!self || !answer) co_return;
  model_ = model;
  if (auto reported = textAt(*answer, "model")) reportedModel_ = reported;
  changed();
}

QCoro::Task<> ClaudeChat::setEffort(QString effort) {
  if (version_ && olderThan(*version_)) co_return;
  QPointer<ClaudeChat> self(this);
  Json settings = Json::object();
  settings["effortLevel"] = toStd(effort);
  Json body = Json::object();
  body["subtype"] = "apply_flag_settings";
  body["settings"] = settings;
  const auto answer = co_await request(std::move(body));
  if (!self || !answer) co_return;
  effort_ = effort;
  changed();
}

QCoro::Task<> ClaudeChat::setPermissionMode(ChatPermissionMode mode) {
  if (!canPick(mode) || !alive_) co_return;
  QPointer<ClaudeChat> self(this);
  auto refusal = std::make_shared<QString>(QStringLiteral("Claude Code did not answer."));
  Json body = Json::object();
  body["subtype"] = "set_permission_mode";
  body["mode"] = toStd(toStored(mode));
  std::function<void(QString)> refused = [refusal](QString why) { *refusal = why; };
  const auto answer = co_await request(std::move(body), std::move(refused));
  if (!self) co_return;
  if (answer) {
    const auto named = textAt(*answer, "mode");
    const auto known = named ? chatPermissionModeOf(*named) : std::nullopt;
    permissionMode_ = known.value_or(mode);
    changed();
  } else if (alive_) {
    ChatNotice notice;
    notice.id = local();
    notice.text = QStringLiteral("Claude Code did not switch to ") + vexa::label(mode) + QStringLiteral(": ") + cut(*refusal);
    notice.error = true;
    add(notice);
    changed();
  }
}

std::optional<QString> ClaudeChat::cannotAddFolder() const {
  if (!alive_) return QStringLiteral("Claude Code has stopped. Resume the chat to add a folder.");
  if (version_ && olderThan(*version_)) {
    return QStringLiteral("Claude Code ") + *version_ +
           QStringLiteral(" cannot take a folder while it runs. Update Claude Code to add one.");
  }
  if (addingFolder_) return QStringLiteral("A folder is being added.");
  return std::nullopt;
}

Json ClaudeChat::folderSettings(const QStringList& folders) {
  Json permissions;
  if (folders.isEmpty()) {
    permissions = nullptr;
  } else {
    Json list = Json::array();
    for (const QString& folder : folders) list.push_back(folder);
    permissions = Json::object();
    permissions["additionalDirectories"] = list;
  }
  Json out = Json::object();
  out["permissions"] = permissions;
  return out;
}

QCoro::Task<bool> ClaudeChat::lists(QString folder) {
  Json body = Json::object();
  body["subtype"] = "list_permission_rules";
  const auto answer = co_await request(std::move(body));
  if (!answer) co_return false;
  const Json& directories = at(at(*answer, "state"), "workspaceDirectories");
  if (!directories.is_array()) co_return false;
  const PathStyle& paths = PathStyle::system();
  const QString real = realPath(folder);
  for (const Json& item : directories) {
    const auto path = textAt(item, "path");
    if (!path) continue;
    const QString resolved = realPath(*path);
    if (paths.same(*path, folder) || paths.same(*path, real) || paths.same(resolved, folder) || paths.same(resolved, real)) {
      co_return true;
    }
  }
  co_return false;
}

QCoro::Task<std::optional<QString>> ClaudeChat::addFolder(QString folder) {
  if (auto why = cannotAddFolder()) co_return why;
  QPointer<ClaudeChat> self(this);
  addingFolder_ = true;
  changed();
  std::optional<QString> result;
  try {
    auto refusal = std::make_shared<QString>(QStringLiteral("Claude Code did not answer."));
    Json body = Json::object();
    body["subtype"] = "apply_flag_settings";
    QStringList wanted = addedFolders_;
    wanted << folder;
    body["settings"] = folderSettings(wanted);
    std::function<void(QString)> refused = [refusal](QString why) { *refusal = why; };
    const auto answer = co_await request(std::move(body), std::move(refused));
    if (!self) co_return std::nullopt;
    if (!answer) {
      result = QStringLiteral("Claude Code did not take the folder: ") + cut(*refusal);
    } else if (co_await lists(folder)) {
      if (!self) co_return std::nullopt;
      addedFolders_ << folder;
      ChatNotice notice;
      notice.id = local();
      notice.text = QStringLiteral("Added ") + folder + QStringLiteral(". Claude Code can read and write it from now on.");
      add(notice);
    } else {
      if (!self) co_return std::nullopt;
      Json back = Json::object();
      back["subtype"] = "apply_flag_settings";
      back["settings"] = folderSettings(addedFolders_);
      [[maybe_unused]] auto restoring = request(std::move(back));
      QString named = QStringLiteral("Claude Code");
      if (version_) named += QStringLiteral(" ") + *version_;
      result = named + QStringLiteral(" did not take the folder while it runs. Update Claude Code, or start a new chat with this folder.");
    }
  } catch (...) {
    if (self) {
      addingFolder_ = false;
      changed();
    }
    throw;
  }
  if (self) {
    addingFolder_ = false;
    changed();
  }
  co_return result;
}

QCoro::Task<QList<ChatModel>> ClaudeChat::listModels(QString folder, QString executable, QString sessionId) {
  StartOptions options;
  options.persist = false;
  std::unique_ptr<ClaudeChat> chat = start(folder, executable, sessionId, options);
  ClaudeChat* raw = chat.get();
  std::exception_ptr failure;
  try {
    co_await until(raw, raw->clock_, [raw] { return !raw->models().isEmpty(); });
  } catch (...) {
    failure = std::current_exception();
  }
  const QList<ChatModel> models = raw->models();
  co_await raw->close();
  if (failure) std::rethrow_exception(failure);
  co_return models;
}

QCoro::Task<QList<ChatSkill>> ClaudeChat::listSkills(QString folder, QString executable, QString sessionId) {
  StartOptions options;
  options.persist = false;
  std::unique_ptr<ClaudeChat> chat = start(folder, executable, sessionId, options);
  ClaudeChat* raw = chat.get();
  std::exception_ptr failure;
  try {
    co_await until(raw, raw->clock_, [raw] { return !raw->commands().isEmpty(); });
  } catch (...) {
    failure = std::current_exception();
  }
  QList<ChatSkill> skills;
  for (const ChatCommand& command : raw->commands()) {
    ChatSkill skill;
    skill.name = command.name;
    if (!command.description.isEmpty()) skill.description = command.description;
    skills << skill;
  }
  co_await raw->close();
  if (failure) std::rethrow_exception(failure);
  co_return skills;
}

QString ClaudeChat::globalConfig(const QList<std::pair<QString, QString>>& environment) {
  Environment map;
  for (const auto& [name, value] : environment) map.insert(name, value);
  const QString home = PathStyle::system().home(map).value_or(QString());
  const std::optional<QString> dir =
      map.contains(QStringLiteral("CLAUDE_CONFIG_DIR")) ? std::optional<QString>(map.value(QStringLiteral("CLAUDE_CONFIG_DIR")))
                                                        : std::nullopt;
  const QString legacy = (dir ? *dir : home + QStringLiteral("/.claude")) + QStringLiteral("/.config.json");
  if (QFileInfo::exists(legacy)) return legacy;
  const bool custom = !map.value(QStringLiteral("CLAUDE_CODE_CUSTOM_OAUTH_URL")).isEmpty();
  return ((dir && !dir->isEmpty()) ? *dir : home) + QStringLiteral("/.claude") +
         (custom ? QStringLiteral("-custom-oauth") : QString()) + QStringLiteral(".json");
}

QList<std::pair<QString, QString>> ClaudeChat::withoutDeclinedKey(QList<std::pair<QString, QString>> environment) {
  const auto isKey = [](const QString& name) { return name.toUpper() == QLatin1String("ANTHROPIC_API_KEY"); };
  QString key;
  bool found = false;
  for (const auto& [name, value] : environment) {
    if (isKey(name)) {
      key = value.trimmed();
      found = true;
      break;
    }
  }
  if (!found || key.isEmpty()) return environment;
  QFile file(globalConfig(environment));
  if (!file.open(QIODevice::ReadOnly)) return environment;
  Json config;
  try {
    config = parseJson(file.readAll());
  } catch (...) {
    return environment;
  }
  const Json& responses = at(config, "customApiKeyResponses");
  const Json& rejected = responses.is_object() ? at(responses, "rejected") : at(Json(), "x");
  if (!rejected.is_array()) return environment;
  const QString tail = key.right(20);
  bool declined = false;
  for (const Json& item : rejected) {
    if (item.is_string() && fromStd(item.get<std::string>()) == tail) declined = true;
  }
  if (!declined) return environment;
  environment.removeIf([&](const std::pair<QString, QString>& entry) { return isKey(entry.first); });
  return environment;
}

}  // namespace vexa
