#pragma once

// Saved first messages for agent tasks, with fill-in placeholders and a standing rule; the list
// kept under "taskTemplates" in the preferences, and the thirteen built-ins.
#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <utility>

#include "vexa_chat/src/activity/stored_enum.h"
#include "vexa_chat/src/base/json.h"

namespace vexa {

enum class TaskTemplateRule { readOnly, leaveUncommitted, none };

enum class AgentTaskTemplate {
  reviewChanges, reviewBranch, securityReview, explainChanges, commitMessage, pullRequest,
  investigate, fixTests, addTests, fixWarnings, resolveConflicts, simplify, reviewUnfinished
};

template <>
struct StoredMembers<TaskTemplateRule> {
  static constexpr std::array all{TaskTemplateRule::readOnly, TaskTemplateRule::leaveUncommitted,
                                  TaskTemplateRule::none};
};
template <>
struct StoredMembers<AgentTaskTemplate> {
  static constexpr std::array all{
      AgentTaskTemplate::reviewChanges, AgentTaskTemplate::reviewBranch, AgentTaskTemplate::securityReview,
      AgentTaskTemplate::explainChanges, AgentTaskTemplate::commitMessage, AgentTaskTemplate::pullRequest,
      AgentTaskTemplate::investigate, AgentTaskTemplate::fixTests, AgentTaskTemplate::addTests,
      AgentTaskTemplate::fixWarnings, AgentTaskTemplate::resolveConflicts, AgentTaskTemplate::simplify,
      AgentTaskTemplate::reviewUnfinished};
};

QString toStored(TaskTemplateRule rule);
QString label(TaskTemplateRule rule);
std::optional<QString> instruction(TaskTemplateRule rule);
QString toStored(AgentTaskTemplate member);

struct TaskTemplate {
  QString id{};
  QString title{};
  QString body{};
  TaskTemplateRule rule = TaskTemplateRule::none;
  bool thisWorktree = false;  // runs in the folder it is started from
  bool hidden = false;
  std::optional<AgentTaskTemplate> builtin{};

  bool operator==(const TaskTemplate&) const = default;

  static constexpr qsizetype kMaxTemplates = 100;
  static constexpr qsizetype kMaxBody = 16'384;

  static TaskTemplate of(AgentTaskTemplate member);
  static const QList<TaskTemplate>& defaults();

  bool edited() const;
  TaskTemplate restored() const;
  QString prompt() const;
  // Where the first "<...>" of the prompt lies (end exclusive).
  std::optional<std::pair<qsizetype, qsizetype>> placeholder() const;
  // The task text with this template's prompt in front, replacing the one applied before.
  QString compose(const QString& text, const std::optional<QString>& applied = std::nullopt) const;
  bool opens(const QString& text) const;
  std::optional<QString> problem() const;

  Json toJson() const;
  static TaskTemplate fromJson(const Json& value);

  struct Stored {
    QList<TaskTemplate> templates;
    QList<Json> kept;  // unreadable entries, written back unchanged
  };
  static Stored decode(const std::optional<Json>& value);
  static Json encode(const QList<TaskTemplate>& templates, const QList<Json>& kept);
  static Json kept(const QList<TaskTemplate>& templates, const QList<Json>& kept);
};

}  // namespace vexa
