#include "vexa/core/workspaces/preferences_document.h"

#include <QRegularExpression>
#include <QSet>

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

}  // namespace

PreferencesDocument PreferencesDocument::fromJson(const Json& document) {
  PreferencesDocument preferences;
  preferences.read(document);
  return preferences;
}

void PreferencesDocument::read(const Json& document) {
  if (!document.is_object()) refuse(QStringLiteral("Invalid preferences document"));

  // Keys whose readers live elsewhere: kept as read, or dropped when absent.
  auto keep = [&](const char* key, std::optional<Json> value) {
    if (value) {
      kept[key] = std::move(*value);
    } else if (kept.contains(key)) {
      kept.erase(key);
    }
  };
  auto keepIfArray = [&](const char* key, std::size_t bound) {
    const Json* value = valueOf(document, key);
    keep(key, value && value->is_array() ? std::optional<Json>(truncatedArray(*value, bound))
                                         : std::nullopt);
  };
  // Strict arrays whose entries another reader checks; non-objects can never be read by it.
  auto keepStrictObjects = [&](const char* key, std::size_t bound) {
    const Json* value = strictArray(document, key);
    if (!value) return keep(key, std::nullopt);
    Json entries = Json::array();
    firstElements(*value, bound, [&](const Json& entry) {
      if (entry.is_object()) entries.push_back(entry);
    });
    keep(key, entries);
  };
  auto keepRecipes = [&](const char* key) {
    const Json* value = strictObject(document, key);
    if (!value) return keep(key, std::nullopt);
    Json recipes = Json::object();
    firstMembers(*value, 200, [&](const QString& name, const Json& recipe) {
      if (recipe.is_object()) recipes[toStd(name)] = recipe;
    });
    keep(key, recipes);
  };
  // schemaVersion
  int schema = 1;
  if (const Json* value = valueOf(document, "schemaVersion")) {
    if (!value->is_number_integer()) invalid("schemaVersion");
    const qint64 number = value->get<qint64>();
    if (number != 1 && number != 2) refuse(QStringLiteral("Unsupported preferences version"));
    schema = int(number);
  }

  previewStores = PreviewStores::fromJson(document.value("previewStores", Json()));
  previewTabs = PreviewTabs::fromJson(document.value("previewTabs", Json()));

  // Held until the catalogue is settled.
  QStringList heldRecent;
  if (const Json* value = strictArray(document, "recent")) {
    heldRecent = strictStrings(*value, "recent", 20, false);
  }
  QList<SavedChatLink> heldLinks;
  if (const Json* value = strictArray(document, "chatLinks")) {
    firstElements(*value, 200, [&](const Json& entry) {
      if (!entry.is_object()) invalid("chatLinks");
      SavedChatLink link;
      for (auto [field, target] : {std::pair{"cwd", &link.cwd}, std::pair{"title", &link.title},
                                   std::pair{"url", &link.url}}) {
        auto it = entry.find(field);
        if (it == entry.end() || !it->is_string()) invalid("chatLinks");
        *target = text(*it);
      }
      if (auto it = entry.find("workspaceId"); it != entry.end()) {
        if (!it->is_string()) invalid("chatLinks");
        link.workspaceId = text(*it);
      }
      heldLinks.append(link);
    });
  }
  QString heldTheme = QStringLiteral("dark");
  {
    const Json* value = valueOf(document, "theme");
    const QString name = value && value->is_string() ? text(*value) : QString();
    if (name == QLatin1String("system") || name == QLatin1String("light") ||
        name == QLatin1String("dark")) {
      heldTheme = name;
    } else if (auto it = document.find("dark"); it != document.end()) {
      if (!it->is_boolean() && !it->is_null()) invalid("dark");
      heldTheme = it->is_boolean() && !it->get<bool>() ? QStringLiteral("light") : QStringLiteral("dark");
    }
  }

  if (schema == 2) {
    auto records = [&](const char* key) -> const Json& {
      const Json* value = valueOf(document, key);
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
    workspaces = readWorkspaces;
    projects = readProjects;
    accounts = readAccounts;
    const std::optional<QString> last = strictString(document, "lastWorkspaceId");
    const bool known = last && std::any_of(workspaces.begin(), workspaces.end(),
                                           [&](const WorkspaceProfile& w) { return w.id == *last; });
    lastWorkspaceId = known ? *last : workspaces.first().id;
  } else {
    // Version 1 carried no catalogue: the built-in workspaces stay and the recent repositories
    // become projects of the personal one.
    auto target = std::find_if(workspaces.begin(), workspaces.end(),
                               [](const WorkspaceProfile& w) { return w.id == QLatin1String("default"); });
    if (target == workspaces.end()) target = workspaces.begin();
    for (const QString& path : heldRecent) {
      QString portable = path;
      portable.replace(QLatin1Char('\\'), QLatin1Char('/'));
      const ProjectProfile project{projectIdOf(path), portable.section(QLatin1Char('/'), -1), path, QString()};
      auto existing = std::find_if(projects.begin(), projects.end(),
                                   [&](const ProjectProfile& p) { return p.id == project.id; });
      if (existing != projects.end()) {
        *existing = project;
      } else {
        projects.append(project);
      }
      // A path listed twice makes one membership, not two.
      const bool alreadyMember = target != workspaces.end() &&
                          std::any_of(target->projects.begin(), target->projects.end(),
                                      [&](const WorkspaceProject& m) { return m.projectId == project.id; });
      if (target != workspaces.end() && !alreadyMember) {
        WorkspaceProject member;
        member.projectId = project.id;
        member.path = path;
        target->projects.append(member);
      }
    }
  }
  recent = heldRecent;
  chatLinks = heldLinks;

  if (const Json* value = strictArray(document, "savedFolders")) {
    QList<SavedFolder> folders;
    firstElements(*value, SavedFolder::maxFolders, [&](const Json& entry) {
      if (!entry.is_object()) invalid("savedFolders");
      auto path = entry.find("path");
      if (path == entry.end() || !path->is_string()) invalid("savedFolders");
      SavedFolder folder{text(*path), {}};
      if (auto seen = entry.find("seen"); seen != entry.end() && !seen->is_null()) {
        if (!seen->is_array()) invalid("savedFolders");
        folder.seen = strictStrings(*seen, "savedFolders", SavedFolder::maxSeen, true);
      }
      folders.append(folder);
    });
    savedFolders = folders;
  }

  if (const Json* value = strictObject(document, "hiddenSuggestions")) {
    OrderedMap<QStringList> hidden;
    firstMembers(*value, 1000, [&](const QString& key, const Json& list) {
      if (!list.is_array()) invalid("hiddenSuggestions");
      putInto(hidden, key, strictStrings(list, "hiddenSuggestions", 1000, true));
    });
    hiddenSuggestions = hidden;
  }

  historyBranches.clear();
  if (const Json* value = valueOf(document, "historyBranches"); value && value->is_object()) {
    auto refs = [](const Json& object, const char* key) {
      QStringList result;
      auto it = object.find(key);
      if (it == object.end() || !it->is_array()) return result;
      firstElements(*it, 100, [&](const Json& element) {
        if (!element.is_string()) return;
        const QString ref = text(element);
        if (ref.startsWith(QLatin1String("refs/")) && ref.size() <= 1024) result.append(ref);
      });
      return result;
    };
    for (auto it = value->begin(); it != value->end(); ++it) {
      if (!it->is_object()) continue;
      putInto(historyBranches, fromStd(it.key()), HistoryBranches{refs(*it, "hidden"), refs(*it, "left")});
    }
  }

  agentBranchPrefixes.clear();
  if (const Json* value = valueOf(document, "agentBranchPrefixes"); value && value->is_array()) {
    QSet<QString> seen;
    for (const Json& element : *value) {
      if (agentBranchPrefixes.size() == 20) break;
      if (!element.is_string()) continue;
      const QString prefix = text(element);
      if (!AgentBranchPrefixes::problem(prefix)) appendUnique(agentBranchPrefixes, seen, prefix);
    }
  }

  {
    const Json* value = valueOf(document, "worktreeSubmodules");
    const QString name = value && value->is_string() ? text(*value) : QString();
    worktreeSubmodules = name == QLatin1String("topLevel") || name == QLatin1String("none")
                             ? name
                             : QStringLiteral("all");
  }

  keepRecipes("worktreeRecipes");
  auto trusted = [&](const char* key) {
    OrderedMap<QString> result;
    if (const Json* value = strictObject(document, key)) {
      firstMembers(*value, 200, [&](const QString& name, const Json& fingerprint) {
        if (fingerprint.is_string()) putInto(result, name, text(fingerprint));
      });
    }
    return result;
  };
  trustedRecipes = trusted("trustedRecipes");

  projectActions.clear();
  if (const Json* value = strictObject(document, "projectActions")) {
    firstMembers(*value, 200, [&](const QString& key, const Json& list) {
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
      putInto(projectActions, key, actions);
    });
  }

  keepRecipes("settleRecipes");
  trustedSettle = trusted("trustedSettle");

  jumpPicks.clear();
  if (const Json* value = strictObject(document, "jumpPicks")) {
    constexpr qint64 maxMillis = 8'640'000'000'000'000;
    firstMembers(*value, 200, [&](const QString& target, const Json& pair) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_integer() ||
          !pair[1].is_number_integer()) {
        return;
      }
      const qint64 last = pair[1].get<qint64>();
      if (pair[1].is_number_unsigned() && pair[1].get<quint64>() > quint64(maxMillis)) invalid("jumpPicks");
      if (last > maxMillis || last < -maxMillis) invalid("jumpPicks");
      putInto(jumpPicks, target, JumpPick{pair[0].get<qint64>(), last});
    });
  }

  if (const Json* value = strictObject(document, "sessionLabels")) {
    if (value->size() > 10000) refuse(QStringLiteral("Session label limit exceeded"));
    for (const Json& label : *value) {
      if (!label.is_object()) invalid("sessionLabels");
    }
    keep("sessionLabels", *value);
  } else {
    keep("sessionLabels", std::nullopt);
  }

  chatOrder.clear();
  if (const Json* value = strictArray(document, "chatOrder")) {
    QSet<QString> seen;
    firstElements(*value, 1000, [&](const Json& element) {
      if (element.is_string() && text(element).size() <= 4096) appendUnique(chatOrder, seen, text(element));
    });
  }

  // Chat projects that no reader has checked yet are all kept, in order.
  if (const Json* value = strictArray(document, "chatProjects")) {
    keep("chatProjects", truncatedArray(*value, 500));
  } else {
    keep("chatProjects", std::nullopt);
  }

  if (const Json* value = strictObject(document, "chatProjectLinks")) {
    Json links = Json::object();
    for (auto it = value->begin(); it != value->end(); ++it) {
      const QString key = fromStd(it.key());
      if (key.isEmpty() || key.size() > 256) continue;
      links[toStd(key.toLower())] = it.value();
    }
    // The latest links are the ones worth keeping.
    while (links.size() > 10000) links.erase(links.begin());
    keep("chatProjectLinks", links);
  } else {
    keep("chatProjectLinks", std::nullopt);
  }

  chatGroupPins = groupLists(document, "chatGroupPins");
  hiddenChatGroups = groupLists(document, "hiddenChatGroups");
  codexProjectsRead = trueOnly(document, "codexProjectsRead");
  chatImportDismissed = trueOnly(document, "chatImportDismissed");

  theme = heldTheme;

  if (const Json* value = strictArray(document, "customPalettes")) {
    if (value->size() > 100) refuse(QStringLiteral("Custom palette limit exceeded"));
    keep("customPalettes", *value);
  } else {
    keep("customPalettes", std::nullopt);
  }
  auto palette = [&](const char* key) {
    static const QRegularExpression id(QStringLiteral("^[a-z0-9-]{1,64}\\z"));
    const Json* value = valueOf(document, key);
    if (value && value->is_string() && id.match(text(*value)).hasMatch()) return text(*value);
    return QStringLiteral("vexa");
  };
  lightPalette = palette("lightPalette");
  darkPalette = palette("darkPalette");
  palettesLinked = strictBool(document, "palettesLinked", true);
  {
    const Json* value = valueOf(document, "contrast");
    const QString name = value && value->is_string() ? text(*value) : QString();
    static const QStringList names{"system", "standard", "medium", "high"};
    contrast = names.contains(name) ? name : QStringLiteral("system");
  }
  textScale.reset();
  if (const Json* value = valueOf(document, "textScale"); value && value->is_number()) {
    const double scale = value->get<double>();
    if (scale >= 0.8 && scale <= 2.0) textScale = scale;
  }
  imageNearDivider = strictBool(document, "imageNearDivider", false);
  diffSplit = strictBool(document, "diffSplit", false);
  for (const char* key : {"changesView", "imageDisplay"}) {
    const Json* value = valueOf(document, key);
    keep(key, value && value->is_object() ? std::optional<Json>(*value) : std::nullopt);
  }
  imageHighlightColor = strictString(document, "imageHighlightColor");
  imageHighlightIntensity.reset();
  if (const Json* value = valueOf(document, "imageHighlightIntensity")) {
    if (!value->is_number()) invalid("imageHighlightIntensity");
    imageHighlightIntensity = value->get<double>();
  }
  {
    const qint64 allowed[] = {10'485'760, 26'214'400, 52'428'800, 104'857'600};
    const Json* value = valueOf(document, "sizeLimit");
    const qint64 limit = value && value->is_number_integer() ? value->get<qint64>() : 0;
    sizeLimit = std::find(std::begin(allowed), std::end(allowed), limit) != std::end(allowed) ? limit
                                                                                              : 52'428'800;
  }
  claudeLiveStatus = strictBool(document, "claudeLiveStatus", true);
  chatNotifications = strictBool(document, "chatNotifications", false);
  gettingStarted = strictBool(document, "gettingStarted", false);
  if (const Json* value = valueOf(document, "notifySettings"); value && value->is_object()) {
    if (auto known = value->find("known"); known != value->end() && !known->is_array()) {
      invalid("notifySettings");
    }
    for (const char* flag : {"sound", "dockBadge", "showText"}) {
      if (auto it = value->find(flag); it != value->end() && !it->is_boolean()) invalid("notifySettings");
    }
    keep("notifySettings", *value);
  } else {
    keep("notifySettings", std::nullopt);
  }
  crashReports = strictOptionalBool(document, "crashReports");
  settleIdleChats = strictBool(document, "settleIdleChats", false);
  computerUseChats = strictBool(document, "computerUseChats", false);
  {
    const Json* value = valueOf(document, "orchestratorGroups");
    keep("orchestratorGroups", value && value->is_object() ? std::optional<Json>(*value) : std::nullopt);
  }
  for (const char* key : {"flowApprovals", "flowTriggers"}) {
    const Json* value = valueOf(document, key);
    if (!value || !value->is_object()) {
      keep(key, std::nullopt);
      continue;
    }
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
    keep(key, projectsOf);
  }
  keepIfArray("requestLinks", 500);
  keepIfArray("issueLinks", 500);
  keepIfArray("stackLinks", 500);
  if (const Json* value = valueOf(document, "mergeTargets"); value && value->is_object()) {
    Json targets = *value;
    if (auto it = targets.find("repositories"); it != targets.end() && it->is_array()) {
      *it = truncatedArray(*it, 200);
    }
    if (auto it = targets.find("branches"); it != targets.end() && it->is_array()) {
      *it = truncatedArray(*it, 500);
    }
    keep("mergeTargets", targets);
  } else {
    keep("mergeTargets", std::nullopt);
  }
  keepIfArray("chatPlacements", std::numeric_limits<std::size_t>::max());
  keepStrictObjects("outsideAgents", 20);
  keepStrictObjects("computerUseGrants", 20);
  {
    const Json* value = valueOf(document, "orchestratorWorkers");
    const qint64 workers = value && value->is_number_integer() ? value->get<qint64>() : 0;
    orchestratorWorkers = workers >= 1 && workers <= 8 ? int(workers) : 4;
  }

  if (const Json* value = strictArray(document, "allowances")) {
    QList<Allowance> read;
    Json rejected = Json::array();
    firstElements(*value, UserAllowances::maxCount, [&](const Json& entry) {
      if (auto allowance = Allowance::fromJson(entry)) {
        read.append(*allowance);
      } else {
        rejected.push_back(entry);
      }
    });
    allowances = UserAllowances(read);
    keptAllowances = rejected;
  } else {
    allowances = UserAllowances();
    keptAllowances = Json::array();
  }

  chatPermissionMode = pickable(valueOf(document, "chatPermissionMode"), AgentProvider::claudeCode);
  projectChatPermissionModes = modesOf(document, "projectChatPermissionModes", 1000, AgentProvider::claudeCode);
  workspaceChatPermissionModes = modesOf(document, "workspaceChatPermissionModes", 100, AgentProvider::claudeCode);
  codexPermissionMode = pickable(valueOf(document, "codexPermissionMode"), AgentProvider::codex);
  projectCodexPermissionModes = modesOf(document, "projectCodexPermissionModes", 1000, AgentProvider::codex);
  workspaceCodexPermissionModes = modesOf(document, "workspaceCodexPermissionModes", 100, AgentProvider::codex);

  quietMcpServers.clear();
  if (const Json* value = valueOf(document, "quietMcpServers"); value && value->is_object()) {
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
      putInto(quietMcpServers, login, servers);
    });
  }

  reasoningHidden.clear();
  if (const Json* value = strictArray(document, "reasoningHidden")) {
    QSet<QString> seen;
    for (const Json& element : *value) {
      if (reasoningHidden.size() == 1000) break;
      if (element.is_string()) appendUnique(reasoningHidden, seen, text(element));
    }
  }

  keepStrictObjects("taskSchedules", 50);
  draftAgent = strictString(document, "draftAgent");
  agentCredit = strictBool(document, "agentCredit", false);
  limitResetClock = strictBool(document, "limitResetClock", false);
  resumeAtReset = strictBool(document, "resumeAtReset", true);
  limitReminders = strictBool(document, "limitReminders", true);

  draftPrompts.clear();
  if (const Json* value = strictObject(document, "draftPrompts")) {
    for (auto it = value->begin(); it != value->end(); ++it) {
      if (it->is_string() && text(*it).size() <= 8000) putInto(draftPrompts, fromStd(it.key()), text(*it));
    }
  }
  chatModels = decodeChatModels(document, "chatModels");
  chatAgent = decodeChatAgent(document, "chatAgent");
  conflictChatModels = decodeChatModels(document, "conflictChatModels");
  conflictChatAgent = decodeChatAgent(document, "conflictChatAgent");
  chatChoices = {};
  if (const Json* value = valueOf(document, "chatChoices"); value && value->is_object()) {
    auto flag = [&](const char* key) -> std::optional<bool> {
      auto it = value->find(key);
      if (it == value->end() || !it->is_boolean()) return std::nullopt;
      return it->get<bool>();
    };
    chatChoices = {flag("newWorktree"), flag("chat"),    flag("tools"),
                   flag("progress"),    flag("prepare"), flag("plan")};
  }
  draftModels = decodeChatModels(document, "draftModels");
  chatReplySuggestions = strictBool(document, "chatReplySuggestions", true);
  {
    const Json* value = valueOf(document, "workChatsFolder");
    workChatsFolder = value && value->is_string() && isAbsoluteFolder(text(*value)) ? text(*value) : QString();
  }
  workChatPermissionMode = pickable(valueOf(document, "workChatPermissionMode"), AgentProvider::claudeCode);
  workCodexPermissionMode = pickable(valueOf(document, "workCodexPermissionMode"), AgentProvider::codex);
  agentsInApp = strictBool(document, "agentsInApp", true);
  shellIntegration = strictBool(document, "shellIntegration", true);
  keepTerminalScrollback = strictBool(document, "keepTerminalScrollback", false);
  {
    const Json* value = valueOf(document, "replyReviewChoice");
    keep("replyReviewChoice", value && value->is_object() ? std::optional<Json>(*value) : std::nullopt);
  }
  {
    const Json* value = valueOf(document, "replyReviews");
    if (value && value->is_array()) {
      Json links = Json::array();
      firstElements(*value, 200, [&](const Json& entry) {
        if (entry.is_object()) links.push_back(entry);
      });
      keep("replyReviews", links);
    } else {
      keep("replyReviews", std::nullopt);
    }
  }
  if (const Json* value = valueOf(document, "taskTemplates")) {
    if (!value->is_array()) refuse(QStringLiteral("Invalid task template list"));
    keep("taskTemplates", *value);
  } else {
    keep("taskTemplates", std::nullopt);
  }
  // Kept whole: the templates' own reader keeps the entries past its read limit and writes them
  // back, so cutting the list here would drop them at the next save.
  {
    const Json* value = valueOf(document, "groupTemplates");
    keep("groupTemplates", value && value->is_array() ? std::optional<Json>(*value) : std::nullopt);
  }

  backupsEnabled = strictBool(document, "backupsEnabled", true);
  backupStoragePath = strictString(document, "backupStoragePath");
  backupKeepCount = strictInt(document, "backupKeepCount", 0);
  backupKeepDays = strictInt(document, "backupKeepDays", 0);
  if (const Json* value = strictObject(document, "mergeTools")) {
    if (auto it = value->find("repositories"); it != value->end() && !it->is_object() && !it->is_null()) {
      invalid("mergeTools");
    }
    keep("mergeTools", *value);
  } else {
    keep("mergeTools", std::nullopt);
  }
  agentWrites = parseAgentWrites(document.value("agentWrites", Json()));
  backupPreviousPaths.clear();
  if (const Json* value = strictArray(document, "backupPreviousPaths")) {
    backupPreviousPaths = strictStrings(*value, "backupPreviousPaths", value->size(), false);
  }
}

