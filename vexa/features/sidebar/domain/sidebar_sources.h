#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "vexa_chat/src/activity/agent_status_view.h"
#include "vexa_chat/src/base/clock.h"

namespace vexa {

// One agent shown at a folder.
struct AgentStatusItem {
  QString key;  // the agent's identity text
  QString provider;
  QString title;
  QString folder;
  AgentStatusView view;
  WallTime changedAt;
  bool operator==(const AgentStatusItem&) const = default;
};

// What agents do in which folder. The agent status index serves this once it exists; until then
// the stand-in answers that no agent is anywhere.
class AgentStatusSource {
 public:
  virtual ~AgentStatusSource() = default;
  virtual QList<AgentStatusItem> itemsAt(const QString& folder) const { return {}; }
  virtual AgentStatusCounts countsAt(const QSet<QString>& folders) const { return {}; }
};

// One measurement of a worktree's size.
struct WorktreeSize {
  qint64 bytes = 0;
  bool capped = false;  // the walk stopped early: the size is larger
  bool found = true;    // the folder was there
  bool operator==(const WorktreeSize&) const = default;
};

// The measured worktree sizes; the storage service serves this once it exists. Until then the
// stand-in has measured nothing.
class WorktreeSizeSource {
 public:
  virtual ~WorktreeSizeSource() = default;
  virtual std::optional<WorktreeSize> operator[](const QString& path) const { return std::nullopt; }
};

}  // namespace vexa
