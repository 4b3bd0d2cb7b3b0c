#pragma once

// Team and loop templates: their roles, how the roles talk, the JSON kept under
// "groupTemplates" in the preferences, the checks a template must pass and the built-ins.
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <variant>

#include "vexa_chat/src/activity/agent_status_view.h"
#include "vexa_chat/src/activity/stored_enum.h"
#include "vexa_chat/src/base/json.h"
#include "vexa_chat/src/chat/skill_scope.h"

namespace vexa {

enum class GroupTalk { orchestrator, loop };
enum class RoleDuty { coordinate, execute, review };
enum class RoleWorktree { here, own, shared };
enum class BuiltinGroupTemplate { writeAndCrossReview, planAndRender, coordinatorOnly, implementAndReview };

template <>
struct StoredMembers<GroupTalk> {
  static constexpr std::array all{GroupTalk::orchestrator, GroupTalk::loop};
};
template <>
struct StoredMembers<RoleDuty> {
  static constexpr std::array all{RoleDuty::coordinate, RoleDuty::execute, RoleDuty::review};
};
template <>
struct StoredMembers<RoleWorktree> {
  static constexpr std::array all{RoleWorktree::here, RoleWorktree::own, RoleWorktree::shared};
};
template <>
struct StoredMembers<SkillScope> {
  static constexpr std::array all{SkillScope::project, SkillScope::user, SkillScope::system,
                                  SkillScope::admin, SkillScope::outside};
};
template <>
struct StoredMembers<BuiltinGroupTemplate> {
  static constexpr std::array all{BuiltinGroupTemplate::writeAndCrossReview,
                                  BuiltinGroupTemplate::planAndRender,
                                  BuiltinGroupTemplate::coordinatorOnly,
                                  BuiltinGroupTemplate::implementAndReview};
};

QString toStored(GroupTalk value);
QString toStored(RoleDuty value);
QString toStored(RoleWorktree value);
QString toStored(SkillScope value);
QString toStored(BuiltinGroupTemplate value);

// The text form: "GroupTalk.loop".
QString toString(GroupTalk value);
QString toString(RoleDuty value);
QString toString(RoleWorktree value);
QString toString(SkillScope value);
QString toString(BuiltinGroupTemplate value);

// Which login a role's chat runs on.
using RoleAccount = std::variant<OwnLogin, AgentAccountRef>;

Json roleAccountToJson(const RoleAccount& account);
// {"own": true} or {"id": "<login>"}; anything else fails with "Invalid account".
RoleAccount roleAccountFromJson(const Json& value);

struct RoleSkill {
  QString name{};
  std::optional<SkillScope> scope{};
  std::optional<QString> blob{};  // the skill file's git object id

  bool operator==(const RoleSkill&) const = default;

  QString key() const;       // "<scope>:<name>", or ":<name>" without a scope
  QString toString() const;  // the key, and "@" with the blob's first 7 digits
  Json toJson() const;
  static RoleSkill fromJson(const Json& value);
  static bool isName(const Json& value);
};

struct GroupRole {
  QString id{};
  QString name{};
  std::optional<RoleDuty> duty{};
  std::optional<QString> responsibility{};
  QString agent = QStringLiteral("claude");
  QString message{};
  std::optional<QString> model{};
  std::optional<QString> effort{};
  std::optional<QString> mode{};
  RoleWorktree worktree = RoleWorktree::here;
  std::optional<QString> shareWith{};
  std::optional<QString> expectedOutput{};
  std::optional<QString> reviewCriteria{};
  std::optional<RoleAccount> account{};
  std::optional<QString> permissions{};
  QList<RoleSkill> skills{};
  std::optional<QString> instructions{};
  std::optional<QString> check{};

  bool operator==(const GroupRole&) const = default;

  static constexpr qsizetype kMaxMessage = 16'384;
  static constexpr qsizetype kMaxSkills = 8;

  static bool isId(const Json& value);
  static QStringList modesOf(const QString& agent);
  static QStringList permissionsOf(const QString& agent);

  // Version 1 writes "shareWith" as what nameOf gives for the id.
  Json toJson(int schema = 2, const std::function<std::optional<QString>(const QString&)>& nameOf = {}) const;
  static GroupRole fromJson(const Json& value, int schema = 2);

  std::optional<QString> problem() const;
  QString brief() const;
  std::optional<QString> skillLine() const;
};

struct ChatGroupTemplate {
  QString id{};
  QString title{};
  QList<GroupRole> roles{};
  GroupTalk talk = GroupTalk::orchestrator;
  int rounds = 3;
  std::optional<QString> stopPhrase{};
  bool hidden = false;
  std::optional<BuiltinGroupTemplate> builtin{};
  long long revision = 0;

  bool operator==(const ChatGroupTemplate&) const = default;

  static constexpr qsizetype kMaxTemplates = 30;
  static constexpr int kMaxRoles = 6;

  // The lowest format version that carries the template's content.
  int schema() const;
  Json toJson() const;
  static ChatGroupTemplate fromJson(const Json& value);

  // A user template with this id and title and the same roles, talk, rounds and stop phrase.
  ChatGroupTemplate copyAs(const QString& id, const QString& title) const;
  const GroupRole* roleWithId(const QString& id) const;
  QString nextRoleId() const;
  int minRoles() const { return talk == GroupTalk::loop ? 2 : 1; }

  std::optional<QString> problem() const;
  ChatGroupTemplate normalized() const;

  static ChatGroupTemplate of(BuiltinGroupTemplate builtin);
  static const QList<ChatGroupTemplate>& defaults();

  // What the stored list holds: the templates read, the entries that could not be read (kept
  // and written back unchanged, counted against the limit), and the entries past the read limit
  // (kept and written back unchanged, not counted).
  struct Stored {
    QList<ChatGroupTemplate> templates;
    QList<Json> kept;
    QList<Json> unread;
  };
  static Stored decode(const std::optional<Json>& value);
  // The array to store; an ArgumentError says why a list cannot be saved, and nothing is lost.
  static Json encode(const QList<ChatGroupTemplate>& templates, const QList<Json>& kept,
                     const QList<Json>& unread = {});
  static Json kept(const QList<ChatGroupTemplate>& templates, const QList<Json>& kept,
                   const QList<Json>& unread = {});

  // The list to save with revisions brought up to date; a StateError when another window
  // added, changed or deleted a template since `read` was read.
  static QList<ChatGroupTemplate> revised(const QList<ChatGroupTemplate>& toSave,
                                          const QList<ChatGroupTemplate>& read,
                                          const QList<ChatGroupTemplate>& saved);
};

}  // namespace vexa
