#include "vexa/core/workspaces/preferences_document.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include "vexa/core/git/agent_branch_prefixes.h"
#include "vexa/core/platform/local_paths.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/tokens.h"

namespace vexa {

QString toStored(AgentWrites value) {
  switch (value) {
    case AgentWrites::off:
      return QStringLiteral("off");
    case AgentWrites::ask:
      return QStringLiteral("ask");
    case AgentWrites::allow:
      return QStringLiteral("allow");
  }
  return {};
}

AgentWrites parseAgentWrites(const Json& value) {
  if (!value.is_string()) return AgentWrites::ask;
  return fromStored<AgentWrites>(fromStd(value.get<std::string>())).value_or(AgentWrites::ask);
}

QString projectIdOf(const QString& path) { return sha256Hex(path.toUtf8()).left(24); }

namespace {

// ---- reading helpers ------------------------------------------------------------------------

[[noreturn]] void refuse(const QString& message) { throw FormatError(message); }
[[noreturn]] void invalid(const char* key) {
  refuse(QStringLiteral("Invalid preferences value: %1").arg(QLatin1String(key)));
}

QString text(const Json& value) { return fromStd(value.get<std::string>()); }

// The value under a key; null counts as missing.
const Json* valueOf(const Json& document, const char* key) {
  auto it = document.find(key);
  if (it == document.end() || it->is_null()) return nullptr;
  return &*it;
}

bool strictBool(const Json& document, const char* key, bool fallback) {
  const Json* value = valueOf(document, key);
  if (!value) return fallback;
  if (!value->is_boolean()) invalid(key);
  return value->get<bool>();
}

std::optional<bool> strictOptionalBool(const Json& document, const char* key) {
  const Json* value = valueOf(document, key);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) invalid(key);
  return value->get<bool>();
}

std::optional<QString> strictString(const Json& document, const char* key) {
  const Json* value = valueOf(document, key);
  if (!value) return std::nullopt;
  if (!value->is_string()) invalid(key);
  return text(*value);
}

qint64 strictInt(const Json& document, const char* key, qint64 fallback) {
  const Json* value = valueOf(document, key);
  if (!value) return fallback;
  if (!value->is_number_integer()) invalid(key);
  return value->get<qint64>();
}

const Json* strictArray(const Json& document, const char* key) {
  const Json* value = valueOf(document, key);
  if (value && !value->is_array()) invalid(key);
  return value;
}

const Json* strictObject(const Json& document, const char* key) {
  const Json* value = valueOf(document, key);
  if (value && !value->is_object()) invalid(key);
  return value;
}

bool trueOnly(const Json& document, const char* key) {
  const Json* value = valueOf(document, key);
  return value && value->is_boolean() && value->get<bool>();
}

// The first `bound` elements of an array.
template <typename F>
void firstElements(const Json& array, std::size_t bound, F each) {
  std::size_t count = 0;
  for (const Json& element : array) {
    if (count++ == bound) break;
    each(element);
  }
}

// The first `bound` members of an object.
template <typename F>
void firstMembers(const Json& object, std::size_t bound, F each) {
  std::size_t count = 0;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (count++ == bound) break;
    each(fromStd(it.key()), it.value());
  }
}

template <typename V>
void putInto(OrderedMap<V>& map, const QString& key, V value) {
  for (auto& entry : map) {
    if (entry.first == key) {
      entry.second = std::move(value);
      return;
    }
  }
  map.append({key, std::move(value)});
}

void appendUnique(QStringList& list, QSet<QString>& seen, const QString& value) {
  if (seen.contains(value)) return;
  seen.insert(value);
  list.append(value);
}

// An array of strings read strictly: every element looked at must be a string.
QStringList strictStrings(const Json& array, const char* key, std::size_t bound, bool unique) {
  QStringList result;
  QSet<QString> seen;
  firstElements(array, bound, [&](const Json& element) {
    if (!element.is_string()) invalid(key);
    if (unique) {
      appendUnique(result, seen, text(element));
    } else {
      result.append(text(element));
    }
  });
  return result;
}

Json truncatedArray(const Json& array, std::size_t bound) {
  Json result = Json::array();
  firstElements(array, bound, [&](const Json& element) { result.push_back(element); });
  return result;
}

Json truncatedObject(const Json& object, std::size_t bound) {
  Json result = Json::object();
  std::size_t count = 0;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (count++ == bound) break;
    result[it.key()] = it.value();
  }
  return result;
}

// Lists of strings per key, as the chat list's pins and hidden groups keep them.
OrderedMap<QStringList> groupLists(const Json& document, const char* key) {
  OrderedMap<QStringList> result;
  const Json* object = strictObject(document, key);
  if (!object) return result;
  for (auto it = object->begin(); it != object->end(); ++it) {
    if (!it->is_array()) continue;
    QStringList items;
    QSet<QString> seen;
    firstElements(*it, 1000, [&](const Json& element) {
      if (element.is_string() && text(element).size() <= 16384) appendUnique(items, seen, text(element));
    });
    putInto(result, fromStd(it.key()), items);
  }
  return result;
}

std::optional<QString> modelName(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  const QString value = text(*it);
  if (value.isEmpty() || value.size() > 200) return std::nullopt;
  return value;
}

OrderedMap<ModelChoice> decodeChatModels(const Json& document, const char* key) {
  OrderedMap<ModelChoice> result;
  const Json* object = valueOf(document, key);
  if (!object || !object->is_object()) return result;
  firstMembers(*object, 8, [&](const QString& name, const Json& value) {
    if (!value.is_object()) return;
    putInto(result, name, ModelChoice{modelName(value, "model"), modelName(value, "effort")});
  });
  return result;
}

std::optional<ChatAgentChoice> decodeChatAgent(const Json& document, const char* key) {
  const Json* value = valueOf(document, key);
  if (!value || !value->is_object()) return std::nullopt;
  ChatAgentChoice choice;
  choice.agent = modelName(*value, "agent");
  choice.acp = modelName(*value, "acp");
  if (choice.agent.has_value() == choice.acp.has_value()) return std::nullopt;
  if (choice.agent) {
    auto login = value->find("login");
    if (login != value->end() && login->is_string() && text(*login).size() <= 200) {
      choice.login = text(*login);
    }
  }
  return choice;
}

