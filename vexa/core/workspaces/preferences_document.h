#pragma once

// The preferences document: every persistent setting and the catalogue, as one JSON object.
// Heavy header (it carries the JSON library): include it where the document is read or written.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "vexa/core/git/user_allowances.h"
#include "vexa/core/preview/preview_stores.h"
#include "vexa/core/preview/preview_tabs.h"
#include "vexa/core/workspaces/account_profile.h"
#include "vexa/core/workspaces/saved_folder.h"
#include "vexa/core/workspaces/workspace_profile.h"
#include "vexa_chat/src/activity/stored_enum.h"
#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/chat/chat_permission_mode.h"

namespace vexa {

// A map that keeps the order its keys were first put in.
template <typename V>
using OrderedMap = QList<std::pair<QString, V>>;

// Whether coding agents may change repositories through the helper program.
enum class AgentWrites { off, ask, allow };
template <>
struct StoredMembers<AgentWrites> {
  static constexpr AgentWrites all[] = {AgentWrites::off, AgentWrites::ask, AgentWrites::allow};
};
QString toStored(AgentWrites value);
// The member of that name, else `ask`.
AgentWrites parseAgentWrites(const Json& value);

// A chat kept as a link to a web address.
struct SavedChatLink {
  QString cwd;
  QString title;
  QString url;
  QString workspaceId = QStringLiteral("default");
  bool operator==(const SavedChatLink&) const = default;
};

// The two ref lists the history view keeps for a repository.
struct HistoryBranches {
  QStringList hidden;
  QStringList left;
  bool operator==(const HistoryBranches&) const = default;
};

struct ProjectAction {
  QString name;
  QString command;
  bool server = false;
  bool operator==(const ProjectAction&) const = default;
};

// How often and when last a target of the jump list was picked.
struct JumpPick {
  qint64 count = 0;
  qint64 lastMillis = 0;  // since the epoch
  bool operator==(const JumpPick&) const = default;
};

// Model and effort kept for an agent.
struct ModelChoice {
  std::optional<QString> model;
  std::optional<QString> effort;
  bool operator==(const ModelChoice&) const = default;
};

// The agent new chats use: a built-in agent (with a login) or an ACP agent.
struct ChatAgentChoice {
  std::optional<QString> acp;
  std::optional<QString> agent;
  std::optional<QString> login;
  bool operator==(const ChatAgentChoice&) const = default;
};

// The last choices of the new-chat form; unset fields were never chosen.
struct NewChatChoices {
  std::optional<bool> newWorktree;
  std::optional<bool> chat;
  std::optional<bool> tools;
  std::optional<bool> progress;
  std::optional<bool> prepare;
  std::optional<bool> plan;
  bool operator==(const NewChatChoices&) const = default;
};

// The in-memory form of the preferences document. Keys whose owners are not built yet are kept
// as read (in `kept`) and written back unchanged at their place; a key the schema does not know
// is dropped at the next write.
struct PreferencesDocument {
  static constexpr int version = 2;

  // Catalogue
  QString lastWorkspaceId = QStringLiteral("default");
  QList<WorkspaceProfile> workspaces = builtInWorkspaces();
  QList<ProjectProfile> projects;
  QList<AccountProfile> accounts;
  QStringList recent;
  QList<SavedFolder> savedFolders;
  QList<SavedChatLink> chatLinks;

  // Repositories and projects
  OrderedMap<QStringList> hiddenSuggestions;
  OrderedMap<HistoryBranches> historyBranches;
  QStringList agentBranchPrefixes;
  QString worktreeSubmodules = QStringLiteral("all");
  OrderedMap<QString> trustedRecipes;
  OrderedMap<QList<ProjectAction>> projectActions;
  OrderedMap<QString> trustedSettle;
  OrderedMap<JumpPick> jumpPicks;
  qint64 sizeLimit = 52'428'800;
  bool backupsEnabled = true;
  std::optional<QString> backupStoragePath;
  qint64 backupKeepCount = 0;
  qint64 backupKeepDays = 0;
  QStringList backupPreviousPaths;
  AgentWrites agentWrites = AgentWrites::ask;
  PreviewStores previewStores;
  PreviewTabs previewTabs;
  UserAllowances allowances;
  Json keptAllowances = Json::array();  // entries no allowance could be read from

  // Appearance and views
  QString theme = QStringLiteral("dark");  // "system", "light" or "dark"
  QString lightPalette = QStringLiteral("vexa");
  QString darkPalette = QStringLiteral("vexa");
  bool palettesLinked = true;
  QString contrast = QStringLiteral("system");  // "system", "standard", "medium" or "high"
  std::optional<double> textScale;
  bool imageNearDivider = false;
  bool diffSplit = false;
  std::optional<QString> imageHighlightColor;
  std::optional<double> imageHighlightIntensity;

  // Notifications, privacy and behaviour
  bool claudeLiveStatus = true;
  bool chatNotifications = false;
  bool gettingStarted = false;
  std::optional<bool> crashReports;
  bool settleIdleChats = false;
  bool computerUseChats = false;
  bool agentCredit = false;
  bool limitResetClock = false;
  bool resumeAtReset = true;
  bool limitReminders = true;
  bool chatReplySuggestions = true;
  bool agentsInApp = true;
  bool shellIntegration = true;
  bool keepTerminalScrollback = false;
  QString workChatsFolder;

  // Agents and chats: permission modes of new Claude Code and Codex chats, by default, per project
  // and per workspace, and of work chats
  std::optional<ChatPermissionMode> chatPermissionMode;
  OrderedMap<ChatPermissionMode> projectChatPermissionModes;
  OrderedMap<ChatPermissionMode> workspaceChatPermissionModes;
  std::optional<ChatPermissionMode> codexPermissionMode;
  OrderedMap<ChatPermissionMode> projectCodexPermissionModes;
  OrderedMap<ChatPermissionMode> workspaceCodexPermissionModes;
  std::optional<ChatPermissionMode> workChatPermissionMode;
  std::optional<ChatPermissionMode> workCodexPermissionMode;
  OrderedMap<QStringList> quietMcpServers;
  QStringList reasoningHidden;
  OrderedMap<ModelChoice> chatModels;
  std::optional<ChatAgentChoice> chatAgent;
  OrderedMap<ModelChoice> conflictChatModels;
  std::optional<ChatAgentChoice> conflictChatAgent;
  std::optional<QString> draftAgent;
  OrderedMap<QString> draftPrompts;
  OrderedMap<ModelChoice> draftModels;
  NewChatChoices chatChoices;
  int orchestratorWorkers = 4;
  QStringList chatOrder;
  OrderedMap<QStringList> chatGroupPins;
  OrderedMap<QStringList> hiddenChatGroups;
  bool codexProjectsRead = false;
  bool chatImportDismissed = false;

  // Raw values of the keys whose readers belong elsewhere, by key.
  Json kept = Json::object();

  // Reads a decoded document into these fields in the fixed reading order. Fails with FormatError
  // when the document must not be used; the keys read before the failure stay in force.
  void read(const Json& document);
  static PreferencesDocument fromJson(const Json& document);
  // The whole document, keys in the fixed writing order.
  Json toJson() const;

  bool operator==(const PreferencesDocument&) const = default;
};

// Project id of a repository: the first 24 hexadecimal digits of the SHA-256 of its path.
QString projectIdOf(const QString& path);

}  // namespace vexa
