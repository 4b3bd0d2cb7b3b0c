// The stored form of team and loop templates: five format versions, migration of the first,
// and the list with its unread entries kept.
#include "vexa_chat/src/chat/chat_group_template.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/chat/stored_templates.h"

namespace vexa {

namespace {

const Json* member(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

template <typename E>
QString enumText(const char* type, E value) {
  return QString::fromLatin1(type) + u'.' + toStored(value);
}

template <typename E>
std::optional<E> memberNamed(const Json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  return fromStored<E>(fromStd(value->get<std::string>()));
}

bool isText(const Json* value) { return value && value->is_string(); }
QString textOf(const Json& value) { return fromStd(value.get<std::string>()); }

// An optional text key: absent, or a non-empty string; anything else fails with "Invalid <key>".
std::optional<QString> optionalText(const Json& object, const char* key) {
  const Json* value = member(object, key);
  if (!value) return std::nullopt;
  if (!value->is_string() || value->get_ref<const std::string&>().empty()) {
    throw FormatError(QStringLiteral("Invalid ") + QString::fromLatin1(key));
  }
  return textOf(*value);
}

const QRegularExpression& accountIdPattern() {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9-]{1,80}\\z"));
  return pattern;
}

const QRegularExpression& blobPattern() {
  static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{40}([0-9a-f]{24})?\\z"));
  return pattern;
}

const QString kBuiltinPrefix = QStringLiteral("builtin:");

// Version 1 roles get ids ("r" and their place, or the next free number) and share by id.
QList<GroupRole> migrated(QList<GroupRole> roles) {
  QSet<QString> taken;
  QList<bool> marked;
  for (const GroupRole& role : roles) {
    const bool keep = !role.id.isEmpty() && !taken.contains(role.id);
    if (keep) taken.insert(role.id);
    marked << !keep;
  }
  for (qsizetype i = 0; i < roles.size(); ++i) {
    if (!marked[i]) continue;
    long long n = i + 1;
    while (taken.contains(QStringLiteral("r") + QString::number(n))) ++n;
    roles[i].id = QStringLiteral("r") + QString::number(n);
    taken.insert(roles[i].id);
  }
  QHash<QString, QString> idOfName;
  for (const GroupRole& role : roles) idOfName.insert(role.name, role.id);
  for (GroupRole& role : roles) {
    if (role.shareWith && idOfName.contains(*role.shareWith)) role.shareWith = idOfName.value(*role.shareWith);
  }
  return roles;
}

}  // namespace

QString toStored(GroupTalk value) {
  return value == GroupTalk::loop ? QStringLiteral("loop") : QStringLiteral("orchestrator");
}
QString toStored(RoleDuty value) {
  switch (value) {
    case RoleDuty::coordinate: return QStringLiteral("coordinate");
    case RoleDuty::execute: return QStringLiteral("execute");
    case RoleDuty::review: return QStringLiteral("review");
  }
  return {};
}
QString toStored(RoleWorktree value) {
  switch (value) {
    case RoleWorktree::here: return QStringLiteral("here");
    case RoleWorktree::own: return QStringLiteral("own");
    case RoleWorktree::shared: return QStringLiteral("shared");
  }
  return {};
}
QString toStored(SkillScope value) {
  switch (value) {
    case SkillScope::project: return QStringLiteral("project");
    case SkillScope::user: return QStringLiteral("user");
    case SkillScope::system: return QStringLiteral("system");
    case SkillScope::admin: return QStringLiteral("admin");
    case SkillScope::outside: return QStringLiteral("outside");
  }
  return {};
}
QString toStored(BuiltinGroupTemplate value) {
  switch (value) {
    case BuiltinGroupTemplate::writeAndCrossReview: return QStringLiteral("writeAndCrossReview");
    case BuiltinGroupTemplate::planAndRender: return QStringLiteral("planAndRender");
    case BuiltinGroupTemplate::coordinatorOnly: return QStringLiteral("coordinatorOnly");
    case BuiltinGroupTemplate::implementAndReview: return QStringLiteral("implementAndReview");
  }
  return {};
}

QString toString(GroupTalk value) { return enumText("GroupTalk", value); }
QString toString(RoleDuty value) { return enumText("RoleDuty", value); }
QString toString(RoleWorktree value) { return enumText("RoleWorktree", value); }
QString toString(SkillScope value) { return enumText("SkillScope", value); }
QString toString(BuiltinGroupTemplate value) { return enumText("BuiltinGroupTemplate", value); }

Json roleAccountToJson(const RoleAccount& account) {
  return std::visit([](const auto& a) { return a.toJson(); }, account);
}

RoleAccount roleAccountFromJson(const Json& value) {
  if (value.is_object() && value.size() == 1) {
    if (const Json* own = member(value, "own"); own && *own == Json(true)) return OwnLogin{};
    if (const Json* id = member(value, "id"); isText(id) && accountIdPattern().match(textOf(*id)).hasMatch()) {
      return AgentAccountRef{textOf(*id)};
    }
  }
  throw FormatError(QStringLiteral("Invalid account"));
}

QString RoleSkill::key() const { return (scope ? toStored(*scope) : QString()) + u':' + name; }

QString RoleSkill::toString() const { return blob ? key() + u'@' + blob->left(7) : key(); }

bool RoleSkill::isName(const Json& value) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._:-]{0,63}\\z"));
  return value.is_string() && pattern.match(textOf(value)).hasMatch();
}

