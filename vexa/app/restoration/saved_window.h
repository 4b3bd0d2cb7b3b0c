#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include "vexa/app/windows/window_context.h"
#include "vexa/app/windows/window_ui.h"
#include "vexa/core/git/git_records.h"
#include "vexa_chat/src/base/json.h"

// The records of the window archive: every application window with its pages, navigation, drafts
// and layout, as one JSON document. Reading a record gives a complete, valid record or fails with a
// FormatError; nothing is validated on writing.
//
// Records owned by subsystems that keep their own readers (saved terminals, sidebar, session and
// activity preferences, the CI selection and log position) are carried as raw JSON and written
// back exactly as read.

namespace vexa {

inline constexpr double kDefaultTerminalHeight = 240;

// The context record: {"workspaceId", "path", "change"}, every key always written.
Json contextJson(const WindowContext& context);
WindowContext readContext(const Json& json);
// The change record, or null.
Json changeJson(const std::optional<GitChange>& change);
// Null reads as none; refuses unsafe paths and mutable revisions.
std::optional<GitChange> readChange(const Json& json);
Json commitJson(const GitCommit& commit);

// 32 lowercase hexadecimal digits from the secure random generator.
QString newWindowId();

// The sizes of a page's panes as the user left them; the panels that own them set them.
struct PaneSizes {
  double sidebarWidth = 188;
  double fileWidth = 282;
  double composerWidth = 282;
  double chatListWidth = 280;
  double historyHeight = 260;
  double ciRunsWidth = 260;
  double ciJobsWidth = 260;
  double ciJobsHeight = 200;
  bool operator==(const PaneSizes&) const = default;
};

// One page of a window: what it shows, its unsent text, its UI choices and its layout.
struct SavedPage {
  WindowContext context;
  std::optional<QString> projectId;
  std::optional<QString> commonDir;
  QString draft;
  WindowUi ui;
  std::optional<QString> historyRef;
  Json ciSelection = Json::object();  // empty object: the empty selection
  std::optional<Json> ciLog;
  Json reviewDrafts = Json::object();
  PaneSizes panes;
  bool ciLogWrap = true;

  Json toJson() const;
  static SavedPage fromJson(const Json& json);
  bool operator==(const SavedPage&) const = default;
};

// The navigation of one workspace inside a window.
struct SavedTrail {
  QList<WindowContext> contexts;
  int position = 0;
  std::optional<Json> sidebar;
  std::optional<Json> sessions;
  std::optional<Json> chats;
  std::optional<Json> activity;

  Json toJson() const;
  static SavedTrail fromJson(const Json& json);
  bool operator==(const SavedTrail&) const = default;
};

// One application window.
struct SavedWindow {
  QString id;
  WindowContext current;
  QList<SavedPage> pages;
  // Workspace id to trail, in the order they were written.
  QList<std::pair<QString, SavedTrail>> trails;
  QDateTime updatedAt;  // local time
  bool closed = false;
  QList<Json> terminals;
  double terminalHeight = kDefaultTerminalHeight;

  const SavedTrail* trail(const QString& workspaceId) const;
  Json toJson() const;
  static SavedWindow fromJson(const Json& json);
  bool operator==(const SavedWindow&) const = default;
};

}  // namespace vexa
