#include "vexa_chat/src/chat/task_template.h"

#include <QRegularExpression>
#include <QSet>

#include "vexa_chat/src/base/failure.h"
#include "vexa_chat/src/chat/stored_templates.h"

namespace vexa {

namespace {

struct Builtin {
  AgentTaskTemplate member;
  const char* title;
  bool readOnly;
  bool thisWorktree;
  const char* body;
};

const Builtin kBuiltins[] = {
    {AgentTaskTemplate::reviewChanges, "Review uncommitted changes", true, true,
     "Review the uncommitted changes in this worktree: staged and unstaged (`git diff HEAD`) and new "
     "untracked files (`git status`). Look for bugs, unhandled edge cases, security problems, missing "
     "tests and code that is hard to follow. List the findings by severity, each with its file and "
     "line, what goes wrong and a suggested fix. Say so plainly if nothing needs a change."},
    {AgentTaskTemplate::reviewBranch, "Review this branch", true, false,
     "Review the work on this branch: its commits that the default branch (the remote's HEAD, such as "
     "origin/main) does not have, and any uncommitted changes. Check correctness, edge cases, error "
     "handling, tests and whether the commits do what their messages say. List the findings by "
     "severity, each with its file and line and a suggested fix."},
    {AgentTaskTemplate::securityReview, "Security review", true, false,
     "Do a security review of this branch's own commits (those the default branch does not have) and "
     "the uncommitted changes. Look for injection, unsafe handling of paths, URLs and user input, "
     "secrets in code or logs, missing authorization checks, unsafe deserialization and risky "
     "dependencies. For each finding give the file and line, how it could be exploited and a fix. "
     "Report real issues only, not style."},
    {AgentTaskTemplate::explainChanges, "Explain the changes", true, true,
     "Explain the changes in this worktree for someone about to review them: its branch's commits that "
     "the default branch does not have and the uncommitted changes. Say what they are for, which files "
     "they touch and why, what behaviour changes, what looks risky or unfinished, and what to check by "
     "hand. Keep it short."},
    {AgentTaskTemplate::commitMessage, "Write a commit message", true, true,
     "Write a commit message for the staged changes (`git diff --cached`), or for all uncommitted "
     "changes when nothing is staged. Follow the style of this repository's recent messages (`git log "
     "-n 20`): a short summary line, then a body that says what changed and why. Reply with the "
     "message only."},
    {AgentTaskTemplate::pullRequest, "Describe a pull request", true, false,
     "Draft a pull request description for this branch against the default branch (the remote's HEAD, "
     "such as origin/main): a title, what changed and why, notable decisions, how it was tested and "
     "what reviewers should look at closely. Follow the repository's pull request template if it has "
     "one."},
    {AgentTaskTemplate::investigate, "Find the cause of a bug", true, false,
     "Find the cause of this problem: <what goes wrong, when, and how to reproduce it>. Read the code "
     "and its history (`git log`, `git blame`) and run read-only commands as needed. Report the root "
     "cause with the files and lines involved, how sure you are, and a proposed fix. Do not apply the "
     "fix."},
    {AgentTaskTemplate::fixTests, "Fix failing tests", false, false,
     "Run this project's tests, find out why the failing ones fail and fix the cause. Change a test "
     "only when the test itself is wrong, and say why. Run the tests again to confirm, then summarize "
     "what you changed."},
    {AgentTaskTemplate::addTests, "Add tests for the changes", false, false,
     "Add tests for this branch's own work and the uncommitted changes, in the style and with the "
     "helpers the project's tests already use. Cover the main path, edge cases and errors. Run the new "
     "tests and make them pass; change the code under test only when a test finds a real bug, and "
     "then say so."},
    {AgentTaskTemplate::fixWarnings, "Fix analyzer warnings", false, false,
     "Run this project's analyzer, linter and format checks, and fix what they report without changing "
     "behaviour. Do not turn rules off or add ignore comments unless a warning is wrong, and then "
     "explain each one. Run the checks again to confirm."},
    {AgentTaskTemplate::resolveConflicts, "Resolve merge conflicts", false, true,
     "Resolve the merge conflicts in this worktree (`git status` lists them, `git diff` shows both "
     "sides). Keep the intent of both sides; where they truly contradict, stop and ask me instead of "
     "guessing. Build or test what the files touch to check the result. Leave the merge, rebase or "
     "cherry-pick for me to continue."},
    {AgentTaskTemplate::simplify, "Simplify the changes", false, true,
     "Simplify the uncommitted changes in this worktree without changing behaviour: remove duplication "
     "and dead code, use helpers the project already has, and make names and structure clearer. Stay "
     "within the files already changed, and run their tests afterwards."},
    {AgentTaskTemplate::reviewUnfinished, "Review unfinished work", true, true,
     "Review unfinished work across this repository's local branches and linked worktrees against the "
     "default branch (the remote's HEAD, such as origin/main). Use vexa_overview if available, then "
     "verify the findings with read-only Git commands. Compare file content, not only commit ancestry: "
     "work may already be included through a squash or cherry-pick. Include each worktree's staged, "
     "unstaged and untracked files, and identify files whose only copy is there. For each unfinished "
     "branch or worktree, explain what its work is for, what is missing or broken, what still needs "
     "checking, and the next step to finish it. Distinguish completed work from unknown or "
     "inaccessible work; never assume an unreadable worktree is done. Finish with a prioritized list "
     "of recommendations. Inspect existing folders without switching branches or creating worktrees. "
     "Do not merge, remove or clean up anything."},
};

const QString kBuiltinPrefix = QStringLiteral("builtin:");

const Json* member(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

QString textOf(const Json& value) { return fromStd(value.get<std::string>()); }

}  // namespace

QString toStored(TaskTemplateRule rule) {
  switch (rule) {
    case TaskTemplateRule::readOnly: return QStringLiteral("readOnly");
    case TaskTemplateRule::leaveUncommitted: return QStringLiteral("leaveUncommitted");
    case TaskTemplateRule::none: return QStringLiteral("none");
  }
  return {};
}

QString label(TaskTemplateRule rule) {
  switch (rule) {
    case TaskTemplateRule::readOnly: return QStringLiteral("Read only");
    case TaskTemplateRule::leaveUncommitted: return QStringLiteral("No commit");
    case TaskTemplateRule::none: return QStringLiteral("No rule");
  }
  return {};
}

std::optional<QString> instruction(TaskTemplateRule rule) {
  switch (rule) {
    case TaskTemplateRule::readOnly:
      return QStringLiteral(
          "Read only: do not edit, create or delete files, and do not run commands that change the "
          "repository or the working tree (add, commit, stash, checkout, switch, restore, reset, merge, "
          "rebase, pull, push, branch, tag, formatters, code generators, package installs). Read-only "
          "Git commands such as status, diff, log, show and blame are fine. `git status` must read the "
          "same when you finish.");
    case TaskTemplateRule::leaveUncommitted:
      return QStringLiteral(
          "Leave your changes uncommitted for me to review: do not stage, commit, stash, reset, switch "
          "branches, rebase, merge or push.");
    case TaskTemplateRule::none:
      return std::nullopt;
  }
  return std::nullopt;
}

QString toStored(AgentTaskTemplate value) {
  static const char* const names[] = {
      "reviewChanges", "reviewBranch", "securityReview", "explainChanges", "commitMessage",
      "pullRequest", "investigate", "fixTests", "addTests", "fixWarnings", "resolveConflicts",
      "simplify", "reviewUnfinished"};
  return QString::fromLatin1(names[int(value)]);
}

TaskTemplate TaskTemplate::of(AgentTaskTemplate value) {
  const Builtin& b = kBuiltins[int(value)];
  TaskTemplate t;
  t.id = kBuiltinPrefix + toStored(value);
  t.title = QString::fromUtf8(b.title);
  t.body = QString::fromUtf8(b.body);
  t.rule = b.readOnly ? TaskTemplateRule::readOnly : TaskTemplateRule::leaveUncommitted;
  t.thisWorktree = b.thisWorktree;
  t.builtin = value;
  return t;
}

const QList<TaskTemplate>& TaskTemplate::defaults() {
  static const QList<TaskTemplate> all = [] {
    QList<TaskTemplate> out;
    for (AgentTaskTemplate value : StoredMembers<AgentTaskTemplate>::all) out << of(value);
    return out;
  }();
  return all;
}

bool TaskTemplate::edited() const {
  if (!builtin) return false;
  const TaskTemplate original = of(*builtin);
  return title != original.title || body != original.body || rule != original.rule ||
         thisWorktree != original.thisWorktree;
}

TaskTemplate TaskTemplate::restored() const {
  if (!builtin) return *this;
  TaskTemplate out = of(*builtin);
  out.hidden = hidden;
  return out;
}

QString TaskTemplate::prompt() const {
  const std::optional<QString> rule = instruction(this->rule);
  return rule ? body + QStringLiteral("\n\n") + *rule : body;
}

std::optional<std::pair<qsizetype, qsizetype>> TaskTemplate::placeholder() const {
  static const QRegularExpression pattern(QStringLiteral("<[^<>\\n]+>"));
  const QRegularExpressionMatch match = pattern.match(prompt());
  if (!match.hasMatch()) return std::nullopt;
  return std::pair(match.capturedStart(), match.capturedEnd());
}

QString TaskTemplate::compose(const QString& text, const std::optional<QString>& applied) const {
  QString rest = text;
  if (applied && !applied->isEmpty()) {
    const qsizetype at = rest.indexOf(*applied);
    if (at >= 0) rest.remove(at, applied->size());
  }
  rest = rest.trimmed();
  return rest.isEmpty() ? prompt() : prompt() + QStringLiteral("\n\n") + rest;
}

bool TaskTemplate::opens(const QString& text) const {
  qsizetype cut = body.size();
  for (QChar c : {u':', u'.', u'<'}) {
    const qsizetype at = body.indexOf(c);
    if (at >= 0) cut = std::min(cut, at);
  }
  const QString piece = body.left(cut).trimmed();
  if (piece.isEmpty()) return false;
  qsizetype start = 0;
  while (start < text.size() && text[start].isSpace()) ++start;
  return QStringView(text).mid(start).startsWith(piece);
}

std::optional<QString> TaskTemplate::problem() const {
  if (title.trimmed().isEmpty()) return QStringLiteral("Name the template.");
  if (title.size() > 80) return QStringLiteral("Keep the name to 80 characters.");
  if (body.trimmed().isEmpty()) return QStringLiteral("Write the task.");
  if (body.size() > kMaxBody) return QStringLiteral("Keep the task to 16 KiB.");
  if (title.contains(QChar(0)) || body.contains(QChar(0))) {
    return QStringLiteral("The template contains a null character.");
  }
  return std::nullopt;
}

Json TaskTemplate::toJson() const {
  Json out = Json::object();
  out["id"] = id;
  if (!builtin || edited()) {
    out["title"] = title;
    out["body"] = body;
    out["rule"] = toStored(rule);
    out["thisWorktree"] = thisWorktree;
  }
  if (hidden) out["hidden"] = true;
  return out;
}

TaskTemplate TaskTemplate::fromJson(const Json& value) {
  if (!value.is_object() || !member(value, "id") || !member(value, "id")->is_string()) {
    throw FormatError(QStringLiteral("Invalid task template"));
  }
  const QString id = textOf(*member(value, "id"));
  if (id.isEmpty() || id.size() > 64) throw FormatError(QStringLiteral("Invalid task template ID"));
  bool hidden = false;
  if (const Json* flag = member(value, "hidden")) {
    if (!flag->is_boolean()) throw FormatError(QStringLiteral("Invalid hidden flag"));
    hidden = flag->get<bool>();
  }
  std::optional<AgentTaskTemplate> builtin;
  if (id.startsWith(kBuiltinPrefix)) {
    builtin = fromStored<AgentTaskTemplate>(id.mid(kBuiltinPrefix.size()));
    if (!builtin) throw FormatError(QStringLiteral("Unknown built-in task template"));
    if (!member(value, "title")) {
      TaskTemplate out = of(*builtin);
      out.hidden = hidden;
      return out;
    }
  }
  const Json* title = member(value, "title");
  const Json* body = member(value, "body");
  const Json* rule = member(value, "rule");
  const Json* folder = member(value, "thisWorktree");
  const std::optional<TaskTemplateRule> parsedRule =
      rule && rule->is_string() ? fromStored<TaskTemplateRule>(textOf(*rule)) : std::nullopt;
  if (!title || !title->is_string() || !body || !body->is_string() || !parsedRule ||
      (folder && !folder->is_boolean())) {
    throw FormatError(QStringLiteral("Invalid task template"));
  }
  TaskTemplate out;
  out.id = id;
  out.title = textOf(*title);
  out.body = textOf(*body);
  out.rule = *parsedRule;
  out.thisWorktree = folder && folder->get<bool>();
  out.hidden = hidden;
  out.builtin = builtin;
  if (const std::optional<QString> problem = out.problem()) throw FormatError(*problem);
  return out;
}

TaskTemplate::Stored TaskTemplate::decode(const std::optional<Json>& value) {
  Stored out;
  if (!value) {
    out.templates = defaults();
    return out;
  }
  if (!value->is_array()) throw FormatError(QStringLiteral("Invalid task template list"));
  QList<Json> unread;
  stored_templates::read(*value, stored_templates::kNoLimit, QStringLiteral("Duplicate task template ID"),
                         defaults(), out.templates, out.kept, unread);
  return out;
}

Json TaskTemplate::kept(const QList<TaskTemplate>& templates, const QList<Json>& keptEntries) {
  return stored_templates::written(templates, keptEntries);
}

Json TaskTemplate::encode(const QList<TaskTemplate>& templates, const QList<Json>& keptEntries) {
  if (templates.size() + keptEntries.size() > kMaxTemplates) {
    throw ArgumentError(QStringLiteral("vexa keeps at most 100 task templates."));
  }
  QSet<QString> ids;
  for (const TaskTemplate& t : templates) {
    if (ids.contains(t.id)) throw ArgumentError(QStringLiteral("Two task templates share the ID %1.").arg(t.id));
    ids.insert(t.id);
    if (const std::optional<QString> problem = t.problem()) {
      throw ArgumentError(QStringLiteral("“") + t.title + QStringLiteral("”: ") + *problem);
    }
  }
  return kept(templates, keptEntries);
}

}  // namespace vexa