Json RoleSkill::toJson() const {
  Json out = Json::object();
  out["name"] = name;
  if (scope) out["scope"] = toStored(*scope);
  if (blob) out["blob"] = *blob;
  return out;
}

RoleSkill RoleSkill::fromJson(const Json& value) {
  if (!value.is_object() || !member(value, "name") || !isName(*member(value, "name"))) {
    throw FormatError(QStringLiteral("Invalid skill"));
  }
  RoleSkill skill;
  skill.name = textOf(*member(value, "name"));
  if (const Json* scope = member(value, "scope")) {
    skill.scope = memberNamed<SkillScope>(scope);
    if (!skill.scope) throw FormatError(QStringLiteral("Invalid skill scope"));
  }
  if (const Json* blob = member(value, "blob")) {
    if (!isText(blob) || !blobPattern().match(textOf(*blob)).hasMatch()) {
      throw FormatError(QStringLiteral("Invalid skill blob"));
    }
    skill.blob = textOf(*blob);
  }
  return skill;
}

Json GroupRole::toJson(int schema, const std::function<std::optional<QString>(const QString&)>& nameOf) const {
  Json out = Json::object();
  auto put = [&](const char* key, const std::optional<QString>& value) {
    if (value) out[key] = *value;
  };
  out["id"] = id;
  out["name"] = name;
  if (schema == 1) {
    out["agent"] = agent;
    out["message"] = message;
    put("model", model);
    put("effort", effort);
    put("mode", mode);
    out["worktree"] = toStored(worktree);
    if (shareWith) {
      const std::optional<QString> name = nameOf ? nameOf(*shareWith) : std::nullopt;
      out["shareWith"] = name.value_or(*shareWith);
    }
    return out;
  }
  if (duty) out["duty"] = toStored(*duty);
  put("responsibility", responsibility);
  out["agent"] = agent;
  put("model", model);
  put("effort", effort);
  put("mode", mode);
  out["worktree"] = toStored(worktree);
  put("shareWith", shareWith);
  out["message"] = message;
  put("expectedOutput", expectedOutput);
  put("reviewCriteria", reviewCriteria);
  if (schema >= 3) {
    if (account) out["account"] = roleAccountToJson(*account);
    put("permissions", permissions);
  }
  if (schema >= 4) {
    put("instructions", instructions);
    if (!skills.isEmpty()) {
      Json list = Json::array();
      for (const RoleSkill& skill : skills) list.push_back(skill.toJson());
      out["skills"] = list;
    }
  }
  if (schema >= 5) put("check", check);
  return out;
}

