#include "vexa/core/agents/report/chat_report.h"

#include <algorithm>

namespace vexa {

namespace {

constexpr qsizetype kLastReply = 16384;

// The wire word of a provider. An ACP chat is no Codex chat.
const char* agentWord(AgentProvider provider) {
  switch (provider) {
    case AgentProvider::claudeCode:
      return "claude";
    case AgentProvider::acp:
      return "acp";
    default:
      return "codex";
  }
}

}  // namespace

QString codeOf(ChatWorkState state) {
  switch (state) {
    case ChatWorkState::idle:
      return QStringLiteral("idle");
    case ChatWorkState::working:
      return QStringLiteral("working");
    case ChatWorkState::waitingForUser:
      return QStringLiteral("waiting");
    case ChatWorkState::finished:
      return QStringLiteral("finished");
    case ChatWorkState::failed:
      return QStringLiteral("failed");
    case ChatWorkState::usageLimit:
      return QStringLiteral("usage_limit");
    case ChatWorkState::stopped:
      return QStringLiteral("stopped");
  }
  return {};
}

ChatWorkState ChatReport::stateOf(const AgentChat* chat, const Clock& clock) {
  if (!chat || !chat->alive()) return ChatWorkState::stopped;
  if (openCard(*chat)) return ChatWorkState::waitingForUser;
  if (chat->running()) return ChatWorkState::working;
  if (auto limit = chat->usageLimit(); limit && limit->holdsAt(clock.now())) return ChatWorkState::usageLimit;
  const ChatEntryList entries = chat->entries();
  qsizetype user = -1;
  for (qsizetype i = entries.size() - 1; i >= 0; --i) {
    const auto* text = entries[i].as<ChatText>();
    if (text && text->role == ChatRole::user && !text->queued) {
      user = i;
      break;
    }
  }
  if (user < 0) return ChatWorkState::idle;
  if (entries[user].as<ChatText>()->delivery == ChatDelivery::failed) return ChatWorkState::failed;
  for (qsizetype i = entries.size() - 1; i > user; --i) {
    if (const auto* notice = entries[i].as<ChatNotice>(); notice && notice->error) return ChatWorkState::failed;
    if (const auto* text = entries[i].as<ChatText>(); text && text->role == ChatRole::assistant) {
      return ChatWorkState::finished;
    }
  }
  return ChatWorkState::finished;
}

std::optional<ChatEntry> ChatReport::openCard(const AgentChat& chat) {
  const ChatEntryList entries = chat.entries();
  std::optional<ChatEntry> remembered;
  for (qsizetype i = entries.size() - 1; i >= 0; --i) {
    const ChatEntry& entry = entries[i];
    if (const auto* approval = entry.as<ChatApproval>(); approval && !approval->decision) return entry;
    if (remembered) continue;
    if (const auto* question = entry.as<ChatQuestion>(); question && !question->reply) remembered = entry;
    if (const auto* form = entry.as<ChatForm>(); form && !form->action && !form->expired) remembered = entry;
  }
  return remembered;
}

QString ChatReport::lastReply(const AgentChat& chat) {
  const ChatEntryList entries = chat.entries();
  for (qsizetype i = entries.size() - 1; i >= 0; --i) {
    if (const auto* text = entries[i].as<ChatText>(); text && text->role == ChatRole::assistant) {
      return text->text.size() > kLastReply ? text->text.right(kLastReply) : text->text;
    }
  }
  return {};
}

Json ChatReport::summary(const QString& chatId, const AgentChat* chat, AgentProvider provider, const QString& title,
                         const Clock& clock) {
  Json out = Json::object();
  out["chat"] = toStd(chatId);
  out["title"] = toStd(title);
  out["agent"] = agentWord(provider);
  out["state"] = toStd(codeOf(stateOf(chat, clock)));
  if (chat) {
    if (auto model = chat->model()) out["model"] = toStd(*model);
    if (auto effort = chat->effort()) out["effort"] = toStd(*effort);
    if (auto mode = chat->permissionMode()) out["mode"] = toStd(toStored(*mode));
  }
  out["worktree"] = chat ? Json(toStd(chat->cwd())) : Json(nullptr);
  return out;
}

Json ChatReport::describeCard(const ChatEntry& entry) {
  Json out = Json::object();
  out["card"] = toStd(entry.id());
  if (const auto* question = entry.as<ChatQuestion>()) {
    out["kind"] = "question";
    Json asks = Json::array();
    for (const ChatAsk& ask : question->asks) {
      Json one{{"id", toStd(ask.id)}, {"question", toStd(ask.question)}};
      if (ask.header) one["header"] = toStd(*ask.header);
      if (!ask.choices.isEmpty()) {
        Json choices = Json::array();
        for (const ChatChoice& choice : ask.choices) {
          Json c{{"label", toStd(choice.label)}};
          if (choice.description) c["description"] = toStd(*choice.description);
          choices.push_back(c);
        }
        one["choices"] = choices;
      }
      if (ask.multiSelect) one["multiple"] = true;
      if (ask.isOther) one["other"] = true;
      if (ask.isSecret) one["secret"] = true;
      asks.push_back(one);
    }
    out["questions"] = asks;
  } else if (const auto* approval = entry.as<ChatApproval>()) {
    out["kind"] = approval->kind == ChatApprovalKind::plan ? "plan" : "approval";
    out["asks"] = toStd(toStored(approval->kind));
    if (approval->command) out["command"] = toStd(*approval->command);
    if (approval->cwd) out["cwd"] = toStd(*approval->cwd);
    if (approval->tool) out["tool"] = toStd(*approval->tool);
    if (approval->reason) out["reason"] = toStd(*approval->reason);
    if (approval->detail) out["detail"] = toStd(page(*approval->detail, 0).text);
    if (!approval->files.isEmpty()) {
      Json files = Json::array();
      for (qsizetype i = 0; i < std::min<qsizetype>(50, approval->files.size()); ++i) {
        files.push_back(toStd(approval->files[i].path));
      }
      out["files"] = files;
    }
  } else if (const auto* form = entry.as<ChatForm>()) {
    out["kind"] = "form";
    out["server"] = toStd(form->server);
    out["message"] = toStd(form->message);
    Json fields = Json::array();
    for (const ChatField& field : form->fields) {
      Json one{{"name", toStd(field.name)}, {"kind", toStd(toStored(field.kind))}};
      if (field.title) one["title"] = toStd(*field.title);
      if (field.description) one["description"] = toStd(*field.description);
      if (field.required) one["required"] = true;
      if (!field.values.isEmpty()) {
        Json values = Json::array();
        for (const QString& value : field.values) values.push_back(toStd(value));
        one["values"] = values;
      }
      fields.push_back(one);
    }
    out["fields"] = fields;
  }
  return out;
}

QStringList ChatReport::changedFiles(const AgentChat& chat) {
  // The turn in progress is the newest user message with recorded changes; else the latest turn.
  const ChatEntryList entries = chat.entries();
  const ChatTurnChanges* changes = nullptr;
  for (qsizetype i = entries.size() - 1; i >= 0 && !changes; --i) {
    const auto* text = entries[i].as<ChatText>();
    if (!text || text->role != ChatRole::user) continue;
    auto it = chat.turnChanges().find(text->id);
    if (it != chat.turnChanges().end()) changes = &*it;
  }
  if (!changes) return {};
  QStringList lines;
  const qsizetype shown = std::min<qsizetype>(100, changes->files.size());
  for (qsizetype i = 0; i < shown; ++i) {
    const ChatTurnFile& file = changes->files[i];
    QString line = file.status + QLatin1Char(' ') + file.path;
    if (!file.binary) line += QStringLiteral(" +%1 -%2").arg(file.added).arg(file.removed);
    lines.append(line);
  }
  if (changes->files.size() > shown) lines.append(QStringLiteral("… %1 more").arg(changes->files.size() - shown));
  return lines;
}

QStringList ChatReport::checklist(const AgentChat& chat) {
  const ChatEntryList entries = chat.entries();
  for (qsizetype i = entries.size() - 1; i >= 0; --i) {
    const auto* plan = entries[i].as<ChatPlan>();
    if (!plan) continue;
    QStringList lines;
    for (qsizetype s = 0; s < std::min<qsizetype>(50, plan->steps.size()); ++s) {
      const ChatPlanStep& step = plan->steps[s];
      const char* mark = step.status == ChatStepStatus::completed    ? "[x]"
                         : step.status == ChatStepStatus::inProgress ? "[~]"
                                                                     : "[ ]";
      lines.append(QLatin1String(mark) + QLatin1Char(' ') + step.text);
    }
    return lines;
  }
  return {};
}

ChatPage ChatReport::page(const QString& text, qsizetype offset) {
  const qsizetype length = text.size();
  const qsizetype start = std::clamp<qsizetype>(offset, 0, length);
  const qsizetype end = std::clamp<qsizetype>(start + kPage, 0, length);
  ChatPage out;
  out.text = text.mid(start, end - start);
  if (end < length) out.next = end;
  out.total = length;
  return out;
}

}  // namespace vexa
