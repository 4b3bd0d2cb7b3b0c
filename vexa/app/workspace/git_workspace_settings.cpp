#include <QRegularExpression>
#include <QSet>
#include <cmath>

#include "vexa/app/workspace/git_workspace.h"
#include "vexa/core/git/agent_branch_prefixes.h"
#include "vexa/core/platform/local_paths.h"
#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/base/tokens.h"

namespace vexa {

namespace {

const QString kDefaultPalette = QStringLiteral("vexa");

// The stored palettes that read, and the entries kept as they were because they do not.
struct PaletteList {
  QList<SavedCustomPalette> saved;
  Json unreadable = Json::array();

  static PaletteList of(const PreferencesDocument& document) {
    PaletteList list;
    auto it = document.kept.find("customPalettes");
    if (it == document.kept.end() || !it->is_array()) return list;
    for (const Json& entry : *it) {
      try {
        list.saved.append(SavedCustomPalette::fromJson(entry));
      } catch (const std::exception&) {
        list.unreadable.push_back(entry);
      }
    }
    return list;
  }
  void storeIn(PreferencesDocument& document) const {
    Json encoded = Json::array();
    for (const SavedCustomPalette& palette : saved) encoded.push_back(palette.toJson());
    for (const Json& entry : unreadable) encoded.push_back(entry);
    document.kept["customPalettes"] = std::move(encoded);
  }
  qsizetype count() const { return saved.size() + qsizetype(unreadable.size()); }
};

// Text of 1 to 200 characters, else absent.
std::optional<QString> bounded(const std::optional<QString>& value) {
  if (!value || value->isEmpty() || value->size() > 200) return std::nullopt;
  return value;
}

template <typename V>
std::optional<V> lookup(const OrderedMap<V>& map, const QString& key) {
  for (const auto& [k, v] : map) {
    if (k == key) return v;
  }
  return std::nullopt;
}

template <typename V>
void put(OrderedMap<V>& map, const QString& key, const std::optional<V>& value) {
  for (qsizetype i = 0; i < map.size(); ++i) {
    if (map[i].first != key) continue;
    if (value) {
      map[i].second = *value;
    } else {
      map.removeAt(i);
    }
    return;
  }
  if (value) map.append({key, *value});
}

// The agent a mode setting belongs to: the mode's own, or the caller's when the setting is cleared.
AgentProvider agentOf(const std::optional<ChatPermissionMode>& mode, AgentProvider provider) {
  if (!mode) return provider;
  if (pickableFor(AgentProvider::codex).contains(*mode)) return AgentProvider::codex;
  if (pickableFor(AgentProvider::claudeCode).contains(*mode)) return AgentProvider::claudeCode;
  throw ArgumentError(QStringLiteral("Invalid argument"), QStringLiteral("mode"), toStored(*mode));
}

// Keeps an agent's model and effort; false when they are kept already. A choice of neither removes
// the entry when `removeEmpty`.
bool keepModel(OrderedMap<ModelChoice>& models, const QString& agent, const ModelChoice& choice, bool removeEmpty) {
  if (lookup(models, agent) == choice) return false;
  OrderedMap<ModelChoice> next = models;
  const bool empty = !choice.model && !choice.effort;
  put(next, agent, removeEmpty && empty ? std::nullopt : std::optional<ModelChoice>(choice));
  if (next.size() > 8) throw StateError(QStringLiteral("Too many agents with a model kept."));
  models = next;
  return true;
}

bool isCodex(AgentProvider provider) { return provider == AgentProvider::codex; }

}  // namespace

// ---- Appearance ---------------------------------------------------------------------------------

QString GitWorkspace::paletteId(const std::optional<QString>& value) {
  static const QRegularExpression pattern(QStringLiteral("^[a-z0-9-]{1,64}\\z"));
  if (value && pattern.match(*value).hasMatch()) return *value;
  return kDefaultPalette;
}

QCoro::Task<void> GitWorkspace::setTheme(ThemePreference theme) {
  const QString stored = toStored(theme);
  if (prefs_.theme == stored) co_return;
  prefs_.theme = stored;
  co_await changed();
}

QCoro::Task<void> GitWorkspace::setContrast(ContrastPreference contrast) {
  const QString stored = toStored(contrast);
  if (prefs_.contrast == stored) co_return;
  prefs_.contrast = stored;
  co_await changed();
}

QCoro::Task<void> GitWorkspace::setTextScale(std::optional<double> scale) {
  if (prefs_.textScale == scale) co_return;
  prefs_.textScale = scale;
  co_await changed();
}

QCoro::Task<void> GitWorkspace::stepTextScale(int direction, double current) {
  const double start = prefs_.textScale.value_or(current);
  // Twentieths, with a little slack for values that are on the grid but not exactly.
  const double units = start * 20.0;
  const double nearest = std::round(units);
  double next;
  if (std::abs(units - nearest) < 1e-6) {
    next = nearest + (direction > 0 ? 1 : -1);
  } else {
    next = direction > 0 ? std::ceil(units) : std::floor(units);
  }
  next = std::clamp(next / 20.0, 0.8, 2.0);
  if (direction > 0 ? next <= start + 1e-9 : next >= start - 1e-9) co_return;
  co_await setTextScale(next);
}

QCoro::Task<void> GitWorkspace::setPalettes(std::optional<QString> light, std::optional<QString> dark) {
  const QString nextLight = light ? paletteId(light) : prefs_.lightPalette;
  const QString nextDark = dark ? paletteId(dark) : prefs_.darkPalette;
  if (nextLight == prefs_.lightPalette && nextDark == prefs_.darkPalette) co_return;
  prefs_.lightPalette = nextLight;
  prefs_.darkPalette = nextDark;
  co_await changed();
}

QCoro::Task<void> GitWorkspace::setPalettesLinked(bool linked, QString id) {
  const QString palette = paletteId(id);
  if (prefs_.palettesLinked == linked && prefs_.lightPalette == palette && prefs_.darkPalette == palette) {
    co_return;
  }
  prefs_.palettesLinked = linked;
  if (linked) {
    prefs_.lightPalette = palette;
    prefs_.darkPalette = palette;
  }
  co_await changed();
}

QList<SavedCustomPalette> GitWorkspace::customPalettes() const { return PaletteList::of(prefs_).saved; }

std::optional<SavedCustomPalette> GitWorkspace::customPalette(const QString& id) const {
  for (const SavedCustomPalette& palette : customPalettes()) {
    if (palette.id == id) return palette;
  }
  return std::nullopt;
}

QCoro::Task<SavedCustomPalette> GitWorkspace::saveCustomPalette(CustomPalette palette, std::optional<QString> id,
                                                                bool light, bool dark) {
  std::function<QCoro::Task<SavedCustomPalette>()> action =
      [this, palette, id, light, dark]() -> QCoro::Task<SavedCustomPalette> {
    // The palette as it will read back from the file.
    const CustomPalette normalised =
        CustomPalette::fromJson(Json::parse(palette.toJson().dump()));
    const PaletteList current = PaletteList::of(prefs_);
    auto known = [&](const QString& candidate) {
      for (const SavedCustomPalette& saved : current.saved) {
        if (saved.id == candidate) return true;
      }
      return false;
    };
    if (id && !known(*id)) throw StateError(QStringLiteral("That palette was deleted."));
    if (!id && current.count() >= 100) throw StateError(QStringLiteral("vexa keeps at most 100 palettes."));
    QString paletteId = id.value_or(QString());
    if (!id) {
      qint64 number = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
      do {
        paletteId = QStringLiteral("custom-") + QString::number(number++);
      } while (known(paletteId));
    }
    const SavedCustomPalette saved{paletteId, normalised};
    Edit edit = [saved, light, dark](PreferencesDocument& document) {
      PaletteList list = PaletteList::of(document);
      bool replaced = false;
      for (SavedCustomPalette& entry : list.saved) {
        if (entry.id == saved.id) {
          entry = saved;
          replaced = true;
        }
      }
      if (!replaced) list.saved.append(saved);
      list.storeIn(document);
      if (light) document.lightPalette = saved.id;
      if (dark) document.darkPalette = saved.id;
      return true;
    };
    PreferencesDocument draft = prefs_;
    edit(draft);
    co_await writePreferencesChecked(draft.toJson());
    edit(prefs_);
    emit workspaceChanged();
    co_return saved;
  };
  co_return co_await queuePreferences<SavedCustomPalette>(std::move(action));
}

QCoro::Task<void> GitWorkspace::deleteCustomPalette(QString id) {
  Edit edit = [id](PreferencesDocument& document) {
    PaletteList list = PaletteList::of(document);
    list.saved.removeIf([&](const SavedCustomPalette& palette) { return palette.id == id; });
    list.storeIn(document);
    if (document.lightPalette == id) document.lightPalette = kDefaultPalette;
    if (document.darkPalette == id) document.darkPalette = kDefaultPalette;
    return true;
  };
  co_await change(std::move(edit));
}

// ---- Views, chats, agents and terminals -----------------------------------------------------------

QCoro::Task<void> GitWorkspace::setFlag(bool PreferencesDocument::*field, bool value, bool onlyWhenDifferent) {
  Edit edit = [field, value, onlyWhenDifferent](PreferencesDocument& document) {
    if (onlyWhenDifferent && document.*field == value) return false;
    document.*field = value;
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::setDiffSplit(bool value) { co_await setFlag(&PreferencesDocument::diffSplit, value); }
QCoro::Task<void> GitWorkspace::setChangesView(Json view) {
  Edit edit = [view](PreferencesDocument& document) {
    if (auto it = document.kept.find("changesView"); it != document.kept.end() && *it == view) return false;
    document.kept["changesView"] = view;
    return true;
  };
  co_await change(std::move(edit), false);
}
QCoro::Task<void> GitWorkspace::setImageNearDivider(bool value) {
  co_await setFlag(&PreferencesDocument::imageNearDivider, value);
}
QCoro::Task<void> GitWorkspace::setChatNotifications(bool value) {
  co_await setFlag(&PreferencesDocument::chatNotifications, value);
}
QCoro::Task<void> GitWorkspace::setClaudeLiveStatus(bool value) {
  co_await setFlag(&PreferencesDocument::claudeLiveStatus, value);
}
QCoro::Task<void> GitWorkspace::setAgentsInApp(bool value) { co_await setFlag(&PreferencesDocument::agentsInApp, value); }
QCoro::Task<void> GitWorkspace::setArchiveIdleChats(bool value) {
  co_await setFlag(&PreferencesDocument::settleIdleChats, value);
}
QCoro::Task<void> GitWorkspace::setChatReplySuggestions(bool value) {
  co_await setFlag(&PreferencesDocument::chatReplySuggestions, value);
}
QCoro::Task<void> GitWorkspace::setAgentCredit(bool value) { co_await setFlag(&PreferencesDocument::agentCredit, value); }
QCoro::Task<void> GitWorkspace::setLimitReminders(bool value) {
  co_await setFlag(&PreferencesDocument::limitReminders, value);
}
// The local runtime's chats are not attached to the workspace in this build; nothing more to tell.
QCoro::Task<void> GitWorkspace::setResumeAtReset(bool value) {
  co_await setFlag(&PreferencesDocument::resumeAtReset, value);
}
QCoro::Task<void> GitWorkspace::setLimitResetClock(bool value) {
  co_await setFlag(&PreferencesDocument::limitResetClock, value);
}
QCoro::Task<void> GitWorkspace::setComputerUseChats(bool value) {
  co_await setFlag(&PreferencesDocument::computerUseChats, value);
}
QCoro::Task<void> GitWorkspace::setShellIntegration(bool value) {
  co_await setFlag(&PreferencesDocument::shellIntegration, value);
}
QCoro::Task<void> GitWorkspace::setKeepTerminalScrollback(bool value) {
  co_await setFlag(&PreferencesDocument::keepTerminalScrollback, value);
}
QCoro::Task<void> GitWorkspace::setGettingStarted(bool value) {
  co_await setFlag(&PreferencesDocument::gettingStarted, value, true);
}

QCoro::Task<void> GitWorkspace::setComputerUseGrants(QList<ComputerUseGrant> grants) {
  if (grants.size() > 20) {
    throw StateError(QStringLiteral("vexa keeps at most 20 outside agents with computer use."));
  }
  Json encoded = Json::array();
  for (const ComputerUseGrant& grant : grants) encoded.push_back(grant.toJson());
  Edit edit = [encoded](PreferencesDocument& document) {
    document.kept["computerUseGrants"] = encoded;
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::setOutsideAgents(QList<OutsideAgentGrant> grants) {
  if (grants.size() > 20) throw StateError(QStringLiteral("vexa keeps at most 20 outside agents."));
  Json encoded = Json::array();
  for (const OutsideAgentGrant& grant : grants) encoded.push_back(grant.toJson());
  Edit edit = [encoded](PreferencesDocument& document) {
    document.kept["outsideAgents"] = encoded;
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::setCrashReports(bool value) {
  Edit edit = [value](PreferencesDocument& document) {
    document.crashReports = value;
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::setAgentWrites(AgentWrites value) {
  Edit edit = [value](PreferencesDocument& document) {
    document.agentWrites = value;
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::setImageHighlight(std::optional<QString> color, double intensity) {
  Edit edit = [color, intensity](PreferencesDocument& document) {
    document.imageHighlightColor = color;
    document.imageHighlightIntensity = intensity;
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::setOrchestratorWorkers(int count) {
  Edit edit = [count](PreferencesDocument& document) {
    if (count < 1 || count > 8) {
      throw ArgumentError(QStringLiteral("Invalid value"), QStringLiteral("count"), QString::number(count));
    }
    document.orchestratorWorkers = count;
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::setWorkChatsFolder(QString path) {
  Edit edit = [path](PreferencesDocument& document) {
    if (!path.isEmpty() && !LocalPaths::isAbsolute(path)) {
      throw ArgumentError(QStringLiteral("not an absolute path"), QStringLiteral("path"), path);
    }
    document.workChatsFolder = path;
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::setWorktreeSubmodules(QString value) {
  Edit edit = [value](PreferencesDocument& document) {
    if (value != QLatin1String("all") && value != QLatin1String("topLevel") && value != QLatin1String("none")) {
      throw ArgumentError(QStringLiteral("Invalid value"), QStringLiteral("value"), value);
    }
    document.worktreeSubmodules = value;
    return true;
  };
  co_await change(std::move(edit));
}

// ---- Chat permission modes, agents and models ------------------------------------------------------

std::optional<ChatPermissionMode> GitWorkspace::chatPermissionModeFor(const QString& folder, AgentProvider provider,
                                                                      std::optional<QString> workspaceId) const {
  const bool codex = isCodex(provider);
  if (const auto work = workFolder(); work && LocalPaths::same(*work, folder)) {
    const auto mode = codex ? prefs_.workCodexPermissionMode : prefs_.workChatPermissionMode;
    return mode.value_or(codex ? ChatPermissionMode::codexAsk : ChatPermissionMode::manual);
  }
  const auto project = projectForPath(folder);
  if (project) {
    if (auto mode = lookup(codex ? prefs_.projectCodexPermissionModes : prefs_.projectChatPermissionModes,
                           project->id)) {
      return mode;
    }
  }
  const std::optional<QString> workspace =
      workspaceId ? workspaceId : listing(project ? std::optional<QString>(project->id) : std::nullopt);
  if (workspace) {
    if (auto mode = lookup(codex ? prefs_.workspaceCodexPermissionModes : prefs_.workspaceChatPermissionModes,
                           *workspace)) {
      return mode;
    }
  }
  return codex ? prefs_.codexPermissionMode : prefs_.chatPermissionMode;
}

QCoro::Task<void> GitWorkspace::setChatPermissionMode(std::optional<ChatPermissionMode> mode,
                                                      AgentProvider provider) {
  const bool codex = isCodex(agentOf(mode, provider));
  Edit edit = [mode, codex](PreferencesDocument& document) {
    (codex ? document.codexPermissionMode : document.chatPermissionMode) = mode;
    (codex ? document.workspaceCodexPermissionModes : document.workspaceChatPermissionModes).clear();
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::setWorkspaceChatPermissionMode(QString workspaceId,
                                                               std::optional<ChatPermissionMode> mode,
                                                               AgentProvider provider) {
  const bool codex = isCodex(agentOf(mode, provider));
  Edit edit = [workspaceId, mode, codex](PreferencesDocument& document) {
    auto& modes = codex ? document.workspaceCodexPermissionModes : document.workspaceChatPermissionModes;
    if (lookup(modes, workspaceId) == mode) return false;
    OrderedMap<ChatPermissionMode> next = modes;
    put(next, workspaceId, mode);
    if (next.size() > 100) throw StateError(QStringLiteral("Too many workspaces with a permission mode."));
    modes = next;
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::setProjectChatPermissionMode(QString projectId, std::optional<ChatPermissionMode> mode,
                                                             AgentProvider provider) {
  const bool codex = isCodex(agentOf(mode, provider));
  Edit edit = [projectId, mode, codex](PreferencesDocument& document) {
    auto& modes = codex ? document.projectCodexPermissionModes : document.projectChatPermissionModes;
    OrderedMap<ChatPermissionMode> next = modes;
    put(next, projectId, mode);
    if (next.size() > 1000) throw StateError(QStringLiteral("Too many projects with a permission mode."));
    modes = next;
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::setWorkChatPermissionMode(std::optional<ChatPermissionMode> mode,
                                                          AgentProvider provider) {
  const bool codex = isCodex(agentOf(mode, provider));
  Edit edit = [mode, codex](PreferencesDocument& document) {
    (codex ? document.workCodexPermissionMode : document.workChatPermissionMode) = mode;
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::setChatAgent(std::optional<QString> agent, std::optional<QString> acp, bool conflicts,
                                             std::optional<QString> login) {
  ChatAgentChoice pick{bounded(acp), bounded(agent), std::nullopt};
  if (pick.acp.has_value() == pick.agent.has_value()) throw ArgumentError(QStringLiteral("Name the agent."));
  if (pick.agent && login && login->size() <= 200) pick.login = login;
  Edit edit = [pick, conflicts](PreferencesDocument& document) {
    auto& current = conflicts ? document.conflictChatAgent : document.chatAgent;
    if (current == pick) return false;
    current = pick;
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::setChatModel(QString agent, std::optional<QString> effort,
                                             std::optional<QString> model, bool conflicts) {
  const ModelChoice choice{bounded(model), bounded(effort)};
  Edit edit = [agent, choice, conflicts](PreferencesDocument& document) {
    return keepModel(conflicts ? document.conflictChatModels : document.chatModels, agent, choice, !conflicts);
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::setChatChoices(NewChatChoices choices) {
  Edit edit = [choices](PreferencesDocument& document) {
    NewChatChoices next = document.chatChoices;
    for (auto field : {&NewChatChoices::newWorktree, &NewChatChoices::chat, &NewChatChoices::tools,
                       &NewChatChoices::progress, &NewChatChoices::prepare, &NewChatChoices::plan}) {
      if (choices.*field) next.*field = choices.*field;
    }
    if (next == document.chatChoices) return false;
    document.chatChoices = next;
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::setQuietMcpServer(QString loginKey, QString server, bool quiet) {
  Edit edit = [loginKey, server, quiet](PreferencesDocument& document) {
    QStringList names = lookup(document.quietMcpServers, loginKey).value_or(QStringList());
    if (names.contains(server) == quiet) return false;
    if (quiet) {
      names.append(server);
    } else {
      names.removeAll(server);
    }
    OrderedMap<QStringList> next = document.quietMcpServers;
    put(next, loginKey, std::optional<QStringList>(names));
    next.removeIf([](const std::pair<QString, QStringList>& entry) { return entry.second.isEmpty(); });
    if (next.size() > 32 || names.size() > 64 || server.size() > 200) {
      throw StateError(QStringLiteral("Too many MCP servers not to warn about."));
    }
    document.quietMcpServers = next;
    return true;
  };
  co_await change(std::move(edit));
}

// ---- Allowance answers ---------------------------------------------------------------------------------

QCoro::Task<void> GitWorkspace::setAllowances(std::function<UserAllowances(const UserAllowances&)> next) {
  std::function<QCoro::Task<void>()> action = [this, next]() -> QCoro::Task<void> {
    const UserAllowances value = next(prefs_.allowances);
    PreferencesDocument draft = prefs_;
    draft.allowances = value;
    co_await writePreferencesChecked(draft.toJson());
    prefs_.allowances = value;
    // The local runtime's chats are not attached to the workspace in this build.
    previewBrowser().revalidate();
    previewWindows().refresh();
    emit workspaceChanged();
  };
  co_await queuePreferences<void>(std::move(action));
}

QCoro::Task<void> GitWorkspace::answerAllowance(Allowance allowance) {
  std::function<UserAllowances(const UserAllowances&)> edit = [allowance](const UserAllowances& current) { return current.put(allowance); };
  co_await setAllowances(std::move(edit));
}

QCoro::Task<void> GitWorkspace::takeBackAllowance(QString key) {
  for (const Allowance& allowance : prefs_.allowances.items()) {
    if (allowance.key() != key) continue;
    if (allowance.feature == QLatin1String("previewBrowser")) previewBrowser().revoke(allowance);
    break;
  }
  std::function<UserAllowances(const UserAllowances&)> edit = [key](const UserAllowances& current) { return current.without(key); };
  co_await setAllowances(std::move(edit));
}

}  // namespace vexa

namespace vexa {

// ---- Draft agents -------------------------------------------------------------------------------

QCoro::Task<void> GitWorkspace::setDraftAgent(QString word) {
  Edit edit = [word](PreferencesDocument& document) {
    document.draftAgent = word;
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::setDraftModel(QString agent, std::optional<QString> effort,
                                              std::optional<QString> model) {
  const ModelChoice choice{bounded(model), bounded(effort)};
  Edit edit = [agent, choice](PreferencesDocument& document) {
    return keepModel(document.draftModels, agent, choice, true);
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::setDraftPrompt(QString kind, std::optional<QString> prompt) {
  if (prompt && prompt->size() > 8000) throw StateError(QStringLiteral("Keep the prompt under 8000 characters."));
  const bool remove = !prompt || prompt->trimmed().isEmpty();
  Edit edit = [kind, prompt, remove](PreferencesDocument& document) {
    put(document.draftPrompts, kind, remove ? std::nullopt : prompt);
    return true;
  };
  co_await change(std::move(edit));
}

}  // namespace vexa

namespace vexa {

// ---- Project recipes and actions ----------------------------------------------------------------

namespace {

// A kept recipe map (project id to recipe) with one entry changed; fails past 200 projects.
Json changedRecipes(const Json& kept, const QString& projectId, const std::optional<Json>& recipe, const QString& full) {
  Json recipes = kept.is_object() ? kept : Json::object();
  if (recipe) {
    recipes[toStd(projectId)] = *recipe;
  } else {
    recipes.erase(toStd(projectId));
  }
  if (recipes.size() > 200) throw StateError(full);
  return recipes;
}

Json keptOr(const PreferencesDocument& document, const char* key) {
  auto it = document.kept.find(key);
  return it == document.kept.end() ? Json::object() : *it;
}

}  // namespace

QString GitWorkspace::recipeFingerprint(const QString& source, const Json& steps) {
  Json value = Json::object();
  value["source"] = source;
  value["steps"] = steps;
  return sha256Hex(dumpJson(value));
}

QCoro::Task<void> GitWorkspace::setWorktreeRecipe(QString projectId, std::optional<Json> recipe) {
  Edit edit = [projectId, recipe](PreferencesDocument& document) {
    const Json recipes = changedRecipes(keptOr(document, "worktreeRecipes"), projectId, recipe,
                                        QStringLiteral("Too many worktree setup recipes."));
    if (!recipe) put<QString>(document.trustedRecipes, projectId, std::nullopt);
    document.kept["worktreeRecipes"] = recipes;
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::setArchiveRecipe(QString projectId, std::optional<Json> recipe) {
  Edit edit = [projectId, recipe](PreferencesDocument& document) {
    const Json recipes = changedRecipes(keptOr(document, "settleRecipes"), projectId, recipe,
                                        QStringLiteral("Too many archive scripts."));
    // Stored again, it asks again: whatever changed, the user reviews it before it runs.
    put<QString>(document.trustedSettle, projectId, std::nullopt);
    document.kept["settleRecipes"] = recipes;
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::trustWorktreeRecipe(QString projectId, QString digest) {
  Edit edit = [projectId, digest](PreferencesDocument& document) {
    put<QString>(document.trustedRecipes, projectId, digest);
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::trustArchiveRecipe(QString projectId, QString digest) {
  Edit edit = [projectId, digest](PreferencesDocument& document) {
    put<QString>(document.trustedSettle, projectId, digest);
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::setProjectActions(QString projectId, QList<ProjectAction> actions) {
  Edit edit = [projectId, actions](PreferencesDocument& document) {
    OrderedMap<QList<ProjectAction>> next = document.projectActions;
    put(next, projectId, actions.isEmpty() ? std::nullopt : std::optional<QList<ProjectAction>>(actions));
    if (next.size() > 200) throw StateError(QStringLiteral("Too many projects with actions."));
    document.projectActions = next;
    return true;
  };
  co_await change(std::move(edit));
}

}  // namespace vexa

namespace vexa {

// ---- Repository-keyed lists and links -----------------------------------------------------------

QCoro::Task<void> GitWorkspace::setHiddenSuggestions(QString projectId, QStringList suggestions) {
  bool tooMany = suggestions.size() > 1000;
  for (const QString& text : suggestions) tooMany = tooMany || text.size() > 4096;
  if (tooMany) throw StateError(QStringLiteral("Too many hidden suggestions."));
  Edit edit = [projectId, suggestions](PreferencesDocument& document) {
    QStringList distinct;
    for (const QString& text : suggestions) {
      if (!distinct.contains(text)) distinct << text;
    }
    put(document.hiddenSuggestions, projectId,
        distinct.isEmpty() ? std::nullopt : std::optional<QStringList>(distinct));
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::setHistoryBranches(QString projectId, HistoryBranches branches) {
  bool invalid = branches.hidden.size() > 100 || branches.left.size() > 100;
  for (const QString& ref : branches.hidden + branches.left) {
    invalid = invalid || !ref.startsWith(QLatin1String("refs/")) || ref.size() > 1024;
  }
  if (invalid) throw ArgumentError(QStringLiteral("History keeps up to 100 branches."), QStringLiteral("branches"));
  const bool empty = branches.hidden.isEmpty() && branches.left.isEmpty();
  Edit edit = [projectId, branches, empty](PreferencesDocument& document) {
    put(document.historyBranches, projectId, empty ? std::nullopt : std::optional<HistoryBranches>(branches));
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::setAgentBranchPrefixes(QStringList prefixes) {
  if (prefixes.size() > 20) throw ArgumentError(QStringLiteral("vexa keeps up to 20 prefixes."), QStringLiteral("prefixes"));
  if (QSet<QString>(prefixes.begin(), prefixes.end()).size() != prefixes.size()) {
    throw ArgumentError(QStringLiteral("A prefix is listed twice."), QStringLiteral("prefixes"));
  }
  for (const QString& prefix : prefixes) {
    if (const auto problem = AgentBranchPrefixes::problem(prefix)) {
      throw ArgumentError(*problem, QStringLiteral("prefixes"), prefix);
    }
  }
  Edit edit = [prefixes](PreferencesDocument& document) {
    document.agentBranchPrefixes = prefixes;
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::updateStoredValue(QString key, std::function<Json(const Json&)> update) {
  static const QStringList owned = {QStringLiteral("mergeTargets"), QStringLiteral("stackLinks"),
                                    QStringLiteral("issueLinks"),   QStringLiteral("requestLinks"),
                                    QStringLiteral("flowTriggers"), QStringLiteral("orchestratorGroups")};
  if (!owned.contains(key)) throw ArgumentError(QStringLiteral("Invalid argument"), QStringLiteral("key"), key);
  const std::string name = toStd(key);
  // The update runs once, when the step's turn comes; both runs of the edit store its result.
  auto next = std::make_shared<std::optional<Json>>();
  Edit edit = [name, update, next](PreferencesDocument& document) {
    if (!*next) {
      auto it = document.kept.find(name);
      const Json current = it == document.kept.end() ? Json() : *it;
      Json changed = update(current);
      if (changed == current) return false;
      *next = std::move(changed);
    }
    document.kept[name] = **next;
    return true;
  };
  co_await change(std::move(edit));
}

QCoro::Task<void> GitWorkspace::updateTaskSchedules(std::function<Json(const Json&)> update) {
  auto next = std::make_shared<std::optional<Json>>();
  Edit edit = [update, next](PreferencesDocument& document) {
    if (!*next) {
      auto it = document.kept.find("taskSchedules");
      Json changed = update(it == document.kept.end() ? Json::array() : *it);
      if (!changed.is_array()) throw ArgumentError(QStringLiteral("Invalid argument"), QStringLiteral("schedules"));
      if (changed.size() > 50) throw StateError(QStringLiteral("Keep at most 50 scheduled tasks."));
      *next = std::move(changed);
    }
    document.kept["taskSchedules"] = **next;
    return true;
  };
  co_await change(std::move(edit));
}

}  // namespace vexa