GroupRole GroupRole::fromJson(const Json& value, int schema) {
  const FormatError invalid(QStringLiteral("Invalid role"));
  if (!value.is_object()) throw invalid;
  GroupRole role;
  std::optional<RoleWorktree> worktree = RoleWorktree::here;
  if (const Json* given = member(value, "worktree")) worktree = memberNamed<RoleWorktree>(given);
  if (schema >= 2) {
    if (const Json* duty = member(value, "duty")) {
      role.duty = memberNamed<RoleDuty>(duty);
      if (!role.duty) throw FormatError(QStringLiteral("Invalid duty"));
    }
  }
  if (const Json* skills = member(value, "skills")) {
    if (!skills->is_array()) throw invalid;
    if (schema < 4 || qsizetype(skills->size()) > kMaxSkills) {
      if (!skills->empty()) throw FormatError(QStringLiteral("Saved by a newer vexa"));
    } else {
      for (const Json& skill : *skills) role.skills << RoleSkill::fromJson(skill);
    }
  }
  const Json* name = member(value, "name");
  const Json* agent = member(value, "agent");
  const Json* message = member(value, "message");
  const Json* id = member(value, "id");
  if (!isText(name) || textOf(*name).size() > 40 || textOf(*name).trimmed().isEmpty()) throw invalid;
  if (!isText(agent) || (*agent != Json("claude") && *agent != Json("codex"))) throw invalid;
  if (!isText(message) || textOf(*message).size() > kMaxMessage || !worktree) throw invalid;
  const bool validId = id && isId(*id);
  if (schema >= 2 && !validId) throw invalid;
  role.id = validId ? textOf(*id) : QString();
  role.name = textOf(*name);
  role.agent = textOf(*agent);
  role.message = textOf(*message);
  role.worktree = *worktree;
  if (schema >= 2) role.responsibility = optionalText(value, "responsibility");
  role.model = optionalText(value, "model");
  role.effort = optionalText(value, "effort");
  role.mode = optionalText(value, "mode");
  role.shareWith = optionalText(value, "shareWith");
  if (schema >= 2) {
    role.expectedOutput = optionalText(value, "expectedOutput");
    role.reviewCriteria = optionalText(value, "reviewCriteria");
  }
  if (schema >= 3) {
    if (const Json* account = member(value, "account")) role.account = roleAccountFromJson(*account);
    role.permissions = optionalText(value, "permissions");
  }
  if (schema >= 4) role.instructions = optionalText(value, "instructions");
  if (schema >= 5) role.check = optionalText(value, "check");
  return role;
}

int ChatGroupTemplate::schema() const {
  auto any = [&](auto test) { return std::any_of(roles.begin(), roles.end(), test); };
  if (any([](const GroupRole& r) { return r.check.has_value(); })) return 5;
  if (any([](const GroupRole& r) { return !r.skills.isEmpty() || r.instructions; })) return 4;
  if (any([](const GroupRole& r) { return r.account || r.permissions; })) return 3;
  if (roles.size() < 2) return 2;
  for (qsizetype i = 0; i < roles.size(); ++i) {
    const GroupRole& role = roles[i];
    const std::optional<RoleDuty> placed =
        (i == 0 && talk == GroupTalk::orchestrator) ? std::optional(RoleDuty::coordinate) : std::nullopt;
    if (role.responsibility || role.expectedOutput || role.reviewCriteria || role.duty != placed) return 2;
  }
  return 1;
}

Json ChatGroupTemplate::toJson() const {
  Json out = Json::object();
  out["id"] = id;
  if (builtin) {
    if (hidden) out["hidden"] = true;
    return out;
  }
  const int version = schema();
  if (version > 1) out["schema"] = version;
  if (revision > 0) out["revision"] = revision;
  out["title"] = title;
  Json list = Json::array();
  auto nameOf = [this](const QString& roleId) -> std::optional<QString> {
    const GroupRole* role = roleWithId(roleId);
    return role ? std::optional(role->name) : std::nullopt;
  };
  for (const GroupRole& role : roles) list.push_back(role.toJson(version, nameOf));
  out[version == 1 ? "roles" : "roleProfiles"] = list;
  out["talk"] = toStored(talk);
  out["rounds"] = rounds;
  if (stopPhrase) out["stopPhrase"] = *stopPhrase;
  if (hidden) out["hidden"] = true;
  return out;
}