Json PreferencesDocument::toJson() const {
  Json document = Json::object();
  auto raw = [&](const char* key) {
    if (auto it = kept.find(key); it != kept.end()) document[key] = *it;
  };
  document["schemaVersion"] = version;
  document["lastWorkspaceId"] = lastWorkspaceId;
  Json list = Json::array();
  for (const auto& workspace : workspaces) list.push_back(workspace.toJson());
  document["workspaces"] = std::move(list);
  list = Json::array();
  for (const auto& project : projects) list.push_back(project.toJson());
  document["projects"] = std::move(list);
  list = Json::array();
  for (const auto& account : accounts) list.push_back(account.toJson());
  document["accounts"] = std::move(list);
  document["recent"] = stringArray(recent);
  list = Json::array();
  for (const SavedFolder& folder : savedFolders) {
    Json entry = Json::object();
    entry["path"] = folder.path;
    entry["seen"] = stringArray(folder.seen);
    list.push_back(std::move(entry));
  }
  document["savedFolders"] = std::move(list);
  document["hiddenSuggestions"] = encodeHidden(hiddenSuggestions);
  Json history = Json::object();
  for (const auto& [key, branches] : historyBranches) {
    Json entry = Json::object();
    entry["hidden"] = stringArray(branches.hidden);
    entry["left"] = stringArray(branches.left);
    history[toStd(key)] = std::move(entry);
  }
  document["historyBranches"] = std::move(history);
  document["agentBranchPrefixes"] = stringArray(agentBranchPrefixes);
  Json picks = Json::object();
  for (const auto& [target, pick] : jumpPicks) picks[toStd(target)] = Json::array({pick.count, pick.lastMillis});
  document["jumpPicks"] = std::move(picks);
  document["worktreeSubmodules"] = worktreeSubmodules;
  raw("worktreeRecipes");
  document["trustedRecipes"] = encodeStrings(trustedRecipes);
  Json actions = Json::object();
  for (const auto& [project, entries] : projectActions) {
    Json encoded = Json::array();
    for (const ProjectAction& action : entries) {
      Json entry = Json::object();
      entry["name"] = action.name;
      entry["command"] = action.command;
      if (action.server) entry["server"] = true;
      encoded.push_back(std::move(entry));
    }
    actions[toStd(project)] = std::move(encoded);
  }
  document["projectActions"] = std::move(actions);
  raw("settleRecipes");
  document["trustedSettle"] = encodeStrings(trustedSettle);
  document["theme"] = theme;
  document["dark"] = theme != QLatin1String("light");
  document["lightPalette"] = lightPalette;
  document["darkPalette"] = darkPalette;
  document["palettesLinked"] = palettesLinked;
  raw("customPalettes");
  document["contrast"] = contrast;
  if (textScale) document["textScale"] = *textScale;
  document["imageNearDivider"] = imageNearDivider;
  document["diffSplit"] = diffSplit;
  raw("changesView");
  raw("imageDisplay");
  if (imageHighlightColor) document["imageHighlightColor"] = *imageHighlightColor;
  if (imageHighlightIntensity) document["imageHighlightIntensity"] = *imageHighlightIntensity;
  document["sizeLimit"] = sizeLimit;
  document["backupsEnabled"] = backupsEnabled;
  document["backupStoragePath"] = backupStoragePath ? Json(*backupStoragePath) : Json(nullptr);
  document["backupKeepCount"] = backupKeepCount;
  document["backupKeepDays"] = backupKeepDays;
  raw("mergeTools");
  document["agentWrites"] = toStored(agentWrites);
  document["claudeLiveStatus"] = claudeLiveStatus;
  document["chatNotifications"] = chatNotifications;
  document["gettingStarted"] = gettingStarted;
  raw("notifySettings");
  if (crashReports) document["crashReports"] = *crashReports;
  document["settleIdleChats"] = settleIdleChats;
  document["computerUseChats"] = computerUseChats;
  raw("orchestratorGroups");
  raw("flowApprovals");
  raw("flowTriggers");
  raw("requestLinks");
  raw("issueLinks");
  raw("stackLinks");
  raw("mergeTargets");
  raw("chatPlacements");
  document["orchestratorWorkers"] = orchestratorWorkers;
  raw("outsideAgents");
  raw("computerUseGrants");
  Json encodedAllowances = Json::array();
  for (const Allowance& allowance : allowances.items()) encodedAllowances.push_back(allowance.toJson());
  for (const Json& entry : keptAllowances) encodedAllowances.push_back(entry);
  document["allowances"] = std::move(encodedAllowances);
  document["previewStores"] = previewStores.toJson();
  document["previewTabs"] = previewTabs.toJson();
  if (chatPermissionMode) document["chatPermissionMode"] = toStored(*chatPermissionMode);
  document["projectChatPermissionModes"] = encodeModes(projectChatPermissionModes);
  document["workspaceChatPermissionModes"] = encodeModes(workspaceChatPermissionModes);
  if (codexPermissionMode) document["codexPermissionMode"] = toStored(*codexPermissionMode);
  document["projectCodexPermissionModes"] = encodeModes(projectCodexPermissionModes);
  document["workspaceCodexPermissionModes"] = encodeModes(workspaceCodexPermissionModes);
  document["quietMcpServers"] = encodeHidden(quietMcpServers);
  document["reasoningHidden"] = stringArray(reasoningHidden);
  raw("taskSchedules");
  if (draftAgent) document["draftAgent"] = *draftAgent;
  document["agentCredit"] = agentCredit;
  document["limitResetClock"] = limitResetClock;
  document["resumeAtReset"] = resumeAtReset;
  document["limitReminders"] = limitReminders;
  document["draftPrompts"] = encodeStrings(draftPrompts);
  document["chatModels"] = encodeChatModels(chatModels);
  if (chatAgent) document["chatAgent"] = encodeChatAgent(*chatAgent);
  document["conflictChatModels"] = encodeChatModels(conflictChatModels);
  if (conflictChatAgent) document["conflictChatAgent"] = encodeChatAgent(*conflictChatAgent);
  Json choices = Json::object();
  for (auto [key, value] : {std::pair{"newWorktree", chatChoices.newWorktree},
                            std::pair{"chat", chatChoices.chat}, std::pair{"tools", chatChoices.tools},
                            std::pair{"progress", chatChoices.progress},
                            std::pair{"prepare", chatChoices.prepare}, std::pair{"plan", chatChoices.plan}}) {
    if (value) choices[key] = *value;
  }
  document["chatChoices"] = std::move(choices);
  document["draftModels"] = encodeChatModels(draftModels);
  if (auto it = kept.find("replyReviewChoice"); it != kept.end()) {
    document["replyReviewChoice"] = *it;
  } else {
    document["replyReviewChoice"] = nullptr;
  }
  raw("replyReviews");
  document["chatReplySuggestions"] = chatReplySuggestions;
  document["workChatsFolder"] = workChatsFolder;
  if (workChatPermissionMode) document["workChatPermissionMode"] = toStored(*workChatPermissionMode);
  if (workCodexPermissionMode) document["workCodexPermissionMode"] = toStored(*workCodexPermissionMode);
  document["agentsInApp"] = agentsInApp;
  document["shellIntegration"] = shellIntegration;
  document["keepTerminalScrollback"] = keepTerminalScrollback;
  raw("taskTemplates");
  raw("groupTemplates");
  document["backupPreviousPaths"] = stringArray(backupPreviousPaths);
  list = Json::array();
  for (const SavedChatLink& link : chatLinks) {
    Json entry = Json::object();
    entry["cwd"] = link.cwd;
    entry["title"] = link.title;
    entry["url"] = link.url;
    entry["workspaceId"] = link.workspaceId;
    list.push_back(std::move(entry));
  }
  document["chatLinks"] = std::move(list);
  raw("sessionLabels");
  document["chatOrder"] = stringArray(chatOrder);
  raw("chatProjects");
  raw("chatProjectLinks");
  document["chatGroupPins"] = encodeHidden(chatGroupPins);
  document["hiddenChatGroups"] = encodeHidden(hiddenChatGroups);
  document["codexProjectsRead"] = codexProjectsRead;
  document["chatImportDismissed"] = chatImportDismissed;
  return document;
}

}  // namespace vexa
