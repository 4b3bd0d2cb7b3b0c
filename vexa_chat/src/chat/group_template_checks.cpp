// What a team or loop template must be, the concurrent-edit guard, the four built-ins and the
// texts a role's chat is briefed with.
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/chat/chat_group_template.h"

namespace vexa {

namespace {

bool blank(const QString& text) { return text.trimmed().isEmpty(); }

QString quoted(const QString& text) { return QStringLiteral("“") + text + QStringLiteral("”"); }

QString changedElsewhere(const QString& title, const char* how) {
  return quoted(title) + QStringLiteral(" was ") + QString::fromLatin1(how) +
         QStringLiteral(" in another window since this list was read. Close Teams and open it "
                        "again to see that change; nothing was saved.");
}

GroupRole role(const char* id, const char* name, std::optional<RoleDuty> duty, const char* agent,
               RoleWorktree worktree, QString message) {
  GroupRole out;
  out.id = QString::fromLatin1(id);
  out.name = QString::fromLatin1(name);
  out.duty = duty;
  out.agent = QString::fromLatin1(agent);
  out.worktree = worktree;
  out.message = std::move(message);
  return out;
}

ChatGroupTemplate builtinTemplate(BuiltinGroupTemplate member) {
  ChatGroupTemplate t;
  t.id = QStringLiteral("builtin:") + toStored(member);
  t.builtin = member;
  switch (member) {
    case BuiltinGroupTemplate::writeAndCrossReview: {
      t.title = QStringLiteral("Write and cross-review");
      t.talk = GroupTalk::loop;
      t.stopPhrase = QStringLiteral("No findings");
      t.roles << role("r1", "Writer", RoleDuty::execute, "claude", RoleWorktree::own,
                      QStringLiteral("<the task>\n\nLeave your changes uncommitted. When you finish, say in "
                                     "a few lines what you changed. Codex will review the changes and its "
                                     "notes will come back to you; fix what it finds, or say why not."));
      GroupRole reviewer = role(
          "r2", "Reviewer", RoleDuty::review, "codex", RoleWorktree::shared,
          QStringLiteral("Review the uncommitted changes in this worktree (`git diff HEAD`, `git status`) "
                         "after the writer's turn below. List each finding with its file and line as "
                         "`path:line: what goes wrong and the fix`. If nothing needs a change, reply "
                         "exactly: No findings. What you could not check (a test you could not run, a file "
                         "you could not read) goes on a line starting “Cannot verify:”, never under No "
                         "findings.\n\nRead only: do not edit, create or delete files, and do not run "
                         "commands that change the repository or the working tree."));
      reviewer.responsibility = QStringLiteral("Checks the writer’s changes and reports concrete findings");
      reviewer.effort = QStringLiteral("xhigh");
      reviewer.shareWith = QStringLiteral("r1");
      reviewer.permissions = QStringLiteral("codex:read-only");
      t.roles << reviewer;
      break;
    }
    case BuiltinGroupTemplate::planAndRender: {
      t.title = QStringLiteral("Plan and render");
      t.talk = GroupTalk::loop;
      t.stopPhrase = QStringLiteral("All images done");
      t.roles << role("r1", "Planner", RoleDuty::review, "claude", RoleWorktree::own,
                      QStringLiteral("Write the tasks for <the 3D models or images to make>: one numbered "
                                     "task per image, each with what it shows, its size and the file it "
                                     "goes to in this worktree. Codex will make the images and report back "
                                     "with them; check each against its task and write the next tasks or "
                                     "the fixes. When every image is right, reply: All images done."));
      GroupRole renderer = role(
          "r2", "Renderer", RoleDuty::execute, "codex", RoleWorktree::shared,
          QStringLiteral("Make the images the planner's tasks below ask for, generated or rendered by a "
                         "script in this worktree (keep the script beside them). Report back with each "
                         "image's path and what you could not do."));
      renderer.shareWith = QStringLiteral("r1");
      t.roles << renderer;
      break;
    }
    case BuiltinGroupTemplate::coordinatorOnly: {
      t.title = QStringLiteral("Coordinator picks helpers");
      GroupRole coordinator = role("r1", "Coordinator", RoleDuty::coordinate, "claude",
                                   RoleWorktree::here, QStringLiteral("<the task>"));
      coordinator.responsibility =
          QStringLiteral("Plans the work, starts the chats it needs and reads their results");
      t.roles << coordinator;
      break;
    }
    case BuiltinGroupTemplate::implementAndReview: {
      t.title = QStringLiteral("Implement and review");
      GroupRole coordinator = role(
          "r1", "Coordinator", RoleDuty::coordinate, "claude", RoleWorktree::here,
          QStringLiteral("<the task>\n\nHave the implementer make the changes and the reviewer review "
                         "them; send the findings back to the implementer until the reviewer finds "
                         "nothing, then tell me in a few lines what changed."));
      coordinator.responsibility = QStringLiteral("Splits the task, assigns it and reads results");
      GroupRole implementer = role("r2", "Implementer", RoleDuty::execute, "codex", RoleWorktree::own,
                                   QStringLiteral("Implement what the coordinator asks in this worktree. "
                                                  "Leave your changes uncommitted."));
      implementer.responsibility = QStringLiteral("Makes the changes in its own worktree");
      implementer.expectedOutput = QStringLiteral("Uncommitted changes, and a few lines on what changed.");
      GroupRole reviewer = role("r3", "Reviewer", RoleDuty::review, "codex", RoleWorktree::shared,
                                QStringLiteral("Review the uncommitted changes in this worktree (`git diff "
                                               "HEAD`, `git status`). Read only: do not edit, create or "
                                               "delete files."));
      reviewer.responsibility = QStringLiteral("Reviews the implementer's changes");
      reviewer.effort = QStringLiteral("xhigh");
      reviewer.mode = QStringLiteral("plan");
      reviewer.shareWith = QStringLiteral("r2");
      reviewer.permissions = QStringLiteral("codex:read-only");
      reviewer.reviewCriteria = QStringLiteral(
          "Each finding as `path:line: what goes wrong and the fix`; exactly “No findings” when nothing "
          "needs a change; “Cannot verify:” and what, for what could not be checked.");
      t.roles << coordinator << implementer << reviewer;
      break;
    }
  }
  return t;
}

}  // namespace

bool GroupRole::isId(const Json& value) {
  static const QRegularExpression pattern(QStringLiteral("^[a-z0-9]{1,16}\\z"));
  return value.is_string() && pattern.match(fromStd(value.get<std::string>())).hasMatch();
}

QStringList GroupRole::modesOf(const QString& agent) {
  if (agent == QStringLiteral("codex")) return {QStringLiteral("plan")};
  return {QStringLiteral("auto"), QStringLiteral("default"), QStringLiteral("acceptEdits"), QStringLiteral("plan")};
}

QStringList GroupRole::permissionsOf(const QString& agent) {
  if (agent != QStringLiteral("codex")) return {};
  return {QStringLiteral("codex:read-only"), QStringLiteral("codex:workspace"),
          QStringLiteral("codex:auto-review"), QStringLiteral("codex:full-access")};
}

std::optional<QString> GroupRole::problem() const {
  const QString who = blank(name) ? QStringLiteral("A role") : name;
  const bool codex = agent == QStringLiteral("codex");
  if (!isId(Json(toStd(id)))) return who + QStringLiteral(" has no valid ID.");
  if (blank(name) || name.size() > 40) return QStringLiteral("Name each role, in at most 40 characters.");
  if (agent != QStringLiteral("claude") && !codex) return who + QStringLiteral(": pick Claude Code or Codex.");
  if (responsibility && (blank(*responsibility) || responsibility->contains(u'\n') || responsibility->size() > 120)) {
    return who + QStringLiteral("'s responsibility is one line of at most 120 characters.");
  }
  for (const std::optional<QString>& text : {expectedOutput, reviewCriteria, instructions}) {
    if (text && text->size() > 2000) {
      return who + QStringLiteral("'s expected output, review criteria or instructions is over 2,000 characters.");
    }
  }
  if (check && (blank(*check) || check->size() > 500)) {
    return who + QStringLiteral("'s check is one command of at most 500 characters.");
  }
  if (skills.size() > kMaxSkills) return who + QStringLiteral(" asks for at most 8 skills.");
  QSet<QString> keys;
  for (const RoleSkill& skill : skills) {
    if (keys.contains(skill.key())) return who + QStringLiteral(" asks for the same skill twice.");
    keys.insert(skill.key());
  }
  for (const RoleSkill& skill : skills) {
    if (!RoleSkill::isName(Json(toStd(skill.name)))) return who + QStringLiteral(" names a skill that cannot be one.");
  }
  qsizetype total = message.size();
  for (const std::optional<QString>& text : {responsibility, expectedOutput, reviewCriteria, instructions}) {
    if (text) total += text->size();
  }
  if (total > kMaxMessage) return who + QStringLiteral("'s first message and texts together are over 16 KiB.");
  if ((model && model->size() > 80) || (effort && effort->size() > 80)) {
    return who + QStringLiteral("'s model or effort is over 80 characters.");
  }
  if (mode && !modesOf(agent).contains(*mode)) {
    return who + (codex ? QStringLiteral(": Codex starts in its own mode or in Plan.")
                        : QStringLiteral(": a chat starts only in Auto, Manual, Accept edits or Plan."));
  }
  if (permissions && !permissionsOf(agent).contains(*permissions)) {
    return who + (codex ? QStringLiteral(": Codex starts with Read only, Ask for approval, Approve for me or Full access.")
                        : QStringLiteral(": permissions are Codex's; Claude Code has its mode."));
  }
  return std::nullopt;
}

std::optional<QString> GroupRole::skillLine() const {
  if (skills.isEmpty()) return std::nullopt;
  QStringList names;
  for (const RoleSkill& skill : skills) names << skill.name;
  if (agent == QStringLiteral("codex")) {
    for (QString& name : names) name.prepend(u'$');
    return QStringLiteral("Use these skills: ") + names.join(u' ');
  }
  return QStringLiteral("Use these skills (your Skill tool loads them): ") + names.join(QStringLiteral(", "));
}

QString GroupRole::brief() const {
  QStringList lines;
  if (responsibility) lines << QStringLiteral("Your responsibility: ") + *responsibility;
  if (expectedOutput) lines << QStringLiteral("Expected output: ") + *expectedOutput;
  if (reviewCriteria) lines << QStringLiteral("Review criteria: ") + *reviewCriteria;
  if (instructions) lines << QStringLiteral("Instructions: ") + *instructions;
  QStringList parts;
  for (const QString& part : {message, lines.join(u'\n'), skillLine().value_or(QString())}) {
    if (!blank(part)) parts << part;
  }
  return parts.join(QStringLiteral("\n\n"));
}

std::optional<QString> ChatGroupTemplate::problem() const {
  const bool team = talk == GroupTalk::orchestrator;
  if (blank(title) || title.size() > 80) return QStringLiteral("Name the team, in at most 80 characters.");
  if (roles.size() < minRoles() || roles.size() > kMaxRoles) {
    return team ? QStringLiteral("A team has 1 to 6 roles.") : QStringLiteral("A loop has 2 to 6 roles.");
  }
  for (const GroupRole& role : roles) {
    if (const std::optional<QString> problem = role.problem()) return problem;
  }
  QSet<QString> names;
  QSet<QString> ids;
  for (const GroupRole& role : roles) {
    if (names.contains(role.name)) return QStringLiteral("Give each role its own name.");
    names.insert(role.name);
  }
  for (const GroupRole& role : roles) {
    if (ids.contains(role.id)) return QStringLiteral("Two roles share an ID.");
    ids.insert(role.id);
  }
  for (qsizetype i = 0; i < roles.size(); ++i) {
    const bool coordinates = roles[i].duty == RoleDuty::coordinate;
    if (coordinates != (team && i == 0)) {
      return team ? QStringLiteral("Only the team's first role coordinates.")
                  : QStringLiteral("A loop has no coordinator: vexa relays between its roles.");
    }
  }
  for (const GroupRole& role : roles) {
    if (role.worktree != RoleWorktree::shared) continue;
    if (!role.shareWith || *role.shareWith == role.id || !roleWithId(*role.shareWith)) {
      return role.name + QStringLiteral(" shares the worktree of no other role.");
    }
  }
  for (const GroupRole& role : roles) {
    if (role.worktree != RoleWorktree::shared) continue;
    QSet<QString> reached{role.id};
    const GroupRole* at = roleWithId(*role.shareWith);
    while (at && at->worktree == RoleWorktree::shared) {
      if (reached.contains(at->id)) {
        return role.name + QStringLiteral("'s worktree is shared in a circle; give one of those roles a "
                                          "worktree of its own.");
      }
      reached.insert(at->id);
      at = at->shareWith ? roleWithId(*at->shareWith) : nullptr;
    }
  }
  if (team && roles.first().worktree == RoleWorktree::shared) {
    return QStringLiteral("The coordinator, the first role, works here or in a worktree of its own: it "
                          "starts the others.");
  }
  if (!team) {
    if (rounds < 1 || rounds > 20) return QStringLiteral("A loop runs 1 to 20 rounds.");
    if (stopPhrase && (blank(*stopPhrase) || stopPhrase->size() > 80)) {
      return QStringLiteral("A stop phrase has 1 to 80 characters.");
    }
  }
  return std::nullopt;
}

ChatGroupTemplate ChatGroupTemplate::normalized() const {
  ChatGroupTemplate out = *this;
  for (qsizetype i = 0; i < out.roles.size(); ++i) {
    GroupRole& role = out.roles[i];
    if (i == 0 && talk == GroupTalk::orchestrator) {
      role.duty = RoleDuty::coordinate;
    } else if (role.duty == RoleDuty::coordinate) {
      role.duty.reset();
    }
  }
  return out;
}

QString ChatGroupTemplate::nextRoleId() const {
  for (qsizetype n = roles.size() + 1;; ++n) {
    const QString id = QStringLiteral("r") + QString::number(n);
    if (!roleWithId(id)) return id;
  }
}

QList<ChatGroupTemplate> ChatGroupTemplate::revised(const QList<ChatGroupTemplate>& toSave,
                                                    const QList<ChatGroupTemplate>& read,
                                                    const QList<ChatGroupTemplate>& saved) {
  auto find = [](const QList<ChatGroupTemplate>& list, const QString& id) -> const ChatGroupTemplate* {
    for (const ChatGroupTemplate& t : list) {
      if (!t.builtin && t.id == id) return &t;
    }
    return nullptr;
  };
  for (const ChatGroupTemplate& now : saved) {
    if (now.builtin) continue;
    const ChatGroupTemplate* before = find(read, now.id);
    if (!before) throw StateError(changedElsewhere(now.title, "added"));
    if (before->revision != now.revision) throw StateError(changedElsewhere(now.title, "changed"));
  }
  for (const ChatGroupTemplate& before : read) {
    if (!before.builtin && !find(saved, before.id)) throw StateError(changedElsewhere(before.title, "deleted"));
  }
  auto text = [](ChatGroupTemplate t) {
    t.revision = 0;
    return dumpJson(t.toJson());
  };
  QList<ChatGroupTemplate> out;
  for (ChatGroupTemplate t : toSave) {
    if (!t.builtin) {
      const ChatGroupTemplate* now = find(saved, t.id);
      if (!now) {
        t.revision = 0;
      } else {
        t.revision = text(t) == text(*now) ? now->revision : now->revision + 1;
      }
    }
    out << t;
  }
  return out;
}

ChatGroupTemplate ChatGroupTemplate::of(BuiltinGroupTemplate member) { return builtinTemplate(member); }

const QList<ChatGroupTemplate>& ChatGroupTemplate::defaults() {
  static const QList<ChatGroupTemplate> all = [] {
    QList<ChatGroupTemplate> out;
    for (BuiltinGroupTemplate member : StoredMembers<BuiltinGroupTemplate>::all) out << builtinTemplate(member);
    return out;
  }();
  return all;
}

}  // namespace vexa
