#include "vexa_chat/src/chat/agent_chat.h"

#include <QPointer>

#include "vexa_chat/src/base/failure.h"

namespace vexa {

namespace {

const QString kCannotChangeMcp = QStringLiteral("This agent cannot change its MCP servers.");

const ChatForm* firstFormWithId(const ChatEntryList& entries, const QString& id) {
  for (const ChatEntry& entry : entries) {
    if (const ChatForm* form = entry.as<ChatForm>(); form && form->id == id) return form;
  }
  return nullptr;
}

}  // namespace

AgentChat::AgentChat(QObject* parent) : QObject(parent) {}

AgentChat::~AgentChat() = default;

void AgentChat::announce() { emit changed(); }

QString AgentChat::label() const { return vexa::label(provider()); }

// ---- optional capabilities ----

std::optional<QString> AgentChat::cannotAddFolder() const {
  return label() + QStringLiteral(" takes other folders only when its session starts.");
}

QCoro::Task<std::optional<QString>> AgentChat::addFolder(QString) { co_return cannotAddFolder(); }

QCoro::Task<ChatTaskOutput> AgentChat::taskOutput(QString) {
  co_return ChatTaskOutput{std::nullopt, false,
                           label() + QStringLiteral(" does not report what this shell writes.")};
}

QCoro::Task<> AgentChat::stopTask(QString) { co_return; }

QSet<ChatMcpAction> AgentChat::mcpOffers(const ChatMcpServer&) const { return {}; }

QCoro::Task<ChatMcpConfig> AgentChat::readMcp(QString) {
  throw StateError(kCannotChangeMcp);
  co_return ChatMcpConfig{};
}

QCoro::Task<std::optional<QString>> AgentChat::saveMcp(ChatMcpConfig, std::optional<QString>) {
  co_return kCannotChangeMcp;
}

QCoro::Task<std::optional<QString>> AgentChat::removeMcp(QString) { co_return kCannotChangeMcp; }

QCoro::Task<std::optional<QString>> AgentChat::toggleMcp(QString, bool) {
  co_return QStringLiteral("This agent cannot turn its MCP servers off or on.");
}

QCoro::Task<ChatMcpSignIn> AgentChat::signInMcp(QString) {
  co_return ChatMcpSignIn::refusal(QStringLiteral("This agent signs in to no MCP server."));
}

QCoro::Task<std::optional<QString>> AgentChat::reconnectMcp(QString) { co_return std::nullopt; }

void AgentChat::setCompactFirst(bool on) {
  if (compactFirst_ == on) return;
  compactFirst_ = on;
  announce();
}

// ---- shared reads ----

bool AgentChat::waiting() const {
  for (const ChatEntry& entry : entries()) {
    if (const auto* approval = entry.as<ChatApproval>(); approval && !approval->decision) {
      return true;
    }
    if (const auto* question = entry.as<ChatQuestion>(); question && !question->reply) {
      return true;
    }
    if (const auto* form = entry.as<ChatForm>(); form && !form->action && !form->expired) {
      return true;
    }
  }
  return false;
}

std::optional<QString> AgentChat::lastReply() const {
  if (running()) return std::nullopt;
  const ChatEntryList list = entries();
  for (qsizetype i = list.size() - 1; i >= 0; --i) {
    const ChatEntry& entry = list.at(i);
    if (const auto* text = entry.as<ChatText>()) {
      if (text->role == ChatRole::user) return std::nullopt;
      if (!text->text.trimmed().isEmpty()) return text->id;
    } else if (entry.is<ChatProposal>()) {
      return entry.id();
    }
  }
  return std::nullopt;
}

bool AgentChat::endsTurn(const QString& id) const {
  const ChatEntryList list = entries();
  const auto index = list.indexOf(id);
  if (!index) return false;
  const auto* reply = list.at(*index).as<ChatText>();
  if (!reply || reply->role != ChatRole::assistant || reply->streaming) return false;
  for (qsizetype i = *index + 1; i < list.size(); ++i) {
    const ChatEntry& entry = list.at(i);
    if (entry.is<ChatNextStep>() || entry.is<ChatNotice>()) continue;
    if (const auto* text = entry.as<ChatText>()) return text->role == ChatRole::user;
    return false;
  }
  return !running();
}

bool AgentChat::readOnlyTurn() const {
  const auto mode = permissionMode();
  return planning() || mode == ChatPermissionMode::plan ||
         mode == ChatPermissionMode::codexReadOnly;
}

std::optional<ChatTaskDetail> AgentChat::taskDetail(const QString& taskId) const {
  std::optional<ChatTask> found;
  for (const QList<ChatTask>& list : {tasks(), finishedTasks()}) {
    for (const ChatTask& task : list) {
      if (task.id == taskId) found = task;
    }
  }
  if (!found) return std::nullopt;
  return ChatTaskDetail{.task = *found};
}

// ---- draft and attachments ----

void AgentChat::fill(const QString& text) {
  draft_ = text;
  ++draftRevision_;
  announce();
}

std::optional<QString> AgentChat::attach(const ChatAttachment& attachment) {
  for (const ChatImage& image : attachment.images()) {
    if (image.png.size() > ChatAttachment::maxImageBytes) {
      return QStringLiteral("Not attached: an image is over ") + ChatAttachment::maxImageSize() +
             u'.';
    }
  }
  qsizetype images = attachment.images().size();
  for (const ChatAttachment& waiting : pending_) images += waiting.images().size();
  if (images > ChatAttachment::maxImagesSent) {
    return QStringLiteral("Not attached: a message carries at most 8 images.");
  }
  pending_.append(attachment);
  announce();
  const int removed = attachment.invisibleRemoved();
  if (removed <= 0) return std::nullopt;
  return QStringLiteral("Removed %1 invisible %2 from %3.")
      .arg(removed)
      .arg(removed == 1 ? QStringLiteral("character") : QStringLiteral("characters"),
           attachment.title());
}

void AgentChat::detach(qsizetype index) {
  if (index < 0 || index >= pending_.size()) return;
  pending_.removeAt(index);
  announce();
}

QList<ChatAttachment> AgentChat::takePending() {
  QList<ChatAttachment> taken = std::exchange(pending_, {});
  if (!taken.isEmpty()) announce();
  return taken;
}

void AgentChat::putAside(const QString& text) {
  savedForLater_.append(ChatDraft{std::exchange(pending_, {}), text});
  announce();
}

std::optional<QString> AgentChat::bringBack() {
  if (savedForLater_.isEmpty()) return std::nullopt;
  ChatDraft draft = savedForLater_.takeLast();
  pending_ = std::move(draft.attachments);
  announce();
  return draft.text;
}

// ---- plan comments ----

void AgentChat::commentPlan(const QString& key, const ChatPlanComment& comment) {
  auto it = std::find_if(planComments_.begin(), planComments_.end(),
                         [&](const auto& entry) { return entry.first == key; });
  if (it == planComments_.end()) planComments_.append({key, {comment}});
  else it->second.append(comment);
  announce();
}

void AgentChat::uncommentPlan(const QString& key, qsizetype index) {
  auto it = std::find_if(planComments_.begin(), planComments_.end(),
                         [&](const auto& entry) { return entry.first == key; });
  if (it == planComments_.end() || index < 0 || index >= it->second.size()) return;
  it->second.removeAt(index);
  if (it->second.isEmpty()) planComments_.erase(it);
  announce();
}

QList<ChatPlanComment> AgentChat::takePlanComments(const QString& key) {
  auto it = std::find_if(planComments_.begin(), planComments_.end(),
                         [&](const auto& entry) { return entry.first == key; });
  if (it == planComments_.end()) return {};
  QList<ChatPlanComment> taken = std::move(it->second);
  planComments_.erase(it);
  if (!taken.isEmpty()) announce();
  return taken;
}

QList<ChatPlanComment> AgentChat::planCommentsOf(const QString& key) const {
  for (const auto& [k, comments] : planComments_) {
    if (k == key) return comments;
  }
  return {};
}

// ---- forms ----

std::optional<ChatFormAction> AgentChat::formAnswer(const ChatForm& form) const {
  if (!computerUse_ || !form.computerUseApp()) return std::nullopt;
  const auto allowed = computerUse_->answer(form);
  if (!allowed) return std::nullopt;
  return *allowed ? ChatFormAction::accept : ChatFormAction::decline;
}

bool AgentChat::formAllowed(const ChatForm& form) const {
  return formAnswer(form) == ChatFormAction::accept;
}

QCoro::Task<> AgentChat::allowFormForChat(QString id) {
  // Held for the whole wait: the registry may hand the chat other allowances meanwhile.
  const std::shared_ptr<ComputerUseAllowances> allowances = computerUse_;
  if (!allowances || !alive()) co_return;
  const ChatEntryList before = entries();
  const ChatForm* open = firstFormWithId(before, id);
  if (!open || open->action || open->expired || !open->computerUseApp()) co_return;
  if (allowing_.contains(id)) co_return;
  allowing_.insert(id);
  announce();

  const ChatForm form = *open;
  QPointer<AgentChat> self(this);
  std::exception_ptr failure;
  try {
    co_await allowances->allow(form);
    // The agent may have answered, expired or replaced the form while the allowance was stored.
    if (self && alive()) {
      const ChatEntryList now = entries();
      const ChatForm* current = firstFormWithId(now, id);
      if (current && !current->action && !current->expired && formAllowed(*current)) {
        submit(id, ChatFormAction::accept, Json::object());
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    allowing_.remove(id);
    announce();
  }
  if (failure) std::rethrow_exception(failure);
}

// ---- plans and steering ----

void AgentChat::approvePlan(const QString& id, std::optional<ChatPermissionMode>) {
  answer(id, ChatDecision::accept);
}

QCoro::Task<> AgentChat::preparePlan(QString, std::optional<ChatPermissionMode> mode) {
  if (!mode) {
    setPlanning(false);
    co_return;
  }
  co_await setPermissionMode(*mode);
}

QCoro::Task<> AgentChat::steer(QString text, QList<ChatAttachment> attachments) {
  co_await send(std::move(text), std::move(attachments));
}

// ---- state the registry and views keep with the chat ----

void AgentChat::setComputerUse(std::shared_ptr<ComputerUseAllowances> allowances) {
  computerUse_ = std::move(allowances);
}

void AgentChat::setReplySuggestion(std::optional<ChatReplySuggestion> suggestion) {
  replySuggestion_ = std::move(suggestion);
}

std::optional<QString> AgentChat::currentSuggestion() const {
  if (!replySuggestion_ || replySuggestion_->replyId != lastReply()) return std::nullopt;
  return replySuggestion_->text;
}

void AgentChat::setAnsweredBy(const QString& id, const QString& who) {
  answeredBy_.insert(id, who);
  announce();
}

void AgentChat::replaceAnsweredBy(QMap<QString, QString> answeredBy) {
  answeredBy_ = std::move(answeredBy);
}

void AgentChat::setTurnChanges(const QString& userMessageId, ChatTurnChanges changes) {
  turnChanges_.insert(userMessageId, std::move(changes));
}

void AgentChat::replaceTurnChanges(QMap<QString, ChatTurnChanges> turnChanges) {
  turnChanges_ = std::move(turnChanges);
}

void AgentChat::setSinceStart(std::optional<ChatTurnChanges> changes) {
  sinceStart_ = std::move(changes);
}

void AgentChat::hideMcpProblem(const QString& problem) {
  if (hiddenMcpProblems_.contains(problem)) return;
  hiddenMcpProblems_.insert(problem);
  announce();
}

}  // namespace vexa