// The mode a value names, when the provider may pick it.
std::optional<ChatPermissionMode> pickable(const Json* value, AgentProvider provider) {
  if (!value || !value->is_string()) return std::nullopt;
  const auto mode = chatPermissionModeOf(text(*value));
  if (!mode || !pickableFor(provider).contains(*mode)) return std::nullopt;
  return mode;
}

OrderedMap<ChatPermissionMode> modesOf(const Json& document, const char* key, std::size_t bound,
                                       AgentProvider provider) {
  OrderedMap<ChatPermissionMode> result;
  const Json* object = valueOf(document, key);
  if (!object || !object->is_object()) return result;
  firstMembers(*object, bound, [&](const QString& name, const Json& value) {
    if (const auto mode = pickable(&value, provider)) putInto(result, name, *mode);
  });
  return result;
}

bool isAbsoluteFolder(const QString& path) {
  return path.size() <= 4096 && LocalPaths::isAbsolute(path);
}

// ---- writing helpers ------------------------------------------------------------------------

Json stringArray(const QStringList& list) {
  Json result = Json::array();
  for (const QString& item : list) result.push_back(item);
  return result;
}

Json encodeHidden(const OrderedMap<QStringList>& map) {
  Json result = Json::object();
  for (const auto& [key, items] : map) result[toStd(key)] = stringArray(items);
  return result;
}

Json encodeStrings(const OrderedMap<QString>& map) {
  Json result = Json::object();
  for (const auto& [key, value] : map) result[toStd(key)] = value;
  return result;
}

Json encodeModes(const OrderedMap<ChatPermissionMode>& modes) {
  Json result = Json::object();
  for (const auto& [key, mode] : modes) result[toStd(key)] = toStored(mode);
  return result;
}

Json encodeChatModels(const OrderedMap<ModelChoice>& map) {
  Json result = Json::object();
  for (const auto& [key, choice] : map) {
    Json entry = Json::object();
    if (choice.model) entry["model"] = *choice.model;
    if (choice.effort) entry["effort"] = *choice.effort;
    result[toStd(key)] = std::move(entry);
  }
  return result;
}

Json encodeChatAgent(const ChatAgentChoice& choice) {
  Json result = Json::object();
  if (choice.agent) result["agent"] = *choice.agent;
  if (choice.acp) result["acp"] = *choice.acp;
  if (choice.login) result["login"] = *choice.login;
  return result;
}
// ---- the keys -------------------------------------------------------------------------------

using Document = PreferencesDocument;

// One reading of a stored document: what is read into, and what is held for a later key.
struct Reading {
  const Json& document;
  Document& into;
  int schema = 1;
  // Checked at their place, applied once the catalogue is settled.
  QStringList recent;
  QList<SavedChatLink> chatLinks;

  const Json* value(const char* key) const { return valueOf(document, key); }
  // A key whose reader lives elsewhere: kept as read, or dropped when absent.
  void keep(const char* key, std::optional<Json> value) {
    if (value) {
      into.kept[key] = std::move(*value);
    } else if (into.kept.contains(key)) {
      into.kept.erase(key);
    }
  }
};

// One key of the document: how it is read and checked (refusing with FormatError), and how it is
// written. A key without a reader is read with another one.
struct PreferenceKey {
  const char* name;
  std::function<void(Reading&)> read;
  std::function<void(const Document&, Json&)> write;
};

// A typed field, always written.
template <typename T, typename Read, typename Write>
PreferenceKey field(const char* name, T Document::*member, Read read, Write write) {
  return {name, [name, member, read](Reading& reading) { reading.into.*member = read(reading, name); },
          [name, member, write](const Document& document, Json& out) { out[name] = write(document.*member); }};
}

// An optional field, written only when set.
template <typename T, typename Read, typename Write>
PreferenceKey optionalField(const char* name, std::optional<T> Document::*member, Read read, Write write) {
  return {name, [name, member, read](Reading& reading) { reading.into.*member = read(reading, name); },
          [name, member, write](const Document& document, Json& out) {
            if (const auto& value = document.*member) out[name] = write(*value);
          }};
}

// A key held as raw JSON (`kept`) until its owner is built; `keeper` applies the document-level
// checks and bounds and answers nothing to drop the key.
enum class WhenAbsent { leftOut, null };
template <typename Keeper>
PreferenceKey kept(const char* name, Keeper keeper, WhenAbsent absent = WhenAbsent::leftOut) {
  return {name, [name, keeper](Reading& reading) { reading.keep(name, keeper(reading.value(name), name)); },
          [name, absent](const Document& document, Json& out) {
            if (auto it = document.kept.find(name); it != document.kept.end()) {
              out[name] = *it;
            } else if (absent == WhenAbsent::null) {
              out[name] = nullptr;
            }
          }};
}

// ---- readers and writers shared by several keys --------------------------------------------

PreferenceKey flag(const char* name, bool Document::*member, bool fallback) {
  return field(
      name, member, [fallback](Reading& r, const char* key) { return strictBool(r.document, key, fallback); },
      [](bool value) { return Json(value); });
}

// True only when stored as true; anything else reads as false.
PreferenceKey trueOnlyFlag(const char* name, bool Document::*member) {
  return field(
      name, member, [](Reading& r, const char* key) { return trueOnly(r.document, key); },
      [](bool value) { return Json(value); });
}

PreferenceKey integer(const char* name, qint64 Document::*member, qint64 fallback) {
  return field(
      name, member, [fallback](Reading& r, const char* key) { return strictInt(r.document, key, fallback); },
      [](qint64 value) { return Json(value); });
}

PreferenceKey optionalText(const char* name, std::optional<QString> Document::*member) {
  return optionalField(
      name, member, [](Reading& r, const char* key) { return strictString(r.document, key); },
      [](const QString& value) { return Json(value); });
}

PreferenceKey modelChoices(const char* name, OrderedMap<ModelChoice> Document::*member) {
  return field(
      name, member, [](Reading& r, const char* key) { return decodeChatModels(r.document, key); },
      encodeChatModels);
}

PreferenceKey agentChoice(const char* name, std::optional<ChatAgentChoice> Document::*member) {
  return optionalField(
      name, member, [](Reading& r, const char* key) { return decodeChatAgent(r.document, key); },
      encodeChatAgent);
}

PreferenceKey mode(const char* name, std::optional<ChatPermissionMode> Document::*member,
                   AgentProvider provider) {
  return optionalField(
      name, member, [provider](Reading& r, const char* key) { return pickable(r.value(key), provider); },
      [](ChatPermissionMode value) { return Json(toStored(value)); });
}