ChatGroupTemplate ChatGroupTemplate::fromJson(const Json& value) {
  const FormatError invalid(QStringLiteral("Invalid group template"));
  if (!value.is_object() || !isText(member(value, "id"))) throw invalid;
  const QString id = textOf(*member(value, "id"));
  const Json* hiddenValue = member(value, "hidden");
  const bool hidden = hiddenValue && *hiddenValue == Json(true);
  if (id.startsWith(kBuiltinPrefix)) {
    const std::optional<BuiltinGroupTemplate> builtin = fromStored<BuiltinGroupTemplate>(id.mid(kBuiltinPrefix.size()));
    if (!builtin) throw FormatError(QStringLiteral("Unknown built-in group template"));
    ChatGroupTemplate out = of(*builtin);
    out.hidden = hidden;
    return out;
  }
  int version = 1;
  if (const Json* schema = member(value, "schema")) {
    if (!schema->is_number_integer() || *schema < 1 || *schema > 5) {
      throw FormatError(QStringLiteral("Saved by a newer vexa"));
    }
    version = schema->get<int>();
  }
  const Json* title = member(value, "title");
  const Json* roles = member(value, version == 1 ? "roles" : "roleProfiles");
  const std::optional<GroupTalk> talk = memberNamed<GroupTalk>(member(value, "talk"));
  const Json* rounds = member(value, "rounds");
  const Json* revision = member(value, "revision");
  const Json* stopPhrase = member(value, "stopPhrase");
  if (id.isEmpty() || id.size() > 64 || !isText(title) || !roles || !roles->is_array() || !talk ||
      (rounds && !rounds->is_number_integer()) ||
      (revision && (!revision->is_number_integer() || *revision < 0)) ||
      (stopPhrase && !stopPhrase->is_string())) {
    throw invalid;
  }
  ChatGroupTemplate out;
  out.id = id;
  out.title = textOf(*title);
  for (const Json& role : *roles) out.roles << GroupRole::fromJson(role, version);
  if (version == 1) out.roles = migrated(out.roles);
  out.talk = *talk;
  out.rounds = rounds ? rounds->get<int>() : 3;
  if (stopPhrase) out.stopPhrase = textOf(*stopPhrase);
  out.hidden = hidden;
  out.revision = revision ? revision->get<long long>() : 0;
  out = out.normalized();
  if (const std::optional<QString> problem = out.problem()) throw FormatError(*problem);
  return out;
}

ChatGroupTemplate ChatGroupTemplate::copyAs(const QString& newId, const QString& newTitle) const {
  ChatGroupTemplate out;
  out.id = newId;
  out.title = newTitle;
  out.roles = roles;
  out.talk = talk;
  out.rounds = rounds;
  out.stopPhrase = stopPhrase;
  return out;
}

const GroupRole* ChatGroupTemplate::roleWithId(const QString& roleId) const {
  for (const GroupRole& role : roles) {
    if (role.id == roleId) return &role;
  }
  return nullptr;
}

ChatGroupTemplate::Stored ChatGroupTemplate::decode(const std::optional<Json>& value) {
  Stored out;
  if (!value || !value->is_array()) {
    out.templates = defaults();
    return out;
  }
  stored_templates::read(*value, kMaxTemplates, QStringLiteral("Duplicate group template ID"), defaults(),
                         out.templates, out.kept, out.unread);
  return out;
}

Json ChatGroupTemplate::kept(const QList<ChatGroupTemplate>& templates, const QList<Json>& keptEntries,
                             const QList<Json>& unread) {
  return stored_templates::written(templates, keptEntries, unread);
}

Json ChatGroupTemplate::encode(const QList<ChatGroupTemplate>& templates, const QList<Json>& keptEntries,
                               const QList<Json>& unread) {
  if (templates.size() + keptEntries.size() > kMaxTemplates) {
    throw ArgumentError(QStringLiteral("vexa keeps at most 30 teams and loops."));
  }
  QSet<QString> ids;
  for (const ChatGroupTemplate& t : templates) {
    if (ids.contains(t.id)) throw ArgumentError(QStringLiteral("Two teams share the ID %1.").arg(t.id));
    ids.insert(t.id);
    const QString quoted = QStringLiteral("“") + t.title + QStringLiteral("”: ");
    if (!t.builtin) {
      if (const std::optional<QString> problem = t.problem()) throw ArgumentError(quoted + *problem);
    }
    for (const GroupRole& role : t.roles) {
      const auto* ref = role.account ? std::get_if<AgentAccountRef>(&*role.account) : nullptr;
      if (ref && !accountIdPattern().match(ref->id).hasMatch()) {
        throw ArgumentError(quoted + role.name +
                            QStringLiteral("'s login cannot be kept in a team; pick Your login, As new "
                                           "chats or another login."));
      }
    }
  }
  return kept(templates, keptEntries, unread);
}

}  // namespace vexa