PreferenceKey modes(const char* name, OrderedMap<ChatPermissionMode> Document::*member, std::size_t bound,
                    AgentProvider provider) {
  return field(
      name, member,
      [bound, provider](Reading& r, const char* key) { return modesOf(r.document, key, bound, provider); },
      encodeModes);
}

// Lists of strings per key, as the chat list's pins and hidden groups keep them.
PreferenceKey groups(const char* name, OrderedMap<QStringList> Document::*member) {
  return field(
      name, member, [](Reading& r, const char* key) { return groupLists(r.document, key); }, encodeHidden);
}

// Fingerprints of trusted recipes per project.
PreferenceKey trusted(const char* name, OrderedMap<QString> Document::*member) {
  return field(
      name, member,
      [](Reading& r, const char* key) {
        OrderedMap<QString> result;
        if (const Json* value = strictObject(r.document, key)) {
          firstMembers(*value, 200, [&](const QString& project, const Json& fingerprint) {
            if (fingerprint.is_string()) putInto(result, project, text(fingerprint));
          });
        }
        return result;
      },
      encodeStrings);
}

// A palette id, else "vexa".
PreferenceKey palette(const char* name, QString Document::*member) {
  return field(
      name, member,
      [](Reading& r, const char* key) {
        static const QRegularExpression id(QStringLiteral("^[a-z0-9-]{1,64}\\z"));
        const Json* value = r.value(key);
        if (value && value->is_string() && id.match(text(*value)).hasMatch()) return text(*value);
        return QStringLiteral("vexa");
      },
      [](const QString& value) { return Json(value); });
}

std::optional<Json> keptObject(const Json* value, const char*) {
  return value && value->is_object() ? std::optional<Json>(*value) : std::nullopt;
}

// The first `bound` elements of an array; anything else is dropped.
auto keptArray(std::size_t bound) {
  return [bound](const Json* value, const char*) {
    return value && value->is_array() ? std::optional<Json>(truncatedArray(*value, bound)) : std::nullopt;
  };
}

// Strict arrays whose entries another reader checks; non-objects can never be read by it.
auto keptObjects(std::size_t bound) {
  return [bound](const Json* value, const char* key) -> std::optional<Json> {
    if (value && !value->is_array()) invalid(key);
    if (!value) return std::nullopt;
    Json entries = Json::array();
    firstElements(*value, bound, [&](const Json& entry) {
      if (entry.is_object()) entries.push_back(entry);
    });
    return entries;
  };
}

std::optional<Json> keptRecipes(const Json* value, const char* key) {
  if (value && !value->is_object()) invalid(key);
  if (!value) return std::nullopt;
  Json recipes = Json::object();
  firstMembers(*value, 200, [&](const QString& name, const Json& recipe) {
    if (recipe.is_object()) recipes[toStd(name)] = recipe;
  });
  return recipes;
}

// Per project: at most 50 entries of at most 200 projects.
std::optional<Json> keptPerProject(const Json* value, const char*) {
  if (!value || !value->is_object()) return std::nullopt;
  Json projectsOf = Json::object();
  firstMembers(*value, 200, [&](const QString& project, const Json& entries) {
    if (entries.is_array()) {
      projectsOf[toStd(project)] = truncatedArray(entries, 50);
    } else if (entries.is_object()) {
      projectsOf[toStd(project)] = truncatedObject(entries, 50);
    } else {
      projectsOf[toStd(project)] = entries;
    }
  });
  return projectsOf;
}

// ---- the keys with readers of their own ----------------------------------------------------

const QStringList kThemes{QStringLiteral("system"), QStringLiteral("light"), QStringLiteral("dark")};

// The theme a document names; the legacy `dark` flag decides when `theme` names none.
QString themeOf(const Json& document) {
  const Json* value = valueOf(document, "theme");
  const QString name = value && value->is_string() ? text(*value) : QString();
  if (kThemes.contains(name)) return name;
  auto it = document.find("dark");
  if (it == document.end()) return QStringLiteral("dark");
  if (!it->is_boolean() && !it->is_null()) invalid("dark");
  return it->is_boolean() && !it->get<bool>() ? QStringLiteral("light") : QStringLiteral("dark");
}

// Version 2 carries the catalogue; version 1 carried none: the built-in workspaces stay and the
// recent repositories become projects of the personal one. Either way the recent repositories and
// chat links held so far are applied once the catalogue is settled.
void readCatalogue(Reading& r) {
  Document& d = r.into;
  if (r.schema == 2) {
    auto records = [&](const char* key) -> const Json& {
      const Json* value = r.value(key);
      if (!value || !value->is_array()) invalid(key);
      for (const Json& element : *value) {
        if (!element.is_object()) invalid(key);
      }
      return *value;
    };
    QList<WorkspaceProfile> readWorkspaces;
    for (const Json& element : records("workspaces")) readWorkspaces.append(WorkspaceProfile::fromJson(element));
    QList<ProjectProfile> readProjects;
    for (const Json& element : records("projects")) readProjects.append(ProjectProfile::fromJson(element));
    QList<AccountProfile> readAccounts;
    for (const Json& element : records("accounts")) readAccounts.append(AccountProfile::fromJson(element));
    auto distinct = [](const auto& list) {
      QSet<QString> ids;
      for (const auto& item : list) ids.insert(item.id);
      return ids.size() == list.size();
    };
    if (readWorkspaces.isEmpty() || !distinct(readWorkspaces) || !distinct(readProjects) ||
        !distinct(readAccounts)) {
      refuse(QStringLiteral("Invalid workspace catalog"));
    }
    QSet<QString> projectIds;
    for (const auto& project : readProjects) projectIds.insert(project.id);
    QSet<QString> accountIds;
    for (const auto& account : readAccounts) accountIds.insert(account.id);
    for (const WorkspaceProfile& workspace : readWorkspaces) {
      for (const WorkspaceProject& member : workspace.projects) {
        if (!projectIds.contains(member.projectId)) refuse(QStringLiteral("Missing project or account"));
      }
      for (const QString& accountId : workspace.accountIds) {
        if (!accountIds.contains(accountId)) refuse(QStringLiteral("Missing project or account"));
      }
    }
    d.workspaces = readWorkspaces;
    d.projects = readProjects;
    d.accounts = readAccounts;
    const std::optional<QString> last = strictString(r.document, "lastWorkspaceId");
    const bool known = last && std::any_of(d.workspaces.begin(), d.workspaces.end(),
                                           [&](const WorkspaceProfile& w) { return w.id == *last; });
    d.lastWorkspaceId = known ? *last : d.workspaces.first().id;
  } else {
    auto target = std::find_if(d.workspaces.begin(), d.workspaces.end(),
                               [](const WorkspaceProfile& w) { return w.id == QLatin1String("default"); });
    if (target == d.workspaces.end()) target = d.workspaces.begin();
    for (const QString& path : r.recent) {
      QString portable = path;
      portable.replace(QLatin1Char('\\'), QLatin1Char('/'));
      const ProjectProfile project{projectIdOf(path), portable.section(QLatin1Char('/'), -1), path, QString()};
      auto existing = std::find_if(d.projects.begin(), d.projects.end(),
                                   [&](const ProjectProfile& p) { return p.id == project.id; });
      if (existing != d.projects.end()) {
        *existing = project;
      } else {
        d.projects.append(project);
      }
      // A path listed twice makes one membership, not two.
      const bool alreadyMember = target != d.workspaces.end() &&
                                 std::any_of(target->projects.begin(), target->projects.end(),
                                             [&](const WorkspaceProject& m) { return m.projectId == project.id; });
      if (target != d.workspaces.end() && !alreadyMember) {
        WorkspaceProject member;
        member.projectId = project.id;
        member.path = path;
        target->projects.append(member);
      }
    }
  }
  d.recent = r.recent;
  d.chatLinks = r.chatLinks;
}

template <typename Record>
Json recordList(const QList<Record>& records) {
  Json list = Json::array();
  for (const auto& record : records) list.push_back(record.toJson());
  return list;
}

// Every key of the document, in the order it is written.
std::vector<PreferenceKey> makeKeys() {
  const auto asText = [](const QString& value) { return Json(value); };
  std::vector<PreferenceKey> keys;
  keys.push_back({"schemaVersion",
                  [](Reading& r) {
                    if (const Json* value = r.value("schemaVersion")) {
                      if (!value->is_number_integer()) invalid("schemaVersion");
                      const qint64 number = value->get<qint64>();
                      if (number != 1 && number != 2) refuse(QStringLiteral("Unsupported preferences version"));
                      r.schema = int(number);
                    }
                  },
                  [](const Document&, Json& out) { out["schemaVersion"] = Document::version; }});
  keys.push_back({"lastWorkspaceId", {}, [](const Document& d, Json& out) { out["lastWorkspaceId"] = d.lastWorkspaceId; }});
  keys.push_back({"workspaces", readCatalogue,
                  [](const Document& d, Json& out) { out["workspaces"] = recordList(d.workspaces); }});
  keys.push_back({"projects", {}, [](const Document& d, Json& out) { out["projects"] = recordList(d.projects); }});
  keys.push_back({"accounts", {}, [](const Document& d, Json& out) { out["accounts"] = recordList(d.accounts); }});
  // At most 20; held for the catalogue, since version 1 makes projects of them.
  keys.push_back({"recent",
                  [](Reading& r) {
                    if (const Json* value = strictArray(r.document, "recent")) {
                      r.recent = strictStrings(*value, "recent", 20, false);
                    }
                  },
                  [](const Document& d, Json& out) { out["recent"] = stringArray(d.recent); }});
  keys.push_back(field(
      "savedFolders", &Document::savedFolders,
      [](Reading& r, const char* key) {
        const Json* value = strictArray(r.document, key);
        if (!value) return r.into.savedFolders;
        QList<SavedFolder> folders;
        firstElements(*value, SavedFolder::maxFolders, [&](const Json& entry) {
          if (!entry.is_object()) invalid(key);
          auto path = entry.find("path");
          if (path == entry.end() || !path->is_string()) invalid(key);
          SavedFolder folder{text(*path), {}};
          if (auto seen = entry.find("seen"); seen != entry.end() && !seen->is_null()) {
            if (!seen->is_array()) invalid(key);
            folder.seen = strictStrings(*seen, key, SavedFolder::maxSeen, true);
          }
          folders.append(folder);
        });
        return folders;
      },
      [](const QList<SavedFolder>& folders) {
        Json list = Json::array();
        for (const SavedFolder& folder : folders) {
          Json entry = Json::object();
          entry["path"] = folder.path;
          entry["seen"] = stringArray(folder.seen);
          list.push_back(std::move(entry));
        }
        return list;
      }));
  keys.push_back(field(
      "hiddenSuggestions", &Document::hiddenSuggestions,
      [](Reading& r, const char* key) {
        const Json* value = strictObject(r.document, key);
        if (!value) return r.into.hiddenSuggestions;
        OrderedMap<QStringList> hidden;
        firstMembers(*value, 1000, [&](const QString& project, const Json& list) {
          if (!list.is_array()) invalid(key);
          putInto(hidden, project, strictStrings(list, key, 1000, true));
        });
        return hidden;
      },
      encodeHidden));
  keys.push_back(field(
      "historyBranches", &Document::historyBranches,
      [](Reading& r, const char* key) {
        OrderedMap<HistoryBranches> result;
        const Json* value = r.value(key);
        if (!value || !value->is_object()) return result;
        auto refs = [](const Json& object, const char* list) {
          QStringList found;
          auto it = object.find(list);
          if (it == object.end() || !it->is_array()) return found;
          firstElements(*it, 100, [&](const Json& element) {
            if (!element.is_string()) return;
            const QString ref = text(element);
            if (ref.startsWith(QLatin1String("refs/")) && ref.size() <= 1024) found.append(ref);
          });
          return found;
        };
        for (auto it = value->begin(); it != value->end(); ++it) {
          if (!it->is_object()) continue;
          putInto(result, fromStd(it.key()), HistoryBranches{refs(*it, "hidden"), refs(*it, "left")});
        }
        return result;
      },
      [](const OrderedMap<HistoryBranches>& history) {
        Json result = Json::object();
        for (const auto& [repository, branches] : history) {
          Json entry = Json::object();
          entry["hidden"] = stringArray(branches.hidden);
          entry["left"] = stringArray(branches.left);
          result[toStd(repository)] = std::move(entry);
        }
        return result;
      }));
  keys.push_back(field(
      "agentBranchPrefixes", &Document::agentBranchPrefixes,
      [](Reading& r, const char* key) {
        QStringList prefixes;
        const Json* value = r.value(key);
        if (!value || !value->is_array()) return prefixes;
        QSet<QString> seen;
        for (const Json& element : *value) {
          if (prefixes.size() == 20) break;
          if (!element.is_string()) continue;
          const QString prefix = text(element);
          if (!AgentBranchPrefixes::problem(prefix)) appendUnique(prefixes, seen, prefix);
        }
        return prefixes;
      },
      stringArray));
  keys.push_back(field(
      "jumpPicks", &Document::jumpPicks,
      [](Reading& r, const char* key) {
        OrderedMap<JumpPick> picks;
        const Json* value = strictObject(r.document, key);
        if (!value) return picks;
        constexpr qint64 maxMillis = 8'640'000'000'000'000;
        firstMembers(*value, 200, [&](const QString& target, const Json& pair) {
          if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_integer() ||
              !pair[1].is_number_integer()) {
            return;
          }
          const qint64 last = pair[1].get<qint64>();
          if (pair[1].is_number_unsigned() && pair[1].get<quint64>() > quint64(maxMillis)) invalid(key);
          if (last > maxMillis || last < -maxMillis) invalid(key);
          putInto(picks, target, JumpPick{pair[0].get<qint64>(), last});
        });
        return picks;
      },
      [](const OrderedMap<JumpPick>& picks) {
        Json result = Json::object();
        for (const auto& [target, pick] : picks) result[toStd(target)] = Json::array({pick.count, pick.lastMillis});
        return result;
      }));
  keys.push_back(field(
      "worktreeSubmodules", &Document::worktreeSubmodules,
      [](Reading& r, const char* key) {
        const Json* value = r.value(key);
        const QString name = value && value->is_string() ? text(*value) : QString();
        return name == QLatin1String("topLevel") || name == QLatin1String("none") ? name : QStringLiteral("all");
      },
      asText));
  keys.push_back(kept("worktreeRecipes", keptRecipes));
  keys.push_back(trusted("trustedRecipes", &Document::trustedRecipes));
  keys.push_back(field(
      "projectActions", &Document::projectActions,
      [](Reading& r, const char* key) {
        OrderedMap<QList<ProjectAction>> result;
        const Json* value = strictObject(r.document, key);
        if (!value) return result;
        firstMembers(*value, 200, [&](const QString& project, const Json& list) {
          if (!list.is_array()) return;
          QList<ProjectAction> actions;
          firstElements(list, 20, [&](const Json& entry) {
            if (!entry.is_object()) return;
            auto name = entry.find("name");
            auto command = entry.find("command");
            if (name == entry.end() || !name->is_string() || command == entry.end() || !command->is_string()) {
              return;
            }
            ProjectAction action{text(*name), text(*command), false};
            if (action.name.isEmpty() || action.command.isEmpty()) return;
            auto server = entry.find("server");
            action.server = server != entry.end() && server->is_boolean() && server->get<bool>();
            actions.append(action);
          });
          putInto(result, project, actions);
        });
        return result;
      },
      [](const OrderedMap<QList<ProjectAction>>& projectActions) {
        Json result = Json::object();
        for (const auto& [project, entries] : projectActions) {
          Json encoded = Json::array();
          for (const ProjectAction& action : entries) {
            Json entry = Json::object();
            entry["name"] = action.name;
            entry["command"] = action.command;
            if (action.server) entry["server"] = true;
            encoded.push_back(std::move(entry));
          }
          result[toStd(project)] = std::move(encoded);
        }
        return result;
      }));
  keys.push_back(kept("settleRecipes", keptRecipes));
  keys.push_back(trusted("trustedSettle", &Document::trustedSettle));
  keys.push_back(field(
      "theme", &Document::theme, [](Reading& r, const char*) { return themeOf(r.document); }, asText));
  // The legacy flag: checked early (where the theme was once read), written for older readers.
  keys.push_back({"dark", [](Reading& r) { themeOf(r.document); },
                  [](const Document& d, Json& out) { out["dark"] = d.theme != QLatin1String("light"); }});
  keys.push_back(palette("lightPalette", &Document::lightPalette));
  keys.push_back(palette("darkPalette", &Document::darkPalette));
  keys.push_back(flag("palettesLinked", &Document::palettesLinked, true));
  keys.push_back(kept("customPalettes", [](const Json* value, const char* key) -> std::optional<Json> {
    if (value && !value->is_array()) invalid(key);
    if (!value) return std::nullopt;
    if (value->size() > 100) refuse(QStringLiteral("Custom palette limit exceeded"));
    return *value;
  }));
  keys.push_back(field(
      "contrast", &Document::contrast,
      [](Reading& r, const char* key) {
        const Json* value = r.value(key);
        const QString name = value && value->is_string() ? text(*value) : QString();
        static const QStringList names{"system", "standard", "medium", "high"};
        return names.contains(name) ? name : QStringLiteral("system");
      },
      asText));
  keys.push_back(optionalField(
      "textScale", &Document::textScale,
      [](Reading& r, const char* key) -> std::optional<double> {
        const Json* value = r.value(key);
        if (!value || !value->is_number()) return std::nullopt;
        const double scale = value->get<double>();
        if (scale >= 0.8 && scale <= 2.0) return scale;
        return std::nullopt;
      },
      [](double value) { return Json(value); }));
  keys.push_back(flag("imageNearDivider", &Document::imageNearDivider, false));
  keys.push_back(flag("diffSplit", &Document::diffSplit, false));
  keys.push_back(kept("changesView", keptObject));
  keys.push_back(kept("imageDisplay", keptObject));
  keys.push_back(optionalText("imageHighlightColor", &Document::imageHighlightColor));
  keys.push_back(optionalField(
      "imageHighlightIntensity", &Document::imageHighlightIntensity,
      [](Reading& r, const char* key) -> std::optional<double> {
        const Json* value = r.value(key);
        if (!value) return std::nullopt;
        if (!value->is_number()) invalid(key);
        return value->get<double>();
      },
      [](double value) { return Json(value); }));
  keys.push_back(field(
      "sizeLimit", &Document::sizeLimit,
      [](Reading& r, const char* key) {
        const qint64 allowed[] = {10'485'760, 26'214'400, 52'428'800, 104'857'600};
        const Json* value = r.value(key);
        const qint64 limit = value && value->is_number_integer() ? value->get<qint64>() : 0;
        return std::find(std::begin(allowed), std::end(allowed), limit) != std::end(allowed) ? limit
                                                                                            : qint64(52'428'800);
      },
      [](qint64 value) { return Json(value); }));
  keys.push_back(flag("backupsEnabled", &Document::backupsEnabled, true));
  keys.push_back(field(
      "backupStoragePath", &Document::backupStoragePath,
      [](Reading& r, const char* key) { return strictString(r.document, key); },
      [](const std::optional<QString>& path) { return path ? Json(*path) : Json(nullptr); }));
  keys.push_back(integer("backupKeepCount", &Document::backupKeepCount, 0));
  keys.push_back(integer("backupKeepDays", &Document::backupKeepDays, 0));
  keys.push_back(kept("mergeTools", [](const Json* value, const char* key) -> std::optional<Json> {
    if (value && !value->is_object()) invalid(key);
    if (!value) return std::nullopt;
    if (auto it = value->find("repositories"); it != value->end() && !it->is_object() && !it->is_null()) {
      invalid(key);
    }
    return *value;
  }));
  keys.push_back(field(
      "agentWrites", &Document::agentWrites,
      [](Reading& r, const char* key) { return parseAgentWrites(r.document.value(key, Json())); },
      [](AgentWrites value) { return Json(toStored(value)); }));
  keys.push_back(flag("claudeLiveStatus", &Document::claudeLiveStatus, true));
  keys.push_back(flag("chatNotifications", &Document::chatNotifications, false));
  keys.push_back(flag("gettingStarted", &Document::gettingStarted, false));
  keys.push_back(kept("notifySettings", [](const Json* value, const char* key) -> std::optional<Json> {
    if (!value || !value->is_object()) return std::nullopt;
    if (auto known = value->find("known"); known != value->end() && !known->is_array()) invalid(key);
    for (const char* flag : {"sound", "dockBadge", "showText"}) {
      if (auto it = value->find(flag); it != value->end() && !it->is_boolean()) invalid(key);
    }
    return *value;
  }));
  keys.push_back(optionalField(
      "crashReports", &Document::crashReports,
      [](Reading& r, const char* key) { return strictOptionalBool(r.document, key); },
      [](bool value) { return Json(value); }));
  keys.push_back(flag("settleIdleChats", &Document::settleIdleChats, false));
  keys.push_back(flag("computerUseChats", &Document::computerUseChats, false));
  keys.push_back(kept("orchestratorGroups", keptObject));
  keys.push_back(kept("flowApprovals", keptPerProject));
  keys.push_back(kept("flowTriggers", keptPerProject));
  keys.push_back(kept("requestLinks", keptArray(500)));
  keys.push_back(kept("issueLinks", keptArray(500)));
  keys.push_back(kept("stackLinks", keptArray(500)));
  keys.push_back(kept("mergeTargets", [](const Json* value, const char*) -> std::optional<Json> {
    if (!value || !value->is_object()) return std::nullopt;
    Json targets = *value;
    if (auto it = targets.find("repositories"); it != targets.end() && it->is_array()) {
      *it = truncatedArray(*it, 200);
    }
    if (auto it = targets.find("branches"); it != targets.end() && it->is_array()) {
      *it = truncatedArray(*it, 500);
    }
    return targets;
  }));
  keys.push_back(kept("chatPlacements", keptArray(std::numeric_limits<std::size_t>::max())));
  keys.push_back(field(
      "orchestratorWorkers", &Document::orchestratorWorkers,
      [](Reading& r, const char* key) {
        const Json* value = r.value(key);
        const qint64 workers = value && value->is_number_integer() ? value->get<qint64>() : 0;
        return workers >= 1 && workers <= 8 ? int(workers) : 4;
      },
      [](int value) { return Json(value); }));
  keys.push_back(kept("outsideAgents", keptObjects(20)));
  keys.push_back(kept("computerUseGrants", keptObjects(20)));
  // Entries no allowance can be read from are kept and written after the others.
  keys.push_back({"allowances",
                  [](Reading& r) {
                    Document& d = r.into;
                    const Json* value = strictArray(r.document, "allowances");
                    d.allowances = UserAllowances();
                    d.keptAllowances = Json::array();
                    if (!value) return;
                    QList<Allowance> read;
                    firstElements(*value, UserAllowances::maxCount, [&](const Json& entry) {
                      if (auto allowance = Allowance::fromJson(entry)) {
                        read.append(*allowance);
                      } else {
                        d.keptAllowances.push_back(entry);
                      }
                    });
                    d.allowances = UserAllowances(read);
                  },
                  [](const Document& d, Json& out) {
                    Json encoded = Json::array();
                    for (const Allowance& allowance : d.allowances.items()) encoded.push_back(allowance.toJson());
                    for (const Json& entry : d.keptAllowances) encoded.push_back(entry);
                    out["allowances"] = std::move(encoded);
                  }});
  keys.push_back(field(
      "previewStores", &Document::previewStores,
      [](Reading& r, const char* key) { return PreviewStores::fromJson(r.document.value(key, Json())); },
      [](const PreviewStores& stores) { return stores.toJson(); }));
  keys.push_back(field(
      "previewTabs", &Document::previewTabs,
      [](Reading& r, const char* key) { return PreviewTabs::fromJson(r.document.value(key, Json())); },
      [](const PreviewTabs& tabs) { return tabs.toJson(); }));
  keys.push_back(mode("chatPermissionMode", &Document::chatPermissionMode, AgentProvider::claudeCode));
  keys.push_back(modes("projectChatPermissionModes", &Document::projectChatPermissionModes, 1000,
                       AgentProvider::claudeCode));
  keys.push_back(modes("workspaceChatPermissionModes", &Document::workspaceChatPermissionModes, 100,
                       AgentProvider::claudeCode));
  keys.push_back(mode("codexPermissionMode", &Document::codexPermissionMode, AgentProvider::codex));
  keys.push_back(modes("projectCodexPermissionModes", &Document::projectCodexPermissionModes, 1000,
                       AgentProvider::codex));
  keys.push_back(modes("workspaceCodexPermissionModes", &Document::workspaceCodexPermissionModes, 100,
                       AgentProvider::codex));
  keys.push_back(field(
      "quietMcpServers", &Document::quietMcpServers,
      [](Reading& r, const char* key) {
        OrderedMap<QStringList> result;
        const Json* value = r.value(key);
        if (!value || !value->is_object()) return result;
        firstMembers(*value, 32, [&](const QString& login, const Json& list) {
          if (!list.is_array()) return;
          QStringList servers;
          QSet<QString> seen;
          int strings = 0;
          for (const Json& element : list) {
            if (!element.is_string()) continue;
            if (strings++ == 64) break;
            appendUnique(servers, seen, text(element));
          }
          putInto(result, login, servers);
        });
        return result;
      },
      encodeHidden));
  keys.push_back(field(
      "reasoningHidden", &Document::reasoningHidden,
      [](Reading& r, const char* key) {
        QStringList hidden;
        const Json* value = strictArray(r.document, key);
        if (!value) return hidden;
        QSet<QString> seen;
        for (const Json& element : *value) {
          if (hidden.size() == 1000) break;
          if (element.is_string()) appendUnique(hidden, seen, text(element));
        }
        return hidden;
      },
      stringArray));
  keys.push_back(kept("taskSchedules", keptObjects(50)));
  keys.push_back(optionalText("draftAgent", &Document::draftAgent));
  keys.push_back(flag("agentCredit", &Document::agentCredit, false));
  keys.push_back(flag("limitResetClock", &Document::limitResetClock, false));
  keys.push_back(flag("resumeAtReset", &Document::resumeAtReset, true));
  keys.push_back(flag("limitReminders", &Document::limitReminders, true));
  keys.push_back(field(
      "draftPrompts", &Document::draftPrompts,
      [](Reading& r, const char* key) {
        OrderedMap<QString> prompts;
        const Json* value = strictObject(r.document, key);
        if (!value) return prompts;
        for (auto it = value->begin(); it != value->end(); ++it) {
          if (it->is_string() && text(*it).size() <= 8000) putInto(prompts, fromStd(it.key()), text(*it));
        }
        return prompts;
      },
      encodeStrings));
  keys.push_back(modelChoices("chatModels", &Document::chatModels));
  keys.push_back(agentChoice("chatAgent", &Document::chatAgent));
  keys.push_back(modelChoices("conflictChatModels", &Document::conflictChatModels));
  keys.push_back(agentChoice("conflictChatAgent", &Document::conflictChatAgent));
  keys.push_back(field(
      "chatChoices", &Document::chatChoices,
      [](Reading& r, const char* key) {
        const Json* value = r.value(key);
        if (!value || !value->is_object()) return NewChatChoices{};
        auto flag = [&](const char* name) -> std::optional<bool> {
          auto it = value->find(name);
          if (it == value->end() || !it->is_boolean()) return std::nullopt;
          return it->get<bool>();
        };
        return NewChatChoices{flag("newWorktree"), flag("chat"),    flag("tools"),
                              flag("progress"),    flag("prepare"), flag("plan")};
      },
      [](const NewChatChoices& choices) {
        Json result = Json::object();
        for (auto [name, value] : {std::pair{"newWorktree", choices.newWorktree}, std::pair{"chat", choices.chat},
                                   std::pair{"tools", choices.tools}, std::pair{"progress", choices.progress},
                                   std::pair{"prepare", choices.prepare}, std::pair{"plan", choices.plan}}) {
          if (value) result[name] = *value;
        }
        return result;
      }));
  keys.push_back(modelChoices("draftModels", &Document::draftModels));
  keys.push_back(kept("replyReviewChoice", keptObject, WhenAbsent::null));
  keys.push_back(kept("replyReviews", [](const Json* value, const char*) -> std::optional<Json> {
    if (!value || !value->is_array()) return std::nullopt;
    Json links = Json::array();
    firstElements(*value, 200, [&](const Json& entry) {
      if (entry.is_object()) links.push_back(entry);
    });
    return links;
  }));
  keys.push_back(flag("chatReplySuggestions", &Document::chatReplySuggestions, true));
  keys.push_back(field(
      "workChatsFolder", &Document::workChatsFolder,
      [](Reading& r, const char* key) {
        const Json* value = r.value(key);
        return value && value->is_string() && isAbsoluteFolder(text(*value)) ? text(*value) : QString();
      },
      asText));
  keys.push_back(mode("workChatPermissionMode", &Document::workChatPermissionMode, AgentProvider::claudeCode));
  keys.push_back(mode("workCodexPermissionMode", &Document::workCodexPermissionMode, AgentProvider::codex));
  keys.push_back(flag("agentsInApp", &Document::agentsInApp, true));
  keys.push_back(flag("shellIntegration", &Document::shellIntegration, true));
  keys.push_back(flag("keepTerminalScrollback", &Document::keepTerminalScrollback, false));
  keys.push_back(kept("taskTemplates", [](const Json* value, const char*) -> std::optional<Json> {
    if (!value) return std::nullopt;
    if (!value->is_array()) refuse(QStringLiteral("Invalid task template list"));
    return *value;
  }));
  // Kept whole: the templates' own reader keeps the entries past its read limit and writes them
  // back, so cutting the list here would drop them at the next save.
  keys.push_back(kept("groupTemplates", keptArray(std::numeric_limits<std::size_t>::max())));
  keys.push_back(field(
      "backupPreviousPaths", &Document::backupPreviousPaths,
      [](Reading& r, const char* key) {
        const Json* value = strictArray(r.document, key);
        return value ? strictStrings(*value, key, value->size(), false) : QStringList();
      },
      stringArray));
  // At most 200; held for the catalogue like the recent repositories.
  keys.push_back({"chatLinks",
                  [](Reading& r) {
                    const Json* value = strictArray(r.document, "chatLinks");
                    if (!value) return;
                    firstElements(*value, 200, [&](const Json& entry) {
                      if (!entry.is_object()) invalid("chatLinks");
                      SavedChatLink link;
                      for (auto [name, target] : {std::pair{"cwd", &link.cwd}, std::pair{"title", &link.title},
                                                  std::pair{"url", &link.url}}) {
                        auto it = entry.find(name);
                        if (it == entry.end() || !it->is_string()) invalid("chatLinks");
                        *target = text(*it);
                      }
                      if (auto it = entry.find("workspaceId"); it != entry.end()) {
                        if (!it->is_string()) invalid("chatLinks");
                        link.workspaceId = text(*it);
                      }
                      r.chatLinks.append(link);
                    });
                  },
                  [](const Document& d, Json& out) {
                    Json list = Json::array();
                    for (const SavedChatLink& link : d.chatLinks) {
                      Json entry = Json::object();
                      entry["cwd"] = link.cwd;
                      entry["title"] = link.title;
                      entry["url"] = link.url;
                      entry["workspaceId"] = link.workspaceId;
                      list.push_back(std::move(entry));
                    }
                    out["chatLinks"] = std::move(list);
                  }});
  keys.push_back(kept("sessionLabels", [](const Json* value, const char* key) -> std::optional<Json> {
    if (value && !value->is_object()) invalid(key);
    if (!value) return std::nullopt;
    if (value->size() > 10000) refuse(QStringLiteral("Session label limit exceeded"));
    for (const Json& label : *value) {
      if (!label.is_object()) invalid(key);
    }
    return *value;
  }));
  keys.push_back(field(
      "chatOrder", &Document::chatOrder,
      [](Reading& r, const char* key) {
        QStringList order;
        const Json* value = strictArray(r.document, key);
        if (!value) return order;
        QSet<QString> seen;
        firstElements(*value, 1000, [&](const Json& element) {
          if (element.is_string() && text(element).size() <= 4096) appendUnique(order, seen, text(element));
        });
        return order;
      },
      stringArray));
  // Chat projects that no reader has checked yet are all kept, in order.
  keys.push_back(kept("chatProjects", [](const Json* value, const char* key) -> std::optional<Json> {
    if (value && !value->is_array()) invalid(key);
    if (!value) return std::nullopt;
    return truncatedArray(*value, 500);
  }));
  keys.push_back(kept("chatProjectLinks", [](const Json* value, const char* key) -> std::optional<Json> {
    if (value && !value->is_object()) invalid(key);
    if (!value) return std::nullopt;
    Json links = Json::object();
    for (auto it = value->begin(); it != value->end(); ++it) {
      const QString name = fromStd(it.key());
      if (name.isEmpty() || name.size() > 256) continue;
      links[toStd(name.toLower())] = it.value();
    }
    // The latest links are the ones worth keeping.
    while (links.size() > 10000) links.erase(links.begin());
    return links;
  }));
  keys.push_back(groups("chatGroupPins", &Document::chatGroupPins));
  keys.push_back(groups("hiddenChatGroups", &Document::hiddenChatGroups));
  keys.push_back(trueOnlyFlag("codexProjectsRead", &Document::codexProjectsRead));
  keys.push_back(trueOnlyFlag("chatImportDismissed", &Document::chatImportDismissed));
  return keys;
}

// The fixed order keys are read and checked in. A failure leaves the keys read before it in force,
// so the order decides what a document that is refused part-way still sets.
const char* const kReadingOrder[] = {
    "schemaVersion", "previewStores", "previewTabs", "recent", "chatLinks", "dark", "workspaces",
    "savedFolders", "hiddenSuggestions", "historyBranches", "agentBranchPrefixes", "worktreeSubmodules",
    "worktreeRecipes", "trustedRecipes", "projectActions", "settleRecipes", "trustedSettle", "jumpPicks",
    "sessionLabels", "chatOrder", "chatProjects", "chatProjectLinks", "chatGroupPins", "hiddenChatGroups",
    "codexProjectsRead", "chatImportDismissed", "theme", "customPalettes", "lightPalette", "darkPalette",
    "palettesLinked", "contrast", "textScale", "imageNearDivider", "diffSplit", "changesView", "imageDisplay",
    "imageHighlightColor", "imageHighlightIntensity", "sizeLimit", "claudeLiveStatus", "chatNotifications",
    "gettingStarted", "notifySettings", "crashReports", "settleIdleChats", "computerUseChats",
    "orchestratorGroups", "flowApprovals", "flowTriggers", "requestLinks", "issueLinks", "stackLinks",
    "mergeTargets", "chatPlacements", "outsideAgents", "computerUseGrants", "orchestratorWorkers",
    "allowances", "chatPermissionMode", "projectChatPermissionModes", "workspaceChatPermissionModes",
    "codexPermissionMode", "projectCodexPermissionModes", "workspaceCodexPermissionModes", "quietMcpServers",
    "reasoningHidden", "taskSchedules", "draftAgent", "agentCredit", "limitResetClock", "resumeAtReset",
    "limitReminders", "draftPrompts", "chatModels", "chatAgent", "conflictChatModels", "conflictChatAgent",
    "chatChoices", "draftModels", "chatReplySuggestions", "workChatsFolder", "workChatPermissionMode",
    "workCodexPermissionMode", "agentsInApp", "shellIntegration", "keepTerminalScrollback",
    "replyReviewChoice", "replyReviews", "taskTemplates", "groupTemplates", "backupsEnabled",
    "backupStoragePath", "backupKeepCount", "backupKeepDays", "mergeTools", "agentWrites",
    "backupPreviousPaths"};

struct PreferenceKeys {
  std::vector<PreferenceKey> written = makeKeys();
  std::vector<const PreferenceKey*> read;
  PreferenceKeys() {
    for (const char* name : kReadingOrder) {
      auto key = std::find_if(written.begin(), written.end(),
                              [&](const PreferenceKey& k) { return std::strcmp(k.name, name) == 0; });
      if (key == written.end() || !key->read) qFatal("The preferences key %s has no reader", name);
      read.push_back(&*key);
    }
    // Every key with a reader is read exactly once.
    if (std::size_t(std::count_if(written.begin(), written.end(), [](const PreferenceKey& k) {
          return bool(k.read);
        })) != read.size()) {
      qFatal("A preferences key is missing from the reading order");
    }
  }
};

const PreferenceKeys& preferenceKeys() {
  static const PreferenceKeys keys;
  return keys;
}

}  // namespace

PreferencesDocument PreferencesDocument::fromJson(const Json& document) {
  PreferencesDocument preferences;
  preferences.read(document);
  return preferences;
}

void PreferencesDocument::read(const Json& document) {
  if (!document.is_object()) refuse(QStringLiteral("Invalid preferences document"));
  Reading reading{document, *this};
  for (const PreferenceKey* key : preferenceKeys().read) key->read(reading);
}

Json PreferencesDocument::toJson() const {
  Json document = Json::object();
  for (const PreferenceKey& key : preferenceKeys().written) key.write(*this, document);
  return document;
}

}  // namespace vexa
